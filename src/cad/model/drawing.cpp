#include "cad/model/drawing.h"

#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_r12.h"
#include "cad/model/dxf_reader.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/modeler_body.h"
#include "cad/model/name_fold.h"
#include "cad/model/undo.h"
#include "common/fields.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

namespace varnoth::cad {

namespace {

// The new-drawing template: one record a line, groups separated by "|",
// each group its code, a blank and its value.
constexpr std::string_view kNewDrawing = R"DXF(
0 SECTION|2 HEADER
9 $ACADVER|1 AC1015|9 $ACADMAINTVER|70 6|9 $DWGCODEPAGE|3 ANSI_936
9 $INSBASE|10 0|20 0|30 0|9 $EXTMIN|10 0|20 0|30 0|9 $EXTMAX|10 1000|20 1000|30 0
9 $LIMMIN|10 0|20 0|9 $LIMMAX|10 420|20 297|9 $ORTHOMODE|70 0|9 $FILLMODE|70 1
9 $LTSCALE|40 1|9 $TEXTSIZE|40 2.5|9 $TEXTSTYLE|7 STANDARD|9 $CLAYER|8 0
9 $CELTYPE|6 ByLayer|9 $CECOLOR|62 256|9 $DIMSTYLE|2 STANDARD|9 $LUNITS|70 2|9 $LUPREC|70 4
9 $AUNITS|70 0|9 $AUPREC|70 0|9 $USERI1|70 0|9 $USERR1|40 0|9 $PDMODE|70 0|9 $PDSIZE|40 0
9 $PLINEWID|40 0|9 $OSMODE|70 4133|9 $PICKSTYLE|70 1|9 $MEASUREMENT|70 1|9 $HANDSEED|5 30
0 ENDSEC
0 SECTION|2 CLASSES
0 ENDSEC
0 SECTION|2 TABLES
0 TABLE|2 VPORT|5 8|330 0|100 AcDbSymbolTable|70 1
0 VPORT|5 29|330 8|100 AcDbSymbolTableRecord|100 AcDbViewportTableRecord|2 *ACTIVE|70 0|10 0|20 0|11 1|21 1|12 500|22 500|13 0|23 0|14 10|24 10|15 10|25 10|16 0|26 0|36 1|17 0|27 0|37 0|40 1000|41 1.5|42 50|43 0|44 0|50 0|51 0|71 0|72 100|73 1|74 3|75 0|76 0|77 0|78 0
0 ENDTAB
0 TABLE|2 LTYPE|5 5|330 0|100 AcDbSymbolTable|70 3
0 LTYPE|5 14|330 5|100 AcDbSymbolTableRecord|100 AcDbLinetypeTableRecord|2 ByBlock|70 0|3 |72 65|73 0|40 0
0 LTYPE|5 15|330 5|100 AcDbSymbolTableRecord|100 AcDbLinetypeTableRecord|2 ByLayer|70 0|3 |72 65|73 0|40 0
0 LTYPE|5 16|330 5|100 AcDbSymbolTableRecord|100 AcDbLinetypeTableRecord|2 CONTINUOUS|70 0|3 Solid line|72 65|73 0|40 0
0 ENDTAB
0 TABLE|2 LAYER|5 2|330 0|100 AcDbSymbolTable|70 1
0 LAYER|5 10|330 2|100 AcDbSymbolTableRecord|100 AcDbLayerTableRecord|2 0|70 0|62 7|6 CONTINUOUS
0 ENDTAB
0 TABLE|2 STYLE|5 3|330 0|100 AcDbSymbolTable|70 1
0 STYLE|5 11|330 3|100 AcDbSymbolTableRecord|100 AcDbTextStyleTableRecord|2 STANDARD|70 0|40 0|41 1|50 0|71 0|42 2.5|3 txt|4 
0 ENDTAB
0 TABLE|2 VIEW|5 6|330 0|100 AcDbSymbolTable|70 0
0 ENDTAB
0 TABLE|2 UCS|5 7|330 0|100 AcDbSymbolTable|70 0
0 ENDTAB
0 TABLE|2 APPID|5 9|330 0|100 AcDbSymbolTable|70 1
0 APPID|5 12|330 9|100 AcDbSymbolTableRecord|100 AcDbRegAppTableRecord|2 ACAD|70 0
0 ENDTAB
0 TABLE|2 DIMSTYLE|5 A|330 0|100 AcDbSymbolTable|70 1|100 AcDbDimStyleTable
0 DIMSTYLE|105 27|330 A|100 AcDbSymbolTableRecord|100 AcDbDimStyleTableRecord|2 STANDARD|70 0
0 ENDTAB
0 TABLE|2 BLOCK_RECORD|5 1|330 0|100 AcDbSymbolTable|70 2
0 BLOCK_RECORD|5 1F|330 1|100 AcDbSymbolTableRecord|100 AcDbBlockTableRecord|2 *MODEL_SPACE|340 22
0 BLOCK_RECORD|5 1B|330 1|100 AcDbSymbolTableRecord|100 AcDbBlockTableRecord|2 *PAPER_SPACE|340 1E
0 ENDTAB
0 ENDSEC
0 SECTION|2 BLOCKS
0 BLOCK|5 20|330 1F|100 AcDbEntity|8 0|100 AcDbBlockBegin|2 *MODEL_SPACE|70 0|10 0|20 0|30 0|3 *MODEL_SPACE|1 
0 ENDBLK|5 21|330 1F|100 AcDbEntity|8 0|100 AcDbBlockEnd
0 BLOCK|5 1C|330 1B|100 AcDbEntity|67 1|8 0|100 AcDbBlockBegin|2 *PAPER_SPACE|70 0|10 0|20 0|30 0|3 *PAPER_SPACE|1 
0 ENDBLK|5 1D|330 1B|100 AcDbEntity|67 1|8 0|100 AcDbBlockEnd
0 ENDSEC
0 SECTION|2 ENTITIES
0 ENDSEC
0 SECTION|2 OBJECTS
0 DICTIONARY|5 C|330 0|100 AcDbDictionary|281 1|3 ACAD_GROUP|350 D|3 ACAD_LAYOUT|350 1A
0 DICTIONARY|5 D|330 C|100 AcDbDictionary|281 1
0 DICTIONARY|5 1A|330 C|100 AcDbDictionary|281 1|3 Layout1|350 1E|3 Model|350 22
0 LAYOUT|5 1E|330 1A|100 AcDbPlotSettings|1 |2 none_device|4 |6 |40 0|41 0|42 0|43 0|44 0|45 0|46 0|47 0|48 0|49 0|140 0|141 0|142 1|143 1|70 688|72 0|73 0|74 5|7 |75 16|147 1|148 0|149 0|100 AcDbLayout|1 Layout1|70 1|71 1|10 0|20 0|11 420|21 297|12 0|22 0|32 0|14 0|24 0|34 0|15 0|25 0|35 0|146 0|13 0|23 0|33 0|16 1|26 0|36 0|17 0|27 1|37 0|76 0|330 1B
0 LAYOUT|5 22|330 1A|100 AcDbPlotSettings|1 |2 none_device|4 |6 |40 0|41 0|42 0|43 0|44 0|45 0|46 0|47 0|48 0|49 0|140 0|141 0|142 1|143 1|70 1712|72 0|73 0|74 5|7 |75 16|147 1|148 0|149 0|100 AcDbLayout|1 Model|70 1|71 0|10 0|20 0|11 420|21 297|12 0|22 0|32 0|14 0|24 0|34 0|15 0|25 0|35 0|146 0|13 0|23 0|33 0|16 1|26 0|36 0|17 0|27 1|37 0|76 0|330 1F
0 ENDSEC
0 EOF
)DXF";

std::string varName(std::string_view name) {
  std::string n = UpperAscii(name);
  if (n.empty() || n[0] != '$') n.insert(n.begin(), '$');
  return n;
}

// Expands the template into DXF text.
std::string templateText() {
  std::string out;
  size_t pos = 0;
  while (pos < kNewDrawing.size()) {
    size_t eol = kNewDrawing.find('\n', pos);
    if (eol == std::string_view::npos) eol = kNewDrawing.size();
    std::string_view line = kNewDrawing.substr(pos, eol - pos);
    pos = eol + 1;
    while (!line.empty()) {
      size_t bar = line.find('|');
      std::string_view item = line.substr(0, bar);
      size_t sp = item.find(' ');
      std::string_view code = item.substr(0, sp);
      std::string_view value = sp == std::string_view::npos ? "" : item.substr(sp + 1);
      out.append(code.size() < 3 ? 3 - code.size() : 0, ' ');
      out.append(code).append("\n").append(value).append("\n");
      if (bar == std::string_view::npos) break;
      line.remove_prefix(bar + 1);
    }
  }
  return out;
}

// Handle references in a record (codes 320 … 369, 390 … 399, 480, 481).
bool isReferenceCode(int c) {
  return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481;
}

// The objects a record owns through its body (groups 360 outside the 102
// groups, such as the definition reactor of an image): index and handle.
std::vector<std::pair<size_t, std::uint64_t>> hardOwned(const Record &r) {
  std::vector<std::pair<size_t, std::uint64_t>> out;
  const Pairs &p = r.pairs();
  bool inBraces = false;
  const size_t end = static_cast<size_t>(r.xdataStart());
  for (size_t k = 1; k < end; ++k) {
    if (p[k].code == 102)
      inBraces = !p[k].value.empty() && p[k].value[0] == '{';
    else if (p[k].code == 360 && !inBraces)
      if (auto h = parseHandle(p[k].value)) out.emplace_back(k, h);
  }
  return out;
}

void forEachRecord(Record &r, const auto &fn) {
  fn(r);
  if (auto *e = dynamic_cast<Entity *>(&r)) {
    for (auto &c : std::as_const(*e).children()) forEachRecord(*c, fn);
    if (e->seqEnd()) forEachRecord(*e->seqEnd(), fn);
  }
}

}  // namespace

// ---------------------------------------------------------------- drawing

// Revisions start from the clock, which runs faster than changes can be
// made: a drawing made where an old one stood never seems to a follower of
// the old one to be that drawing a few changes on.
Drawing::Drawing(Empty)
    : changeBase_(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())),
      journal_(std::make_unique<UndoJournal>(*this)) {}

Drawing::Drawing() : Drawing(Empty{}) {
  auto d = readFromMemory(templateText(), "new drawing");
  swap(*d);
  lineEnd_ = "\r\n";
  source_ = {};
  for (auto &t : tables_) t->endText.clear();
  // The template's records read now, and the style of the drawing's own
  // writer kept in its place, so that the records a command changes or adds
  // are kept as the writer's text, as in a drawing read from a file
  // (keepChangedAsText): a million entities added never hold their groups.
  readAllGroups();
  auto style = std::make_shared<DxfFileText>();
  style->name = "new drawing";
  style->codePage = fileCodePage_;
  style->utf8 = utf8File_;
  style->codeWidth = static_cast<size_t>(codeWidth_);
  style->eolCr = lineEnd_.size() - 1;
  file_ = std::move(style);
}

Drawing::~Drawing() { releasePooledPairs(); }

void Drawing::swap(Drawing &o) {
  const bool asRead = revision() == asRead_, otherAsRead = o.revision() == o.asRead_;
  // The records changed lately are looked at afresh wherever they go.
  for (Drawing *x : {this, &o}) {
    for (std::uint64_t h : x->changedGroups_)
      if (Record *r = x->handleToObject(h)) r->counted_ = false;
    x->changedGroups_.clear();
  }
  std::swap(path_, o.path_);
  std::swap(header_, o.header_);
  std::swap(headerIndex_, o.headerIndex_);
  std::swap(sectionOrder_, o.sectionOrder_);
  std::swap(rawSections_, o.rawSections_);
  std::swap(modelerIndex_, o.modelerIndex_);
  std::swap(modelerBodies_, o.modelerBodies_);
  std::swap(modelerAside_, o.modelerAside_);
  std::swap(tables_, o.tables_);
  std::swap(blocks_, o.blocks_);
  std::swap(modelSpace_, o.modelSpace_);
  std::swap(paperSpace_, o.paperSpace_);
  std::swap(paperFirst_, o.paperFirst_);
  std::swap(objects_, o.objects_);
  std::swap(handles_, o.handles_);
  std::swap(retired_, o.retired_);
  std::swap(file_, o.file_);
  measured_ = o.measured_ = heldBytes_ = o.heldBytes_ = notedBytes_ = o.notedBytes_ = 0;
  listCache_.clear();
  o.listCache_.clear();
  anonymous_ = o.anonymous_ = {};
  std::swap(seed_, o.seed_);
  std::swap(lowFree_, o.lowFree_);
  std::swap(handleFree_, o.handleFree_);
  std::swap(lineEnd_, o.lineEnd_);
  std::swap(codeWidth_, o.codeWidth_);
  std::swap(source_, o.source_);
  std::swap(loadNotes_, o.loadNotes_);
  std::swap(cyclicBlocks_, o.cyclicBlocks_);
  std::swap(fileCodePage_, o.fileCodePage_);
  std::swap(utf8File_, o.utf8File_);
  std::swap(writtenView_, o.writtenView_);
  namers_.reset();
  o.namers_.reset();
  // Whoever followed either drawing's changes has to look again.
  const std::uint64_t restart = std::max(revision(), o.revision()) + 1;
  for (Drawing *d : {this, &o}) {
    d->changeBase_ = restart;
    d->changeLog_.clear();
    d->journal_->clear();  // its steps name the records of the drawing that was
  }
  asRead_ = otherAsRead ? revision() : ~std::uint64_t{0};
  o.asRead_ = asRead ? o.revision() : ~std::uint64_t{0};
  // The header counts stay each drawing's own, so that followers of either see a change.
  const bool headerAsRead = headerChanges_ == headerAsRead_;
  headerAsRead_ = o.headerChanges_ == o.headerAsRead_ ? headerChanges_ : ~std::uint64_t{0};
  o.headerAsRead_ = headerAsRead ? o.headerChanges_ : ~std::uint64_t{0};
  for (Drawing *d : {this, &o}) d->eachRecord([d](Record &r) { r.drawing_ = d; });
}

template <class Fn>
void Drawing::eachRecord(const Fn &fn) {
  for (auto &t : tables_) {
    if (t->head) fn(*t->head);
    for (auto &e : t->entries) fn(*e);
  }
  for (auto &b : blocks_) {
    if (b->begin) fn(*b->begin);
    if (b->end) fn(*b->end);
    for (auto &e : b->entities.items_) forEachRecord(*e, fn);
  }
  for (auto *l : {&modelSpace_, &paperSpace_})
    for (auto &e : l->items_) forEachRecord(*e, fn);
  for (auto &r : objects_) fn(*r);
}

void Drawing::noteRecordsAsRead() {
  eachRecord([](Record &r) { r.noteAsRead(); });
}

void Drawing::load(const std::filesystem::path &path) {
  auto d = read(path);
  swap(*d);
}

namespace {

// The version of a drawing: its $ACADVER, else R12. A file without a header
// (as some programs write it) that holds the sections only R13 and later
// have is in the later form (subclass markers, owners): R2000, the oldest
// version such a file names.
std::string_view versionOf(const Pair *acadver, const std::vector<std::string> &sections) {
  if (acadver) return acadver->value;
  auto holds = [&sections](std::string_view name) {
    return std::find(sections.begin(), sections.end(), name) != sections.end();
  };
  if (!holds("HEADER") && (holds("CLASSES") || holds("OBJECTS"))) return "AC1015";
  return "AC1009";
}

}  // namespace

bool Drawing::modern() const { return versionOf(firstValue("$ACADVER"), sectionOrder_) > "AC1009"; }

// ---- header

void Drawing::rebuildHeaderIndex() {
  headerIndex_.clear();
  for (size_t i = 0; i < header_.size(); ++i)
    if (header_[i].code == 9)
      headerIndex_.emplace(UpperAscii(header_[i].value), static_cast<int>(i));
}

int Drawing::headerIndex(std::string_view name) const {
  // Entities made one by one look up the same few names: those short enough
  // are spelled as the index spells them on the stack.
  char upper[32];
  const bool dollar = !name.empty() && name[0] == '$';
  const size_t size = name.size() + (dollar ? 0 : 1);
  if (size > sizeof upper) {
    auto it = headerIndex_.find(varName(name));
    return it == headerIndex_.end() ? -1 : it->second;
  }
  upper[0] = '$';
  char *to = upper + (dollar ? 0 : 1);
  for (char c : name) *to++ = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  auto it = headerIndex_.find(std::string_view(upper, size));
  return it == headerIndex_.end() ? -1 : it->second;
}

const Pair *Drawing::firstValue(std::string_view name) const {
  const int i = headerIndex(name);
  if (i < 0 || size_t(i) + 1 >= header_.size() || header_[size_t(i) + 1].code == 9) return nullptr;
  return &header_[size_t(i) + 1];
}

std::optional<Pairs> Drawing::variable(std::string_view name) const {
  int i = headerIndex(name);
  if (i < 0) return std::nullopt;
  Pairs out;
  for (size_t k = i + 1; k < header_.size() && header_[k].code != 9; ++k) out.push_back(header_[k]);
  return out;
}

double Drawing::realVariable(std::string_view name, double def) const {
  const Pair *v = firstValue(name);
  return v ? parseReal(v->value, def) : def;
}

long long Drawing::intVariable(std::string_view name, long long def) const {
  const Pair *v = firstValue(name);
  return v ? parseInt(v->value, def) : def;
}

std::string Drawing::stringVariable(std::string_view name, std::string_view def) const {
  const Pair *v = firstValue(name);
  return v ? v->value : std::string(def);
}

Point3 Drawing::pointVariable(std::string_view name) const {
  Point3 p;
  if (auto v = variable(name)) {
    for (const auto &x : *v) {
      if (x.code >= 10 && x.code < 20) p.x = parseReal(x.value);
      if (x.code >= 20 && x.code < 30) p.y = parseReal(x.value);
      if (x.code >= 30 && x.code < 40) p.z = parseReal(x.value);
    }
  }
  return p;
}

void Drawing::setVariable(std::string_view name, const Pairs &value) {
  const std::string n = varName(name);
  int i = headerIndex(n);
  // Only a change counts: a variable set to the value it holds (a number
  // however the file spells it) leaves the drawing as it was.
  if (i >= 0) {
    size_t k = static_cast<size_t>(i) + 1;
    auto same = [](const Pair &held, const Pair &given) {
      if (held.code != given.code) return false;
      if (held.value == given.value) return true;
      if (!numberCode(held.code)) return false;
      const double nan = std::numeric_limits<double>::quiet_NaN();
      return parseReal(numberText(held.value), nan) == parseReal(numberText(given.value), nan);
    };
    size_t m = 0;
    while (k < header_.size() && header_[k].code != 9 && m < value.size() &&
           same(header_[k], value[m])) {
      ++k;
      ++m;
    }
    if (m == value.size() && (k == header_.size() || header_[k].code == 9)) return;
  }
  if (journal_->active()) journal_->beforeHeaderChange();
  ++headerChanges_;
  putVariable(n, i, value);
}

void Drawing::putVariable(const std::string &n, int i, const Pairs &value) {
  if (i < 0) {
    header_.push_back({9, n});
    header_.insert(header_.end(), value.begin(), value.end());
  } else {
    size_t e = i + 1;
    while (e < header_.size() && header_[e].code != 9) ++e;
    if (e - i - 1 == value.size()) {
      std::copy(value.begin(), value.end(), header_.begin() + i + 1);
      if (n == "$HANDSEED") {
        const std::uint64_t seed = parseHandle(value.empty() ? "" : value[0].value);
        if (seed != kTopHandle) seed_ = std::max(seed_, seed);
      }
      return;
    }
    header_.erase(header_.begin() + i + 1, header_.begin() + e);
    header_.insert(header_.begin() + i + 1, value.begin(), value.end());
  }
  rebuildHeaderIndex();
}

int Drawing::runningSnaps() const {
  return static_cast<int>(intVariable("$OSMODE", kDefaultRunningSnaps));
}

void Drawing::setRunningSnaps(long long modes) {
  if (modes == intVariable("$OSMODE", kDefaultRunningSnaps)) return;
  putVariable("$OSMODE", headerIndex("$OSMODE"), {{70, std::to_string(modes)}});
}

void Drawing::setRealVariable(std::string_view name, double v, int code) {
  setVariable(name, {{code, dxfReal(v)}});
}
void Drawing::setIntVariable(std::string_view name, long long v, int code) {
  setVariable(name, {{code, std::to_string(v)}});
}
void Drawing::setStringVariable(std::string_view name, const std::string &v, int code) {
  setVariable(name, {{code, v}});
}

std::vector<std::pair<std::string, Pairs>> Drawing::variables() const {
  std::vector<std::pair<std::string, Pairs>> out;
  for (const auto &p : header_) {
    if (p.code == 9)
      out.push_back({p.value, {}});
    else if (!out.empty())
      out.back().second.push_back(p);
  }
  return out;
}

std::string Drawing::version() const {
  return std::string(versionOf(firstValue("$ACADVER"), sectionOrder_));
}

std::string Drawing::codePage() const { return stringVariable("$DWGCODEPAGE", "ANSI_936"); }

// ---- handles

std::uint64_t Drawing::newHandle() {
  const std::uint64_t h = freeHandle(seed_);
  writeSeed();
  return h;
}

std::uint64_t Drawing::freeHandle(std::uint64_t &next) const {
  std::uint64_t h = std::max(next, seed_);
  while (h < kTopHandle && (h == 0 || handles_.contains(h))) ++h;
  if (h < kTopHandle) {
    next = h + 1;
    return h;
  }
  // No handle is left between the seed and the top, and the counter never
  // wraps: the first handle from the bottom that no record holds.
  next = kTopHandle;
  h = std::max<std::uint64_t>(lowFree_, 1);
  while (h < kTopHandle && handles_.contains(h)) ++h;
  lowFree_ = h + 1;
  return h;
}

void Drawing::seedPast(std::uint64_t handle) {
  if (handle < seed_) return;
  passSeed(handle);
  writeSeed();
}

Pair *Drawing::seedPair() {
  const int i = headerIndex("$HANDSEED");
  if (i >= 0 && i + 1 < static_cast<int>(header_.size()) && header_[i + 1].code == 5)
    return &header_[i + 1];
  return nullptr;
}

void Drawing::writeSeed() {
  if (journal_->active()) journal_->beforeSeedChange();
  if (Pair *seed = seedPair())
    seed->value = cad::handleText(seed_);
  else
    setVariable("$HANDSEED", {{5, cad::handleText(seed_)}});
}

Pairs Drawing::headerToWrite() const {
  if (!handleFree_ || handlesUnwritten()) return header_;
  Pairs h = header_;
  auto valueOf = [&h](std::string_view name) -> Pair * {
    for (size_t i = 0; i + 1 < h.size(); ++i)
      if (h[i].code == 9 && equalsNoCase(h[i].value, name)) return &h[i + 1];
    return nullptr;
  };
  if (Pair *v = valueOf("$HANDLING"))
    v->value = std::string("1");
  else
    h.insert(h.end(), {Pair{9, "$HANDLING"}, Pair{70, "1"}});
  putHandleSeed(h, seed_);
  return h;
}

void Drawing::putHandleSeed(Pairs &h, std::uint64_t seed) {
  putHeaderVariable(h, "$HANDSEED", "$HANDLING", {{5, cad::handleText(seed)}});
}

void Drawing::putHeaderVariable(Pairs &h, std::string_view name, std::string_view after,
                                const Pairs &value) {
  auto variable = [&h](std::string_view n) {
    return std::find_if(h.begin(), h.end(),
                        [n](const Pair &p) { return p.code == 9 && equalsNoCase(p.value, n); });
  };
  auto valueEnd = [&h](Pairs::iterator at) {
    return std::find_if(at + 1, h.end(), [](const Pair &p) { return p.code == 9; });
  };
  auto at = variable(name);
  if (at == h.end()) {
    auto before = variable(after);
    at = h.insert(before == h.end() ? h.end() : valueEnd(before), Pair{9, std::string(name)});
  }
  at = h.erase(at + 1, valueEnd(at));
  h.insert(at, value.begin(), value.end());
}

std::size_t Drawing::ownBytes() const {
  // A record's object, its place in the handle map and in its list, and the
  // allocator's word: its groups or text come on top of these, counted as
  // the file's size (the records changed hold their own text or groups once
  // they let go of the file's).
  constexpr std::size_t kRecord = sizeof(Entity) + 48;
  return (file_ ? file_->size : 0) + handles_.size() * kRecord;
}

Record *Drawing::handleToObject(std::uint64_t handle) const {
  Record *const *r = handles_.find(handle);
  return r ? *r : nullptr;
}

void Drawing::noteChange(std::uint64_t handle) {
  // The log is dropped when it grows long; followers then start afresh.
  if (changeLog_.size() >= (1u << 20)) {
    changeBase_ += changeLog_.size();
    changeLog_.clear();
  }
  changeLog_.push_back(handle);
}

void Drawing::beforeChange(Record &r) {
  if (journal_->active() || journal_->keeping()) journal_->beforeChange(r);
  noteChange(r.handle_);
  // A record changed again at once (a new entity given its properties one by
  // one) is noted once.
  if (file_ && r.handle_ != 0 && (changedGroups_.empty() || changedGroups_.back() != r.handle_)) {
    changedGroups_.push_back(r.handle_);
    // The record noted before is measured now, while the command that just
    // changed it has it at hand, rather than cold at the command's end.
    measureNoted();
    // A command changing every record of a large drawing gives up the groups
    // of those it changed long before as it goes, not all at its end. By
    // their count only: the latest `keep` keep their groups whatever they
    // take (the command may still hold a reference into them), and their
    // bytes are looked at as the command ends (settleChanges).
    const size_t keep = handles_.size() <= heldWhole_ ? heldWhole_ : heldChanges_;
    if (changedGroups_.size() >= keep + std::max(keep / 2 + 1, walkAfter_)) {
      const size_t bound = std::exchange(heldBytesBound_, std::numeric_limits<size_t>::max());
      keepChangedAsText(keep);
      heldBytesBound_ = bound;
    }
  }
}

void Drawing::measureNoted() {
  // Each record once until the next walk, as it stands when another record
  // is noted after it: the one noted last may still be growing (a new entity
  // given its properties one by one).
  const size_t last = changedGroups_.empty() ? 0 : changedGroups_.size() - 1;
  for (; measured_ < last; ++measured_) {
    Record *r = handleToObject(changedGroups_[measured_]);
    if (!r || r->drawing_ != this || r->counted_) continue;
    r->counted_ = true;
    notedBytes_ += r->heldBytes();
  }
}

void Drawing::settleChanges() {
  measureNoted();
  // A drawing of few records keeps all it changed, within the bytes bound:
  // the walk then only takes each record once in the list.
  const size_t keep = handles_.size() <= heldWhole_ ? heldWhole_ : heldChanges_;
  const size_t bound = heldBytesBound();
  const bool bytes = notedBytes_ >= bound / 2 && heldBytes_ + notedBytes_ >= bound + bound / 2;
  if (bytes || changedGroups_.size() >= keep + std::max(keep / 2 + 1, walkAfter_))
    keepChangedAsText(keep);
}

size_t Drawing::heldBytesBound() const {
  if (heldBytesBound_ != 0) return heldBytesBound_;
  const size_t read = file_ ? file_->size : 0;
  return read == 0 ? kHeldNewBytes : std::max(kHeldBytes, read / 4);
}

// The groups of the records changed before the latest `keep` records changed
// (and not again since), or before those whose groups fill the bytes bound
// (heldBytesBound), are written as the writer writes them, and kept as that text where it reads
// back as the same groups: a record's text is about a third of its groups'
// memory, and an unchanged save copies it as it is.
void Drawing::keepChangedAsText(size_t keep) {
  // From the latest change back, each record once (marked while the list is
  // walked): the first `keep` stay as they are, in the order of their last
  // change, moved to the list's end as they are met, while their groups fit
  // the bytes bound (the latest always stays).
  std::vector<Record *> seen, records;
  seen.reserve(changedGroups_.size());
  records.reserve(changedGroups_.size() - std::min(changedGroups_.size(), keep));
  // The records are measured only where those listed may take more than the
  // bound (each is counted once in heldBytes_ and notedBytes_): the walk then
  // touches no groups of those it keeps.
  const size_t bound = heldBytesBound();
  const bool measure = heldBytes_ + notedBytes_ > bound;
  size_t held = 0, bytes = 0, to = changedGroups_.size();
  for (size_t i = changedGroups_.size(); i-- > 0;) {
    const std::uint64_t h = changedGroups_[i];
    Record *r = handleToObject(h);
    if (!r || r->drawing_ != this || r->listed_) continue;
    r->listed_ = true;
    r->counted_ = false;
    seen.push_back(r);
    if (held < keep) {
      const size_t b = measure ? r->heldBytes() : 0;
      if (held == 0 || bytes + b <= bound) {
        ++held;
        bytes += b;
        changedGroups_[--to] = h;
        r->counted_ = true;
        continue;
      }
      held = keep;  // those changed before go as text
    }
    if (!r->groupsUnread() && r->textAt_ == Record::TextAt::None && !r->handleAdded_ && r->pairs_ &&
        !r->pairs_->empty())
      records.push_back(r);
  }
  for (Record *r : seen) r->listed_ = false;
  changedGroups_.erase(changedGroups_.begin(), changedGroups_.begin() + static_cast<long>(to));
  heldBytes_ = measure ? bytes : heldBytes_ + notedBytes_;
  notedBytes_ = 0;
  measured_ = changedGroups_.size();
  if (records.empty()) return;
  // The saved states are cut down first: cutting reads the records' groups.
  journal_->settleSaved();
  std::sort(records.begin(), records.end());
  // On the calling thread: the groups were made there, and freeing them from
  // others would cost more in the allocator's locks than the work shared.
  std::string text;
  for (Record *r : records) {
    const std::uint8_t type = typeNumber(r->pairs_->front().value);
    if (type == 0) continue;
    writeDxfGroups(*this, *r->pairs_, text);
    if (dxfWrittenTextReadsAs(*file_, text, *r->pairs_)) r->keepGroupsAsText(text, type);
  }
}

void Drawing::relink(Record &r) {
  forEachRecord(r, [this](Record &x) {
    x.drawing_ = this;
    if (x.handle_ != 0) handles_.set(x.handle_, &x);
    noteChange(x.handle_);
  });
}

bool Drawing::changesSince(std::uint64_t rev, std::vector<std::uint64_t> &handles) const {
  if (rev < changeBase_ || rev < orderChanged_ || rev > revision()) return false;
  handles.assign(changeLog_.begin() + static_cast<std::ptrdiff_t>(rev - changeBase_),
                 changeLog_.end());
  return true;
}

void Drawing::attach(Record &r, std::uint64_t owner) {
  // A record still kept as another drawing's file text takes its own copy first.
  if (r.drawing_ != this && r.drawing_ && r.needsFile()) r.settleSource();
  r.drawing_ = this;
  const bool logged = journal_->active();
  Record *holder = r.handle_ ? handleToObject(r.handle_) : nullptr;
  // A handle a record taken out held stays that record's: OOPS or U may put
  // it back.
  const bool retired = !holder && r.handle_ != reusing_ && retired_.contains(r.handle_);
  if (r.handle_ == 0 || (holder && holder != &r) || retired) r.setHandleInternal(newHandle());
  // A record brought in with a handle of its own (a block written out keeps its entities'
  // handles): handles given out later start past it.
  seedPast(r.handle_);
  // Entities of R12 know no owners: an owner an entity brings from a drawing
  // of a later version names a record of that drawing, which this one may
  // hold under the same handle (and whose part the entity would be taken for).
  if (const int at = modern() || !dynamic_cast<Entity *>(&r) ? -1 : r.indexOf(330); at >= 0)
    r.ps().erase(r.ps().begin() + at);
  handles_.set(r.handle_, &r);
  if (logged) journal_->attached(r);
  if (!modelerAside_.empty()) restoreModelerRecords({r.handle_});
  noteChange(r.handle_);
  if (owner != 0 && modern()) r.setOwnerHandle(owner);
  if (auto *e = dynamic_cast<Entity *>(&r)) {
    for (auto &c : e->children()) attach(*c, r.handle_);
    if (e->seqEnd()) attach(*e->seqEnd(), r.handle_);
  }
}

void Drawing::detach(Record &r, bool parked, bool ownerNoted) {
  if (r.drawing_ == this && !ownerNoted) {
    // Of a record still kept as its file's text, read there: an erase of
    // many records reads none of their groups.
    std::vector<TextPair> text;
    if (r.groupsUnread() && r.scanText(text)) {
      const int at = Record::groupIndex(text, 330);
      noteChange(at < 0 ? 0 : parseHandle(text[static_cast<size_t>(at)].value));
    } else {
      noteChange(r.ownerHandle());
    }
  }
  forEachRecord(r, [this, parked](Record &x) {
    if (x.drawing_ == this) noteChange(x.handle_ | kRemoved);
    if (handleToObject(x.handle_) == &x) {
      handles_.erase(x.handle_);
      retired_.set(x.handle_, 1);
    }
    // The file's text is this drawing's: the record takes what it needs of it
    // along, unless the journal keeps the text for it.
    if (x.drawing_ == this && x.needsFile() && !(parked && file_)) x.settleSource();
    x.drawing_ = nullptr;
  });
}

// ---- tables

Table *Drawing::table(std::string_view name) {
  for (auto &t : tables_)
    if (equalsNoCase(t->name, name)) return t.get();
  return nullptr;
}

const Table *Drawing::table(std::string_view name) const {
  return const_cast<Drawing *>(this)->table(name);
}

TableEntry *Drawing::tableEntry(std::string_view tableName, std::string_view name) const {
  const Table *t = table(tableName);
  if (!t) return nullptr;
  // The names compared in place: every entity's layer is looked up here.
  for (const auto &e : t->entries) {
    const TableEntry &entry = *e;  // read only: no change noted
    const int i = entry.indexOf(2);
    if (SameName(*this, i < 0 ? std::string_view() : std::string_view(entry.pairs()[i].value),
                 name))
      return e.get();
  }
  return nullptr;
}

TableEntry &Drawing::addTableEntry(std::string_view tableName, const std::string &name) {
  if (TableEntry *e = tableEntry(tableName, name)) return *e;
  const std::string tname = UpperAscii(tableName);
  Table *t = table(tname);
  const bool m = modern();
  if (!t) {
    auto nt = std::make_unique<Table>();
    nt->name = tname;
    Pairs hp{{0, "TABLE"}, {2, tname}};
    if (m) hp.push_back({100, "AcDbSymbolTable"});
    hp.push_back({70, "0"});
    nt->head = makeRecord(std::move(hp), RecordPlace::TableEntry);
    attach(*nt->head, 0);
    if (m) nt->head->setOwnerHandle(0);
    tables_.push_back(std::move(nt));
    t = tables_.back().get();
    journal_->tableCreated(tname);
  }
  Pairs p{{0, tname}};
  if (m) p.push_back({100, "AcDbSymbolTableRecord"});
  if (tname == "LAYER") {
    if (m) p.push_back({100, "AcDbLayerTableRecord"});
    // The line type named as the drawing's own table spells it ("Continuous").
    const TableEntry *solid = tableEntry("LTYPE", "CONTINUOUS");
    const std::string linetype = solid ? solid->name() : std::string("CONTINUOUS");
    p.insert(p.end(), {{2, name}, {70, "0"}, {62, "7"}, {6, linetype}});
  } else if (tname == "LTYPE") {
    if (m) p.push_back({100, "AcDbLinetypeTableRecord"});
    p.insert(p.end(), {{2, name}, {70, "0"}, {3, ""}, {72, "65"}, {73, "0"}, {40, "0"}});
  } else if (tname == "STYLE") {
    if (m) p.push_back({100, "AcDbTextStyleTableRecord"});
    p.insert(p.end(), {{2, name},
                       {70, "0"},
                       {40, "0"},
                       {41, "1"},
                       {50, "0"},
                       {71, "0"},
                       {42, "2.5"},
                       {3, "txt"},
                       {4, ""}});
  } else if (tname == "APPID") {
    if (m) p.push_back({100, "AcDbRegAppTableRecord"});
    p.insert(p.end(), {{2, name}, {70, "0"}});
  } else if (tname == "BLOCK_RECORD") {
    if (m) p.push_back({100, "AcDbBlockTableRecord"});
    p.push_back({2, name});
  } else {
    p.insert(p.end(), {{2, name}, {70, "0"}});
  }
  auto r = makeRecord(std::move(p), RecordPlace::TableEntry);
  auto *e = static_cast<TableEntry *>(r.release());
  t->entries.emplace_back(e);
  attach(*e, t->head ? t->head->handle() : 0);
  journal_->entryInserted(t->name, t->entries.size() - 1, e->handle());
  if (t->head) t->head->setInt(70, static_cast<long long>(t->entries.size()), "AcDbSymbolTable");
  return *e;
}

ViewportView Drawing::activeViewport() const {
  const TableEntry *vp = tableEntry("VPORT", "*ACTIVE");
  if (!vp) {
    static const ViewportView kNewDrawing = Drawing().activeViewport();
    return kNewDrawing;
  }
  // The centre is held relative to the target point (as the writer holds it).
  return {vp->real(12) + vp->real(17), vp->real(22) + vp->real(27), vp->real(40), vp->real(41)};
}

std::vector<Layer *> Drawing::layers() const {
  std::vector<Layer *> out;
  if (const Table *t = table("LAYER"))
    for (const auto &e : t->entries)
      if (auto *l = dynamic_cast<Layer *>(e.get())) out.push_back(l);
  return out;
}

Layer *Drawing::layer(std::string_view name) const {
  return dynamic_cast<Layer *>(tableEntry("LAYER", name));
}

Layer &Drawing::addLayer(const std::string &name) {
  return dynamic_cast<Layer &>(addTableEntry("LAYER", name));
}

// ---- blocks

Block *Drawing::block(std::string_view name) const {
  for (const auto &b : blocks_)
    if (SameName(*this, b->name(), name)) return b.get();
  return nullptr;
}

Block &Drawing::addBlock(const std::string &name, const Point3 &base) {
  if (Block *b = block(name)) return *b;
  const bool m = modern();
  std::uint64_t br = m ? addTableEntry("BLOCK_RECORD", name).handle() : 0;
  auto b = std::make_unique<Block>();
  Pairs bp{{0, "BLOCK"}};
  if (m) bp.push_back({100, "AcDbEntity"});
  bp.push_back({8, "0"});
  if (m) bp.push_back({100, "AcDbBlockBegin"});
  bp.insert(bp.end(), {{2, name},
                       {70, "0"},
                       {10, dxfReal(base.x)},
                       {20, dxfReal(base.y)},
                       {30, dxfReal(base.z)},
                       {3, name},
                       {1, ""}});
  Pairs ep{{0, "ENDBLK"}};
  if (m) ep.push_back({100, "AcDbEntity"});
  ep.push_back({8, "0"});
  if (m) ep.push_back({100, "AcDbBlockEnd"});
  b->begin = makeRecord(std::move(bp), RecordPlace::Entity);
  b->end = makeRecord(std::move(ep), RecordPlace::Entity);
  attach(*b->begin, br);
  attach(*b->end, br);
  b->entities.owner_ = br;
  blocks_.push_back(std::move(b));
  journal_->blockInserted(blocks_.size() - 1);
  return *blocks_.back();
}

bool Drawing::eraseTableEntry(std::string_view tableName, std::string_view name) {
  Table *t = table(tableName);
  if (!t) return false;
  auto it = std::find_if(t->entries.begin(), t->entries.end(),
                         [&](const auto &e) { return SameName(*this, e->name(), name); });
  if (it == t->entries.end()) return false;
  Leftovers left;
  noteLeftovers(**it, left);
  detach(**it);
  const size_t index = static_cast<size_t>(it - t->entries.begin());
  std::unique_ptr<TableEntry> gone = std::move(*it);
  t->entries.erase(it);
  journal_->entryRemoved(t->name, index, std::move(gone));
  if (t->head && t->head->has(70))
    t->head->setInt(70, static_cast<long long>(t->entries.size()), "AcDbSymbolTable");
  clearLeftovers(left);
  return true;
}

bool Drawing::eraseBlock(std::string_view name) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [&](const auto &b) { return SameName(*this, b->name(), name); });
  if (it == blocks_.end()) return false;
  const size_t index = static_cast<size_t>(it - blocks_.begin());
  std::unique_ptr<Block> b = std::move(*it);
  blocks_.erase(it);
  Leftovers left;
  if (b->begin) noteLeftovers(*b->begin, left);
  for (auto &e : b->entities.items_) noteLeftovers(*e, left);
  if (b->end) noteLeftovers(*b->end, left);
  if (b->begin) detach(*b->begin);
  for (auto &e : b->entities.items_) detach(*e);
  if (b->end) detach(*b->end);
  journal_->blockRemoved(index, std::move(b));
  clearLeftovers(left);
  eraseTableEntry("BLOCK_RECORD", name);
  return true;
}

// ---- entities

Entity &Drawing::add(std::string_view type, EntityList *where) {
  auto e = makeEntity(type, version());
  applyCurrentProperties(*e);
  if (where == &paperSpace_) e->setInt(67, 1, "AcDbEntity");
  return append(std::move(e), where);
}

void Drawing::applyCurrentProperties(Entity &e) const {
  e.setLayer(stringVariable("$CLAYER", "0"));
  const long long colour = intVariable("$CECOLOR", kColorByLayer);
  if (colour >= 0 && colour < kColorByLayer) e.setColor(static_cast<int>(colour));
  const std::string linetype = stringVariable("$CELTYPE", "ByLayer");
  if (!linetype.empty() && !equalsNoCase(linetype, "BYLAYER")) e.setLinetype(linetype);
  const EntityKind kind = e.kind();
  if (kind != EntityKind::Text && kind != EntityKind::MText && kind != EntityKind::AttDef) return;
  // A text without a style is in Standard: the drawings the program wrote
  // before name no style where Standard is current, and keep their bytes.
  const TableEntry *style = currentTextStyle();
  if (auto *t = as<TextBase>(&e)) t->takeStyleWidth(style);
  if (!style || equalsNoCase(style->name(), "STANDARD")) return;
  if (auto *t = as<TextBase>(&e))
    t->setStyleName(style->name());
  else if (auto *m = as<MText>(&e))
    m->setStyleName(style->name());
}

const TableEntry *Drawing::currentTextStyle() const {
  return tableEntry("STYLE", stringVariable("$TEXTSTYLE", "STANDARD"));
}

Entity &Drawing::append(std::unique_ptr<Entity> e, EntityList *where) {
  if (!where) where = &modelSpace_;
  Entity &ref = *e;
  attach(ref, where->owner_);
  where->items_.push_back(std::move(e));
  journal_->listInserted(*where, where->items_.size() - 1, ref.handle());
  return ref;
}

Entity &Drawing::copy(const Entity &e) {
  // An original still kept as its file's text is copied from that text: its
  // own groups stay unread, and the copy's are read straight into the list it
  // keeps (a copy of a large selection reads each original once).
  std::unique_ptr<Entity> c;
  if (e.drawing_ == this && file_ && e.groupsUnread() && e.textAt_ != Record::TextAt::None &&
      !e.handleAdded_ && e.children().empty() && !e.seqEnd()) {
    Pairs groups = readDxfRecord(*file_, std::string_view(e.text_, e.textSize_), nullptr);
    if (!groups.empty())
      c.reset(static_cast<Entity *>(makeRecord(std::move(groups), RecordPlace::Entity).release()));
  }
  if (!c) c = e.clone();
  forEachRecord(*c, [](Record &r) {
    r.handle_ = 0;
    r.setExtensionDictionary(0);
    auto &p = r.pairs();
    for (size_t i = 1; i < p.size(); ++i) {
      if (p[i].code == 102 && p[i].value == "{ACAD_REACTORS") {
        size_t k = i;
        while (k < p.size() && !(p[k].code == 102 && p[k].value == "}")) ++k;
        p.erase(p.begin() + i, p.begin() + std::min(k + 1, p.size()));
        break;
      }
    }
  });
  EntityList *where = listOf(e);
  Entity &added = append(std::move(c), where);
  // A copy is often edited and copied again (the pieces of a trim): its place
  // is known, so finding it later takes no search. Model space keeps it
  // among its positions (a flat map: the copies of a large selection cost no
  // allocation each).
  EntityList *in = where ? where : &modelSpace_;
  if (in == &modelSpace_)
    modelSpace_.positions_.set(added.handle(), std::uint32_t(in->items_.size() - 1));
  else
    listCache_[&added] = {in, in->items_.size() - 1};
  // Objects the original owns through its body (the definition reactor of
  // an image) are not shared: the copy gets its own, listed where the
  // original's is listed as a reactor.
  forEachRecord(added, [&](Record &r) {
    for (const auto &[pos, h] : hardOwned(r)) {
      Record *obj = handleToObject(h);
      if (!obj || std::find_if(objects_.begin(), objects_.end(),
                               [&](const auto &o) { return o.get() == obj; }) == objects_.end())
        continue;
      const std::uint64_t was = obj->ownerHandle();
      Pairs op = obj->pairs();
      for (size_t k = 1; k < op.size(); ++k)
        if (op[k].code == 330 && parseHandle(op[k].value) == was)
          op[k].value = handleText(r.handle());
      op.erase(std::remove_if(op.begin(), op.end(), [](const Pair &x) { return x.code == 5; }),
               op.end());
      Record &mine = addObject(std::move(op), r.handle());
      r.pairs()[pos].value = handleText(mine.handle());
      const Pairs &rp = std::as_const(r).pairs();
      for (size_t k = 1; k < rp.size(); ++k) {
        if (!isReferenceCode(rp[k].code) || rp[k].code == 360) continue;
        Record *ref = handleToObject(parseHandle(rp[k].value));
        if (!ref) continue;
        const auto rs = ref->reactors();
        if (std::find(rs.begin(), rs.end(), h) != rs.end()) ref->addReactor(mine.handle());
      }
    }
  });
  return added;
}

bool Drawing::setOrder(EntityList &list, const std::vector<std::uint64_t> &order) {
  auto &items = list.items_;
  if (order.size() != items.size()) return false;
  std::unordered_map<std::uint64_t, size_t> at;
  at.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) at.emplace(items[i]->handle(), i);
  if (at.size() != items.size()) return false;
  std::vector<size_t> from;
  from.reserve(order.size());
  std::vector<bool> used(items.size(), false);
  for (std::uint64_t h : order) {
    auto it = at.find(h);
    if (it == at.end() || used[it->second]) return false;
    used[it->second] = true;
    from.push_back(it->second);
  }
  bool same = true;
  for (size_t i = 0; i < from.size() && same; ++i) same = from[i] == i;
  if (same) return true;
  if (journal_->active()) journal_->listReordered(list, from);
  std::vector<std::unique_ptr<Entity>> next;
  next.reserve(items.size());
  for (size_t i : from) next.push_back(std::move(items[i]));
  items = std::move(next);
  for (size_t i = 0; i < from.size(); ++i)
    if (from[i] != i) noteChange(items[i]->handle());
  orderChanged_ = revision();
  return true;
}

bool Drawing::reorder(EntityList &list, const std::vector<std::uint64_t> &handles, OrderPlace place,
                      const std::vector<std::uint64_t> &reference) {
  std::unordered_set<std::uint64_t> moving(handles.begin(), handles.end());
  std::unordered_set<std::uint64_t> refs;
  for (std::uint64_t h : reference)
    if (!moving.count(h)) refs.insert(h);
  std::vector<std::uint64_t> moved, rest;
  for (const auto &e : list) (moving.count(e->handle()) ? moved : rest).push_back(e->handle());
  if (moved.empty()) return false;
  size_t at = 0;
  switch (place) {
    case OrderPlace::Front:
      at = rest.size();
      break;
    case OrderPlace::Back:
      at = 0;
      break;
    case OrderPlace::Above:
    case OrderPlace::Under: {
      long first = -1, last = -1;
      for (size_t i = 0; i < rest.size(); ++i) {
        if (!refs.count(rest[i])) continue;
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
      if (first < 0) return false;
      at = place == OrderPlace::Above ? static_cast<size_t>(last) + 1 : static_cast<size_t>(first);
      break;
    }
  }
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
  return setOrder(list, rest);
}

EntityList *Drawing::listOf(const Entity &e) {
  auto lists = [this](auto &&each) {
    if (each(modelSpace_)) return &modelSpace_;
    if (each(paperSpace_)) return &paperSpace_;
    for (auto &b : blocks_)
      if (each(b->entities)) return &b->entities;
    return static_cast<EntityList *>(nullptr);
  };
  if (auto it = listCache_.find(&e); it != listCache_.end()) {
    EntityList *const list = it->second.first;
    const size_t index = it->second.second;
    // The list must still be one of the drawing's before it is looked at.
    const bool live = lists([list](EntityList &l) { return &l == list; }) != nullptr;
    if (live && index < list->items_.size() && list->items_[index].get() == &e) return list;
  }
  // Model space, where most entities live, may know the entity already (and
  // finds it again as fast as the cache would).
  if (modelSpace_.knownIndex(e) >= 0) return &modelSpace_;
  // Searching costs as much as filling the whole cache: after a few
  // searches it is filled in one pass instead.
  if (++listScans_ > 16) {
    listScans_ = 0;
    listCache_.clear();
    lists([this](EntityList &l) {
      for (size_t i = 0; i < l.items_.size(); ++i) listCache_[l.items_[i].get()] = {&l, i};
      return false;
    });
    if (auto it = listCache_.find(&e); it != listCache_.end()) return it->second.first;
    return nullptr;
  }
  return lists([this, &e](EntityList &l) {
    const long i = l.indexOf(e);
    if (i >= 0) listCache_[&e] = {&l, size_t(i)};
    return i >= 0;
  });
}

namespace {

// Drops the handles from the boundary lists of a hatch (groups 97 and the
// 330 that follow); a hatch left with no boundary is no longer associative.
void forgetBoundaries(Record &hatch, const std::unordered_set<std::uint64_t> &gone) {
  Pairs &p = hatch.pairs();
  bool any = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].code != 97) continue;
    long long n = parseInt(p[i].value);
    size_t k = i + 1;
    long long kept = 0;
    for (long long m = 0; m < n && k < p.size() && p[k].code == 330; ++m) {
      if (gone.count(parseHandle(p[k].value))) {
        p.erase(p.begin() + static_cast<long>(k));
      } else {
        ++k, ++kept;
      }
    }
    p[i].value = std::to_string(kept);
    any = any || kept > 0;
    i = k - 1;
  }
  if (!any && hatch.integer(71) == 1) hatch.setInt(71, 0, "AcDbHatch");
}

// Drops the `count` references gone from those a block record lists
// ({BLKREFS, groups 331, before the extended data); the list goes when it
// is left empty. References are erased in the order they were made, which
// is the list's: the first is found at once.
void forgetBlockReferences(Record &record, const std::unordered_set<std::uint64_t> &gone,
                           size_t count) {
  const Pairs &p = std::as_const(record).pairs();
  size_t open = 0;
  while (open < p.size() && p[open].code != 1001 &&
         !(p[open].code == 102 && p[open].value == "{BLKREFS"))
    ++open;
  if (open == p.size() || p[open].code != 102) return;
  size_t first = p.size(), found = 0, close = open + 1;
  for (; close < p.size() && p[close].code != 102 && found < count; ++close)
    if (p[close].code == 331 && gone.count(parseHandle(p[close].value)))
      first = std::min(first, close), ++found;
  if (found == 0) return;
  // One pass over the list, however many go.
  Pairs &w = record.pairs();
  size_t to = first;
  for (size_t k = first; k < w.size(); ++k) {
    const bool dropped = k < close && w[k].code == 331 && gone.count(parseHandle(w[k].value));
    if (!dropped) w[to++] = std::move(w[k]);
  }
  w.resize(to);
  // The list left empty goes whole, its braces too.
  if (open + 1 < w.size() && w[open + 1].code == 102 && w[open + 1].value == "}")
    w.erase(w.begin() + static_cast<std::ptrdiff_t>(open),
            w.begin() + static_cast<std::ptrdiff_t>(open) + 2);
}

}  // namespace

Entity *Drawing::replace(const Entity &old, std::unique_ptr<Entity> e) {
  EntityList *l = listOf(old);
  if (!l) return nullptr;
  const long i = l->indexOf(old);
  const std::uint64_t handle = old.handle();
  Leftovers was;
  noteLeftovers(*l->items_[i], was);
  detach(*l->items_[i]);
  std::unique_ptr<Entity> taken = std::move(l->items_[i]);
  l->items_.erase(l->items_.begin() + i);
  journal_->listRemoved(*l, static_cast<size_t>(i), std::move(taken));
  Entity &ref = *e;
  ref.setHandleInternal(handle);
  reusing_ = handle;
  attach(ref, l->owner_);
  reusing_ = 0;
  l->items_.insert(l->items_.begin() + i, std::move(e));
  journal_->listInserted(*l, static_cast<size_t>(i), ref.handle());
  listCache_[&ref] = {l, static_cast<size_t>(i)};
  Leftovers now;
  noteLeftovers(ref, now);
  clearLeftovers(was, &now);
  return &ref;
}

bool Drawing::erase(const Entity &e) { return erase(std::vector<const Entity *>{&e}) == 1; }

size_t Drawing::erase(const std::vector<const Entity *> &entities) {
  // Where each stands, found before the lists change; then one pass over
  // each list takes out all of its entities that go.
  std::vector<std::pair<EntityList *, size_t>> places;
  places.reserve(entities.size());
  for (const Entity *e : entities) {
    if (!e) continue;
    // Model space, where most entities live, knows where they stand.
    if (const long i = modelSpace_.knownIndex(*e); i >= 0) {
      places.emplace_back(&modelSpace_, static_cast<size_t>(i));
      continue;
    }
    if (EntityList *l = listOf(*e)) places.emplace_back(l, static_cast<size_t>(l->indexOf(*e)));
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  // The handles retired grow by as many at once.
  retired_.reserve(retired_.size() + places.size());
  Leftovers left;
  for (size_t from = 0; from < places.size();) {
    EntityList &l = *places[from].first;
    size_t to = from;
    while (to < places.size() && places[to].first == &l) ++to;
    auto run = std::make_shared<UndoJournal::Erased>();
    run->list = &l;
    run->file = file_;
    run->at.reserve(to - from);
    run->items.reserve(to - from);
    auto &items = l.items_;
    size_t kept = places[from].second;
    for (size_t i = places[from].second, k = from; i < items.size(); ++i) {
      if (k < to && places[k].second == i) {
        ++k;
        // Their owner (the list's, as a rule) is noted changed once.
        const std::uint64_t owner = noteLeftovers(*items[i], left);
        if (std::find(run->owners.begin(), run->owners.end(), owner) == run->owners.end())
          run->owners.push_back(owner);
        detach(*items[i], true, true);
        run->at.push_back(i);
        run->items.push_back(std::move(items[i]));
      } else {
        items[kept++] = std::move(items[i]);
      }
    }
    items.resize(kept);
    for (const std::uint64_t owner : run->owners) noteChange(owner);
    // Positions taken before are as far off as the entities that went before
    // them: many gone, they are taken afresh.
    if (run->at.size() > 64) l.takePositions();
    journal_->listErased(std::move(run));
    from = to;
  }
  if (!places.empty()) clearLeftovers(left);
  return places.size();
}

namespace {

// Binary data as the groups 310 that hold it, `chunk` bytes each.
void AppendChunks(Pairs &out, std::string_view bytes, size_t chunk) {
  for (size_t i = 0; i < bytes.size(); i += chunk)
    out.push_back({310, binaryChunkHex(bytes.substr(i, chunk))});
}

// The groups of the solid modeller's section, as they stand; null without one.
Pairs *ModelerSection(std::vector<std::pair<std::string, Pairs>> &sections) {
  for (auto &[name, groups] : sections)
    if (name == "ACDSDATA") return &groups;
  return nullptr;
}

}  // namespace

const Drawing::ModelerIndex &Drawing::modelerIndex() const {
  ModelerIndex &x = modelerIndex_;
  if (x.made) return x;
  x = {};
  x.made = true;
  const Pairs *in = ModelerSection(rawSections_);
  if (!in) return x;
  const Pairs &section = *in;
  // Each record, from its 0 group up to the next, names its subject in the
  // first handle it holds (the group 320 of its AcDbDs::ID); the data of
  // its body (ASM_Data) belongs to each handle named before it.
  std::vector<std::uint64_t> named;
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < section.size();) {
    size_t next = i + 1;
    while (next < section.size() && section[next].code != 0) ++next;
    named.clear();
    spans.clear();
    bool inData = false;
    for (size_t k = i; k < next; ++k) {
      const Pair &p = section[k];
      if (p.code == 320) {
        named.push_back(parseHandle(p.value));
        spans.emplace_back(0, 0);
      } else if (p.code == 2) {
        inData = p.value == "ASM_Data";
      } else if ((p.code == 94 || p.code == 310) && inData) {
        for (auto &[first, last] : spans) {
          if (last <= first) first = k;
          last = k + 1;
        }
      }
    }
    if (section[i].code == 0 && section[i].value == "ACDSRECORD" && !named.empty())
      x.subjects.insert(named.front());
    for (size_t n = 0; n < named.size(); ++n)
      if (spans[n].second > spans[n].first) x.bodies.try_emplace(named[n], spans[n]);
    i = next;
  }
  return x;
}

Pairs *Drawing::modelerGroups() const {
  Pairs *in = ModelerSection(rawSections_);
  if (!in || modelerBodies_.empty()) {
    modelerBodies_.clear();
    return in;
  }
  Pairs &section = *in;
  Pairs out;
  size_t grows = 0;
  for (const auto &[first, body] : modelerBodies_) grows += body.groups.size();
  out.reserve(section.size() + grows);
  size_t from = 0;
  for (auto &[first, body] : modelerBodies_) {
    if (first < from || body.last > section.size()) continue;
    out.insert(out.end(),
               std::make_move_iterator(section.begin() + static_cast<std::ptrdiff_t>(from)),
               std::make_move_iterator(section.begin() + static_cast<std::ptrdiff_t>(first)));
    out.insert(out.end(), std::make_move_iterator(body.groups.begin()),
               std::make_move_iterator(body.groups.end()));
    from = body.last;
  }
  out.insert(out.end(),
             std::make_move_iterator(section.begin() + static_cast<std::ptrdiff_t>(from)),
             std::make_move_iterator(section.end()));
  section = std::move(out);
  modelerBodies_.clear();
  modelerIndex_.made = false;
  return &section;
}

Pairs *Drawing::modelerGroupsForEdit() {
  Pairs *section = modelerGroups();
  modelerIndex_.made = false;
  return section;
}

void Drawing::putModelerBody(std::uint64_t subject, Pairs groups) {
  const ModelerIndex &x = modelerIndex();
  if (auto at = x.bodies.find(subject); at != x.bodies.end())
    modelerBodies_[at->second.first] = {at->second.second, std::move(groups)};
}

std::string Drawing::modelerBody(std::uint64_t subject) const {
  std::string out;
  std::lock_guard lock(modelerLock_);
  const ModelerIndex &x = modelerIndex();
  auto at = x.bodies.find(subject);
  if (at == x.bodies.end()) return out;
  auto add = [&out](const Pair &p) {
    if (p.code == 310) out += binaryChunkBytes(p.value);
  };
  if (auto made = modelerBodies_.find(at->second.first); made != modelerBodies_.end()) {
    for (const Pair &p : made->second.groups) add(p);
  } else if (const Pairs *section = ModelerSection(rawSections_)) {
    for (size_t i = at->second.first; i < at->second.second; ++i) add((*section)[i]);
  }
  return out;
}

bool Drawing::setModelerBody(std::uint64_t subject, std::string_view bytes) {
  const ModelerIndex &x = modelerIndex();
  auto at = x.bodies.find(subject);
  if (at == x.bodies.end()) return false;
  const auto [first, last] = at->second;
  // The groups it has now: written anew before, or still in the section,
  // whose place holds them (emptied) until the section's groups are read.
  Pairs old;
  if (auto made = modelerBodies_.find(first); made != modelerBodies_.end()) {
    old = std::move(made->second.groups);
  } else {
    Pairs &section = *ModelerSection(rawSections_);
    old.assign(std::make_move_iterator(section.begin() + static_cast<std::ptrdiff_t>(first)),
               std::make_move_iterator(section.begin() + static_cast<std::ptrdiff_t>(last)));
  }
  // Chunks as long as the file's first.
  size_t chunk = 127;
  for (const Pair &p : old)
    if (p.code == 310) {
      chunk = std::max<size_t>(1, p.value.size() / 2);
      break;
    }
  Pairs now;
  if (!old.empty() && old.front().code == 94) now.push_back({94, std::to_string(bytes.size())});
  AppendChunks(now, bytes, chunk);
  modelerBodies_[first] = {last, std::move(now)};
  // The section is written from its groups from now on; undoing gives back
  // its text as read too.
  std::optional<std::string> text;
  if (auto t = source_.rawSections.find("ACDSDATA"); t != source_.rawSections.end()) {
    text = std::move(t->second);
    source_.rawSections.erase(t);
  }
  journal_->onUndo([this, subject, old = std::move(old), text = std::move(text)]() mutable {
    putModelerBody(subject, std::move(old));
    if (text) source_.rawSections["ACDSDATA"] = std::move(*text);
  });
  return true;
}

void Drawing::dropModelerRecords(const std::unordered_set<std::uint64_t> &gone) {
  if (!modelerGroups()) return;
  if (const ModelerIndex &known = modelerIndex();
      std::none_of(gone.begin(), gone.end(), [&](auto h) { return known.subjects.count(h); }))
    return;
  Pairs &section = *modelerGroupsForEdit();
  // Each record names its subject in the first handle it holds (the group
  // 320 of its AcDbDs::ID).
  auto eachRecord = [&section](auto &&fn) {
    for (size_t i = 0; i < section.size();) {
      size_t next = i + 1;
      while (next < section.size() && section[next].code != 0) ++next;
      if (section[i].code == 0 && section[i].value == "ACDSRECORD")
        for (size_t k = i + 1; k < next; ++k)
          if (section[k].code == 320) {
            fn(i, next, parseHandle(section[k].value));
            break;
          }
      i = next;
    }
  };
  // The records that go, each with the place it stood at.
  struct Taken {
    size_t place;
    std::uint64_t subject;
    Pairs groups;
  };
  std::vector<Taken> taken;
  Pairs kept;
  size_t from = 0;
  eachRecord([&](size_t first, size_t last, std::uint64_t h) {
    if (!gone.count(h)) return;
    kept.insert(kept.end(), std::make_move_iterator(section.begin() + from),
                std::make_move_iterator(section.begin() + first));
    taken.push_back({first, h,
                     Pairs(std::make_move_iterator(section.begin() + first),
                           std::make_move_iterator(section.begin() + last))});
    modelerAside_[h] = {first, taken.back().groups};
    from = last;
  });
  kept.insert(kept.end(), std::make_move_iterator(section.begin() + from),
              std::make_move_iterator(section.end()));
  // The section is written from its groups from now on; undoing gives back
  // its text as read too.
  std::optional<std::string> text;
  if (auto t = source_.rawSections.find("ACDSDATA"); t != source_.rawSections.end())
    text = std::move(t->second);
  section = std::move(kept);
  source_.rawSections.erase("ACDSDATA");
  journal_->onUndo([this, taken = std::move(taken), text = std::move(text)]() mutable {
    Pairs *s = modelerGroupsForEdit();
    if (!s) return;
    for (Taken &t : taken) {
      s->insert(s->begin() + static_cast<std::ptrdiff_t>(t.place),
                std::make_move_iterator(t.groups.begin()), std::make_move_iterator(t.groups.end()));
      modelerAside_.erase(t.subject);
    }
    if (text) source_.rawSections["ACDSDATA"] = std::move(*text);
  });
}

void Drawing::restoreModelerRecords(const std::vector<std::uint64_t> &subjects) {
  struct Back {
    size_t place;
    std::uint64_t subject;
    Pairs groups;
  };
  std::vector<Back> back;
  for (std::uint64_t h : subjects) {
    auto aside = modelerAside_.find(h);
    if (aside == modelerAside_.end()) continue;
    back.push_back({aside->second.first, h, std::move(aside->second.second)});
    modelerAside_.erase(aside);
  }
  if (back.empty() || !rawSection("ACDSDATA")) return;
  // Each where it stood, in the order they stood in.
  std::sort(back.begin(), back.end(),
            [](const Back &a, const Back &b) { return a.place < b.place; });
  std::optional<std::string> text;
  if (auto t = source_.rawSections.find("ACDSDATA"); t != source_.rawSections.end())
    text = t->second;
  Pairs &edit = rawSectionForEdit("ACDSDATA", {});
  // Where each went and how many groups it took.
  std::vector<std::pair<size_t, size_t>> ranges;
  for (Back &b : back) {
    const size_t at = std::min(b.place, edit.size());
    edit.insert(edit.begin() + static_cast<std::ptrdiff_t>(at), b.groups.begin(), b.groups.end());
    ranges.emplace_back(at, b.groups.size());
  }
  // Undone, they are set aside again for their subjects.
  journal_->onUndo(
      [this, back = std::move(back), ranges = std::move(ranges), text = std::move(text)]() mutable {
        if (Pairs *groups = modelerGroupsForEdit())
          for (size_t i = ranges.size(); i-- > 0;) {
            const auto [at, n] = ranges[i];
            if (at + n > groups->size()) continue;
            groups->erase(groups->begin() + static_cast<std::ptrdiff_t>(at),
                          groups->begin() + static_cast<std::ptrdiff_t>(at + n));
            modelerAside_[back[i].subject] = {back[i].place, std::move(back[i].groups)};
          }
        if (text) source_.rawSections["ACDSDATA"] = std::move(*text);
      });
}

void Drawing::copyModelerRecords(const Drawing &from,
                                 const std::unordered_map<std::uint64_t, std::uint64_t> &subjects) {
  const Pairs *section = from.rawSection("ACDSDATA");
  if (!section || subjects.empty()) return;
  // Each record (0 ACDSRECORD up to the next 0) that names a subject copied,
  // its handles naming the copies.
  Pairs records;
  size_t firstRecord = section->size();
  for (size_t i = 0; i < section->size();) {
    size_t next = i + 1;
    while (next < section->size() && (*section)[next].code != 0) ++next;
    if ((*section)[i].code == 0 && (*section)[i].value == "ACDSRECORD") {
      firstRecord = std::min(firstRecord, i);
      const size_t at = records.size();
      bool copied = false;
      for (size_t k = i; k < next; ++k) {
        Pair p = (*section)[k];
        if (p.code == 320)
          if (auto it = subjects.find(parseHandle(p.value)); it != subjects.end()) {
            p.value = handleText(it->second);
            copied = true;
          }
        records.push_back(std::move(p));
      }
      if (!copied) records.resize(at);
    }
    i = next;
  }
  if (records.empty()) return;
  // The head and the schemas the records are written against.
  appendModelerRecords(
      Pairs(section->begin(), section->begin() + static_cast<std::ptrdiff_t>(firstRecord)),
      std::move(records));
}

void Drawing::addModelerBody(std::uint64_t subject, std::string_view bytes) {
  Pairs record{{0, "ACDSRECORD"},
               {90, "0"},
               {2, "AcDbDs::ID"},
               {280, "10"},
               {320, handleText(subject)},
               {2, "ASM_Data"},
               {280, "15"},
               {94, std::to_string(bytes.size())}};
  AppendChunks(record, bytes, 127);
  appendModelerRecords({{70, "2"}, {71, "6"}}, std::move(record));
}

void Drawing::appendModelerRecords(const Pairs &head, Pairs records) {
  const bool made = rawSection("ACDSDATA") == nullptr;
  const bool ordered =
      std::find(sectionOrder_.begin(), sectionOrder_.end(), "ACDSDATA") != sectionOrder_.end();
  std::optional<std::string> text;
  if (auto t = source_.rawSections.find("ACDSDATA"); t != source_.rawSections.end())
    text = t->second;
  Pairs &edit = rawSectionForEdit("ACDSDATA", head);
  const size_t at = made ? 0 : edit.size();
  edit.insert(edit.end(), std::make_move_iterator(records.begin()),
              std::make_move_iterator(records.end()));
  journal_->onUndo([this, at, made, ordered, text = std::move(text)]() mutable {
    modelerGroupsForEdit();
    for (auto s = rawSections_.begin(); s != rawSections_.end(); ++s) {
      if (s->first != "ACDSDATA") continue;
      if (made) {
        rawSections_.erase(s);
      } else if (s->second.size() >= at) {
        s->second.erase(s->second.begin() + static_cast<std::ptrdiff_t>(at), s->second.end());
      }
      break;
    }
    if (made && !ordered)
      sectionOrder_.erase(std::remove(sectionOrder_.begin(), sectionOrder_.end(), "ACDSDATA"),
                          sectionOrder_.end());
    if (text) source_.rawSections["ACDSDATA"] = std::move(*text);
  });
}

namespace {

// What a record's groups name, for Drawing::noteLeftovers: its reactors (the
// first {ACAD_REACTORS group), its extension dictionary, the objects it owns
// through its body (360 outside the 102 groups) and every handle it refers
// to. Over the groups held or, of a record still kept as its file's text,
// those of the text, which then stays unread.
template <class Groups>
void noteNamed(const Groups &p, std::vector<std::uint64_t> &watchers,
               std::vector<std::uint64_t> &dicts, std::vector<std::uint64_t> &owned,
               std::vector<std::uint64_t> &referred) {
  bool inBraces = false, reactors = false, xdictionary = false, reactorsSeen = false;
  bool dictSeen = false, xdata = false;
  for (size_t k = 1; k < p.size(); ++k) {
    const int code = p[k].code;
    const std::string_view value = p[k].value;
    xdata = xdata || code == 1001;
    if (isReferenceCode(code)) referred.push_back(parseHandle(value));
    if (xdata) continue;
    if (code == 102) {
      const bool opens = !value.empty() && value[0] == '{';
      if (!opens) reactorsSeen = reactorsSeen || reactors, dictSeen = dictSeen || xdictionary;
      inBraces = opens;
      reactors = opens && value == "{ACAD_REACTORS" && !reactorsSeen;
      xdictionary = opens && value == "{ACAD_XDICTIONARY" && !dictSeen;
    } else if (reactors && code == 330) {
      watchers.push_back(parseHandle(value));
    } else if (xdictionary && code == 360) {
      if (const auto h = parseHandle(value)) dicts.push_back(h);
      dictSeen = true;
      xdictionary = false;
    } else if (!inBraces && code == 360) {
      if (const auto h = parseHandle(value)) owned.push_back(h);
    }
  }
}

}  // namespace

std::uint64_t Drawing::noteLeftovers(Record &root, Leftovers &l) {
  l.entities = l.entities || dynamic_cast<Entity *>(&root) != nullptr;
  std::vector<TextPair> text;
  auto insert = [&l](std::string_view name) {
    if (auto at = l.inserted.find(name); at != l.inserted.end())
      ++at->second;
    else
      l.inserted.emplace(name, 1);
  };
  std::uint64_t owner = 0;
  const bool reference = root.type() == "INSERT";
  forEachRecord(root, [&](Record &r) {
    l.gone.insert(r.handle());
    const bool held = r.scanText(text);
    if (&r == &root) {
      // The root's text is scanned once, for its owner and the block it
      // inserts too (the name as the text holds it, where it needs no decoding).
      const int at = held ? Record::groupIndex(text, 330) : -1;
      owner = held ? (at < 0 ? 0 : parseHandle(text[static_cast<size_t>(at)].value))
                   : root.ownerHandle();
      const int name = held && reference ? Record::groupIndex(text, 2) : -1;
      if (name > 0 && !DxfTextCodec::needsDecode(text[static_cast<size_t>(name)].value))
        insert(text[static_cast<size_t>(name)].value);
      else if (reference)
        insert(root.str(2));
    }
    if (held)
      noteNamed(text, l.watchers, l.dicts, l.owned, l.referred);
    else
      noteNamed(std::as_const(r).pairs(), l.watchers, l.dicts, l.owned, l.referred);
  });
  return owner;
}

struct Drawing::Namers {
  std::uint64_t revision = ~std::uint64_t{0};
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> of;
  // Entries held, and held when it was last taken whole: a record changed
  // is taken again with its entries added, and the index is taken whole
  // once those have doubled it.
  size_t entries = 0, whole = 0;

  void take(const Record &r, std::vector<TextPair> &text) {
    auto add = [&](int code, std::string_view value) {
      if (code != 330 && !isReferenceCode(code)) return;
      const std::uint64_t h = parseHandle(value);
      if (h == 0 || h == r.handle()) return;
      std::vector<std::uint64_t> &by = of[h];
      if (by.empty() || by.back() != r.handle()) by.push_back(r.handle()), ++entries;
    };
    // A record still kept as its file's text is looked at in the text.
    text.clear();
    if (r.scanText(text)) {
      for (const TextPair &p : text) add(p.code, p.value);
    } else {
      for (const Pair &p : r.pairs()) add(p.code, p.value);
    }
  }
};

Drawing::Namers &Drawing::namers() {
  if (!namers_) namers_ = std::make_shared<Namers>();
  Namers &n = *namers_;
  // Within an erase (an object erased with what it owns) the index stays as
  // the erase found it: the erase only takes names away.
  if (n.revision == revision() || (clearing_ > 1 && n.revision != ~std::uint64_t{0})) return n;
  std::vector<TextPair> text;
  std::vector<std::uint64_t> changed;
  if (n.revision != ~std::uint64_t{0} && n.entries <= 2 * n.whole + 1024 &&
      changesSince(n.revision, changed)) {
    std::unordered_set<std::uint64_t> seen;
    for (std::uint64_t h : changed) {
      if ((h & kRemoved) != 0 || !seen.insert(h).second) continue;
      if (Record *r = handleToObject(h); r && !dynamic_cast<Entity *>(r)) n.take(*r, text);
    }
  } else {
    n.of.clear();
    n.entries = 0;
    for (const auto &t : tables_)
      for (const auto &e : t->entries) n.take(*e, text);
    for (const auto &o : objects_) n.take(*o, text);
    n.whole = n.entries;
  }
  n.revision = revision();
  return n;
}

void Drawing::dropNames(Record &r, const std::unordered_set<std::uint64_t> &gone) {
  const Pairs &p = std::as_const(r).pairs();
  auto named = [&](size_t k) { return gone.count(parseHandle(p[k].value)) != 0; };
  // The groups to drop, found before the record is touched.
  std::vector<std::pair<size_t, size_t>> drop;  // [first, last)
  const size_t end = static_cast<size_t>(r.xdataStart());
  const bool sortTable = r.type() == "SORTENTSTABLE";
  const bool dictionary = dynamic_cast<Dictionary *>(&r) != nullptr;
  std::string subclass;
  size_t reactorsAt = 0, reactorsLeft = 0, countAt = 0, countDropped = 0;
  for (size_t k = 1; k < end; ++k) {
    const int code = p[k].code;
    if (code == 102) {
      if (p[k].value == "{ACAD_REACTORS") {
        reactorsAt = k;
        reactorsLeft = 0;
        size_t m = k + 1;
        for (; m < end && p[m].code != 102; ++m)
          if (p[m].code == 330 && named(m))
            drop.emplace_back(m, m + 1);
          else
            ++reactorsLeft;
        // A list left empty goes whole, braces and all.
        if (reactorsLeft == 0 && m < end && !drop.empty() && drop.back().first > reactorsAt) {
          while (!drop.empty() && drop.back().first > reactorsAt) drop.pop_back();
          drop.emplace_back(reactorsAt, m + 1);
        }
        k = m;
      } else if (!p[k].value.empty() && p[k].value[0] == '{') {
        while (k + 1 < end && p[k + 1].code != 102) ++k;
        ++k;
      }
      continue;
    }
    if (code == 100) subclass = p[k].value;
    if (sortTable && code == 331 && named(k)) {
      // An entity and its sort handle.
      drop.emplace_back(k, k + 1 < end && p[k + 1].code == 5 ? k + 2 : k + 1);
      ++k;
    } else if (dictionary && code == 3 && k + 1 < end &&
               (p[k + 1].code == 350 || p[k + 1].code == 360) && named(k + 1)) {
      drop.emplace_back(k, k + 2);
      ++k;
    } else if (subclass == "AcDbIdSet" && code == 90) {
      countAt = k;
    } else if (subclass == "AcDbIdSet" && code == 330 && named(k)) {
      drop.emplace_back(k, k + 1);
      ++countDropped;
    }
  }
  if (drop.empty()) return;
  Pairs &w = r.pairs();
  if (countDropped > 0 && countAt > 0)
    w[countAt].value = std::to_string(
        std::max(0LL, parseInt(w[countAt].value) - static_cast<long long>(countDropped)));
  for (auto at = drop.rbegin(); at != drop.rend(); ++at)
    w.erase(w.begin() + static_cast<std::ptrdiff_t>(at->first),
            w.begin() + static_cast<std::ptrdiff_t>(at->second));
}

void Drawing::clearLeftovers(const Leftovers &l, const Leftovers *stays) {
  struct Depth {
    int &n;
    explicit Depth(int &d) : n(++d) {}
    ~Depth() { --n; }
  } depth(clearing_);
  auto isIn = [](const std::vector<std::uint64_t> &list, std::uint64_t h) {
    return std::find(list.begin(), list.end(), h) != list.end();
  };
  // What goes, less what the record in their place holds again.
  std::unordered_set<std::uint64_t> goneButStays;
  if (stays)
    for (auto h : l.gone)
      if (!stays->gone.count(h)) goneButStays.insert(h);
  const std::unordered_set<std::uint64_t> &gone = stays ? goneButStays : l.gone;
  auto forget = [&](Group &g) {
    std::vector<std::uint64_t> members = g.entities();
    if (std::erase_if(members, [&](std::uint64_t m) { return gone.count(m) != 0; }))
      g.setEntities(members);
  };
  // Groups and associative hatches that named the records.
  if (l.entities && !gone.empty()) {
    for (auto h : l.watchers) {
      Record *w = handleToObject(h);
      if (auto *g = dynamic_cast<Group *>(w))
        forget(*g);
      else if (w && w->type() == "HATCH")
        forgetBoundaries(*w, gone);
    }
    // Groups that list an entity without being among its reactors (files
    // from other writers leave the reactors out).
    for (const auto &[name, g] : groups())
      if (!isIn(l.watchers, g->handle())) forget(*g);
    // The records of the blocks inserted, which list their references.
    std::unordered_map<std::string, size_t> inserted;
    for (const auto &[name, count] : l.inserted) inserted[FoldedName(*this, name)] += count;
    for (const auto &[name, count] : inserted)
      if (TableEntry *record = tableEntry("BLOCK_RECORD", name))
        forgetBlockReferences(*record, gone, count);
  }
  if (!gone.empty()) dropModelerRecords(gone);
  // What the records own goes with them, unless the record in their place
  // owns it too.
  std::vector<std::uint64_t> owned;
  for (const auto *list : {&l.dicts, &l.owned})
    for (auto h : *list)
      if (!stays || !(isIn(stays->dicts, h) || isIn(stays->owned, h))) owned.push_back(h);
  // The table entries and objects that name a record gone: an object it
  // owned goes too, any other forgets it (its reactor list, a sort table,
  // a field list, a dictionary's entry).
  if (!gone.empty()) {
    Namers &n = namers();
    std::unordered_set<std::uint64_t> namedBy;
    std::vector<Record *> naming;
    for (auto g : gone) {
      const auto it = n.of.find(g);
      if (it == n.of.end()) continue;
      for (auto h : it->second)
        if (!gone.count(h) && namedBy.insert(h).second)
          if (Record *r = handleToObject(h)) naming.push_back(r);
    }
    for (Record *r : naming) {
      if (r->drawing() != this) continue;
      if (gone.count(r->ownerHandle()) && !dynamic_cast<TableEntry *>(r)) {
        if (!isIn(owned, r->handle())) owned.push_back(r->handle());
      } else {
        dropNames(*r, gone);
      }
    }
  }
  // Records that kept a record gone, or an object it owned, among their
  // reactors (the boundaries of a hatch, an image definition, a style).
  const std::unordered_set<std::uint64_t> ownedGone(owned.begin(), owned.end());
  std::unordered_set<std::uint64_t> looked;
  for (auto h : l.referred) {
    Record *r = handleToObject(h);
    if (!r || !looked.insert(h).second) continue;
    // Still referred to by the record in their place: it keeps the handles that stay.
    const bool stillReferred = stays && isIn(stays->referred, h);
    for (auto g : r->reactors())
      if (ownedGone.count(g) || (l.gone.count(g) && (!stillReferred || gone.count(g))))
        r->removeReactor(g);
  }
  for (auto x : owned) eraseObject(x);
  // What the records gone left changed only names fewer records: the index
  // stays as current as it was made above.
  if (!gone.empty() && clearing_ == 1) namers_->revision = revision();
}

}  // namespace varnoth::cad
