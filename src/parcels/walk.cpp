#include "parcels/walk.h"

#include <algorithm>

#include "cad/automation/acad_link.h"
#include "cad/automation/xdata.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/file_replace.h"
#include "common/textfile.h"

namespace varnoth::parcels {

cad::Filter ParcelFilter(const std::string &layer) {
  return {{0, std::string("POLYLINE,LWPOLYLINE")}, {8, layer}};
}

void Front(Session &s) {
  cad::ShowAcad(s);
  if (s.hostWindow) s.hostWindow->bringHostToFront(true);
}

std::optional<Walk> SelectParcels(Session &s, bool attach, const cad::Filter &filter) {
  if (attach && !cad::AttachAcad(s)) return std::nullopt;
  Walk walk;
  walk.doc = cad::ActiveDocument(s);
  if (!walk.doc) return std::nullopt;
  Front(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(walk.doc, "text");
  if (!ss) return std::nullopt;
  ss->SelectOnScreen(filter);
  walk.items = ss->Items();
  return walk;
}

std::optional<cad::EntityRef> PickText(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return std::nullopt;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return std::nullopt;
  Front(s);
  auto pick = doc->GetUtility().GetEntity("选择名称");
  if (!pick) return std::nullopt;
  auto name = pick.value.first.EntityName();
  if (!name || name.value != "TEXT") return std::nullopt;
  return pick.value.first;
}

void ZoomTo(Session &s, const cad::EntityRef &e, double margin) {
  auto box = e.GetBoundingBox();
  if (!box) return;
  const auto &[lo, hi] = box.value;
  cad::ZoomWindow(s, {lo.x - margin, lo.y - margin, 0}, {hi.x + margin, hi.y + margin, 0});
}

std::vector<std::pair<double, double>> Vertices(const cad::EntityRef &e) {
  std::vector<std::pair<double, double>> out;
  auto c = e.Coordinates();
  if (!c) return out;
  auto name = e.EntityName();
  const std::size_t stride = name && name.value == "LWPOLYLINE" ? 2 : 3;
  for (std::size_t i = 0; i + stride <= c.value.size(); i += stride)
    out.emplace_back(c.value[i], c.value[i + 1]);
  return out;
}

void ReportUnwritten(const cad::EntityRef &e, const std::string &missingApp) {
  cad::Document *doc = e.document();
  if (!doc) return;
  if (!missingApp.empty())
    doc->GetUtility().Prompt("宗地 " + e.Handle() + " 未写入：图中未注册应用程序 " + missingApp);
  else
    doc->GetUtility().Prompt("宗地 " + e.Handle() + " 未写入");
}

GbkFile::GbkFile(Session &s, const std::string &windowsPath)
    : path_(s.paths.MapWindowsPath(windowsPath)), shown_(windowsPath) {
  try {
    s.paths.workDir();  // made on first use
  } catch (const std::exception &) {
    // The file then cannot be written, which commit() tells.
  }
}

GbkFile::GbkFile(std::filesystem::path path) : path_(std::move(path)), shown_(path_.string()) {}

void GbkFile::line(std::string_view text, const ParcelXData &record,
                   const std::optional<ParcelNote> &note) {
  std::size_t questionMarks = 0;
  bytes_ += Utf8ToGbkOrQuestion(text, &questionMarks);
  bytes_ += "\r\n";
  if (questionMarks == 0) return;
  // The values the line was made of that hold such a character, each told
  // once for its parcel however many lines hold it.
  const std::string parcel = record.trimmed(kItemNumber);
  bool found = false;
  auto mark = [&](const std::string &value) {
    const std::string trimmed = TrimBlanks(value);
    if (trimmed.empty() || text.find(trimmed) == std::string_view::npos) return;
    if (std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; })) return;
    std::size_t n = 0;
    Utf8ToGbkOrQuestion(value, &n);
    if (n == 0) return;
    found = true;
    if (told_.insert({parcel, value}).second) marks_.push_back({shown_, parcel, value});
  };
  for (const cad::XItem &item : record.items) mark(cad::VariantText(item.value));
  if (note)
    for (const std::string &value : *note) mark(value);
  // A line of no value the parcel holds (none is written so): the line itself.
  if (!found && told_.insert({parcel, std::string(text)}).second)
    marks_.push_back({shown_, parcel, std::string(text)});
}

bool GbkFile::commit(bool sync) {
  const FileReplace r = ReplaceFile(path_, bytes_, sync);
  failure_ = r.ok() ? std::string() : ReplaceFailureReason(r);
  return r.ok();
}

void SayQuestionMarks(Session &s, const std::vector<QuestionMark> &marks) {
  if (marks.empty()) return;
  // Enough to find them by; the count says how many there are in all.
  constexpr std::size_t kShown = 20;
  std::string text = "以下宗地的值含有GBK编码中没有的字，这些字在文件中写作“?”：";
  std::string file;
  for (std::size_t k = 0; k < marks.size() && k < kShown; ++k) {
    const QuestionMark &m = marks[k];
    if (k == 0 || m.file != file) text += "\n" + (file = m.file);
    text += "\n  " + (m.parcel.empty() ? std::string("（无宗地号）") : m.parcel) + "：" +
            ShownOnOneLine(m.value);
  }
  if (marks.size() > kShown) text += "\n……共 " + std::to_string(marks.size()) + " 个值";
  s.ui.messageBox(text, "提示", MsgIcon::Exclamation);
}

void OpenOrName(Session &s, GbkFile &file) {
  if (file.commit()) {
    SayQuestionMarks(s, file.questionMarks());
    s.ui.openInEditor(file.path().string());
  } else {
    s.ui.messageBox(
        WriteFailureText("无法写入文件：" + file.shownPath(), file.path(), file.failure()), "提示",
        MsgIcon::Stop);
  }
}

}  // namespace varnoth::parcels
