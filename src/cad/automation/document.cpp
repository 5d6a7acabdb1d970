// Document: an open drawing with its system variables, command line, files
// (save, import, export, blocks written out) and purge.

#include "cad/automation/host.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <unordered_map>
#include <vector>

#include "cad/automation/command_runs.h"
#include "cad/automation/drawing_copy.h"
#include "cad/automation/host_internal.h"
#include "cad/model/name_fold.h"
#include "cad/model/undo.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {

// Calls `fn` on the entity, its sub-entities and its sequence end.
template <class Fn>
void EachPart(const Entity &e, const Fn &fn) {
  fn(e);
  for (const auto &c : e.children()) EachPart(*c, fn);
  if (const Entity *end = e.seqEnd()) fn(*end);
}

// Of the things a purge would take (`parts`: the handles of each one's
// records, by the thing's index), those a record outside them names by
// handle, in a reference group or in extended data (1005): a record that
// stays names them, so they stay. A record is part of what holds its owner,
// through any number of owners (an extension dictionary and what it holds go
// with their record). The groups in braces (reactors, the references a block
// record lists) only look back at what names them and keep nothing.
std::set<size_t> NamedFromOutside(const Drawing &d,
                                  const std::unordered_map<std::uint64_t, size_t> &parts) {
  std::set<size_t> named;
  if (parts.empty()) return named;
  std::unordered_map<std::uint64_t, long> partOfKnown;
  auto partOf = [&](std::uint64_t h) {
    std::vector<std::uint64_t> chain;
    long found = -1;
    for (int depth = 0; h != 0 && depth < 64; ++depth) {
      if (auto it = parts.find(h); it != parts.end()) {
        found = static_cast<long>(it->second);
        break;
      }
      if (auto it = partOfKnown.find(h); it != partOfKnown.end()) {
        found = it->second;
        break;
      }
      chain.push_back(h);
      const Record *r = d.handleToObject(h);
      if (!r) break;
      h = r->ownerHandle();
    }
    for (std::uint64_t c : chain) partOfKnown[c] = found;
    return found;
  };
  auto look = [&](const Record &r) {
    const Pairs &p = r.pairs();
    bool inBraces = false;
    for (size_t k = 1; k < p.size(); ++k) {
      const int c = p[k].code;
      if (c == 102) inBraces = !p[k].value.empty() && p[k].value[0] == '{';
      if (inBraces ||
          !((c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005))
        continue;
      const long part = partOf(parseHandle(p[k].value));
      if (part >= 0 && partOf(r.handle()) != part) named.insert(static_cast<size_t>(part));
    }
  };
  for (const auto &t : d.tables()) {
    if (t->head) look(*t->head);
    for (const auto &e : t->entries) look(*e);
  }
  for (const auto &b : d.blocks()) {
    if (b->begin) look(*b->begin);
    for (const auto &e : b->entities) EachPart(*e, look);
    if (b->end) look(*b->end);
  }
  for (const EntityList *l : {&d.modelSpace(), &d.paperSpace()})
    for (const auto &e : *l) EachPart(*e, look);
  for (const auto &o : d.objects()) look(*o);
  return named;
}

// The view chosen as its viewport holds it, fitted into the viewport's shape
// (width / height) so that all of it shows, as CAD's zoom to a box or to the
// extents shows it: the shape of the window that shows the drawing, else of
// the drawing's own viewport.
// Its centre is the box's, and its height above 0, each a finite number:
// a box of no size keeps the viewport's height (1 where that is none), one
// reaching past the largest number reaches that far.
ViewportView ChosenViewport(const View &v, double windowAspect, const ViewportView &own) {
  const geom::Box2 box = geom::finiteBox(v.min, v.max);
  const geom::Point2 size = geom::boxSize(box);
  const double w = size.x, h = size.y;
  auto usable = [](double x) { return x > 0 && std::isfinite(x); };
  double aspect = usable(windowAspect) ? windowAspect : own.aspect;
  if (!usable(aspect)) aspect = w > 0 && h > 0 && usable(w / h) ? w / h : 1;
  // The window's own view fits already; a box of another shape gets room
  // beside it or above and below it.
  double height = w / aspect > h * (1 + 1e-9) ? w / aspect : h;
  height = std::min(height, std::numeric_limits<double>::max());
  if (!(height > 0)) height = usable(own.height) ? own.height : 1;
  const geom::Point2 centre = geom::midway(box.min, box.max);
  return {centre.x, centre.y, height, aspect};
}

// Before the drawing is written: the view chosen goes with it.
void KeepChosenView(const Document &doc, Drawing &d) {
  if (doc.viewChosen)
    d.setWrittenView(ChosenViewport(doc.view, doc.viewAspect, d.activeViewport()));
}

enum class VarType { Int, Real, Text, Point };
struct VarSpec {
  std::string_view name;
  VarType type;
  int code;
  bool inDrawing;
  Variant def;
};

const VarSpec *FindVar(std::string_view name) {
  static const VarSpec kVars[] = {
      {"USERR1", VarType::Real, 40, true, 0.0},
      {"USERR2", VarType::Real, 40, true, 0.0},
      {"USERR3", VarType::Real, 40, true, 0.0},
      {"USERR4", VarType::Real, 40, true, 0.0},
      {"USERR5", VarType::Real, 40, true, 0.0},
      {"USERI1", VarType::Int, 70, true, 0L},
      {"USERI2", VarType::Int, 70, true, 0L},
      {"USERI3", VarType::Int, 70, true, 0L},
      {"USERI4", VarType::Int, 70, true, 0L},
      {"USERI5", VarType::Int, 70, true, 0L},
      {"OSMODE", VarType::Int, 70, true, long{Drawing::kDefaultRunningSnaps}},
      {"PICKSTYLE", VarType::Int, 70, true, 1L},
      {"PDMODE", VarType::Int, 70, true, 0L},
      {"PDSIZE", VarType::Real, 40, true, 0.0},
      {"SPLFRAME", VarType::Int, 70, true, 0L},
      {"SPLINESEGS", VarType::Int, 70, true, 8L},
      {"SPLINETYPE", VarType::Int, 70, true, 6L},
      {"CLAYER", VarType::Text, 8, true, std::string("0")},
      {"TEXTSIZE", VarType::Real, 40, true, 2.5},
      {"LTSCALE", VarType::Real, 40, true, 1.0},
      {"TEXTSTYLE", VarType::Text, 7, true, std::string("STANDARD")},
      {"CECOLOR", VarType::Int, 62, true, 256L},
      {"CELTYPE", VarType::Text, 6, true, std::string("ByLayer")},
      {"FILEDIA", VarType::Int, 70, false, 1L},
      {"CMDECHO", VarType::Int, 70, false, 1L},
      {"IMAGEFRAME", VarType::Int, 70, false, 1L},
      {"WIPEOUTFRAME", VarType::Int, 70, false, 1L},
      {"TEXTFILL", VarType::Int, 70, true, 1L},
      {"MBUTTONPAN", VarType::Int, 70, false, 1L},
      {"ACADVER", VarType::Text, 1, false, std::string("15.06s (LMS Tech)")},
  };
  std::string u = UpperAscii(name);
  for (const VarSpec &v : kVars) {
    if (v.name == u) return &v;
  }
  return nullptr;
}

// IMAGEFRAME and WIPEOUTFRAME are kept in the drawing, in the objects that
// the root dictionary names ACAD_IMAGE_VARS and ACAD_WIPEOUT_VARS (group 70).
struct FrameVars {
  std::string_view var;
  const char *key, *type, *subclass;
};
const FrameVars *FrameVarsOf(std::string_view var) {
  static const FrameVars kFrames[] = {
      {"IMAGEFRAME", "ACAD_IMAGE_VARS", "RASTERVARIABLES", "AcDbRasterVariables"},
      {"WIPEOUTFRAME", "ACAD_WIPEOUT_VARS", "WIPEOUTVARIABLES", "AcDbWipeoutVariables"}};
  for (const FrameVars &f : kFrames)
    if (f.var == var) return &f;
  return nullptr;
}
Record *FrameObject(const Drawing &d, const FrameVars &f) {
  const Dictionary *root = d.rootDictionary();
  Record *r = root ? d.handleToObject(root->get(f.key)) : nullptr;
  return r && r->type() == f.type ? r : nullptr;
}
// Stores the frame setting in the drawing; false when the drawing has no
// root dictionary to hold it (an R12 file).
bool StoreFrame(Drawing &d, const FrameVars &f, long value) {
  if (Record *r = FrameObject(d, f)) {
    r->setInt(70, static_cast<int>(value), f.subclass);
    return true;
  }
  Dictionary *root = d.rootDictionary();
  if (!root) return false;
  Pairs pairs = {{0, f.type},       {5, "0"},  {330, "0"},
                 {100, f.subclass}, {90, "0"}, {70, std::to_string(value)}};
  if (f.var == "IMAGEFRAME") pairs.insert(pairs.end(), {{71, "1"}, {72, "0"}});
  Record &r = d.addObject(std::move(pairs), root->handle());
  root->set(f.key, r.handle());
  r.addReactor(root->handle());
  d.declareClass(f.type, f.subclass, "0", false);
  return true;
}

}  // namespace

namespace {

// The drawing's running snaps turned off or on, its modes kept.
void TurnSnaps(Drawing &d, bool off) {
  const int modes = d.runningSnaps();
  d.setRunningSnaps(off ? modes | kSnapOff : modes & ~kSnapOff);
}

}  // namespace

Document::Document(Application *app, std::unique_ptr<Drawing> drawing)
    : app_(app), drawing_(std::move(drawing)), utility_(this) {
  // New drawings are numbered in the order they were made: Drawing1.dxf,
  // Drawing2.dxf, ...
  if (app_ && drawing_->path().empty())
    newName_ = "Drawing" + std::to_string(app_->nextDrawingNumber()) + ".dxf";
  if (app_ && app_->snapsOff) TurnSnaps(*drawing_, *app_->snapsOff);
}

void Document::MarkModified() {
  modified_ = true;
  // The drawing's changes are recorded from the command line's first work
  // on it (or a program's first run on it) on; until then a change is no
  // step, as one made before the drawing was opened.
  UndoJournal &j = drawing_->journal();
  if (j.recording() && j.nesting() == 0 && !j.inGroup() && !UnderWay::any(UnderWay::ProcedureRuns))
    j.endStep();
}

void Document::KeepViewBefore(const View &before) {
  const auto same = [](const View &a, const View &b) { return a.min == b.min && a.max == b.max; };
  ++viewsBeforeChanges;
  if (!viewsBefore.empty() && same(viewsBefore.back(), before)) return;
  viewsBefore.push_back(before);
  if (viewsBefore.size() > kViewsKept) viewsBefore.erase(viewsBefore.begin());
}

std::optional<View> Document::TakeViewBefore() {
  if (viewsBefore.empty()) return std::nullopt;
  ++viewsBeforeChanges;
  View v = viewsBefore.back();
  viewsBefore.pop_back();
  v.extents = false;
  return v;
}

Result<Variant> Document::GetVariable(const std::string &name) const {
  const VarSpec *v = FindVar(name);
  if (!v) return Invalid();
  std::string key = std::string("$").append(v->name);
  if (const FrameVars *f = FrameVarsOf(v->name))
    if (const Record *r = FrameObject(*drawing_, *f))
      return Variant(static_cast<long>(r->integer(70, 1)));
  if (!v->inDrawing) {
    auto it = hostVariables_.find(std::string(v->name));
    return it != hostVariables_.end() ? it->second : v->def;
  }
  if (v->name == "OSMODE") return Variant(static_cast<long>(drawing_->runningSnaps()));
  if (!drawing_->variable(key)) return v->def;
  switch (v->type) {
    case VarType::Int:
      return Variant(static_cast<long>(drawing_->intVariable(key)));
    case VarType::Real:
      return Variant(drawing_->realVariable(key));
    case VarType::Point:
      return Variant(drawing_->pointVariable(key));
    default:
      return Variant(drawing_->stringVariable(key));
  }
}

int Document::FrameSetting(const char *name) const {
  const auto v = GetVariable(name);
  const auto n = v.ok() ? VariantNumber(v.value) : std::nullopt;
  return n ? static_cast<int>(*n) : 1;
}

Status Document::SetVariable(const std::string &name, const Variant &value) {
  const VarSpec *v = FindVar(name);
  if (!v || v->name == "ACADVER") return Invalid();
  Variant stored;
  if (v->type == VarType::Int || v->type == VarType::Real) {
    auto n = VariantNumber(value);
    if (!n) return Invalid();
    if (v->type == VarType::Int) {
      if (*n != std::floor(*n)) return Invalid();
      stored = static_cast<long>(*n);
    } else {
      stored = *n;
    }
  } else {
    if (!std::holds_alternative<std::string>(value)) return Invalid();
    stored = value;
  }
  if (v->name == "CLAYER") return SetActiveLayer(std::get<std::string>(stored));
  if (v->name == "TEXTSTYLE" && !drawing_->tableEntry("STYLE", std::get<std::string>(stored))) {
    return Invalid();
  }
  if (v->name == "CELTYPE") {
    const std::string lt = UpperAscii(std::get<std::string>(stored));
    if (lt != "BYLAYER" && lt != "BYBLOCK" && !drawing_->tableEntry("LTYPE", lt)) return Invalid();
  }
  if (v->name == "CECOLOR" && (std::get<long>(stored) < 0 || std::get<long>(stored) > 256)) {
    return Invalid();
  }
  if (const FrameVars *f = FrameVarsOf(v->name)) {
    const long frame = std::get<long>(stored);
    if (frame < 0 || frame > 2) return Invalid();
    if (StoreFrame(*drawing_, *f, frame)) {
      MarkModified();
      return {};
    }
  }
  if (!v->inDrawing) {
    hostVariables_[std::string(v->name)] = stored;
    return {};
  }
  // The running snaps are no change of the drawing.
  if (v->name == "OSMODE") {
    const long modes = std::get<long>(stored);
    const bool off = (modes & kSnapOff) != 0;
    // Turned off or on, they are so in every drawing.
    if (app_ && off != ((drawing_->runningSnaps() & kSnapOff) != 0)) {
      app_->snapsOff = off;
      for (const auto &doc : app_->documents()) TurnSnaps(doc->drawing(), off);
    }
    drawing_->setRunningSnaps(modes);
    return {};
  }
  std::string key = std::string("$").append(v->name);
  // Only a change marks the drawing changed: a variable set to the value it
  // holds leaves it as it was.
  const std::uint64_t before = drawing_->changeCount();
  if (auto *l = std::get_if<long>(&stored)) drawing_->setIntVariable(key, *l, v->code);
  if (auto *d = std::get_if<double>(&stored)) drawing_->setRealVariable(key, *d, v->code);
  if (auto *s = std::get_if<std::string>(&stored)) drawing_->setStringVariable(key, *s, v->code);
  if (drawing_->changeCount() != before) MarkModified();
  return {};
}

Status Document::SendCommand(const std::string &text) {
  sent_.push_back(text);
  if (app_->commandLine) return app_->commandLine->Run(*this, text);
  std::string word = text.substr(0, text.find_first_of(" \r\n"));
  utility_.Prompt("未知命令“" + UpperAscii(word) + "”。按 F1 查看帮助。");
  return {};
}

Result<std::string> Document::ActiveLayer() const {
  return drawing_->stringVariable("CLAYER", "0");
}

Status Document::SetActiveLayer(const std::string &name) {
  const cad::Layer *l = drawing_->layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  const std::uint64_t before = drawing_->changeCount();
  drawing_->setStringVariable("$CLAYER", l->name(), 8);
  if (drawing_->changeCount() != before) MarkModified();
  return {};
}

Result<EntityRef> Document::HandleToObject(const std::string &handle) {
  EntityRef r(this, parseHandle(handle));
  if (!r.valid()) return Fail(kHrKeyNotFound);
  return r;
}

Status Document::Regen(int) {
  ShowDrawingOf(this);
  return {};
}

Status Document::PurgeAll() {
  Drawing &d = *drawing_;
  // Names are one name where the drawing takes them for one ("Ä1" and "ä1"
  // in ANSI_1252).
  auto fold = [&d](std::string_view name) { return FoldedName(d, name); };
  // Blocks first: a block that no reference names, in any space or block,
  // goes, and then what only it used. The spaces, anonymous blocks (their
  // names begin with "*": dimensions, hatches, tables) and external
  // references stay.
  for (bool again = true; again;) {
    again = false;
    std::set<std::string> used;
    auto noteRefs = [&](const EntityList &l) {
      for (const auto &e : l)
        if (e->type() == "INSERT" || e->type() == "DIMENSION") used.insert(fold(e->str(2)));
    };
    noteRefs(d.modelSpace());
    noteRefs(d.paperSpace());
    for (const auto &b : d.blocks()) noteRefs(b->entities);
    std::vector<std::string> unused;
    // Each block's records, and its entities' (in a drawing without owners).
    std::unordered_map<std::uint64_t, size_t> parts;
    for (const auto &b : d.blocks()) {
      const std::string n = b->name();
      const bool xref = b->begin && (b->begin->integer(70) & 4) != 0;
      if (n.empty() || n[0] == '*' || n[0] == '$' || xref || used.count(fold(n))) continue;
      const size_t i = unused.size();
      unused.push_back(n);
      for (const Record *r : {b->begin.get(), b->end.get()})
        if (r) parts.emplace(r->handle(), i);
      if (std::uint64_t record = b->entities.ownerHandle()) parts.emplace(record, i);
      for (const auto &e : b->entities)
        EachPart(*e, [&](const Entity &x) { parts.emplace(x.handle(), i); });
    }
    // A block that a record staying names is in use: a dynamic block that
    // the anonymous blocks of its representations name, a dimension style's
    // arrow.
    const std::set<size_t> named = NamedFromOutside(d, parts);
    for (size_t i = 0; i < unused.size(); ++i)
      if (!named.count(i)) again = d.eraseBlock(unused[i]) || again;
    if (again) modified_ = true;
  }
  std::set<std::string> layers{"0", "DEFPOINTS", fold(d.stringVariable("CLAYER", "0"))};
  std::set<std::string> ltypes{"BYLAYER", "BYBLOCK", "CONTINUOUS",
                               fold(d.stringVariable("CELTYPE", "BYLAYER"))};
  std::set<std::string> styles{"STANDARD", fold(d.stringVariable("TEXTSTYLE", "STANDARD"))};
  // Styles that linetypes and dimension styles name by handle, and shape files.
  for (std::string_view tn : {"LTYPE", "DIMSTYLE"}) {
    if (const Table *t = d.table(tn))
      for (const auto &e : t->entries)
        for (const Pair &p : e->pairs())
          if (p.code == 340)
            if (const Record *r = d.handleToObject(p.value); r && r->type() == "STYLE")
              styles.insert(fold(r->str(2)));
  }
  if (const Table *t = d.table("STYLE"))
    for (const auto &e : t->entries)
      if (e->flags() & 1) styles.insert(fold(e->name()));
  auto note = [&](const Entity &e, auto &self) -> void {
    layers.insert(fold(e.layer()));
    if (e.has(6)) ltypes.insert(fold(e.str(6)));
    if (e.has(7)) styles.insert(fold(e.str(7)));
    for (const auto &c : e.children()) self(*c, self);
  };
  for (const auto &e : d.modelSpace()) note(*e, note);
  for (const auto &e : d.paperSpace()) note(*e, note);
  for (const auto &b : d.blocks()) {
    for (const auto &e : b->entities) note(*e, note);
  }
  for (const cad::Layer *l : d.layers()) {
    if (layers.count(fold(l->name()))) ltypes.insert(fold(l->linetype()));
  }
  auto purge = [&](std::string_view table, const std::set<std::string> &keep) {
    Table *t = d.table(table);
    if (!t) return;
    std::vector<std::string> unused;
    std::unordered_map<std::uint64_t, size_t> parts;
    for (const auto &e : t->entries)
      if (!keep.count(fold(e->name())) && !(table == "STYLE" && e->name().empty())) {
        if (e->handle()) parts.emplace(e->handle(), unused.size());
        unused.push_back(e->name());
      }
    // An entry a record staying names by handle (a layer frozen in a viewport) is in use.
    const std::set<size_t> named = NamedFromOutside(d, parts);
    for (size_t i = 0; i < unused.size(); ++i)
      if (!named.count(i) && d.eraseTableEntry(table, unused[i])) modified_ = true;
  };
  purge("LAYER", layers);
  purge("LTYPE", ltypes);
  purge("STYLE", styles);
  if (modified_) MarkModified();
  return {};
}

std::string Document::Name() const {
  if (drawing_->path().empty()) return newName_.empty() ? "Drawing1.dxf" : newName_;
  return drawing_->path().filename().string();
}

std::string Document::Path() const {
  return drawing_->path().empty() ? std::string() : drawing_->path().parent_path().string();
}

std::string Document::FullName() const { return drawing_->path().string(); }

Status Document::Save() {
  if (drawing_->path().empty()) return Fail(kHrCannotOpen, "图形还没有文件名，不能保存。");
  try {
    KeepChosenView(*this, *drawing_);
    drawing_->save(drawing_->path());
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  modified_ = false;
  return {};
}

std::string Document::OpenDrawingRefusal(const std::string &path, bool ownFile) const {
  const std::filesystem::path p = WithDrawingExtension(path);
  for (const auto &doc : app_->documents()) {
    const bool own = doc.get() == this;
    if ((own && !ownFile) || doc->FullName().empty() || !SameFile(doc->FullName(), p)) continue;
    // The one drawing window holds every open drawing.
    return "图形“" + doc->FullName() + "”已在" +
           (own ? "此绘图窗口中打开" : "绘图窗口中作为另一个图形打开") + "，不能保存到它。";
  }
  return {};
}

Document::WriteTarget Document::TargetOfWrite(const std::string &path, bool ownFile) const {
  WriteTarget t;
  t.refusal = OpenDrawingRefusal(path, ownFile);
  if (!t.refusal.empty()) return t;
  std::error_code ec;
  t.replaces = std::filesystem::exists(WithDrawingExtension(path), ec) || ec;
  return t;
}

Status Document::SaveAs(const std::string &path) {
  if (path.empty()) return Invalid();
  std::filesystem::path p = WithDrawingExtension(path);
  // Another document's file is not written over.
  if (std::string refusal = OpenDrawingRefusal(path, false); !refusal.empty())
    return Fail(kHrCannotOpen, refusal);
  try {
    KeepChosenView(*this, *drawing_);
    drawing_->save(p);
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  drawing_->setPath(p);
  modified_ = false;
  return {};
}

Status Document::Close(bool saveChanges, const std::string &path) {
  if (saveChanges) {
    Status s = path.empty() ? Save() : SaveAs(path);
    if (!s) return s;
  }
  auto &docs = app_->documents();
  Application *app = app_;
  auto it = std::find_if(docs.begin(), docs.end(), [&](const auto &d) { return d.get() == this; });
  if (it == docs.end()) return Fail(kHrEFail);
  bool wasActive = app->ActiveDocument() == this;
  app->forgetDocument(this);
  docs.erase(it);  // `this` is gone from here on
  if (wasActive) app->activate(app->lastActive());
  return {};
}

Status Document::Export(const std::string &path, const std::string &format, const SelectionSet *) {
  if (UpperAscii(format) != "DXF" || path.empty()) return Invalid();
  const std::filesystem::path p = WithDrawingExtension(path);
  if (std::string refusal = OpenDrawingRefusal(path, false); !refusal.empty())
    return Fail(kHrCannotOpen, refusal);
  try {
    KeepChosenView(*this, *drawing_);
    drawing_->save(p);  // the whole drawing, as a DXF export always is
  } catch (const std::exception &) {
    return Fail(kHrCannotOpen);
  }
  return {};
}

Status Document::ImportRefusal(const std::string &path) const {
  return ReadToCopy(DrawingPath(path), *drawing_);
}

Status Document::Import(const std::string &path, const Point3 &at, double scale) {
  if (!(scale > 0)) return Invalid();
  // A block never inserts itself: the drawing stays as it is.
  auto read = ReadToCopy(DrawingPath(path), *drawing_);
  if (!read.ok()) return read;
  const std::unique_ptr<Drawing> src = std::move(read.value);
  const geom::Affine m = geom::Affine::placement(G(at), scale, scale, scale, 0);
  CopiedBlocks blocks;
  for (const auto &e : src->modelSpace()) CopyDependencies(*src, *drawing_, *e, blocks);
  CopyMap copies;
  for (const auto &e : src->modelSpace()) AppendCopy(*drawing_, *e, nullptr, copies, &m, &blocks);
  FinishCopy(*src, *drawing_, copies, nullptr, &blocks);
  MarkModified();
  return {};
}

GroupMembers::GroupMembers(const Drawing &d) : groups(d.groups()) {
  for (size_t i = 0; i < groups.size(); ++i)
    for (std::uint64_t h : groups[i].second->entities()) of[h].push_back(i);
}

Status Document::Wblock(const std::string &path, const SelectionSet &set,
                        const GroupMembers *members) {
  if (path.empty()) return Invalid();
  // Not over an open drawing's file, nor this drawing's own.
  if (std::string refusal = OpenDrawingRefusal(path, true); !refusal.empty())
    return Fail(kHrCannotOpen, refusal);
  Drawing out;
  // The header names the code page the file is written in.
  out.setStringVariable("$DWGCODEPAGE", out.fileCodePage(), 3);
  std::vector<const Entity *> entities;
  for (const EntityRef &r : set.Items()) entities.push_back(r.get());
  CopiedBlocks blocks;
  NameSet layersDone;
  for (const Entity *e : entities) CopyDependencies(*drawing_, out, *e, blocks, &layersDone);
  CopyMap copies;
  copies.map.reserve(entities.size());
  copies.copied.reserve(entities.size());
  for (const Entity *e : entities) AppendCopy(out, *e, nullptr, copies, nullptr, &blocks);
  FinishCopy(*drawing_, out, copies, members, &blocks);
  try {
    out.save(WithDrawingExtension(path));
  } catch (const std::exception &e) {
    return Fail(kHrCannotOpen, e.what());
  }
  return {};
}

}  // namespace varnoth::cad
