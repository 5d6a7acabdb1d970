#include "cad/model/dxf_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "cad/model/block_refs.h"
#include "cad/model/dxf_r12.h"
#include "cad/model/dxf_reader_state.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"

namespace varnoth::cad {

std::string_view DxfReader::line() {
  // Every CR before the line end belongs to the line end, so that a value
  // never ends in CR and writes back the same.
  size_t cr = 0;
  bool lf = false;
  const std::string_view l = takeDxfLine(data_, pos_, cr, lf);
  if (!lf || cr != eolCr_) lineDeviant_ = true;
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
  std::string_view c;
  size_t b = 0, e = 0;
  if (!readDxfCodeLine(*this, name_, code, c, b, e)) return false;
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
    // A handle read with a tab after it names the record all the same: it
    // is kept without the tab, so that it is written and read back as one.
    if (handleCode(code)) p.value = std::string(numberText(p.value));
    if (!deviant && compare_) deviant = !canonicalValue(v, p.value);
  }
  pairDeviant_ = deviant || lineDeviant_;
  if (compare_) checkNumber(p);
  if (framing_) framing_->note(code, v, line_);
  return true;
}

// Every pair of one record's text, read on first use: its numbers were
// checked when the file was read, and it keeps its text, so that it is not
// compared with the writer's.
Pairs DxfReader::readAll(std::string_view text, bool *differs, bool stopAtDiffer) {
  startRecord(text);
  // Two lines a pair: the list is made at its length at once, of those the
  // records kept as text lately gave up where one fits.
  Pairs out =
      recycledPairs(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) / 2 + 1);
  bool d = false;
  try {
    Pair p;
    while (nextPair(p)) {
      d = d || !writesBack(p);
      if (d && stopAtDiffer) break;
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
  if (framing_) framing_->note(code, value, line_);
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
  bool paper = false, sawPaper = false, inBraces = false, xdata = false;
  OwnHandleScan ownHandle(type);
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
    // As Record and Entity read them: the handle wherever it stands, group
    // 67 outside the 102 groups and before the extended data.
    if (ownHandle.take(code)) {
      std::string h(v);
      if (DxfTextCodec::needsDecode(h)) codec_->decode(h);
      handle = parseHandle(h);
    }
    if (code == 1001) xdata = true;
    if (code == 102) inBraces = !v.empty() && v[0] == '{';
    if (code == 67 && !sawPaper && !inBraces && !xdata) paper = parseInt(v) == 1, sawPaper = true;
  }
  if (!havePending_) ranOut();
  if (pendingStart_ - recordStart_ > Record::kMaxKeptText) {
    // Read anew: its groups, and the record after it, the frame has taken.
    DxfFraming *const framing = std::exchange(framing_, nullptr);
    pos_ = from;
    line_ = fromLine;
    pending_ = Pair{0, type};
    pendingLine_ = startLine;
    pendingStart_ = start;
    pendingDeviant_ = startDeviant;
    havePending_ = true;
    auto r = makeRecord(readRecord(), RecordPlace::Entity);
    framing_ = framing;
    lastPaper_ = static_cast<Entity &>(*r).inPaperSpace();
    return r;
  }
  auto r = makeRecord(type, Pairs{}, RecordPlace::Entity);
  r->type_ = typeNumber(type);
  if (r->type_ == 0) r->groups().push_back(Pair{0, type});  // the table of types is full
  r->handle_ = handle;
  r->keepSourceText(data_.substr(recordStart_, pendingStart_ - recordStart_), true, true);
  ++keptInFile_;
  lastPaper_ = paper;
  return r;
}

// Numbers must be numbers: a value that is no number under a numeric code
// marks a damaged file.
void DxfReader::checkNumber(const Pair &p) const { checkNumber(p.code, p.value); }

void DxfReader::checkNumber(int c, std::string_view value) const {
  checkDxfNumber(c, value, name_, line_, codec_);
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
    recordDeviant_ = recordDeviant_ || !writesBack(p);
    scratch_.push_back(std::move(p));
  }
  if (!havePending_) ranOut();
  Pairs out;
  out.reserve(scratch_.size());
  for (auto &x : scratch_) out.push_back(std::move(x));
  return out;
}

std::unique_ptr<Record> DxfReader::readTyped(RecordPlace place, bool entity) {
  auto r = makeRecord(readRecord(), place);
  // (A record too long to keep its text is written anew from its groups.)
  if (recordDeviant_ && recordText().size() <= Record::kMaxKeptText) {
    r->keepSourceText(recordText(), lazyFile_, false);
    keptInFile_ += lazyFile_;
  }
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
  d_->passSeed(handle);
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
    if (p.code == 0) break;  // ENDSEC
    if (p.code == 9) {
      closeChunk(pairStart_);
      name = UpperAscii(p.value);
      first = d_->header_.size();
      chunkStart = pairStart_;
      deviant = false;
    }
    deviant = deviant || !writesBack(p);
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
}

void DxfReader::startSection() {
  readPendingPair();
  d_->source_.sectionHeads[sectionName_] = std::string(since(sectionStart_));
}

void DxfReader::readTables() {
  startSection();
  while (pending_.value == "TABLE") {
    auto t = std::make_unique<Table>();
    t->head = readTyped(RecordPlace::TableEntry);
    t->name = t->head->str(2);
    while (pending_.value != "ENDTAB") {
      auto r = readTyped(RecordPlace::TableEntry);
      t->entries.emplace_back(static_cast<TableEntry *>(r.release()));
    }
    const size_t endtab = pendingStart_;
    readRecord();  // ENDTAB
    t->endText = since(endtab);
    d_->tables_.push_back(std::move(t));
  }
  endSection();
}

void DxfReader::readBlocks() {
  startSection();
  while (pending_.value == "BLOCK") {
    auto b = std::make_unique<Block>();
    b->begin = readTyped(RecordPlace::Entity);
    readEntitiesInto(b->entities, "ENDBLK");
    b->end = readTyped(RecordPlace::Entity);
    b->entities.owner_ = b->begin->ownerHandle();
    d_->blocks_.push_back(std::move(b));
  }
  endSection();
}

void DxfReader::readEntities() {
  startSection();
  lazy_ = file_ != nullptr && lazyFile_;
  if (readEntitiesInParts()) {
    // The parts read the records up to ENDSEC, which the frame takes here.
    framing_->note(0, pending_.value, pendingLine_ + 1);
    lazy_ = false;
    return endSection();
  }
  bool first = true;
  while (pending_.value != "ENDSEC") {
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
  while (pending_.value != "ENDSEC") {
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
    if (p.code == 0 && !framing_->inSection()) break;  // ENDSEC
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
  // A seed at the top cannot be gone past: it is not used.
  std::uint64_t seed = parseHandle(d.stringVariable("$HANDSEED"));
  if (seed > d.seed_ && seed != Drawing::kTopHandle) d.seed_ = seed;
  // The records of an R12 drawing are known as read until they change, so
  // that its writer keeps them as they were (before any mending below).
  if (!d.modern()) d.noteRecordsAsRead();
  // What is made or changed later names the entries as the file spells them.
  noteNameSpellings(d, d.source_);
  // An R12 drawing without handles ($HANDLING 0 or none) is valid as it
  // is: its entities get handles for the program's use, which are written
  // (with $HANDLING 1 and $HANDSEED) only once the drawing has changed. A
  // handle that two records have is no sign of that: the drawing has handles,
  // and the second record is written with the new one it gets.
  const bool handleless = std::any_of(unhandled_.begin(), unhandled_.end(),
                                      [](const Record *r) { return r->handle_ == 0; });
  d.handleFree_ = handleless && !d.modern() && d.intVariable("$HANDLING", 0) == 0;
  const Pairs header = d.handleFree_ ? d.header_ : Pairs();
  renumberDuplicates();
  if (d.handleFree_) {
    d.header_ = header;
    d.rebuildHeaderIndex();
  } else if (!unhandled_.empty() && d.intVariable("$HANDLING", d.modern() ? 1 : 0) == 0) {
    // Records given handles here are written with them: the header says that
    // the drawing has handles, an R12 header lacking the variable before its
    // seed, as its writer puts it.
    if (d.variable("$HANDLING")) {
      d.setIntVariable("$HANDLING", 1);
    } else {
      const int seed = d.headerIndex("$HANDSEED");
      const size_t at = seed < 0 ? d.header_.size() : static_cast<size_t>(seed);
      d.header_.insert(d.header_.begin() + static_cast<std::ptrdiff_t>(at),
                       {Pair{9, "$HANDLING"}, Pair{70, "1"}});
      d.rebuildHeaderIndex();
    }
  }
  findBlockCycles();
  d.asRead_ = d.revision();
  d.headerAsRead_ = d.headerChanges_;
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

// Blocks that insert themselves, directly or through other blocks (by a
// reference, a dimension's picture or arrows, a multileader's content): a
// damaged drawing, noted once with the blocks' names.
void DxfReader::findBlockCycles() {
  Drawing &d = *d_;
  const std::vector<std::string> names = BlocksInCycles(d);
  if (names.empty()) return;
  std::string list;
  for (const auto &n : names) {
    d.cyclicBlocks_.push_back(FoldedName(d, n));
    list += (list.empty() ? "" : "、") + quoteName(n);
  }
  d.loadNotes_.push_back("图形已损坏：块 " + list +
                         " 直接或经由其他块插入它自己；这些块只画出和分解一层。");
}

// The file's line ends, group-code width, version and code page, which the
// text of every value is decoded with and writing keeps.
void DxfReader::readFileStyle() {
  pos_ = dxfTextStart(data_);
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
  const DxfTextStyle style = dxfTextStyle(data_);
  const std::string &cp = style.codePage;
  codePage_ = cp;
  utf8_ = style.utf8;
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
  int code = 0;
  bool deviant = false;
  // Between sections only the frame looks at a group: a comment's value,
  // however long, is not copied (it is kept in the text around the sections).
  while (readCode(code, deviant)) {
    const std::string_view v = line();
    checkNumber(code, v);
    const bool eof = framing_->note(code, v, line_);
    if (code == 999) continue;  // comment
    closeLast();
    if (eof) {
      d_->source_.tail = std::string(data_.substr(pairStart_));
      return;
    }
    sectionStart_ = pairStart_;
    Pair p;
    expectContent(p);  // its name
    const std::string name(framing_->section());
    d_->sectionOrder_.push_back(name);
    readSection(name);
    last = name;
  }
  ranOut();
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
  refuseOtherDxfFormats(data_, name_);
  d_.reset(new Drawing(Drawing::Empty{}));
  // Records kept as the file's text point into it while the drawing holds it.
  if (lazyFile_) d_->file_ = file_;
  readFileStyle();
  // The frame of the sections, whose words are read as the file's names are.
  ownFraming_.emplace(name_, *codec_);
  framing_ = &*ownFraming_;
  readSections();
  // From here on, records that stop keeping their text in the file let go of it.
  if (lazyFile_) file_->users.store(keptInFile_, std::memory_order_release);
  finish();
  if (lazyFile_ && keptInFile_ == 0) file_->data.reset();
  return std::move(d_);
}

std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string &name) {
  auto file = std::make_shared<DxfFileText>();
  file->assign(bytes);
  file->name = name;
  return DxfReader(std::move(file)).run();
}

DxfReader &DxfReader::ofThread(const DxfFileText &file) {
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
  return *reader;
}

Pairs readDxfRecord(const DxfFileText &file, std::string_view text, bool *differs) {
  DxfReader &reader = DxfReader::ofThread(file);
  reader.compare_ = differs != nullptr;
  return reader.readAll(text, differs);
}

bool dxfRecordReadsAs(const DxfFileText &file, std::string_view text, const Pairs &pairs) {
  return DxfReader::writtenBack(file, text, &pairs);
}

bool dxfWrittenTextReadsAs(const DxfFileText &file, std::string_view text, const Pairs &pairs) {
  return DxfReader::writtenBack(file, text, &pairs, true);
}

bool DxfReader::writtenBack(const DxfFileText &file, std::string_view text, const Pairs *pairs,
                            bool spelt) {
  DxfReader &reader = DxfReader::ofThread(file);
  reader.compare_ = true;
  reader.startRecord(text);
  // One pair read into again and again: each is compared as it is read.
  thread_local Pair p;
  size_t i = 0;
  try {
    while (reader.nextPair(p)) {
      if (!spelt && !reader.writesBack(p)) return false;
      if (pairs &&
          (i == pairs->size() || p.code != (*pairs)[i].code || p.value != (*pairs)[i].value))
        return false;
      ++i;
    }
  } catch (const DxfError &) {
    return false;
  }
  return !pairs || i == pairs->size();
}

bool scanDxfRecord(const DxfFileText &file, std::string_view text, std::vector<TextPair> &out) {
  DxfReader &reader = DxfReader::ofThread(file);
  reader.startRecord(text);
  out.clear();
  try {
    int code = 0;
    bool deviant = false;
    while (reader.readCode(code, deviant)) out.push_back({code, reader.line()});
  } catch (const DxfError &) {
    return false;  // cannot be, the file read; the groups read tell what it holds
  }
  return true;
}

bool changeEntityAsText(Entity &e, const std::function<bool(Entity &)> &change) {
  return DxfReader::changeAsText(e, change);
}

bool DxfReader::changeAsText(Entity &e, const std::function<bool(Entity &)> &change) {
  Drawing *d = e.drawing_;
  // A record of a size of its own (a polyline of a million vertices) is read once and changed
  // where it stands: written and read again, it would cost twice its text more.
  constexpr std::uint32_t kLargest = 64 << 10;
  if (!d || !d->file_ || !e.unread_.load(std::memory_order_acquire) ||
      e.textAt_ == Record::TextAt::None || e.handleAdded_ || e.type_ == 0 || e.textSize_ > kLargest)
    return false;
  if (!std::as_const(e).children().empty() || e.seqEnd() || d->version() <= "AC1009") return false;
  const std::uint8_t type = e.type_;
  const std::string_view was(e.text_, e.textSize_);
  // A text not as written is read only up to where it differs (and read
  // whole by the caller's change).
  bool differs = true;
  DxfReader &reader = ofThread(*d->file_);
  reader.compare_ = true;
  Pairs groups = reader.readAll(was, &differs, true);
  if (differs || groups.empty()) {
    recyclePairs(std::move(groups));
    return false;
  }
  const std::unique_ptr<Record> made = makeRecord(std::move(groups), RecordPlace::Entity);
  auto *copy = dynamic_cast<Entity *>(made.get());
  if (!copy || !change(*copy)) return false;
  thread_local std::string text;
  writeDxfGroups(*d, copy->groups(), text);
  if (!dxfWrittenTextReadsAs(*d->file_, text, copy->groups())) return false;
  // As Record::touch: the journal saves the state (taking the text as it
  // stands), then the entity becomes the text of the copy's groups.
  ++e.edits_;
  e.plane_.store(0, std::memory_order_relaxed);
  d->beforeChange(e);
  e.keepGroupsAsText(text, type);
  recyclePairs(std::move(copy->groups()));
  return true;
}

bool keepEntityAsText(Entity &e) { return DxfReader::keepAsText(e); }

bool DxfReader::keepAsText(Entity &e) {
  Drawing *d = e.drawing_;
  if (!d || !d->file_ || !d->modern() || e.unread_.load(std::memory_order_acquire) || !e.pairs_ ||
      e.pairs_->empty() || e.textAt_ != Record::TextAt::None || e.handleAdded_ ||
      !std::as_const(e).children().empty() || e.seqEnd())
    return false;
  const std::uint8_t type = typeNumber(e.pairs_->front().value);
  if (type == 0) return false;
  thread_local std::string text;
  writeDxfGroups(*d, *e.pairs_, text);
  if (!dxfWrittenTextReadsAs(*d->file_, text, *e.pairs_)) return false;
  e.keepGroupsAsText(text, type);
  return true;
}

std::unique_ptr<Drawing> Drawing::read(const std::filesystem::path &path, Groups groups) {
  return readDxf(path, groups);
}

std::unique_ptr<Drawing> Drawing::readFromMemory(std::string_view bytes, const std::string &name) {
  return readDxf(bytes, name);
}

}  // namespace varnoth::cad
