#include "cad/model/dxf_reader.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "cad/model/dxf_codec.h"

namespace varnoth::cad {

namespace {

std::string quoteName(const std::string &name) { return "“" + name + "”"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value two lines after the first line that reads `var`, from the raw text.
std::string rawHeaderValue(std::string_view data, std::string_view var) {
  size_t limit = std::min<size_t>(data.size(), 1 << 20);
  std::string_view head = data.substr(0, limit);
  size_t pos = 0;
  while ((pos = head.find(var, pos)) != std::string_view::npos) {
    size_t eol = head.find('\n', pos);
    if (eol == std::string_view::npos) return {};
    std::string_view rest = head.substr(pos + var.size(), eol - pos - var.size());
    if (rest.find_first_not_of(" \t\r") == std::string_view::npos) {
      size_t l2 = head.find('\n', eol + 1);
      if (l2 == std::string_view::npos) return {};
      size_t l3 = head.find('\n', l2 + 1);
      std::string_view v =
          head.substr(l2 + 1, (l3 == std::string_view::npos ? head.size() : l3) - l2 - 1);
      while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.remove_suffix(1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      return std::string(v);
    }
    pos = eol;
  }
  return {};
}

}  // namespace

// Builds a Drawing from DXF text. A friend of Drawing.
class DxfReader {
 public:
  DxfReader(std::string_view data, std::string name) : data_(data), name_(std::move(name)) {}

  std::unique_ptr<Drawing> run();

 private:
  void refuseOtherFormats() const;
  void readFileStyle();
  void readSections();
  void readSection(const std::string &name);
  [[noreturn]] void fail(const std::string &what, long line) const {
    throw DxfError(
        quoteName(name_) + " 不是有效的 DXF 文件：第 " + std::to_string(line) + " 行" + what + "。",
        line);
  }
  std::string_view line();
  bool nextPair(Pair &p);  // false at the end of the data
  void expectPair(Pair &p) {
    if (!nextPair(p)) fail("之后文件意外结束", line_);
  }
  // Reads one record: `pending_` (a code-0 pair) and the groups up to the
  // next code-0 pair, which becomes the new pending pair.
  Pairs readRecord();
  // Reads the first group of a section of records, which must be a code-0
  // pair, as the pending pair.
  void startSection();
  std::unique_ptr<Entity> readEntity();
  void readEntitiesInto(EntityList &list, std::string_view stopAt);
  void readHeader();
  void readTables();
  void readBlocks();
  void readEntities();
  void readObjects();
  void readRaw(const std::string &name);
  void checkNumber(const Pair &p) const;
  void finish();
  void take(Record &r);

  std::string_view data_;
  std::string name_;
  size_t pos_ = 0;
  long line_ = 0;
  long pendingLine_ = 0;
  Pair pending_;
  bool havePending_ = false;
  Pairs scratch_;
  std::optional<DxfTextCodec> codec_;
  std::unique_ptr<Drawing> d_;
  std::vector<Record *> unhandled_;  // entities without a handle, or a taken one
};

std::string_view DxfReader::line() {
  size_t eol = data_.find('\n', pos_);
  std::string_view l;
  if (eol == std::string_view::npos) {
    l = data_.substr(pos_);
    pos_ = data_.size();
  } else {
    l = data_.substr(pos_, eol - pos_);
    pos_ = eol + 1;
  }
  // Every CR before the line end belongs to the line end, so that a value
  // never ends in CR and writes back the same.
  while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  ++line_;
  return l;
}

bool DxfReader::nextPair(Pair &p) {
  if (pos_ >= data_.size()) return false;
  std::string_view c = line();
  size_t b = 0, e = c.size();
  while (b < e && (c[b] == ' ' || c[b] == '\t')) ++b;
  while (e > b && (c[e - 1] == ' ' || c[e - 1] == '\t')) --e;
  int code = 0;
  auto r = std::from_chars(c.data() + b, c.data() + e, code);
  if (b == e || r.ec != std::errc() || r.ptr != c.data() + e || code < -5 || code > 1071) {
    if (b == e && pos_ >= data_.size()) return false;  // a blank last line
    fail("应为组码，却是 \"" + std::string(c.substr(0, 40)) + "\"", line_);
  }
  if (pos_ >= data_.size()) fail("的组码 " + std::to_string(code) + " 缺少值", line_);
  std::string_view v = line();
  p.code = code;
  p.value.assign(v.data(), v.size());
  if (codec_ && DxfTextCodec::needsDecode(p.value)) codec_->decode(p.value);
  checkNumber(p);
  return true;
}

// Numbers must be numbers: a value that is no number under a numeric code
// marks a damaged file.
void DxfReader::checkNumber(const Pair &p) const {
  const int c = p.code;
  const bool numeric = (c >= 10 && c <= 99) || (c >= 140 && c <= 147) || (c >= 160 && c <= 179) ||
                       (c >= 210 && c <= 239) || (c >= 270 && c <= 289) || (c >= 370 && c <= 389) ||
                       (c >= 400 && c <= 409) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) ||
                       (c >= 1010 && c <= 1071);
  if (!numeric) return;
  std::string_view v = p.value;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  bool ok = !v.empty();
  for (char ch : v)
    ok = ok && (isDigit(ch) || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E');
  if (!ok)
    fail("的组码 " + std::to_string(c) + " 的值 \"" + p.value.substr(0, 40) + "\" 不是数", line_);
}

Pairs DxfReader::readRecord() {
  scratch_.clear();
  scratch_.push_back(std::move(pending_));
  havePending_ = false;
  Pair p;
  while (nextPair(p)) {
    if (p.code == 0) {
      pending_ = std::move(p);
      pendingLine_ = line_ - 1;
      havePending_ = true;
      break;
    }
    scratch_.push_back(std::move(p));
  }
  if (!havePending_) fail("之后文件意外结束（缺少 EOF）", line_);
  Pairs out;
  out.reserve(scratch_.size());
  for (auto &x : scratch_) out.push_back(std::move(x));
  return out;
}

void DxfReader::take(Record &r) {
  r.drawing_ = d_.get();
  if (r.handle_ == 0) return;
  auto [it, fresh] = d_->handles_.emplace(r.handle_, &r);
  if (!fresh) unhandled_.push_back(&r);
  if (r.handle_ >= d_->seed_) d_->seed_ = r.handle_ + 1;
}

std::unique_ptr<Entity> DxfReader::readEntity() {
  auto r = makeRecord(readRecord(), RecordPlace::Entity);
  std::unique_ptr<Entity> e(static_cast<Entity *>(r.release()));
  take(*e);
  if (e->handle() == 0) unhandled_.push_back(e.get());
  const bool poly = e->type() == "POLYLINE";
  const bool insert = e->type() == "INSERT";
  if (poly || insert) {
    const char *child = poly ? "VERTEX" : "ATTRIB";
    while (havePending_ && pending_.value == child) {
      auto c = readEntity();
      e->children().push_back(std::move(c));
    }
    if (havePending_ && pending_.value == "SEQEND" && (poly || !e->children().empty())) {
      e->setSeqEnd(readEntity());
    }
  }
  return e;
}

void DxfReader::readEntitiesInto(EntityList &list, std::string_view stopAt) {
  while (havePending_ && pending_.value != stopAt && pending_.value != "ENDSEC" &&
         pending_.value != "EOF") {
    auto e = readEntity();
    list.items_.push_back(std::move(e));
  }
}

void DxfReader::readHeader() {
  Pair p;
  while (true) {
    expectPair(p);
    if (p.code == 0) {
      if (p.value != "ENDSEC") fail("的 HEADER 段中出现 \"" + p.value + "\"", line_ - 1);
      break;
    }
    d_->header_.push_back(std::move(p));
  }
  d_->rebuildHeaderIndex();
}

void DxfReader::startSection() {
  Pair p;
  expectPair(p);
  pending_ = std::move(p);
  havePending_ = true;
  if (pending_.code != 0) fail("应为 0 组", line_ - 1);
}

void DxfReader::readTables() {
  startSection();
  while (pending_.value == "TABLE") {
    long at = pendingLine_;
    auto t = std::make_unique<Table>();
    t->head = makeRecord(readRecord(), RecordPlace::TableEntry);
    take(*t->head);
    t->name = t->head->str(2);
    if (t->name.empty()) fail("的表没有名称", at);
    while (havePending_ && pending_.value != "ENDTAB") {
      if (pending_.value == "ENDSEC" || pending_.value == "TABLE" || pending_.value == "EOF")
        fail("的表 " + t->name + " 缺少 ENDTAB", pendingLine_);
      auto r = makeRecord(readRecord(), RecordPlace::TableEntry);
      auto *te = static_cast<TableEntry *>(r.release());
      take(*te);
      t->entries.emplace_back(te);
    }
    readRecord();  // ENDTAB
    d_->tables_.push_back(std::move(t));
  }
  if (pending_.value != "ENDSEC")
    fail("的 TABLES 段中出现 \"" + pending_.value + "\"", pendingLine_);
  havePending_ = false;
}

void DxfReader::readBlocks() {
  startSection();
  while (pending_.value == "BLOCK") {
    auto b = std::make_unique<Block>();
    b->begin = makeRecord(readRecord(), RecordPlace::Entity);
    take(*b->begin);
    readEntitiesInto(b->entities, "ENDBLK");
    if (!havePending_ || pending_.value != "ENDBLK")
      fail("的块 " + b->name() + " 缺少 ENDBLK", pendingLine_);
    b->end = makeRecord(readRecord(), RecordPlace::Entity);
    take(*b->end);
    b->entities.owner_ = b->begin->ownerHandle();
    d_->blocks_.push_back(std::move(b));
  }
  if (pending_.value != "ENDSEC")
    fail("的 BLOCKS 段中出现 \"" + pending_.value + "\"", pendingLine_);
  havePending_ = false;
}

void DxfReader::readEntities() {
  startSection();
  bool first = true;
  while (havePending_ && pending_.value != "ENDSEC") {
    if (pending_.value == "EOF") fail("的 ENTITIES 段缺少 ENDSEC", pendingLine_);
    auto e = readEntity();
    bool paper = e->inPaperSpace();
    if (first) d_->paperFirst_ = paper, first = false;
    (paper ? d_->paperSpace_ : d_->modelSpace_).items_.push_back(std::move(e));
  }
  havePending_ = false;
}

void DxfReader::readObjects() {
  startSection();
  while (havePending_ && pending_.value != "ENDSEC") {
    if (pending_.value == "EOF") fail("的 OBJECTS 段缺少 ENDSEC", pendingLine_);
    auto r = makeRecord(readRecord(), RecordPlace::Object);
    take(*r);
    d_->objects_.push_back(std::move(r));
  }
  havePending_ = false;
}

void DxfReader::readRaw(const std::string &name) {
  Pairs pairs;
  Pair p;
  while (true) {
    expectPair(p);
    if (p.code == 0 && p.value == "ENDSEC") break;
    if (p.code == 0 && p.value == "EOF") fail("的 " + name + " 段缺少 ENDSEC", line_ - 1);
    pairs.push_back(std::move(p));
  }
  d_->rawSections_.emplace_back(name, std::move(pairs));
}

void DxfReader::finish() {
  Drawing &d = *d_;
  // Space owners: the block records of the two spaces.
  for (const auto &b : d.blocks_) {
    const std::string n = b->name();
    if (equalsNoCase(n, "*MODEL_SPACE")) d.modelSpace_.owner_ = b->entities.owner_;
    if (equalsNoCase(n, "*PAPER_SPACE")) d.paperSpace_.owner_ = b->entities.owner_;
  }
  // The seed stays ahead of every handle in the file.
  std::uint64_t seed = parseHandle(d.stringVariable("$HANDSEED"));
  if (seed > d.seed_) d.seed_ = seed;
  if (d.headerIndex("$HANDSEED") >= 0 || !unhandled_.empty())
    d.setVariable("$HANDSEED", {{5, handleText(d.seed_)}});
  // Entities without a handle (R12 files written without handles) and
  // records whose handle another record already has get new ones, so that
  // every entity can be found by its handle.
  for (Record *r : unhandled_) {
    r->setHandleInternal(d.newHandle());
    d.handles_[r->handle_] = r;
  }
  if (!unhandled_.empty() && d.intVariable("$HANDLING", 1) == 0) d.setIntVariable("$HANDLING", 1);
}

// Binary DXF, DWG and other binary files are refused before any parsing.
void DxfReader::refuseOtherFormats() const {
  if (data_.starts_with("AutoCAD Binary DXF"))
    throw DxfError(quoteName(name_) +
                   " 是二进制 DXF 文件，不能打开；请先将它另存为 ASCII DXF 文件。");
  if (data_.size() >= 6 && data_.starts_with("AC") &&
      (data_.substr(0, 6).find_first_not_of("AC0123456789.") == std::string_view::npos) &&
      data_.substr(0, std::min<size_t>(data_.size(), 128)).find('\0') != std::string_view::npos)
    throw DxfError(quoteName(name_) +
                   " 是 DWG 图形文件，不能直接打开；请先在 CAD 中将它另存为 DXF 文件。");
  if (data_.substr(0, std::min<size_t>(data_.size(), 1 << 16)).find('\0') != std::string_view::npos)
    throw DxfError(quoteName(name_) + " 不是 DXF 文本文件。");
}

// The file's line ends, group-code padding, version and code page, which
// the text of every value is decoded with and writing keeps.
void DxfReader::readFileStyle() {
  if (data_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  size_t eol = data_.find('\n', pos_);
  d_->lineEnd_ =
      (eol != std::string_view::npos && eol > 0 && data_[eol - 1] == '\r') ? "\r\n" : "\n";
  d_->paddedCodes_ = pos_ < data_.size() && data_[pos_] == ' ';
  const std::string version = rawHeaderValue(data_, "$ACADVER");
  std::string cp = rawHeaderValue(data_, "$DWGCODEPAGE");
  if (cp.empty()) cp = "ANSI_936";
  codec_.emplace(cp, version >= "AC1021");
  d_->fileCodePage_ = cp;
  d_->utf8File_ = version >= "AC1021";
}

// SECTION … ENDSEC blocks up to EOF, each read by the step for its name.
void DxfReader::readSections() {
  Pair p;
  while (nextPair(p)) {
    if (p.code == 999) continue;  // comment
    if (p.code != 0) fail("应为 0 组（SECTION 或 EOF）", line_ - 1);
    if (p.value == "EOF") return;
    if (p.value != "SECTION") fail("应为 SECTION，却是 \"" + p.value.substr(0, 40) + "\"", line_);
    long at = line_;
    expectPair(p);
    if (p.code != 2) fail("的段没有名称", at);
    const std::string name = p.value;
    for (const auto &s : d_->sectionOrder_)
      if (s == name) fail("的段 " + name + " 重复", at);
    d_->sectionOrder_.push_back(name);
    readSection(name);
  }
  fail("之后文件意外结束（缺少 EOF）", line_);
}

void DxfReader::readSection(const std::string &name) {
  if (name == "HEADER")
    readHeader();
  else if (name == "TABLES")
    readTables();
  else if (name == "BLOCKS")
    readBlocks();
  else if (name == "ENTITIES")
    readEntities();
  else if (name == "OBJECTS")
    readObjects();
  else
    readRaw(name);
}

std::unique_ptr<Drawing> DxfReader::run() {
  refuseOtherFormats();
  d_.reset(new Drawing(Drawing::Empty{}));
  readFileStyle();
  readSections();
  finish();
  return std::move(d_);
}

std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string &name) {
  return DxfReader(bytes, name).run();
}

std::unique_ptr<Drawing> readDxf(const std::filesystem::path &path) {
  const std::string name = path.string();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DxfError("无法打开文件 " + quoteName(name) + "。");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::string data;
  if (size > 0) {
    data.resize(static_cast<size_t>(size));
    in.read(data.data(), size);
    if (!in) throw DxfError("无法读取文件 " + quoteName(name) + "。");
  }
  auto d = readDxf(data, name);
  d->setPath(path);
  return d;
}

std::unique_ptr<Drawing> Drawing::read(const std::filesystem::path &path) { return readDxf(path); }

std::unique_ptr<Drawing> Drawing::readFromMemory(std::string_view bytes, const std::string &name) {
  return readDxf(bytes, name);
}

}  // namespace varnoth::cad
