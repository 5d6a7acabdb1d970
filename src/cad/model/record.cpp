#include "cad/model/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "cad/model/drawing.h"
#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_reader.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

namespace {
thread_local std::uint64_t nonFiniteCount = 0;
}  // namespace

std::uint64_t nonFiniteReals() { return nonFiniteCount; }

std::string dxfReal(double v) {
  if (v == 0) return "0";
  if (!std::isfinite(v)) {
    ++nonFiniteCount;
    return "0";
  }
  char buf[64];
  // Shortest round-trip text: plain decimals, the exponent form only for
  // very large or small values.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string handleText(std::uint64_t handle) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, handle, 16);
  for (char *p = buf; p != r.ptr; ++p)
    if (*p >= 'a' && *p <= 'f') *p -= 32;
  return std::string(buf, r.ptr);
}

std::uint64_t parseHandle(std::string_view text) {
  text = trim(text);
  std::uint64_t h = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), h, 16);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  return h;
}

double parseReal(std::string_view text, double def) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || text.empty()) return def;
  return v;
}

long long parseInt(std::string_view text, long long def) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || text.empty()) {
    // Some writers put a real where an integer belongs ("1.0").
    double d = parseReal(text, static_cast<double>(def));
    if (std::isfinite(d) && std::fabs(d) < 9e18) return static_cast<long long>(d);
    return def;
  }
  return v;
}

namespace {
// About the records of one round of keeping as text.
constexpr size_t kPooledPairs = 20000;
std::vector<Pairs> &pairsPool() {
  thread_local std::vector<Pairs> pool;
  return pool;
}
}  // namespace

void recyclePairs(Pairs &&pairs) {
  auto &pool = pairsPool();
  if (pool.size() >= kPooledPairs || pairs.capacity() < 8 || pairs.capacity() > 64) return;
  pairs.clear();
  pool.push_back(std::move(pairs));
}

void releasePooledPairs() {
  auto &pool = pairsPool();
  pool.clear();
  pool.shrink_to_fit();
}

Pairs recycledPairs(size_t room) {
  // Of the lists given up last, one with the room and not twice as much.
  auto &pool = pairsPool();
  for (size_t i = pool.size(), tried = 0; i-- > 0 && tried < 4; ++tried) {
    if (pool[i].capacity() < room || pool[i].capacity() > 2 * room) continue;
    Pairs p = std::move(pool[i]);
    pool[i] = std::move(pool.back());
    pool.pop_back();
    return p;
  }
  Pairs p;
  p.reserve(room);
  return p;
}

namespace {

// Where the record's own handle stands among its groups (OwnHandleScan);
// -1 where it has none.
int OwnHandleAt(const Pairs &p) {
  if (p.empty()) return -1;
  OwnHandleScan scan(p[0].value);
  for (size_t i = 1; i < p.size() && p[i].code != 1001; ++i)
    if (scan.take(p[i].code)) return static_cast<int>(i);
  return -1;
}

}  // namespace

Record::Record(Pairs pairs) {
  if (pairs.empty()) return;  // a record whose groups are still to be read, or none
  pairs_ = std::make_unique<Pairs>(std::move(pairs));
  if (const int at = OwnHandleAt(*pairs_); at > 0) handle_ = parseHandle((*pairs_)[at].value);
}

Record::~Record() {
  if (textAt_ == TextAt::Own) delete[] text_;
}

void Record::touch() {
  readGroupsComparing();
  ++edits_;
  plane_.store(0, std::memory_order_relaxed);
  // The journal saves the record's state, its text as read with it, before
  // the text goes.
  if (drawing_) drawing_->beforeChange(*this);
  dropSourceText();
}

namespace {
std::uint64_t pairsHashOf(const Pairs &pairs) {
  std::uint64_t h = pairs.size();
  for (const Pair &p : pairs) {
    const std::uint64_t v = std::hash<std::string_view>{}(p.value);
    h = (h ^ (v + static_cast<std::uint64_t>(p.code) * 0x9E3779B97F4A7C15ull)) * 1099511628211ull;
  }
  return h;
}

// The hash a record keeps of the pairs its text gives: both halves folded into one.
std::uint32_t keptHash(std::uint64_t h) { return static_cast<std::uint32_t>(h ^ (h >> 32)); }

// The names of the record types of records whose groups are still to be read, by
// number (0 unused): a table shared by all records and never shrunk, so that a
// record kept as text needs one byte for its type. Entries are only ever added.
constexpr std::size_t kTypeNames = 256;
std::atomic<const std::string *> gTypeNames[kTypeNames];
std::mutex gTypeNamesLock;

const std::string &typeName(std::uint8_t number) {
  return *gTypeNames[number].load(std::memory_order_acquire);
}
}  // namespace

namespace {
// The kinds drawings hold most take the first numbers, so that a file of many
// kinds of its own read earlier in the session cannot leave them without one
// (a record without a number stays held as its groups).
bool numberCommonTypes() {
  static constexpr std::string_view kCommon[] = {
      "LINE",       "LWPOLYLINE", "POLYLINE", "VERTEX",      "SEQEND",     "ARC",
      "CIRCLE",     "ELLIPSE",    "POINT",    "TEXT",        "MTEXT",      "ATTRIB",
      "ATTDEF",     "INSERT",     "HATCH",    "SOLID",       "TRACE",      "3DFACE",
      "SPLINE",     "DIMENSION",  "LEADER",   "MULTILEADER", "IMAGE",      "WIPEOUT",
      "REGION",     "3DSOLID",    "BODY",     "VIEWPORT",    "DICTIONARY", "XRECORD",
      "ACAD_TABLE", "SHAPE",      "RAY",      "XLINE",       "MLINE",      "OLE2FRAME"};
  for (std::size_t i = 0; i < std::size(kCommon); ++i)
    gTypeNames[i + 1].store(new std::string(kCommon[i]), std::memory_order_release);
  return true;
}
}  // namespace

std::uint8_t typeNumber(std::string_view type) {
  [[maybe_unused]] static const bool numbered = numberCommonTypes();
  // The type read last on this thread is most often the next one's too.
  thread_local std::size_t last = 0;
  if (const std::string *s = gTypeNames[last].load(std::memory_order_acquire); s && *s == type)
    return static_cast<std::uint8_t>(last);
  std::size_t i = 1;
  for (; i < kTypeNames; ++i) {
    const std::string *s = gTypeNames[i].load(std::memory_order_acquire);
    if (!s) break;
    if (*s == type) return static_cast<std::uint8_t>(last = i);
  }
  std::lock_guard lock(gTypeNamesLock);
  for (; i < kTypeNames; ++i) {
    const std::string *s = gTypeNames[i].load(std::memory_order_acquire);
    if (!s) {
      gTypeNames[i].store(new std::string(type), std::memory_order_release);
      return static_cast<std::uint8_t>(last = i);
    }
    if (*s == type) return static_cast<std::uint8_t>(last = i);
  }
  return 0;
}

std::uint64_t Record::pairsHash() const { return pairsHashOf(ps()); }

const Pairs &Record::noPairs() {
  static const Pairs none;
  return none;
}

void Record::letGoOfFile(const DxfFileText *file) const {
  if (file)
    file->letGo();
  else if (drawing_ && drawing_->file_)
    drawing_->file_->letGo();
}

void Record::dropSourceText() const {
  if (textAt_ == TextAt::Own) delete[] text_;
  if (textAt_ == TextAt::File) letGoOfFile();
  text_ = nullptr;
  textSize_ = 0;
  textAt_ = TextAt::None;
  textAsWritten_ = false;
}

void Record::keepSourceText(std::string_view text, bool inFile, bool unread) {
  dropSourceText();
  textSize_ = static_cast<std::uint32_t>(std::min(text.size(), kMaxKeptText));
  if (inFile) {
    text_ = text.data();
    textAt_ = TextAt::File;
  } else {  // a copy of its own
    char *own = new char[textSize_];
    std::memcpy(own, text.data(), textSize_);
    text_ = own;
    textAt_ = TextAt::Own;
  }
  if (unread)
    unread_.store(true, std::memory_order_release);
  else
    textHash_ = keptHash(pairsHash());
}

namespace {
// Reading the groups of a record on first use takes one of these locks (by
// the record's address), so that a record asked for on several threads at
// once is read once. A lock is held while the record's text is read, so there
// are enough of them that threads going through a drawing's records side by
// side seldom wait for one another.
constexpr std::size_t kReadLocks = 4096;
std::mutex gReadGroups[kReadLocks];
std::mutex &readLock(const Record *r) {
  return gReadGroups[(reinterpret_cast<std::uintptr_t>(r) >> 6) % kReadLocks];
}
}  // namespace

// Reads the groups from the text kept in the file, under the record's lock;
// with `differs`, whether writing them gives other text.
void Record::readKeptText(bool *differs, const DxfFileText *file) const {
  Pairs all =
      readDxfRecord(file ? *file : *drawing_->file_, std::string_view(text_, textSize_), differs);
  Pairs &pairs = groups();
  if (!all.empty())
    pairs = std::move(all);
  else if (pairs.empty() && type_ != 0)  // cannot be, the file read: the type at least
    pairs.push_back(Pair{0, typeName(type_)});
  textHash_ = keptHash(pairsHashOf(pairs));  // the text stays while they do
  textAsWritten_ = differs && !*differs && !handleAdded_;
  unread_.store(false, std::memory_order_release);
}

void Record::readGroups() const {
  std::lock_guard lock(readLock(this));
  if (unread_.load(std::memory_order_relaxed)) readKeptText(nullptr);
}

void Record::readGroupsComparing() const {
  if (!unread_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(readLock(this));
  bool differs = true;
  if (unread_.load(std::memory_order_relaxed)) readKeptText(&differs);
}

bool Record::sourceTextDiffers() const {
  const std::string_view text = sourceText();
  if (text.empty()) return false;
  if (handleAdded_) return true;  // the text is without the handle the groups hold
  readGroupsComparing();
  if (textAsWritten_) return false;
  // A text in the file whose groups were read without comparing: compared now,
  // as they are read again, without keeping them.
  if (textAt_ == TextAt::File && drawing_ && drawing_->file_)
    return !dxfRecordReadsAs(*drawing_->file_, text, ps());
  return true;
}

bool Record::forgetGroups() const {
  std::lock_guard lock(readLock(this));
  if (unread_.load(std::memory_order_relaxed) || textAt_ != TextAt::File || !pairs_ ||
      pairs_->empty())
    return false;
  if (type_ != 0) {
    pairs_.reset();  // the type is known apart
  } else {
    Pairs first{std::move(pairs_->front())};  // the type, as before the groups were read
    pairs_->swap(first);
  }
  unread_.store(true, std::memory_order_release);
  return true;
}

std::size_t Record::heldBytes() const {
  if (!pairs_ || unread_.load(std::memory_order_acquire)) return 0;
  // What a string holds within itself, and the allocator's word before a block.
  static const std::size_t inside = std::string().capacity();
  constexpr std::size_t word = sizeof(void *);
  std::size_t bytes = sizeof(Pairs) + word + pairs_->capacity() * sizeof(Pair) + word;
  for (const Pair &p : *pairs_)
    if (p.value.capacity() > inside) bytes += p.value.capacity() + 1 + word;
  return bytes;
}

void Record::settleSource(const DxfFileText *file) const {
  std::lock_guard lock(readLock(this));
  const bool unread = unread_.load(std::memory_order_relaxed);
  if (textAt_ != TextAt::File && !unread) return;
  bool differs = true;
  if (unread) readKeptText(&differs, file);
  if (!differs) {
    if (file && textAt_ == TextAt::File) {
      file->letGo();
      textAt_ = TextAt::None;
    }
    dropSourceText();  // writing the pairs gives the same text
    return;
  }
  if (textAt_ != TextAt::File) return;  // a text of its own already
  char *own = new char[textSize_];
  std::memcpy(own, text_, textSize_);
  text_ = own;
  textAt_ = TextAt::Own;
  letGoOfFile(file);
}

void Record::keepGroupsAsText(std::string_view text, std::uint8_t type) {
  std::lock_guard lock(readLock(this));
  dropSourceText();
  char *own = new char[text.size()];
  std::memcpy(own, text.data(), text.size());
  text_ = own;
  textSize_ = static_cast<std::uint32_t>(text.size());
  textAt_ = TextAt::Own;
  textAsWritten_ = true;
  fromFile_ = false;  // the writer's text of groups changed
  type_ = type;
  if (pairs_) recyclePairs(std::move(*pairs_));
  pairs_.reset();
  unread_.store(true, std::memory_order_release);
}

std::string_view Record::sourceText() const {
  if (textAt_ == TextAt::None) return {};
  const std::string_view text(text_, textSize_);
  if (unread_.load(std::memory_order_acquire)) return text;
  if (textHash_ != keptHash(pairsHash())) return {};
  return text;
}

const std::string &Record::type() const {
  static const std::string empty;
  // A record kept as text knows its type apart from its groups; otherwise
  // through ps(): the groups of a record kept as text replace its first one
  // when read, which must not happen while another thread looks at it.
  if (type_ != 0 && unread_.load(std::memory_order_acquire)) return typeName(type_);
  const Pairs &p = ps();
  return p.empty() ? empty : p[0].value;
}

int Record::indexOf(int code) const {
  return groupIndex(ps(), code);  // read once: the typed views ask many times per record
}

bool Record::scanText(std::vector<TextPair> &out) const {
  std::lock_guard lock(readLock(this));
  if (!unread_.load(std::memory_order_relaxed) || !drawing_ || !drawing_->file_) return false;
  if (!scanDxfRecord(*drawing_->file_, std::string_view(text_, textSize_), out)) return false;
  // The braces of the 102 groups are looked at as they stand: a value that decodes
  // otherwise is left to the groups read.
  for (const TextPair &p : out)
    if (p.code == 102 && DxfTextCodec::needsDecode(p.value)) return false;
  return true;
}

std::string Record::str(int code, std::string_view def) const {
  int i = indexOf(code);
  return i < 0 ? std::string(def) : ps()[i].value;
}

double Record::real(int code, double def) const {
  int i = indexOf(code);
  return i < 0 ? def : parseReal(ps()[i].value, def);
}

long long Record::integer(int code, long long def) const {
  int i = indexOf(code);
  return i < 0 ? def : parseInt(ps()[i].value, def);
}

int Record::xdataStart() const {
  for (size_t i = 1; i < ps().size(); ++i)
    if (ps()[i].code == 1001) return static_cast<int>(i);
  return static_cast<int>(ps().size());
}

int Record::ownGroupsEnd() const {
  for (size_t i = 1; i < ps().size(); ++i)
    if (ps()[i].code == 1001 || ps()[i].code == 101) return static_cast<int>(i);
  return static_cast<int>(ps().size());
}

std::pair<int, int> Record::section(std::string_view subclass, bool last) const {
  const int end = ownGroupsEnd();
  int begin = -1;
  for (int i = 1; i < end; ++i) {
    if (ps()[i].code == 100 && ps()[i].value == subclass) {
      begin = i + 1;
      if (!last) break;
    }
  }
  if (begin < 0) return {-1, -1};
  int stop = begin;
  while (stop < end && ps()[stop].code != 100) ++stop;
  return {begin, stop};
}

int Record::insertPoint(std::string_view subclass, bool last) const {
  if (!subclass.empty()) {
    auto [b, e] = section(subclass, last);
    if (b >= 0) return e;
  }
  return ownGroupsEnd();
}

void Record::set(int code, std::string value, std::string_view subclass, bool lastSection) {
  touch();
  int i = indexOf(code);
  if (i >= 0 && lastSection && !subclass.empty()) {
    auto [b, e] = section(subclass, true);
    if (b >= 0 && (i < b || i >= e)) {
      i = -1;
      for (int k = b; k < e; ++k)
        if (ps()[k].code == code) i = k;
    }
  }
  if (i >= 0) {
    ps()[i].value = std::move(value);
    return;
  }
  int at = insertPoint(subclass, lastSection);
  ps().insert(ps().begin() + at, Pair{code, std::move(value)});
}

void Record::setReal(int code, double v, std::string_view subclass, bool lastSection) {
  set(code, dxfReal(v), subclass, lastSection);
}

void Record::setInt(int code, long long v, std::string_view subclass, bool lastSection) {
  set(code, std::to_string(v), subclass, lastSection);
}

void Record::erase(int code) {
  touch();
  for (int i; (i = indexOf(code)) >= 0;) ps().erase(ps().begin() + i);
}

std::vector<XDataApp> Record::xdata() const {
  std::vector<XDataApp> out;
  for (size_t i = xdataStart(); i < ps().size(); ++i) {
    if (ps()[i].code == 1001)
      out.push_back({ps()[i].value, {}});
    else if (!out.empty())
      out.back().items.push_back(ps()[i]);
  }
  return out;
}

namespace {

// One application's extended data among a record's groups (Pair or TextPair); `kept` is told
// each group taken and says whether to go on.
template <class Groups, class Keep>
void xdataIn(const Groups &groups, std::string_view app, const Keep &kept) {
  bool in = false;
  for (size_t i = 1; i < groups.size(); ++i) {
    if (groups[i].code == 1001) {
      if (in) break;
      in = equalsNoCase(groups[i].value, app);
    } else if (in && !kept(groups[i])) {
      return;
    }
  }
}

}  // namespace

Pairs Record::xdata(std::string_view app) const {
  Pairs out;
  xdataIn(ps(), app, [&](const Pair &p) {
    out.push_back(p);
    return true;
  });
  return out;
}

Pairs Record::xdataOfAnyThread(std::string_view app) const {
  std::lock_guard lock(readLock(this));
  Pairs out;
  if (unread_.load(std::memory_order_relaxed)) {
    std::vector<TextPair> text;
    bool plain = drawing_ && drawing_->file_ &&
                 scanDxfRecord(*drawing_->file_, std::string_view(text_, textSize_), text);
    if (plain)
      xdataIn(text, app, [&](const TextPair &p) {
        plain = !DxfTextCodec::needsDecode(p.value);
        if (plain) out.push_back(Pair{p.code, std::string(p.value)});
        return plain;
      });
    if (plain) return out;
    out.clear();
    readKeptText(nullptr);
  }
  xdataIn(groups(), app, [&](const Pair &p) {
    out.push_back(p);
    return true;
  });
  return out;
}

void Record::setXData(std::string_view app, const Pairs &items) {
  touch();
  const size_t start = xdataStart();
  size_t b = ps().size(), e = ps().size();
  for (size_t i = start; i < ps().size(); ++i) {
    if (ps()[i].code == 1001 && equalsNoCase(ps()[i].value, app)) {
      b = i;
      e = i + 1;
      while (e < ps().size() && ps()[e].code != 1001) ++e;
      break;
    }
  }
  Pairs block;
  if (!items.empty()) {
    block.push_back({1001, b < ps().size() ? ps()[b].value : std::string(app)});
    block.insert(block.end(), items.begin(), items.end());
  }
  ps().erase(ps().begin() + b, ps().begin() + e);
  ps().insert(ps().begin() + b, block.begin(), block.end());
}

void Record::setAllXData(const std::vector<XDataApp> &apps) {
  touch();
  ps().erase(ps().begin() + xdataStart(), ps().end());
  for (const auto &a : apps) {
    ps().push_back({1001, a.app});
    ps().insert(ps().end(), a.items.begin(), a.items.end());
  }
}

namespace {
// Index of the first pair of the 102 group named, and of its closing "}" (in a
// record's groups, or its text's).
template <class Groups>
std::pair<int, int> appGroup(const Groups &p, std::string_view name) {
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i].code == 1001) break;
    if (p[i].code == 102 && p[i].value == name) {
      size_t e = i + 1;
      while (e < p.size() && !(p[e].code == 102 && p[e].value == "}")) ++e;
      return {static_cast<int>(i), static_cast<int>(e)};
    }
  }
  return {-1, -1};
}

// Where a new 102 group goes: after the handle and the 102 groups after it.
int appGroupInsertPoint(const Pairs &p) {
  size_t i = 1;
  while (i < p.size() && (p[i].code == 5 || p[i].code == 105)) ++i;
  while (i < p.size() && p[i].code == 102) {
    while (i < p.size() && !(p[i].code == 102 && p[i].value == "}")) ++i;
    ++i;
  }
  return static_cast<int>(std::min(i, p.size()));
}
}  // namespace

std::uint64_t Record::ownerHandle() const { return parseHandle(str(330)); }

void Record::setOwnerHandle(std::uint64_t owner) {
  touch();
  int i = indexOf(330);
  if (i >= 0) {
    ps()[i].value = cad::handleText(owner);
    return;
  }
  ps().insert(ps().begin() + appGroupInsertPoint(ps()), Pair{330, cad::handleText(owner)});
}

std::uint64_t Record::extensionDictionary() const {
  auto [b, e] = appGroup(ps(), "{ACAD_XDICTIONARY");
  for (int i = b + 1; b >= 0 && i < e; ++i)
    if (ps()[i].code == 360) return parseHandle(ps()[i].value);
  return 0;
}

void Record::setExtensionDictionary(std::uint64_t dict) {
  touch();
  auto [b, e] = appGroup(ps(), "{ACAD_XDICTIONARY");
  if (b >= 0) {
    if (dict == 0) {
      ps().erase(ps().begin() + b, ps().begin() + std::min<size_t>(e + 1, ps().size()));
      return;
    }
    for (int i = b + 1; i < e; ++i)
      if (ps()[i].code == 360) {
        ps()[i].value = cad::handleText(dict);
        return;
      }
    ps().insert(ps().begin() + b + 1, Pair{360, cad::handleText(dict)});
    return;
  }
  if (dict == 0) return;
  int at = appGroupInsertPoint(ps());
  Pairs g{{102, "{ACAD_XDICTIONARY"}, {360, cad::handleText(dict)}, {102, "}"}};
  ps().insert(ps().begin() + at, g.begin(), g.end());
}

std::vector<std::uint64_t> Record::reactors() const {
  std::vector<std::uint64_t> out;
  auto take = [&out](const auto &groups) {
    auto [b, e] = appGroup(groups, "{ACAD_REACTORS");
    for (int i = b + 1; b >= 0 && i < e; ++i)
      if (groups[i].code == 330) out.push_back(parseHandle(groups[i].value));
  };
  // A record still kept as text is looked at there and stays so (a pass over
  // every entity a command moved holds the groups of none).
  thread_local std::vector<TextPair> text;
  if (groupsUnread()) {
    // None in a text without their group's name, nor an escape that could spell it.
    std::lock_guard lock(readLock(this));
    const std::string_view t(text_, textSize_);
    if (unread_.load(std::memory_order_relaxed) && drawing_ && drawing_->file_ &&
        t.find("{ACAD_REACTORS") == std::string_view::npos &&
        t.find('\\') == std::string_view::npos)
      return out;
  }
  if (groupsUnread() && scanText(text))
    take(text);
  else
    take(ps());
  return out;
}

void Record::addReactor(std::uint64_t handle) {
  touch();
  for (auto h : reactors())
    if (h == handle) return;
  auto [b, e] = appGroup(ps(), "{ACAD_REACTORS");
  if (b >= 0) {
    ps().insert(ps().begin() + e, Pair{330, cad::handleText(handle)});
    return;
  }
  int at = 1;
  while (at < static_cast<int>(ps().size()) && (ps()[at].code == 5 || ps()[at].code == 105)) ++at;
  Pairs g{{102, "{ACAD_REACTORS"}, {330, cad::handleText(handle)}, {102, "}"}};
  ps().insert(ps().begin() + at, g.begin(), g.end());
}

bool Record::removeReactor(std::uint64_t handle) {
  auto [b, e] = appGroup(ps(), "{ACAD_REACTORS");
  if (b < 0) return false;
  for (int i = b + 1; i < e; ++i) {
    if (ps()[i].code == 330 && parseHandle(ps()[i].value) == handle) {
      touch();
      ps().erase(ps().begin() + i);
      if (e - 1 == b + 1)
        ps().erase(ps().begin() + b, ps().begin() + std::min<size_t>(b + 2, ps().size()));
      return true;
    }
  }
  return false;
}

void Record::setHandleInternal(std::uint64_t h) {
  ps();
  ++edits_;
  plane_.store(0, std::memory_order_relaxed);
  handle_ = h;
  dropSourceText();
  if (const int at = OwnHandleAt(ps()); at > 0) {
    ps()[at].value = cad::handleText(h);
    return;
  }
  int code = type() == "DIMSTYLE" ? 105 : 5;
  ps().insert(ps().begin() + std::min<size_t>(1, ps().size()), Pair{code, cad::handleText(h)});
}

void Record::addHandleKeepingText(std::uint64_t h) {
  ps();
  handle_ = h;
  handleAdded_ = true;
  Pairs &p = groups();
  p.insert(p.begin() + std::min<size_t>(1, p.size()), Pair{5, cad::handleText(h)});
  if (textAt_ != TextAt::None || fromFile_)
    textHash_ = keptHash(pairsHash());  // the text stays while the pairs are these
}

void Record::noteAsRead() {
  fromFile_ = true;
  // A record kept as text has the hash of its groups from when they are read.
  if (textAt_ == TextAt::None && !groupsUnread()) textHash_ = keptHash(pairsHash());
}

bool Record::asRead() const {
  if (!fromFile_) return false;
  if (unread_.load(std::memory_order_acquire)) return true;
  return textHash_ == keptHash(pairsHash());
}

std::unique_ptr<Record> Record::cloneRecord() const {
  return makeRecord(ps(), RecordPlace::Object);
}

}  // namespace varnoth::cad
