#include "cad/model/dxf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <utility>

#include "cad/model/dxf_codec.h"
#include "common/fields.h"
#include "common/parts.h"

namespace varnoth::cad {

namespace {

std::string quoteName(const std::string &name) { return "“" + name + "”"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shares a pass over this many bytes of a file is made in, one per core
// (at most eight), each of at least 8 MB.
size_t sharesOf(size_t bytes) {
  constexpr size_t kShareBytes = 8 << 20;
  return std::clamp<size_t>(bytes / kShareBytes, 1, WorkCores());
}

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
//
// Besides the pairs, it keeps the text of whatever writing would not give
// back byte for byte: a record whose padding, line ends, escapes or
// comments differ from the writer's keeps its own text, and the text between
// the records (section frames, ENDTAB, the end of the file) is kept as read.
class DxfReader {
 public:
  DxfReader(std::string_view data, std::string name) : data_(data), name_(std::move(name)) {}
  explicit DxfReader(std::shared_ptr<DxfFileText> file)
      : data_(file->bytes()), name_(file->name), file_(std::move(file)) {}

  std::unique_ptr<Drawing> run();

 private:
  [[noreturn]] void fail(const std::string &what, long line) const {
    throw DxfError(
        quoteName(name_) + " 不是有效的 DXF 文件：第 " + std::to_string(line) + " 行" + what + "。",
        line);
  }
  void refuseOtherFormats() const;
  void readFileStyle();
  void readSections();
  void readSection(const std::string &name);
  std::string_view line();
  bool nextPair(Pair &p);  // false at the end of the data
  void expectPair(Pair &p) {
    if (!nextPair(p)) fail("之后文件意外结束", line_);
  }
  // The next pair that is no comment (999).
  void expectContent(Pair &p) {
    do expectPair(p);
    while (p.code == 999);
  }
  bool canonicalCode(std::string_view c, size_t b, size_t e) const;
  bool canonicalValue(std::string_view raw, const std::string &decoded);
  // Reads one record: `pending_` (a code-0 pair) and the groups up to the
  // next code-0 pair, which becomes the new pending pair.
  Pairs readRecord();
  // The text of the record just read, where writing its pairs would differ.
  std::string_view recordText() const {
    return recordDeviant_ ? data_.substr(recordStart_, pendingStart_ - recordStart_)
                          : std::string_view();
  }
  std::unique_ptr<Record> readTyped(RecordPlace place, bool entity = false);
  // Reads the first record of a section, past any comments, as the pending pair.
  void startSection();
  // Reads the next pair past any comments, which must be a code-0 pair, as the pending pair.
  void readPendingPair();
  // The pair just read into pending_ becomes the pending pair, with its line and text.
  void holdPending() {
    pendingLine_ = line_ - 1;
    pendingStart_ = pairStart_;
    pendingDeviant_ = pairDeviant_;
    havePending_ = true;
  }
  // The pending pair is the section's ENDSEC.
  void endSection() {
    havePending_ = false;
    endsecStart_ = pendingStart_;
  }
  std::string_view since(size_t from) const { return data_.substr(from, pendingStart_ - from); }
  std::unique_ptr<Entity> readEntity(bool *paper = nullptr);
  // An entity kept as its text: its groups checked, handle and paper space noted.
  std::unique_ptr<Record> readUnread();
  Pairs readAll(std::string_view text, bool *differs);
  friend Pairs readDxfRecord(const DxfFileText &file, std::string_view text, bool *differs);
  bool scanPair(int &code, std::string_view &value);
  bool readCode(int &code, bool &deviant);
  void checkNumber(int code, std::string_view value) const;
  void readEntitiesInto(EntityList &list, std::string_view stopAt);
  void readHeader();
  void readTables();
  void readBlocks();
  void readEntities();
  void readObjects();
  void readRaw(const std::string &name);
  void checkNumber(const Pair &p) const;
  void take(Record &r, bool entity) {
    r.drawing_ = d_.get();
    take(r, r.handle_, entity);
  }
  // The same for a record given the drawing already (a part's), by its handle.
  void take(Record &r, std::uint64_t handle, bool entity);
  void collect(Record &r) {
    r.drawing_ = collectedFor_;
    collected_->emplace_back(r.handle_, &r);
  }
  // Large sections of entities are read in parts on several cores.
  bool readEntitiesInParts();
  size_t recordStartAfter(size_t from, size_t end) const;
  size_t sectionEnd(size_t begin) const;
  size_t sectionEndIn(size_t from, size_t to) const;
  bool isRecordStart(size_t at, std::string_view *type) const;
  void finish();
  void renumberDuplicates();
  void findBlockCycles();

  std::string_view data_;
  std::string name_;
  size_t pos_ = 0;
  long line_ = 0;
  // The writer's style the file is compared against.
  size_t codeWidth_ = 3;
  size_t eolCr_ = 1;  // CRs before each line feed
  bool lineDeviant_ = false;
  size_t pairStart_ = 0;  // where the pair read last starts
  bool pairDeviant_ = false;
  std::string scratchText_;
  // The record read last and the pair after it.
  size_t recordStart_ = 0;
  bool recordDeviant_ = false;
  long pendingLine_ = 0;
  size_t pendingStart_ = 0;
  bool pendingDeviant_ = false;
  Pair pending_;
  bool havePending_ = false;
  size_t sectionStart_ = 0;  // where "0 SECTION" of the section being read starts
  size_t endsecStart_ = 0;   // where its "0 ENDSEC" starts
  std::string sectionName_;
  Pairs scratch_;
  std::optional<DxfTextCodec> ownCodec_;
  const DxfTextCodec *codec_ = nullptr;
  std::shared_ptr<DxfFileText> file_;
  // Entities of the ENTITIES section are kept as their text until their
  // groups are asked for (Record::readGroups).
  bool lazy_ = false;
  bool lastPaper_ = false;  // the entity read last lies in paper space
  bool compare_ = true;     // with the writer's text, and numbers checked
 public:
  bool lazyFile_ = true;  // entities keep the file's text and read their groups on first use
 private:
  std::unique_ptr<Drawing> d_;
  std::vector<Record *> unhandled_;  // entities without a handle, or a taken one
  // A part's reader: the records read, in order, with their handles, and the
  // drawing they are for.
  std::vector<std::pair<std::uint64_t, Record *>> *collected_ = nullptr;
  Drawing *collectedFor_ = nullptr;
  std::string codePage_;
  bool utf8_ = false;
};

std::string_view DxfReader::line() {
  size_t eol = data_.find('\n', pos_);
  std::string_view l;
  if (eol == std::string_view::npos) {
    l = data_.substr(pos_);
    pos_ = data_.size();
    lineDeviant_ = true;  // no line end
  } else {
    l = data_.substr(pos_, eol - pos_);
    pos_ = eol + 1;
  }
  // Every CR before the line end belongs to the line end, so that a value
  // never ends in CR and writes back the same.
  size_t cr = 0;
  while (!l.empty() && l.back() == '\r') l.remove_suffix(1), ++cr;
  if (cr != eolCr_) lineDeviant_ = true;
  ++line_;
  return l;
}

// Whether the code line is as the writer writes it: right-aligned to the
// file's width with blanks, no leading zeros, nothing after.
bool DxfReader::canonicalCode(std::string_view c, size_t b, size_t e) const {
  if (e != c.size()) return false;
  const size_t digits = e - b;
  if (b != (digits < codeWidth_ ? codeWidth_ - digits : 0)) return false;
  for (size_t k = 0; k < b; ++k)
    if (c[k] != ' ') return false;
  const size_t first = c[b] == '-' ? b + 1 : b;
  return !(c[first] == '0' && e - first > 1);
}

// Whether writing the decoded value gives back the text read.
bool DxfReader::canonicalValue(std::string_view raw, const std::string &decoded) {
  if (!DxfTextCodec::needsEncode(decoded)) return decoded == raw;
  scratchText_.clear();
  codec_->encode(decoded, scratchText_);
  return scratchText_ == raw;
}

// The code line of the next pair (false at the end of the data), and
// whether it differs from the writer's.
bool DxfReader::readCode(int &code, bool &deviant) {
  if (pos_ >= data_.size()) return false;
  pairStart_ = pos_;
  lineDeviant_ = false;
  std::string_view c = line();
  size_t b = 0, e = c.size();
  while (b < e && (c[b] == ' ' || c[b] == '\t')) ++b;
  while (e > b && (c[e - 1] == ' ' || c[e - 1] == '\t')) --e;
  auto r = std::from_chars(c.data() + b, c.data() + e, code);
  if (b == e || r.ec != std::errc() || r.ptr != c.data() + e || code < -5 || code > 1071) {
    if (b == e && pos_ >= data_.size()) return false;  // a blank last line
    fail("应为组码，却是 \"" + std::string(c.substr(0, 40)) + "\"", line_);
  }
  if (pos_ >= data_.size()) fail("的组码 " + std::to_string(code) + " 缺少值", line_);
  deviant = !canonicalCode(c, b, e);
  return true;
}

bool DxfReader::nextPair(Pair &p) {
  int code = 0;
  bool deviant = false;
  if (!readCode(code, deviant)) return false;
  std::string_view v = line();
  p.code = code;
  p.value.assign(v.data(), v.size());
  bool special = false;
  for (char ch : v) {
    const auto u = static_cast<unsigned char>(ch);
    if (u >= 0x80 || u < 0x20 || ch == '\\' || ch == '^') {
      special = true;
      break;
    }
  }
  if (special) {
    if (DxfTextCodec::needsDecode(p.value)) codec_->decode(p.value);
    if (!deviant && compare_) deviant = !canonicalValue(v, p.value);
  }
  pairDeviant_ = deviant || lineDeviant_;
  if (compare_) checkNumber(p);
  return true;
}

// Every pair of one record's text, read on first use: its numbers were
// checked when the file was read, and it keeps its text, so that it is not
// compared with the writer's.
Pairs DxfReader::readAll(std::string_view text, bool *differs) {
  data_ = text;
  pos_ = 0;
  line_ = 0;
  Pairs out;
  bool d = false;
  try {
    Pair p;
    while (nextPair(p)) {
      d = d || pairDeviant_ || p.code == 999;
      out.push_back(std::move(p));
    }
  } catch (const DxfError &) {
    d = true;  // cannot be, the file read; the record keeps its text as it is
  }
  if (differs) *differs = d;
  return out;
}

// nextPair() for a pair that is only checked: the value as it stands in
// the file, decoded only for a record's start.
bool DxfReader::scanPair(int &code, std::string_view &value) {
  bool codeDeviant = false;
  if (!readCode(code, codeDeviant)) return false;
  value = line();
  checkNumber(code, value);
  if (code == 0) pairDeviant_ = codeDeviant || lineDeviant_;
  return true;
}

std::unique_ptr<Record> DxfReader::readUnread() {
  const std::string type = pending_.value;
  // Where the record starts, to read it anew at once should its text be too long to keep.
  const size_t from = pos_;
  const long fromLine = line_, startLine = pendingLine_;
  const size_t start = pendingStart_;
  const bool startDeviant = pendingDeviant_;
  recordStart_ = pendingStart_;
  havePending_ = false;
  std::uint64_t handle = 0;
  bool paper = false, sawPaper = false, sawHandle = false, inBraces = false, xdata = false;
  int code = 0;
  std::string_view v;
  while (scanPair(code, v)) {
    if (code == 0) {
      pending_.code = 0;
      pending_.value.assign(v.data(), v.size());
      if (DxfTextCodec::needsDecode(pending_.value)) {
        codec_->decode(pending_.value);
        pairDeviant_ = pairDeviant_ || !canonicalValue(v, pending_.value);
      } else if (DxfTextCodec::needsEncode(pending_.value)) {
        pairDeviant_ = true;
      }
      holdPending();
      break;
    }
    // As Record and Entity read them: the handle before any subclass
    // marker, group 67 outside the 102 groups and before the extended data.
    if ((code == 5 || code == 105) && !sawHandle && !xdata)
      handle = parseHandle(v), sawHandle = true;
    if (code == 100) sawHandle = true;
    if (code == 1001) xdata = sawHandle = true;
    if (code == 102) inBraces = !v.empty() && v[0] == '{';
    if (code == 67 && !sawPaper && !inBraces && !xdata) paper = parseInt(v) == 1, sawPaper = true;
  }
  if (!havePending_) fail("之后文件意外结束（缺少 EOF）", line_);
  if (pendingStart_ - recordStart_ > Record::kMaxKeptText) {
    pos_ = from;
    line_ = fromLine;
    pending_ = Pair{0, type};
    pendingLine_ = startLine;
    pendingStart_ = start;
    pendingDeviant_ = startDeviant;
    havePending_ = true;
    auto r = makeRecord(readRecord(), RecordPlace::Entity);
    lastPaper_ = static_cast<Entity &>(*r).inPaperSpace();
    return r;
  }
  auto r = makeRecord(type, Pairs{}, RecordPlace::Entity);
  r->type_ = typeNumber(type);
  if (r->type_ == 0) r->groups().push_back(Pair{0, type});  // the table of types is full
  r->handle_ = handle;
  r->keepSourceText(data_.substr(recordStart_, pendingStart_ - recordStart_), true, true);
  lastPaper_ = paper;
  return r;
}

// Numbers must be numbers: a value that is no number under a numeric code
// marks a damaged file.
void DxfReader::checkNumber(const Pair &p) const { checkNumber(p.code, p.value); }

void DxfReader::checkNumber(int c, std::string_view value) const {
  const bool numeric = (c >= 10 && c <= 99) || (c >= 140 && c <= 147) || (c >= 160 && c <= 179) ||
                       (c >= 210 && c <= 239) || (c >= 270 && c <= 289) || (c >= 370 && c <= 389) ||
                       (c >= 400 && c <= 409) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) ||
                       (c >= 1010 && c <= 1071);
  if (!numeric) return;
  std::string_view v = value;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  bool ok = !v.empty();
  for (char ch : v)
    ok = ok && (isDigit(ch) || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E');
  if (!ok)
    fail(
        "的组码 " + std::to_string(c) + " 的值 \"" + std::string(value.substr(0, 40)) + "\" 不是数",
        line_);
}

Pairs DxfReader::readRecord() {
  scratch_.clear();
  scratch_.push_back(std::move(pending_));
  havePending_ = false;
  recordStart_ = pendingStart_;
  recordDeviant_ = pendingDeviant_;
  Pair p;
  while (nextPair(p)) {
    if (p.code == 0) {
      pending_ = std::move(p);
      holdPending();
      break;
    }
    // A comment is kept where it stands, but written anew it would not
    // be known for one by every reader: its record keeps its text.
    recordDeviant_ = recordDeviant_ || pairDeviant_ || p.code == 999;
    scratch_.push_back(std::move(p));
  }
  if (!havePending_) fail("之后文件意外结束（缺少 EOF）", line_);
  Pairs out;
  out.reserve(scratch_.size());
  for (auto &x : scratch_) out.push_back(std::move(x));
  return out;
}

std::unique_ptr<Record> DxfReader::readTyped(RecordPlace place, bool entity) {
  auto r = makeRecord(readRecord(), place);
  // (A record too long to keep its text is written anew from its groups.)
  if (recordDeviant_ && recordText().size() <= Record::kMaxKeptText)
    r->keepSourceText(recordText(), lazyFile_, false);
  if (collected_)
    collect(*r);  // taken by the reader of the whole file, in order
  else
    take(*r, entity);
  return r;
}

// Gives the record to the drawing. An entity without a handle, and any
// record whose handle another one has, gets a new one at the end (finish).
// (`handle` is the record's, given apart so that records read on other
// threads are taken without a look at each.)
void DxfReader::take(Record &r, std::uint64_t handle, bool entity) {
  if (handle == 0) {
    if (entity) unhandled_.push_back(&r);
    return;
  }
  if (d_->handles_.contains(handle))
    unhandled_.push_back(&r);
  else
    d_->handles_.set(handle, &r);
  if (handle >= d_->seed_) d_->seed_ = handle + 1;
}

std::unique_ptr<Entity> DxfReader::readEntity(bool *paper) {
  // The type as read (type() would read the groups of an entity kept as text).
  const std::string type = pending_.value;
  std::unique_ptr<Record> r;
  if (lazy_) {
    r = readUnread();
    if (collected_)
      collect(*r);
    else
      take(*r, true);
  } else {
    r = readTyped(RecordPlace::Entity, true);
  }
  std::unique_ptr<Entity> e(static_cast<Entity *>(r.release()));
  if (paper) *paper = lazy_ ? lastPaper_ : e->inPaperSpace();
  const bool poly = type == "POLYLINE";
  const bool insert = type == "INSERT";
  if (poly || insert) {
    const char *child = poly ? "VERTEX" : "ATTRIB";
    while (havePending_ && pending_.value == child) e->sequence().children.push_back(readEntity());
    if (havePending_ && pending_.value == "SEQEND" &&
        (poly || !std::as_const(*e).children().empty()))
      e->sequence().seqEnd = readEntity();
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

// Variables: a 9 group with its name and the groups of its value. Each one
// whose text differs from the writer's keeps it (DxfSource::header).
void DxfReader::readHeader() {
  Pair p;
  std::string name;
  size_t first = 0, chunkStart = pos_;
  bool deviant = false;
  auto closeChunk = [&](size_t end) {
    if (deviant)
      d_->source_.header[name] = {
          Pairs(d_->header_.begin() + static_cast<std::ptrdiff_t>(first), d_->header_.end()),
          std::string(data_.substr(chunkStart, end - chunkStart))};
  };
  while (true) {
    expectPair(p);
    if (p.code == 0) {
      if (p.value != "ENDSEC") fail("的 HEADER 段中出现 \"" + p.value + "\"", line_ - 1);
      break;
    }
    if (p.code == 9) {
      closeChunk(pairStart_);
      name = UpperAscii(p.value);
      first = d_->header_.size();
      chunkStart = pairStart_;
      deviant = false;
    }
    deviant = deviant || pairDeviant_ || p.code == 999;
    d_->header_.push_back(std::move(p));
  }
  closeChunk(pairStart_);
  endsecStart_ = pairStart_;
  d_->rebuildHeaderIndex();
}

void DxfReader::readPendingPair() {
  Pair p;
  expectContent(p);
  pending_ = std::move(p);
  holdPending();
  if (pending_.code != 0) fail("应为 0 组", line_ - 1);
}

void DxfReader::startSection() {
  readPendingPair();
  d_->source_.sectionHeads[sectionName_] = std::string(since(sectionStart_));
}

void DxfReader::readTables() {
  startSection();
  while (pending_.value == "TABLE") {
    long at = pendingLine_;
    auto t = std::make_unique<Table>();
    t->head = readTyped(RecordPlace::TableEntry);
    t->name = t->head->str(2);
    if (t->name.empty()) fail("的表没有名称", at);
    while (havePending_ && pending_.value != "ENDTAB") {
      if (pending_.value == "ENDSEC" || pending_.value == "TABLE" || pending_.value == "EOF")
        fail("的表 " + t->name + " 缺少 ENDTAB", pendingLine_);
      auto r = readTyped(RecordPlace::TableEntry);
      t->entries.emplace_back(static_cast<TableEntry *>(r.release()));
    }
    const size_t endtab = pendingStart_;
    readRecord();  // ENDTAB
    t->endText = since(endtab);
    d_->tables_.push_back(std::move(t));
  }
  if (pending_.value != "ENDSEC")
    fail("的 TABLES 段中出现 \"" + pending_.value + "\"", pendingLine_);
  endSection();
}

void DxfReader::readBlocks() {
  startSection();
  while (pending_.value == "BLOCK") {
    auto b = std::make_unique<Block>();
    b->begin = readTyped(RecordPlace::Entity);
    readEntitiesInto(b->entities, "ENDBLK");
    if (!havePending_ || pending_.value != "ENDBLK")
      fail("的块 " + b->name() + " 缺少 ENDBLK", pendingLine_);
    b->end = readTyped(RecordPlace::Entity);
    b->entities.owner_ = b->begin->ownerHandle();
    d_->blocks_.push_back(std::move(b));
  }
  if (pending_.value != "ENDSEC")
    fail("的 BLOCKS 段中出现 \"" + pending_.value + "\"", pendingLine_);
  endSection();
}

void DxfReader::readEntities() {
  startSection();
  lazy_ = file_ != nullptr && lazyFile_;
  if (readEntitiesInParts()) {
    lazy_ = false;
    return endSection();
  }
  bool first = true;
  while (havePending_ && pending_.value != "ENDSEC") {
    if (pending_.value == "EOF") fail("的 ENTITIES 段缺少 ENDSEC", pendingLine_);
    bool paper = false;
    auto e = readEntity(&paper);
    if (first) d_->paperFirst_ = paper, first = false;
    (paper ? d_->paperSpace_ : d_->modelSpace_).items_.push_back(std::move(e));
  }
  endSection();
  lazy_ = false;
}

void DxfReader::readObjects() {
  startSection();
  while (havePending_ && pending_.value != "ENDSEC") {
    if (pending_.value == "EOF") fail("的 OBJECTS 段缺少 ENDSEC", pendingLine_);
    d_->objects_.push_back(readTyped(RecordPlace::Object));
  }
  endSection();
}

void DxfReader::readRaw(const std::string &name) {
  Pairs pairs;
  Pair p;
  const size_t start = pos_;
  bool deviant = false;
  while (true) {
    expectPair(p);
    if (p.code == 0 && p.value == "ENDSEC") break;
    if (p.code == 0 && p.value == "EOF") fail("的 " + name + " 段缺少 ENDSEC", line_ - 1);
    deviant = deviant || pairDeviant_;
    pairs.push_back(std::move(p));
  }
  endsecStart_ = pairStart_;
  if (deviant) d_->source_.rawSections[name] = std::string(data_.substr(start, pairStart_ - start));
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
  // The seed stays ahead of every handle in the file; $HANDSEED keeps its
  // text until a handle is added (Drawing::newHandle).
  std::uint64_t seed = parseHandle(d.stringVariable("$HANDSEED"));
  if (seed > d.seed_) d.seed_ = seed;
  // An R12 drawing without handles ($HANDLING 0 or none) is valid as it
  // is: its entities get handles for the program's use, which are written
  // (with $HANDLING 1 and $HANDSEED) only once the drawing has changed.
  d.handleFree_ = !unhandled_.empty() && !d.modern() && d.intVariable("$HANDLING", 0) == 0;
  const Pairs header = d.handleFree_ ? d.header_ : Pairs();
  renumberDuplicates();
  if (d.handleFree_) {
    d.header_ = header;
    d.rebuildHeaderIndex();
  } else if (!unhandled_.empty() && d.intVariable("$HANDLING", 1) == 0) {
    d.setIntVariable("$HANDLING", 1);
  }
  findBlockCycles();
  d.asRead_ = d.revision();
}

namespace {

// Whether the record names `owner` as its owner (330 outside the 102
// groups) or in its {ACAD_REACTORS group.
bool ownedBy(const Record &r, std::uint64_t owner) {
  if (r.ownerHandle() == owner) return true;
  for (auto h : r.reactors())
    if (h == owner) return true;
  return false;
}

// Points the 330 groups (owner and reactors) that hold `from` at `to`.
void moveOwner(Pairs &p, std::uint64_t from, std::uint64_t to) {
  for (size_t i = 1; i < p.size() && p[i].code != 1001; ++i)
    if (p[i].code == 330 && parseHandle(p[i].value) == from) p[i].value = handleText(to);
}

// The groups by which a record holds others: extension dictionary and
// owned objects (360), dictionary entries (350), group members (340).
bool holdsBy(int code) { return code == 340 || code == 350 || code == 360; }

bool holds(const Record &r, std::uint64_t x) {
  const Pairs &p = r.pairs();
  for (size_t k = 1; k < p.size() && p[k].code != 1001; ++k)
    if (holdsBy(p[k].code) && parseHandle(p[k].value) == x) return true;
  return false;
}

}  // namespace

// Entities without a handle (R12 files written without handles) and
// records whose handle another record already has get new ones, so that
// every entity can be found by its handle. What a renumbered record holds
// (its extension dictionary, a dictionary's entries, a group's members, its
// vertices and attributes) is pointed back at it under its new handle; where
// those were duplicates too, its own copies are the ones it keeps.
void DxfReader::renumberDuplicates() {
  Drawing &d = *d_;
  std::unordered_map<std::uint64_t, std::vector<Record *>> copies;  // old handle -> renumbered
  std::vector<std::pair<Record *, std::uint64_t>> renamed;
  for (Record *r : unhandled_) {
    const std::uint64_t old = r->handle_;
    if (old == 0 && d.handleFree_)
      r->addHandleKeepingText(d.newHandle());
    else
      r->setHandleInternal(d.newHandle());
    d.handles_.set(r->handle_, r);
    if (old != 0) copies[old].push_back(r), renamed.emplace_back(r, old);
  }
  for (auto [r, old] : renamed) {
    const std::uint64_t now = r->handle_;
    if (auto *e = dynamic_cast<Entity *>(r)) {
      for (auto &c : std::as_const(*e).children())
        moveOwner(c->ps(), old, now), c->dropSourceText();
      if (Entity *end = e->seqEnd()) moveOwner(end->ps(), old, now), end->dropSourceText();
    }
    const Record *first = d.handleToObject(old);
    for (size_t i = 1; i < r->ps().size() && r->ps()[i].code != 1001; ++i) {
      Pair &p = r->ps()[i];
      if (!holdsBy(p.code)) continue;
      const std::uint64_t x = parseHandle(p.value);
      Record *target = nullptr;
      if (auto it = copies.find(x); it != copies.end())
        for (Record *c : it->second)
          if (!target && ownedBy(*c, old)) target = c;
      if (target) {
        p.value = handleText(target->handle_);
      } else if (Record *held = d.handleToObject(x);
                 held && ownedBy(*held, old) && !(first && holds(*first, x))) {
        target = held;  // the first record with the old handle does not hold it
      }
      if (target) {
        moveOwner(target->ps(), old, now);
        target->dropSourceText();
      }
    }
  }
  // A record that kept its handle but holds the old one more than once (a
  // dictionary with an entry for each copy): the later entries go to the
  // copies, in order.
  for (auto &[old, list] : copies) {
    std::unordered_map<Record *, size_t> used;  // holder -> copies given out
    for (Record *c : list) {
      Record *holder = d.handleToObject(c->ownerHandle());
      if (!holder) continue;
      size_t seen = 0, want = ++used[holder];
      for (size_t i = 1; i < holder->ps().size() && holder->ps()[i].code != 1001; ++i) {
        Pair &p = holder->ps()[i];
        if (!holdsBy(p.code) || parseHandle(p.value) != old || seen++ != want) continue;
        p.value = handleText(c->handle_);
        holder->dropSourceText();
        break;
      }
    }
  }
  if (!renamed.empty())
    d.loadNotes_.push_back(quoteName(name_) + " 中有 " + std::to_string(renamed.size()) +
                           " 个对象的句柄与前面的对象重复，已给它们新的句柄。");
}

// Blocks that insert themselves, directly or through other blocks: a
// damaged drawing, noted once with the blocks' names.
void DxfReader::findBlockCycles() {
  Drawing &d = *d_;
  std::unordered_map<std::string, std::vector<std::string>> inserts;
  for (const auto &b : d.blocks_) {
    auto &to = inserts[UpperAscii(b->name())];
    for (const auto &e : b->entities.items_)
      if (e->type() == "INSERT") to.push_back(UpperAscii(e->str(2)));
  }
  std::vector<std::string> names;
  for (const auto &b : d.blocks_) {
    const std::string n = UpperAscii(b->name());
    std::vector<std::string> todo = inserts[n];
    std::unordered_set<std::string> seen;
    bool cycle = false;
    while (!todo.empty() && !cycle) {
      std::string x = std::move(todo.back());
      todo.pop_back();
      cycle = x == n;
      if (!seen.insert(x).second) continue;
      if (auto it = inserts.find(x); it != inserts.end())
        todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    if (cycle) {
      d.cyclicBlocks_.push_back(n);
      names.push_back(b->name());
    }
  }
  if (names.empty()) return;
  std::string list;
  for (const auto &n : names) list += (list.empty() ? "" : "、") + quoteName(n);
  d.loadNotes_.push_back("图形已损坏：块 " + list +
                         " 直接或经由其他块插入它自己；这些块只画出和分解一层。");
}

// Whether a record starts at the line starting at `at`: a code line "0"
// followed by a name, which no code line is (codes are numbers), so that
// the test cannot mistake a value line "0" for a record's start.
bool DxfReader::isRecordStart(size_t at, std::string_view *type) const {
  const size_t e1 = data_.find('\n', at);
  if (e1 == std::string_view::npos) return false;
  std::string_view code = data_.substr(at, e1 - at);
  while (!code.empty() && (code.back() == '\r' || code.back() == ' ')) code.remove_suffix(1);
  while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
  if (code != "0") return false;
  size_t e2 = data_.find('\n', e1 + 1);
  if (e2 == std::string_view::npos) e2 = data_.size();
  std::string_view name = data_.substr(e1 + 1, e2 - e1 - 1);
  while (!name.empty() && name.back() == '\r') name.remove_suffix(1);
  if (name.empty() || name.find_first_not_of(" +-0123456789") == std::string_view::npos)
    return false;
  *type = name;
  return true;
}

// The start of the first top-level record (no vertex, attribute or end of
// sequence) at or after `from`, before `end`; npos when none.
size_t DxfReader::recordStartAfter(size_t from, size_t end) const {
  size_t at = from == 0 ? 0 : data_.find('\n', from - 1);
  if (at == std::string_view::npos) return at;
  if (from != 0) ++at;
  for (; at < end;) {
    std::string_view type;
    if (isRecordStart(at, &type) && type != "VERTEX" && type != "ATTRIB" && type != "SEQEND")
      return at;
    const size_t eol = data_.find('\n', at);
    if (eol == std::string_view::npos) break;
    at = eol + 1;
  }
  return std::string_view::npos;
}

// The start of the first ENDSEC record whose name starts in [from, to); npos when none.
size_t DxfReader::sectionEndIn(size_t from, size_t to) const {
  const size_t stop = std::min(data_.size(), to + 5);  // a name that starts before `to`
  for (size_t at = from; at < to; at += 6) {
    const void *hit = ::memmem(data_.data() + at, stop - at, "ENDSEC", 6);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const char *>(hit) - data_.data());
    if (at >= to) break;
    if (at == 0 || data_[at - 1] != '\n') continue;
    size_t lineStart = data_.rfind('\n', at >= 2 ? at - 2 : 0);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view type;
    if (isRecordStart(lineStart, &type) && type == "ENDSEC") return lineStart;
  }
  return std::string_view::npos;
}

// The start of the ENDSEC record that closes the section whose records start
// at `begin`; npos when none. A large rest of the file is searched in shares on
// several cores.
size_t DxfReader::sectionEnd(size_t begin) const {
  const size_t rest = data_.size() - std::min(begin, data_.size());
  const size_t shares = sharesOf(rest);
  std::vector<size_t> found(shares, std::string_view::npos);
  RunInParts(shares, [&](size_t k) {
    found[k] = sectionEndIn(begin + rest * k / shares, begin + rest * (k + 1) / shares);
  });
  for (size_t at : found)
    if (at != std::string_view::npos) return at;
  return std::string_view::npos;
}

// Reads the entities of a large section in parts, one per core, each by a
// reader of its own; the records are then taken in file order, so that the
// drawing is the one reading them in turn gives. False (nothing read) when
// the section is small, or a part cannot be read as it stands: the section
// is then read in turn, which also gives the message naming the line.
bool DxfReader::readEntitiesInParts() {
  constexpr size_t kPartBytes = 1 << 20;
  const size_t begin = pendingStart_;
  const size_t end = sectionEnd(begin);
  if (end == std::string_view::npos || end - begin < 2 * kPartBytes) return false;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::min({cores, size_t{8}, (end - begin) / kPartBytes});
  if (parts < 2) return false;
  std::vector<size_t> bounds{begin};
  for (size_t k = 1; k < parts; ++k) {
    size_t at = recordStartAfter(begin + (end - begin) * k / parts, end);
    if (at == std::string_view::npos || at <= bounds.back()) return false;
    bounds.push_back(at);
  }
  bounds.push_back(end);

  struct Part {
    std::unique_ptr<DxfReader> reader;
    std::vector<std::unique_ptr<Entity>> entities;
    std::vector<std::pair<std::uint64_t, Record *>> records;
    std::vector<char> paper;  // per entity: in paper space
    bool ok = false;
  };
  std::vector<Part> out(parts);
  auto readPart = [&](size_t k) {
    Part &part = out[k];
    try {
      part.reader = std::make_unique<DxfReader>(data_, name_);
      DxfReader &r = *part.reader;
      r.codeWidth_ = codeWidth_;
      r.eolCr_ = eolCr_;
      r.ownCodec_.emplace(codePage_, utf8_);
      r.codec_ = &*r.ownCodec_;
      r.file_ = file_;
      r.lazy_ = lazy_;
      r.lazyFile_ = lazyFile_;
      r.collected_ = &part.records;
      r.collectedFor_ = d_.get();
      r.pos_ = bounds[k];
      r.readPendingPair();
      while (r.havePending_ && r.pendingStart_ < bounds[k + 1] && r.pending_.value != "ENDSEC" &&
             r.pending_.value != "EOF") {
        bool paper = false;
        part.entities.push_back(r.readEntity(&paper));
        part.paper.push_back(paper);
      }
      // Each part must end where the next one starts, the last at ENDSEC.
      part.ok = r.havePending_ && r.pendingStart_ == bounds[k + 1] &&
                (k + 1 < parts || r.pending_.value == "ENDSEC");
    } catch (...) {
      part.ok = false;
    }
  };
  RunInParts(parts, readPart);
  for (const Part &part : out)
    if (!part.ok) return false;  // the records made go with `out`

  // The lists and the handle map take every part's records at their final
  // size, not by growing (and moving what they hold) again and again.
  size_t entities = 0, records = 0;
  for (const Part &part : out) entities += part.entities.size(), records += part.records.size();
  d_->modelSpace_.items_.reserve(d_->modelSpace_.items_.size() + entities);
  d_->handles_.reserve(d_->handles_.size() + records);
  bool first = true;
  // Lines before the first entity; each part read the first record of the
  // next one as well.
  long lines = pendingLine_ - 1 - 2 * static_cast<long>(parts - 1);
  for (Part &part : out) {
    for (auto [handle, r] : part.records) take(*r, handle, true);
    for (size_t i = 0; i < part.entities.size(); ++i) {
      const bool paper = part.paper[i];
      if (first) d_->paperFirst_ = paper, first = false;
      (paper ? d_->paperSpace_ : d_->modelSpace_).items_.push_back(std::move(part.entities[i]));
    }
    lines += part.reader->line_;
  }
  // Go on after the section as the last part left it.
  DxfReader &last = *out.back().reader;
  pos_ = last.pos_;
  line_ = lines;
  pending_ = std::move(last.pending_);
  pendingStart_ = last.pendingStart_;
  pendingDeviant_ = last.pendingDeviant_;
  pendingLine_ = line_ - 1;
  havePending_ = true;
  return true;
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

// The file's line ends, group-code width, version and code page, which the
// text of every value is decoded with and writing keeps.
void DxfReader::readFileStyle() {
  if (data_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  size_t eol = data_.find('\n', pos_);
  d_->lineEnd_ =
      (eol != std::string_view::npos && eol > 0 && data_[eol - 1] == '\r') ? "\r\n" : "\n";
  eolCr_ = d_->lineEnd_.size() - 1;
  // The width of the first code line that is no comment.
  for (size_t at = pos_, n = 0; at < data_.size() && n < 64; ++n) {
    size_t e1 = data_.find('\n', at);
    if (e1 == std::string_view::npos) break;
    std::string_view c = data_.substr(at, e1 - at);
    while (!c.empty() && (c.back() == '\r' || c.back() == ' ')) c.remove_suffix(1);
    size_t e2 = data_.find('\n', e1 + 1);
    if (c.find_first_not_of(' ') == std::string_view::npos ||
        c.substr(c.find_first_not_of(' ')) != "999") {
      codeWidth_ = std::max<size_t>(c.size(), 1);
      break;
    }
    if (e2 == std::string_view::npos) break;
    at = e2 + 1;
  }
  d_->codeWidth_ = static_cast<int>(codeWidth_);
  // The version as its value reads, against the known versions: a stray
  // control character in it must not change how the text is read.
  std::string version = rawHeaderValue(data_, "$ACADVER");
  DxfTextCodec(std::string_view(), true).decode(version);
  version = TrimBlanks(version);
  std::string cp = rawHeaderValue(data_, "$DWGCODEPAGE");
  if (cp.empty()) cp = "ANSI_936";
  codePage_ = cp;
  utf8_ = utf8Version(version);
  ownCodec_.emplace(cp, utf8_);
  codec_ = &*ownCodec_;
  file_->codePage = cp;
  file_->utf8 = utf8_;
  file_->codeWidth = codeWidth_;
  file_->eolCr = eolCr_;
  d_->fileCodePage_ = cp;
  d_->utf8File_ = utf8_;
}

// SECTION … ENDSEC blocks up to EOF, each read by the step for its name.
void DxfReader::readSections() {
  Pair p;
  // The section read last, whose end runs up to here (none before the first;
  // a section's name may be empty).
  std::optional<std::string> last;
  auto closeLast = [&] {
    if (!last)
      d_->source_.prefix = std::string(data_.substr(0, pairStart_));
    else
      d_->source_.sectionEnds[*last] =
          std::string(data_.substr(endsecStart_, pairStart_ - endsecStart_));
  };
  while (nextPair(p)) {
    if (p.code == 999) continue;  // comment
    if (p.code != 0) fail("应为 0 组（SECTION 或 EOF）", line_ - 1);
    closeLast();
    if (p.value == "EOF") {
      d_->source_.tail = std::string(data_.substr(pairStart_));
      return;
    }
    if (p.value != "SECTION") fail("应为 SECTION，却是 \"" + p.value.substr(0, 40) + "\"", line_);
    sectionStart_ = pairStart_;
    long at = line_;
    expectContent(p);
    if (p.code != 2) fail("的段没有名称", at);
    const std::string name = p.value;
    for (const auto &s : d_->sectionOrder_)
      if (s == name) fail("的段 " + name + " 重复", at);
    d_->sectionOrder_.push_back(name);
    readSection(name);
    last = name;
  }
  fail("之后文件意外结束（缺少 EOF）", line_);
}

void DxfReader::readSection(const std::string &name) {
  sectionName_ = name;
  // Sections of records take their frame up to the first record (startSection).
  d_->source_.sectionHeads[name] = std::string(data_.substr(sectionStart_, pos_ - sectionStart_));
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
  // Records kept as the file's text point into it while the drawing holds it.
  if (lazyFile_) d_->file_ = file_;
  readFileStyle();
  readSections();
  finish();
  return std::move(d_);
}

std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string &name) {
  auto file = std::make_shared<DxfFileText>();
  file->assign(bytes);
  file->name = name;
  return DxfReader(std::move(file)).run();
}

Pairs readDxfRecord(const DxfFileText &file, std::string_view text, bool *differs) {
  // A reader of this thread's own, for the file's style (iconv keeps state).
  thread_local std::unique_ptr<DxfReader> reader;
  thread_local std::string page;
  thread_local bool utf8 = false;
  if (!reader || page != file.codePage || utf8 != file.utf8 ||
      reader->codeWidth_ != file.codeWidth || reader->eolCr_ != file.eolCr) {
    reader = std::make_unique<DxfReader>(std::string_view(), std::string());
    reader->ownCodec_.emplace(file.codePage, file.utf8);
    reader->codec_ = &*reader->ownCodec_;
    reader->codeWidth_ = file.codeWidth;
    reader->eolCr_ = file.eolCr;
    reader->compare_ = false;
    page = file.codePage;
    utf8 = file.utf8;
  }
  reader->compare_ = differs != nullptr;
  return reader->readAll(text, differs);
}

namespace {

// Reads the whole of an open file. A large file is read on several cores,
// each reading its share straight into the buffer (copying the bytes and
// taking fresh pages for them is most of the time a large file takes); what
// is no plain file is read to its end. False when a read fails.
bool readWhole(int fd, DxfFileText &file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    std::string all;
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      all.append(buf, static_cast<size_t>(n));
    }
    file.assign(all);
    return true;
  }
  const auto size = static_cast<size_t>(st.st_size);
  file.data = std::make_unique_for_overwrite<char[]>(size);
  file.size = size;
  const size_t parts = sharesOf(size);
  std::atomic<bool> ok{true};
  auto readShare = [&](size_t k) {
    size_t at = size * k / parts;
    const size_t end = size * (k + 1) / parts;
    while (at < end) {
      const ssize_t n = ::pread(fd, file.data.get() + at, end - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // a fault, or the file became shorter meanwhile
        ok = false;
        return;
      }
      at += static_cast<size_t>(n);
    }
  };
  RunInParts(parts, readShare);
  return ok;
}

}  // namespace

std::unique_ptr<Drawing> readDxf(const std::filesystem::path &path, Drawing::Groups groups) {
  const std::string name = path.string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DxfError("无法打开文件 " + quoteName(name) + "。");
  auto file = std::make_shared<DxfFileText>();
  file->name = name;
  const bool read = readWhole(fd, *file);
  ::close(fd);
  if (!read) throw DxfError("无法读取文件 " + quoteName(name) + "。");
  DxfReader reader(std::move(file));
  reader.lazyFile_ = groups == Drawing::Groups::OnFirstUse;
  auto d = reader.run();
  d->setPath(path);
  return d;
}

std::unique_ptr<Drawing> Drawing::read(const std::filesystem::path &path, Groups groups) {
  return readDxf(path, groups);
}

std::unique_ptr<Drawing> Drawing::readFromMemory(std::string_view bytes, const std::string &name) {
  return readDxf(bytes, name);
}

}  // namespace varnoth::cad
