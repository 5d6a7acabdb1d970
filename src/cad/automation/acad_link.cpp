#include "cad/automation/acad_link.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "cad/automation/drawn_points.h"
#include "common/chosen_path.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::cad {

Status AttachAcad(Session &session, AttachReport report) {
  if (HostRunning(session)) return {};
  if (report == AttachReport::Standard) {
    session.ui.messageBox(std::string(kNoHostText), std::string(kNoHostTitle), MsgIcon::Stop);
  }
  return Fail(kHrNoHost);
}

bool HostRunning(Session &session) { return session.acadApp && session.acadApp->IsRunning(); }

Document *ActiveDocumentIfAny(Session &session) {
  return HostRunning(session) ? session.acadApp->ActiveDocument() : nullptr;
}

Document *ActiveDocument(Session &session) {
  if (!HostRunning(session)) return nullptr;
  Document *doc = session.acadApp->ActiveDocument();
  if (doc || !session.TellNoDrawing()) return doc;
  session.PutHostWindowBack();
  session.ui.messageBox(std::string(kNoDrawingText), std::string(kNoDrawingTitle),
                        MsgIcon::Exclamation);
  return nullptr;
}

void ShowAcad(Session &session, bool makeVisible) {
  if (!HostRunning(session)) return;
  Application *app = session.acadApp;
  if (makeVisible) app->Visible = true;
  app->WindowState = 3;
}

Application *acadZoomApp(Session &session) {
  return HostRunning(session) ? session.acadApp : nullptr;
}

void ZoomExtents(Session &session) {
  if (Application *z = acadZoomApp(session)) z->ZoomExtents();
}

void ZoomWindow(Session &session, const Point3 &lowerLeft, const Point3 &upperRight) {
  if (Application *z = acadZoomApp(session)) z->ZoomWindow(lowerLeft, upperRight);
}

SelectionSet *ScratchSelectionSet(Document *doc, const std::string &name) {
  if (!doc) return nullptr;
  SelectionSets sets = doc->GetSelectionSets();
  if (sets.Item(name)) sets.Delete(name);
  auto added = sets.Add(name);
  return added ? added.value : nullptr;
}

SelectionSet *CreateSelectionSet(Session &session, const std::string &ssName) {
  Document *doc = ActiveDocument(session);
  if (!doc) return nullptr;
  SelectionSets sets = doc->GetSelectionSets();
  auto set = sets.Item(ssName);
  if (!set) set = sets.Add(ssName);
  if (!set) return nullptr;
  set.value->Clear();
  return set.value;
}

Filter BuildFilter(const std::vector<Variant> &gCodes) {
  Filter f;
  // Pair by pair, as the arrays are filled: a bad code fails before a
  // missing value of a later pair is reached.
  for (size_t k = 0; k < gCodes.size(); k += 2) {
    auto code = VariantNumber(gCodes[k]);
    if (!code) throw TypeMismatchError();
    // The conversion to a 16-bit integer rounds half to even.
    const double rounded = std::nearbyint(*code);
    if (rounded < -32768 || rounded > 32767) throw OverflowError();
    if (k + 1 >= gCodes.size()) throw SubscriptError();
    f.push_back({static_cast<int>(rounded), gCodes[k + 1]});
  }
  return f;
}

std::string axEnt2lspEnt(const EntityRef &ent) {
  if (!ent.valid()) throw VbError(91, "Object variable or With block variable not set");
  return "(handent \"" + ent.Handle() + "\")";
}

std::string axPoint2lspPoint(const std::vector<double> &pnt) {
  if (pnt.size() < 3) throw SubscriptError();
  return PlainNumber(pnt[0]) + "," + PlainNumber(pnt[1]) + "," + PlainNumber(pnt[2]);
}

std::string axPoint2lspPoint(const Point3 &p) {
  return axPoint2lspPoint(std::vector<double>{p.x, p.y, p.z});
}

double MapScaleFactor(Document &doc) {
  auto v = doc.GetVariable("USERR1");
  double r = v ? VariantNumber(v.value).value_or(0) : 0;
  if (r == 0) r = 500;
  return r / 500;
}

Result<EntityRef> FlagLine(Document &doc, double x, double y, FlagLineForm form) {
  // Like every added entity, the line takes the current layer and colour.
  switch (form) {
    case FlagLineForm::kOldStyleDown:
      return doc.GetModelSpace().AddPolyline({x, y, 0, x, 0, 0});
    case FlagLineForm::kLightweight:
      return doc.GetModelSpace().AddLightWeightPolyline({x, y, x, 0});
    case FlagLineForm::kOldStyleUp:
      break;
  }
  return doc.GetModelSpace().AddPolyline({x, 0, 0, x, y, 0});
}

std::vector<Point3> DrawnVertices(const EntityRef &e) {
  auto name = e.EntityName();
  auto stored = e.Coordinates();
  if (!name || !stored) return {};
  const bool lw = name.value == "LWPOLYLINE";
  std::vector<double> flat = std::move(stored.value);
  if (lw) {
    // In the plane at its height, as a 2-D polyline's vertices stand.
    const auto height = e.Elevation();
    std::vector<double> xyz;
    xyz.reserve(flat.size() / 2 * 3);
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
      xyz.insert(xyz.end(), {flat[i], flat[i + 1], height ? height.value : 0});
    flat = std::move(xyz);
  }
  auto world = e.PlaneToWorld(flat, 3);
  if (!world) return {};
  std::vector<Point3> out;
  out.reserve(world.value.size() / 3);
  for (std::size_t i = 0; i + 2 < world.value.size(); i += 3)
    out.push_back({world.value[i], world.value[i + 1], world.value[i + 2]});
  return out;
}

std::optional<BoundaryRegion> BoundaryRegionArea(const ModelSpace &ms, long from, long to) {
  std::optional<BoundaryRegion> region;
  double outer = 0, all = 0;
  for (long i = from; i < to; ++i) {
    auto e = ms.Item(i);
    if (!e) continue;
    auto a = e.value.Area();
    if (!a) continue;
    all += a.value;
    if (!region || a.value > outer) {
      if (!region) region.emplace();
      region->outer = e.value;
      outer = a.value;
    }
  }
  // The islands: every loop but the outer one.
  if (region) region->area = outer - (all - outer);
  return region;
}

namespace {
// Blanks (spaces only) cut from both ends.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Why a path cannot be a line of the list file that reads back as the same
// path (GBK, each line trimmed); empty when it can.
std::string WhyNotListed(const std::string &path) {
  if (path.find_first_of("\r\n") == std::string::npos && !path.empty() && path.back() == ' ')
    return "文件名以空格结尾";
  return WhyNotAGbkLine(path);
}

}  // namespace

std::vector<std::string> FolderDrawingNames(const FolderEntries &entries, bool lastThree,
                                            std::vector<LeftOutFile> *leftOut) {
  const auto drawing = [lastThree](const std::string &n) {
    const std::string upper = UpperAscii(lastThree ? Trim(n) : n);
    const std::string_view tail = lastThree ? "DXF" : ".DXF";
    return upper.size() >= tail.size() &&
           upper.compare(upper.size() - tail.size(), tail.size(), tail) == 0;
  };
  std::vector<LeftOutFile> left;
  std::vector<std::string> names;
  for (std::string &n : PlainFileNames(entries, leftOut ? &left : nullptr))
    if (drawing(n)) names.push_back(std::move(n));
  for (LeftOutFile &f : left)
    if (drawing(f.name)) leftOut->push_back(std::move(f));
  return names;
}

std::optional<FolderListing> ListFolderDrawings(Session &session) {
  AttachAcad(session, AttachReport::Silent);
  std::string folder = getpath(session, "请选择要操作的目录");
  if (folder.empty()) return std::nullopt;
  const std::optional<FolderEntries> entries = ListFolderOrSay(session.ui, folder);
  if (!entries) return std::nullopt;
  FolderListing listing;
  listing.folder = folder;
  if (listing.folder.back() != '/') listing.folder += '/';
  const std::string &dir = listing.folder;

  std::vector<std::string> listed;
  std::vector<LeftOutFile> noFiles;
  for (const std::string &n : FolderDrawingNames(*entries, true, &noFiles)) {
    // A name the list cannot give back is left out and named; nothing is
    // ever opened by a part of it.
    const std::string why = WhyNotListed(dir + n);
    if (why.empty())
      listed.push_back(dir + n);
    else
      listing.unlisted.push_back({ShownOnOneLine(dir + n), why + "，不能写入图形列表"});
  }
  // So is a drawing's name the listing gave that is no file to open.
  for (const LeftOutFile &f : noFiles)
    listing.unlisted.push_back({ShownOnOneLine(dir + f.name), f.why});
  const std::filesystem::path watch = session.paths.resultFile();
  if (!WriteOrSay(session.ui, watch, listed)) return std::nullopt;
  std::vector<std::string> lines;
  try {
    lines = ReadOwnLines(watch);
  } catch (const std::exception &e) {
    session.ui.messageBox(e.what(), "错误", MsgIcon::Stop);
    return std::nullopt;
  }
  // Only the drawings of the chosen folder are taken back from the list.
  std::set<std::string> written(listed.begin(), listed.end());
  for (const std::string &raw : lines) {
    std::string path = Trim(raw);
    if (written.count(path))
      listing.paths.push_back(std::move(path));
    else if (!path.empty())
      listing.unlisted.push_back({ShownOnOneLine(path), "图形列表中的这一行不是所选目录中的图形"});
  }
  return listing;
}

void RunDrawingJob(Session &session, const std::vector<std::string> &paths, const FolderJob &job,
                   FolderReport &r) {
  for (const std::string &path : paths) {
    Application *app = session.acadApp;
    if (path.empty()) continue;
    if (!app || !app->IsRunning()) {
      r.notOpened.push_back(path);
      continue;
    }
    // A drawing the person has open is worked on where it stands and stays
    // open: closing it would throw away what they have not saved.
    const bool wasOpen = app->GetDocuments().Find(path) != nullptr;
    auto opened = app->GetDocuments().Open(path);
    if (!opened) {
      // Nothing else is touched for a drawing that cannot be opened.
      r.notOpened.push_back(path);
      continue;
    }
    Document *doc = opened.value;
    if (job.zoomExtents) ZoomExtents(session);
    FolderStep step;
    // A failure inside the work is skipped: the drawing is still saved and
    // closed and the run goes on with the next line.
    try {
      if (job.decide) {
        step = job.decide(*doc);
      } else {
        if (job.work) job.work(*doc);
        std::string newPath = job.saveAs ? job.saveAs(*doc) : std::string();
        if (!newPath.empty()) step = {FolderVerdict::kSaveAs, newPath};
      }
    } catch (const std::exception &) {
      step = FolderStep{};
    }
    if (step.verdict == FolderVerdict::kStop) {
      r.stopped = true;
      r.stoppedAt = path;
      break;
    }
    Status saved;
    if (step.verdict == FolderVerdict::kSave) saved = doc->Save();
    if (step.verdict == FolderVerdict::kSaveAs) saved = doc->SaveAs(step.newPath);
    if (!saved)
      r.notSaved.push_back(
          {step.verdict == FolderVerdict::kSaveAs ? step.newPath : path, saved.message});
    if (!wasOpen) doc->Close();
    ++r.done;
  }
}

int FolderDwgBatch(Session &session, const FolderJob &job, FolderReport *report) {
  FolderReport own;
  FolderReport &r = report ? *report : own;
  r = FolderReport{};
  std::optional<FolderListing> listing = ListFolderDrawings(session);
  if (!listing) return 0;
  r.picked = true;
  r.notListed = std::move(listing->unlisted);
  RunDrawingJob(session, listing->paths, job, r);
  return r.done;
}

}  // namespace varnoth::cad
