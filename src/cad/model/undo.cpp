#include "cad/model/undo.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "cad/model/drawing.h"
#include "cad/model/dxf_reader.h"
#include "common/pages.h"

namespace varnoth::cad {

namespace {

size_t pairsBytes(const Pairs &p) {
  size_t n = sizeof(Pairs) + p.capacity() * sizeof(Pair);
  for (const Pair &x : p)
    if (x.value.capacity() > 15) n += x.value.capacity();
  return n;
}

// Groups packed into one string: each group its code (zigzag), its value's
// length and its value, the numbers in 7-bit bytes, low bits first.
void putNumber(std::string &out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

std::uint64_t getNumber(std::string_view in, size_t &at) {
  std::uint64_t v = 0;
  for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(in[at++]);
    v |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) break;
  }
  return v;
}

void pack(std::string &out, const Pair *from, size_t n) {
  for (const Pair *p = from; p != from + n; ++p) {
    const auto code = static_cast<std::uint32_t>(p->code);
    putNumber(out, (code << 1) ^ static_cast<std::uint32_t>(p->code >> 31));
    putNumber(out, p->value.size());
    out += p->value;
  }
}

Pairs unpack(std::string_view in) {
  Pairs out;
  for (size_t at = 0; at < in.size();) {
    const auto z = static_cast<std::uint32_t>(getNumber(in, at));
    const int code = static_cast<int>((z >> 1) ^ (0u - (z & 1)));
    const size_t len = std::min<size_t>(getNumber(in, at), in.size() - at);
    out.push_back({code, std::string(in.substr(at, len))});
    at += len;
  }
  return out;
}

// The heap a string holds beyond its own bytes.
size_t heapBytes(const std::string &s) { return s.capacity() > 15 ? s.capacity() : 0; }

// The records a top-level record brings with it (itself, its sub-entities).
template <class Fn>
void forEach(Record &r, const Fn &fn) {
  fn(r);
  if (auto *e = dynamic_cast<Entity *>(&r)) {
    for (const auto &c : std::as_const(*e).children()) forEach(*c, fn);
    if (e->seqEnd()) forEach(*e->seqEnd(), fn);
  }
}

// Takes the element holding `handle` out of a list of owners, looking at
// `index` first.
template <class T>
std::unique_ptr<T> takeOut(std::vector<std::unique_ptr<T>> &v, size_t index, std::uint64_t handle) {
  auto at = v.end();
  if (index < v.size() && v[index]->handle() == handle) {
    at = v.begin() + static_cast<std::ptrdiff_t>(index);
  } else {
    at = std::find_if(v.begin(), v.end(), [&](const auto &x) { return x->handle() == handle; });
  }
  if (at == v.end()) return nullptr;
  std::unique_ptr<T> out = std::move(*at);
  v.erase(at);
  return out;
}

template <class T>
void putBack(std::vector<std::unique_ptr<T>> &v, size_t index, std::unique_ptr<T> x) {
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(index, v.size())), std::move(x));
}

// Steps undone that held more give the memory freed back to the system.
constexpr size_t kTrimBytes = size_t{64} << 20;
constexpr size_t kSeenBytes = 48;  // an entry's place in the seen set
// A record whose saved state is larger stays whole until its step closes:
// saving it anew at each change would cost more than it saves.
constexpr size_t kLargeRecordBytes = size_t{64} << 10;

bool sameRecord(const Entity &a, const Entity &b) {
  if (a.handle() != b.handle() || a.pairs() != b.pairs()) return false;
  const auto &ac = a.children(), &bc = b.children();
  if (ac.size() != bc.size() || !a.seqEnd() != !b.seqEnd()) return false;
  for (size_t i = 0; i < ac.size(); ++i)
    if (!sameRecord(*ac[i], *bc[i])) return false;
  return !a.seqEnd() || sameRecord(*a.seqEnd(), *b.seqEnd());
}

}  // namespace

// The places where `now` differs from `prior`, as hunks that give `prior`
// back from `now`: past the groups both share at the start and at the end,
// one run of groups added or dropped (where it leaves the fewest groups
// changed) and single groups changed in place on either side of it.
std::string UndoJournal::diff(const Pairs &prior, const Pairs &now) {
  size_t p = 0;
  while (p < prior.size() && p < now.size() && prior[p] == now[p]) ++p;
  size_t q = 0;
  while (q < prior.size() - p && q < now.size() - p &&
         prior[prior.size() - 1 - q] == now[now.size() - 1 - q])
    ++q;
  const size_t m = prior.size() - p - q, n = now.size() - p - q;
  const Pair *o = prior.data() + p, *w = now.data() + p;
  // The run goes in at `t` of the shorter middle; the groups before it
  // pair up in place, those after it shifted by the run's length.
  const size_t shorter = std::min(m, n), k = std::max(m, n) - shorter;
  auto before = [&](size_t i) { return o[i] == w[i]; };
  auto after = [&](size_t i) { return m > n ? o[i + k] == w[i] : o[i] == w[i + k]; };
  size_t t = shorter;
  if (k > 0) {
    size_t changed = 0, best = 0;
    for (size_t i = 0; i < shorter; ++i) changed += !before(i);
    best = changed;
    for (size_t i = shorter; i-- > 0;) {
      changed += !after(i) - !before(i);  // the run moved in front of group i
      if (changed < best) best = changed, t = i;
    }
  }
  std::vector<Hunk> out;
  auto put = [&out](size_t at, size_t count, const Pair *from, size_t len) {
    if (!out.empty() && out.back().at + out.back().count == at) {
      out.back().count += count;
    } else {
      out.push_back({at, count, {}});
    }
    pack(out.back().prior, from, len);
  };
  for (size_t i = 0; i < t; ++i)
    if (!before(i)) put(p + i, 1, o + i, 1);
  if (k > 0) {
    if (m > n)
      put(p + t, 0, o + t, k);
    else
      put(p + t, k, nullptr, 0);
  }
  for (size_t i = t; i < shorter; ++i) {
    if (after(i)) continue;
    if (m > n)
      put(p + i, 1, o + i + k, 1);
    else
      put(p + i + k, 1, o + i, 1);
  }
  // One string for all: each hunk its place, its count and its groups.
  std::string packed;
  for (const Hunk &h : out) {
    putNumber(packed, h.at);
    putNumber(packed, h.count);
    putNumber(packed, h.prior.size());
    packed += h.prior;
  }
  packed.shrink_to_fit();
  return packed;
}

Pairs UndoJournal::takeSaved(Content &c) {
  if (!c.isPacked) return std::move(c.pairs);
  Pairs out = unpack(c.pairs.front().value);
  Pairs().swap(c.pairs);
  c.isPacked = false;
  return out;
}

void UndoJournal::applyHunks(Pairs &p, const std::string &packed) {
  struct Place {
    size_t at, count;
    std::string_view prior;
  };
  std::vector<Place> hunks;
  for (size_t i = 0; i < packed.size();) {
    Place h{};
    h.at = getNumber(packed, i);
    h.count = getNumber(packed, i);
    const size_t len = std::min<size_t>(getNumber(packed, i), packed.size() - i);
    h.prior = std::string_view(packed).substr(i, len);
    i += len;
    hunks.push_back(h);
  }
  for (auto h = hunks.rbegin(); h != hunks.rend(); ++h) {
    const size_t at = std::min(h->at, p.size()), n = std::min(h->count, p.size() - at);
    Pairs prior = unpack(h->prior);
    p.erase(p.begin() + at, p.begin() + at + n);
    p.insert(p.begin() + at, std::make_move_iterator(prior.begin()),
             std::make_move_iterator(prior.end()));
  }
}

template <class T>
std::unique_ptr<T> UndoJournal::copyOf(const T &from, bool withText) {
  // Read comparing, before the copy reads.
  const bool differs = withText && from.sourceTextDiffers();
  std::unique_ptr<T> copy;
  if constexpr (std::is_same_v<T, Entity>)
    copy = from.clone();
  else
    copy = from.cloneRecord();
  if (differs)
    copy->keepSourceText(from.sourceText(), false, false);
  else
    copy->textHash_ = from.textHash_;
  copy->fromFile_ = from.fromFile_;
  copy->handleAdded_ = from.handleAdded_;
  return copy;
}

// What an erase dropped: the journal's own entries for the records taken out
// and the states saved, and for each saved state of a record still in the
// drawing, the hash of its groups as the erase left them.
struct UndoJournal::Dropped {
  std::vector<Entry> entries;
  std::vector<std::uint64_t> hashes;
  std::unordered_set<std::uint64_t> seen;
  std::unordered_set<const Record *> seenBare;
};

UndoJournal::HeldTexts::~HeldTexts() {
  items.forEach([this](HeldText &t) { freeText(t, file.get()); });
}

void UndoJournal::freeText(HeldText &t, const DxfFileText *file) {
  if (!t.text) return;
  if (!t.inFile)
    delete[] t.text;
  else if (file)
    file->letGo();
  t.text = nullptr;
}

bool UndoJournal::keepText(Record &r) {
  if (r.handle() == 0 || r.handleAdded_ || r.textAt_ == Record::TextAt::None) return false;
  if (r.textAt_ == Record::TextAt::File && !d_.file_) return false;
  if (const auto *e = dynamic_cast<const Entity *>(&r);
      e && (!e->children().empty() || e->seqEnd()))
    return false;
  // The text gives the groups held (they are unchanged since it was read).
  if (r.sourceText().empty()) return false;
  // The step holds the text: a text of its own, or the file's part that
  // would go once no record kept it. One that does not fit beside the step
  // leaves the record to keep only the groups that change.
  if (open_.bytes + r.textSize_ + sizeof(HeldText) + kSeenBytes > cap()) return false;
  HeldText t;
  t.handle = r.handle();
  t.text = r.text_;
  t.size = r.textSize_;
  t.hash = r.textHash_;
  t.inFile = r.textAt_ == Record::TextAt::File;
  t.asWritten = r.textAsWritten_;
  t.fromFile = r.fromFile_;
  t.type = r.type_ != 0 || !r.pairs_ || r.pairs_->empty() ? r.type_
                                                          : typeNumber(r.pairs_->front().value);
  // The record lets go of it without freeing it: the file's user, or the
  // memory of a text of its own, goes with it.
  r.text_ = nullptr;
  r.textSize_ = 0;
  r.textAt_ = Record::TextAt::None;
  r.textAsWritten_ = false;
  const size_t own = t.size;
  HeldTexts *run = nullptr;
  if (!open_.entries.empty() && open_.entries.size() - 1 >= open_.joinFrom)
    run = std::get_if<HeldTexts>(&open_.entries.back());
  if (run && run->file == d_.file_) {
    charge(run->items.push_back(t) + kSeenBytes + own);
    return true;
  }
  HeldTexts h;
  h.file = d_.file_;
  const size_t block = h.items.push_back(t);
  add(std::move(h), block + own);
  return true;
}

void UndoJournal::backToText(Record &r, HeldText &t,
                             const std::shared_ptr<const DxfFileText> &file) {
  r.dropSourceText();
  r.text_ = t.text;
  r.textSize_ = t.size;
  r.textHash_ = t.hash;
  r.textAt_ = t.inFile ? Record::TextAt::File : Record::TextAt::Own;
  r.textAsWritten_ = t.asWritten;
  r.fromFile_ = t.fromFile;
  if (t.type != 0) {
    r.type_ = t.type;
    if (r.pairs_) recyclePairs(std::move(*r.pairs_));
    r.pairs_.reset();
  } else if (r.pairs_ && !r.pairs_->empty()) {
    Pairs first{std::move(r.pairs_->front())};  // the type, as before the groups were read
    r.pairs_->swap(first);
  }
  r.unread_.store(true, std::memory_order_release);
  t.text = nullptr;
  // It had no sub-entities: those given it in the step (attributes) go.
  if (auto *e = dynamic_cast<Entity *>(&r); e && e->seq_) {
    for (const auto &c : std::as_const(*e).children()) d_.detach(*c);
    if (e->seqEnd()) d_.detach(*e->seqEnd());
    e->seq_.reset();
  }
  // A text in a file the drawing no longer reads from is read now.
  if (t.inFile && file != d_.file_) r.settleSource(file.get());
  ++r.edits_;
  r.plane_.store(0, std::memory_order_relaxed);
  d_.noteChange(t.handle);
}

UndoJournal::Erased::Erased() = default;
UndoJournal::Erased::~Erased() { letGoOfParked(*this); }

void UndoJournal::letGoOfParked(Erased &run) {
  if (!run.file) return;
  for (auto &e : run.items)
    if (e)
      forEach(*e, [&run](Record &r) {
        if (r.textAt_ != Record::TextAt::File) return;
        run.file->letGo();
        r.text_ = nullptr;
        r.textSize_ = 0;
        r.textAt_ = Record::TextAt::None;
      });
}

void UndoJournal::keepDropped() { keep_ = std::make_unique<Dropped>(); }

void UndoJournal::keepState(Record &r) {
  Dropped &k = *keep_;
  if (r.handle() != 0 ? !k.seen.insert(r.handle()).second : !k.seenBare.insert(&r).second) return;
  Content c{};
  c.handle = r.handle();
  c.bare = r.handle() != 0 ? nullptr : &r;
  c.pairs = r.ps();
  if (r.sourceTextDiffers()) c.more().text = r.sourceText();
  k.entries.push_back(std::move(c));
}

std::shared_ptr<UndoJournal::Dropped> UndoJournal::takeDropped() {
  std::shared_ptr<Dropped> k(std::move(keep_));
  if (!k) return k;
  k->hashes.assign(k->entries.size(), 0);
  for (size_t i = 0; i < k->entries.size(); ++i) {
    auto *c = std::get_if<Content>(&k->entries[i]);
    const Record *r = c ? recordOf(*c) : nullptr;
    if (!r) continue;
    // Only what changed is kept of a record that stays.
    c->hunks = diff(takeSaved(*c), r->pairs());
    c->settled = true;
    k->hashes[i] = r->pairsHash();
  }
  k->seen.clear();
  k->seenBare.clear();
  return k;
}

bool UndoJournal::liveList(const EntityList *l) const {
  const Drawing &d = d_;
  if (l == &d.modelSpace_ || l == &d.paperSpace_) return true;
  return std::any_of(d.blocks_.begin(), d.blocks_.end(),
                     [l](const auto &b) { return &b->entities == l; });
}

void UndoJournal::restoreErased(Erased &run, bool oops,
                                std::vector<std::pair<size_t, size_t>> &placed,
                                std::vector<std::uint64_t> &back) {
  Drawing &d = d_;
  if (!liveList(run.list)) return;
  auto free = [&d](Entity &e) {
    bool all = true;
    forEach(e, [&](Record &r) { all = all && !d.handleToObject(r.handle()); });
    return all;
  };
  std::vector<size_t> which;
  for (size_t j = 0; j < run.items.size(); ++j)
    if (run.items[j] && (!oops || free(*run.items[j]))) which.push_back(j);
  if (which.empty()) return;
  // Records parked with the text of a file the drawing no longer reads from
  // read it now.
  if (run.file && run.file != d.file_)
    for (size_t j : which)
      forEach(*run.items[j], [&run](Record &r) { r.settleSource(run.file.get()); });
  auto &items = run.list->items_;
  std::vector<std::unique_ptr<Entity>> merged;
  merged.reserve(items.size() + which.size());
  size_t from = 0;
  for (size_t j : which) {
    while (merged.size() < run.at[j] && from < items.size())
      merged.push_back(std::move(items[from++]));
    placed.emplace_back(j, merged.size());
    merged.push_back(std::move(run.items[j]));
  }
  while (from < items.size()) merged.push_back(std::move(items[from++]));
  items = std::move(merged);
  for (const auto &[j, at] : placed) {
    d.relink(*items[at]);
    forEach(*items[at], [&back](Record &r) { back.push_back(r.handle()); });
  }
  if (placed.size() > 64) run.list->takePositions();
}

void UndoJournal::takeErased(Erased &run, const std::vector<std::pair<size_t, size_t>> &placed) {
  if (!liveList(run.list) || placed.empty()) return;
  Drawing &d = d_;
  auto &items = run.list->items_;
  size_t kept = placed.front().second, k = 0;
  for (size_t i = kept; i < items.size(); ++i) {
    if (k < placed.size() && placed[k].second == i) {
      d.detach(*items[i], run.file == d.file_, true);
      run.items[placed[k++].first] = std::move(items[i]);
    } else {
      items[kept++] = std::move(items[i]);
    }
  }
  items.resize(kept);
  for (const std::uint64_t owner : run.owners) d.noteChange(owner);
  if (placed.size() > 64) run.list->takePositions();
}

void UndoJournal::listErased(std::shared_ptr<Erased> run) {
  if (keep_) keep_->entries.push_back(ListErase{run});
  if (!active()) return;
  // The records were the drawing's and are moved, not copied: the step pays
  // for their places.
  const size_t bytes = sizeof(Erased) + run->at.capacity() * sizeof(size_t) +
                       run->items.capacity() * sizeof(std::unique_ptr<Entity>);
  add(ListErase{std::move(run)}, bytes);
}

size_t UndoJournal::putBackDropped(Dropped &dropped) {
  Drawing &d = d_;
  // The records put back, whose states saved before they went are theirs:
  // their handles, and a set of them taken when first asked (an erase of
  // many entities only keeps the states of the few records that name them).
  std::vector<std::uint64_t> handles;
  std::unordered_set<std::uint64_t> back;
  size_t inBack = 0;
  auto isBack = [&](std::uint64_t h) {
    for (; inBack < handles.size(); ++inBack) back.insert(handles[inBack]);
    return back.count(h) != 0;
  };
  size_t entities = 0;
  for (size_t k = dropped.entries.size(); k-- > 0;) {
    Entry &entry = dropped.entries[k];
    if (auto *x = std::get_if<ListErase>(&entry)) {
      std::vector<std::pair<size_t, size_t>> placed;
      restoreErased(*x->run, true, placed, handles);
      entities += placed.size();
      const size_t bytes = placed.capacity() * sizeof(placed.front());
      if (!placed.empty() && active()) add(ListUnerase{x->run, std::move(placed)}, bytes);
    } else if (auto *x = std::get_if<ObjectRemove>(&entry)) {
      if (!x->r || d.handleToObject(x->r->handle())) continue;
      // A copy goes back, so that OOPS may put it back again once undone.
      const size_t at = std::min(x->index, d.objects_.size());
      std::unique_ptr<Record> copy = copyOf(*x->r, true);
      Record &r = *copy;
      d.objects_.insert(d.objects_.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
      d.relink(r);
      handles.push_back(r.handle());
      objectInserted(at, r.handle());
    } else if (auto *x = std::get_if<Content>(&entry)) {
      Record *r = recordOf(*x);
      // A record that changed since the erase keeps its change.
      if (!r || (x->settled ? r->pairsHash() != dropped.hashes[k] : !isBack(x->handle))) continue;
      if (x->settled) {
        applyHunks(r->pairs(), x->hunks);
      } else {
        Pairs saved = x->isPacked ? unpack(x->pairs.front().value) : x->pairs;
        r->pairs() = std::move(saved);
      }
      if (!x->text().empty()) r->keepSourceText(x->text(), false, false);
    }
  }
  if (!d.modelerAside_.empty()) d.restoreModelerRecords(handles);
  return entities;
}

const std::string &UndoJournal::Content::text() const {
  static const std::string none;
  return extra ? extra->text : none;
}

UndoJournal::UndoJournal(Drawing &d) : d_(d) {}

void UndoJournal::startOpen() {
  open_ = Step{};
  open_.firstNew = d_.seed_;
  noteAsRead();
}

void UndoJournal::noteAsRead() {
  open_.asRead = d_.revision() == d_.asRead_;
  open_.headerAsRead = d_.headerChanges_ == d_.headerAsRead_;
}

void UndoJournal::backAsRead(const Step &s) {
  if (s.asRead) d_.asRead_ = d_.revision();
  if (s.headerAsRead) d_.headerAsRead_ = d_.headerChanges_;
}

Record *UndoJournal::recordOf(const Content &c) const {
  if (c.handle != 0) return d_.handleToObject(c.handle);
  return c.bare && c.bare->drawing() == &d_ ? c.bare : nullptr;
}

bool UndoJournal::see(const Record &r) {
  return r.handle() != 0 ? open_.seen.insert(r.handle()) : open_.seenBare.insert(&r).second;
}

void UndoJournal::unsee(std::uint64_t handle, const Record *bare) {
  if (handle != 0)
    open_.seen.erase(handle);
  else
    open_.seenBare.erase(bare);
}
UndoJournal::~UndoJournal() = default;

size_t UndoJournal::recordBytes(const Record &r) {
  size_t n = sizeof(Entity) + pairsBytes(r.pairs());
  if (r.textAt_ == Record::TextAt::Own) n += r.textSize_;  // its text as read, its own copy
  if (auto *e = dynamic_cast<const Entity *>(&r)) {
    for (const auto &c : e->children()) n += recordBytes(*c);
    if (e->seqEnd()) n += recordBytes(*e->seqEnd());
  }
  return n;
}

void UndoJournal::setRecording(bool on) {
  if (on_ && !on) {
    clear();
    nest_ = 0;
  }
  // Records made while nothing was recorded are not new to the step.
  if (!on_ && on) {
    open_.firstNew = d_.seed_;
    noteAsRead();
  }
  on_ = on;
}

void UndoJournal::setLimits(size_t depth, size_t byteCap, bool drawingSized) {
  depth_ = std::max<size_t>(depth, 1);
  cap_ = byteCap;
  sized_ = drawingSized;
  trim();
}

size_t UndoJournal::cap() const { return sized_ ? std::max(cap_, d_.ownBytes()) : cap_; }

void UndoJournal::clear() {
  group_ = false;
  steps_.clear();
  startOpen();
  bytes_ = 0;
  broken_ = false;
}

size_t UndoJournal::settleBytes() const {
  return std::clamp<size_t>(cap_ / 16, 1024, size_t{4} << 20);
}

void UndoJournal::settle(bool all, bool forget) {
  std::vector<size_t> whole;
  // During the step the latest few stay whole: a record is changed just
  // after its state is saved, and code that holds its groups for writing
  // may change other records meanwhile.
  const size_t recent =
      all ? open_.whole.size() : open_.whole.size() - std::min<size_t>(open_.whole.size(), 16);
  for (size_t k = 0; k < open_.whole.size(); ++k) {
    const size_t i = open_.whole[k];
    auto *c = i < open_.entries.size() ? std::get_if<Content>(&open_.entries[i]) : nullptr;
    if (!c || c->settled) continue;
    const Record *r = recordOf(*c);
    // A record out of the drawing (erased since) keeps its state whole.
    if (!r || k >= recent || (!all && c->bytes > kLargeRecordBytes)) {
      whole.push_back(i);
      continue;
    }
    const auto *e = dynamic_cast<const Entity *>(r);
    if (forget) {
      // Its next change saves its state again, sub-entities with it.
      unsee(*r);
      if (e) {
        for (const auto &ch : e->children()) forEach(*ch, [&](Record &x) { unsee(x); });
        if (e->seqEnd()) unsee(*e->seqEnd());
      }
    }
    c->hunks = diff(takeSaved(*c), r->pairs());
    c->settled = true;
    size_t bytes = heapBytes(c->hunks);
    if (c->extra) bytes += sizeof(Extra) + heapBytes(c->extra->text);
    if (c->entity && e && c->extra) {
      // Sub-entities as they were need not be put back.
      Extra &x = *c->extra;
      const bool same = x.children.size() == e->children().size() && !x.seqEnd == !e->seqEnd() &&
                        (!x.seqEnd || sameRecord(*x.seqEnd, *e->seqEnd())) &&
                        std::equal(x.children.begin(), x.children.end(), e->children().begin(),
                                   [](const auto &a, const auto &b) { return sameRecord(*a, *b); });
      if (same) {
        c->entity = false;
        x.children.clear();
        x.seqEnd.reset();
      }
      for (const auto &ch : x.children) bytes += recordBytes(*ch);
      if (x.seqEnd) bytes += recordBytes(*x.seqEnd);
    }
    if (c->extra && !c->entity && c->extra->text.empty()) {
      bytes -= sizeof(Extra);
      c->extra.reset();
    }
    open_.bytes = open_.bytes - c->bytes + bytes;
    c->bytes = static_cast<std::uint32_t>(bytes);
  }
  open_.whole = std::move(whole);
  open_.unsettledBytes = 0;
  for (size_t i : open_.whole)
    if (auto *c = std::get_if<Content>(&open_.entries[i]); c && c->bytes <= kLargeRecordBytes)
      open_.unsettledBytes += c->bytes;
}

void UndoJournal::closeOpen(bool keepEmpty) {
  const bool lost = broken_;
  const bool keep = !broken_ && (keepEmpty || !open_.entries.empty());
  if (keep) {
    settle(true, false);
    open_.seen.clear();
    std::unordered_set<const Record *>().swap(open_.seenBare);
    open_.whole.clear();
    bytes_ += open_.bytes;
    steps_.push_back(std::move(open_));
  }
  startOpen();
  broken_ = false;
  trim();
  if (lost && notice_) notice_(kStepNotKept);
}

void UndoJournal::trim() {
  while (!steps_.empty() && (steps_.size() > depth_ || bytes_ + open_.bytes > cap())) {
    bytes_ -= steps_.front().bytes;
    steps_.pop_front();
  }
}

void UndoJournal::beginStep(std::string name) {
  if (!on_ || group_) return;  // a group's commands join its step
  if (nest_++ > 0) return;
  closeOpen(false);
  open_.command = true;
  open_.name = std::move(name);
}

void UndoJournal::endStep() {
  // A command's end is a point where no one holds a record's groups.
  if (!on_) return d_.settleChanges();
  if (group_) return;
  if (nest_ > 0 && --nest_ > 0) return;
  closeOpen(open_.command);
  d_.settleChanges();
}

void UndoJournal::beginGroup() {
  if (!on_) return;
  endGroup();
  closeOpen(false);
  group_ = true;
  open_.command = true;
  open_.name = "GROUP";
}

void UndoJournal::endGroup() {
  if (!on_ || !group_) return;
  group_ = false;
  closeOpen(true);
}

void UndoJournal::mark() {
  if (!on_) return;
  endGroup();
  closeOpen(false);
  open_.mark = true;
  closeOpen(true);
}

bool UndoJournal::hasMark() const {
  for (const Step &s : steps_)
    if (s.mark) return true;
  return false;
}

bool UndoJournal::undoLast() {
  Step s = std::move(steps_.back());
  steps_.pop_back();
  bytes_ -= s.bytes;
  if (s.mark) return true;
  undone_.push_back(s.name);
  for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it) apply(*it);
  restoreSeed(s);
  backAsRead(s);
  return false;
}

void UndoJournal::restoreSeed(const Step &s) {
  if (!s.seedSaved || !s.seed) return;
  if (Pair *seed = d_.seedPair()) seed->value = *s.seed;
}

size_t UndoJournal::undoToMark() {
  if (!on_) return 0;
  endGroup();
  if (!open_.entries.empty() && !broken_) closeOpen(false);
  undone_.clear();
  restoring_ = true;
  while (!steps_.empty() && !undoLast()) {
  }
  restoring_ = false;
  if (open_.entries.empty()) noteAsRead();
  return undone_.size();
}

void UndoJournal::dropTexts() {
  if (open_.textsDropped) return;
  open_.textsDropped = true;
  for (Entry &e : open_.entries) {
    auto *c = std::get_if<Content>(&e);
    if (!c) continue;
    if (!c->extra) continue;
    Extra &more = *c->extra;
    size_t freed = heapBytes(more.text);
    std::string().swap(more.text);
    for (auto &ch : more.children)
      forEach(*ch, [&](Record &x) {
        if (x.textAt_ == Record::TextAt::Own) freed += x.textSize_;
        x.dropSourceText();
      });
    if (more.seqEnd && more.seqEnd->textAt_ == Record::TextAt::Own) {
      freed += more.seqEnd->textSize_;
      more.seqEnd->dropSourceText();
    }
    freed = std::min<size_t>(freed, c->bytes);
    c->bytes -= static_cast<std::uint32_t>(freed);
    open_.bytes -= std::min(freed, open_.bytes);
  }
}

void UndoJournal::overflow() {
  // The step alone is larger than the history may be: it cannot be undone,
  // and nothing before it can be undone over it.
  steps_.clear();
  bytes_ = 0;
  startOpen();
  broken_ = true;
}

void UndoJournal::add(Entry e, size_t bytes) {
  open_.entries.push_back(std::move(e));
  charge(bytes + sizeof(Entry) + kSeenBytes);
}

void UndoJournal::charge(size_t bytes) {
  open_.bytes += bytes;
  if (open_.unsettledBytes > settleBytes() || open_.bytes > cap()) settle(false, true);
  if (open_.bytes > cap()) dropTexts();
  if (open_.bytes > cap()) {
    overflow();
    return;
  }
  if (bytes_ + open_.bytes > cap()) trim();
}

size_t UndoJournal::undo(size_t n) {
  if (!on_) return 0;
  endGroup();
  // Changes since the last step (through the automation interface) are a step.
  if (!open_.entries.empty() && !broken_) closeOpen(false);
  undone_.clear();
  restoring_ = true;
  const size_t held = bytes_;
  while (undone_.size() < n && !steps_.empty()) undoLast();
  restoring_ = false;
  if (open_.entries.empty()) noteAsRead();
  // A large step undone freed what its changes had made (the records'
  // new texts, a few hundred bytes each, among the drawing's own): given
  // back to the system, so that it is not kept beside what comes next (a
  // save's text).
  if (held - bytes_ >= kTrimBytes) GiveFreedMemoryBack();
  return undone_.size();
}

bool UndoJournal::rollback(size_t mark) {
  if (!on_ || broken_) return false;
  restoring_ = true;
  while (open_.entries.size() > mark) {
    Entry &e = open_.entries.back();
    // A record taken back may change again in this step: its state is then
    // saved anew.
    if (auto *c = std::get_if<Content>(&e)) {
      unsee(c->handle, c->bare);
      if (c->extra) {
        for (auto &ch : c->extra->children) forEach(*ch, [&](Record &x) { unsee(x); });
        if (c->extra->seqEnd) unsee(*c->extra->seqEnd);
      }
    } else if (auto *t = std::get_if<HeldTexts>(&e)) {
      t->items.forEach([this](const HeldText &item) { unsee(item.handle, nullptr); });
    } else if (std::holds_alternative<Header>(e)) {
      open_.header = false;
    }
    apply(e);
    open_.entries.pop_back();
  }
  std::erase_if(open_.whole, [mark](size_t i) { return i >= mark; });
  if (open_.seedSaved && open_.seedAt >= mark) {
    restoreSeed(open_);
    open_.seedSaved = false;
    open_.seed.reset();
  }
  if (mark == 0) backAsRead(open_);
  restoring_ = false;
  return true;
}

// ---- hooks

void UndoJournal::beforeChange(Record &r) {
  if (keep_) keepState(r);
  if (!active()) return;
  // A record new in the step goes with the step: nothing of it to save.
  if ((r.handle() != 0 && r.handle() >= open_.firstNew) || !see(r)) return;
  if (keepText(r)) return;
  Content c;
  c.handle = r.handle();
  c.bare = r.handle() != 0 ? nullptr : &r;
  const Pairs &now = r.ps();
  size_t bytes = pairsBytes(now);
  if (bytes > kLargeRecordBytes) {
    std::string packed;
    pack(packed, now.data(), now.size());
    packed.shrink_to_fit();
    c.pairs.reserve(1);
    c.pairs.push_back({0, std::move(packed)});
    c.isPacked = true;
    bytes = sizeof(Pairs) + sizeof(Pair) + heapBytes(c.pairs.front().value);
  } else {
    c.pairs = now;
  }
  // A sub-entity's copy is as read where it was (put back, it is written as
  // read).
  auto copyAsRead = [this](const Entity &from) { return copyOf(from, !open_.textsDropped); };
  if (auto *e = dynamic_cast<Entity *>(&r)) {
    c.entity = true;
    if (!std::as_const(*e).children().empty() || e->seqEnd()) bytes += sizeof(Extra);
    for (const auto &ch : std::as_const(*e).children()) {
      c.more().children.push_back(copyAsRead(*ch));
      bytes += recordBytes(*c.extra->children.back());
      // The sub-entities' prior state is in the copy.
      forEach(*ch, [&](Record &x) { see(x); });
    }
    if (const Entity *end = e->seqEnd()) {
      c.more().seqEnd = copyAsRead(*end);
      bytes += recordBytes(*c.extra->seqEnd);
      see(*end);
    }
  }
  // The text as read, where the writer would write the groups otherwise (the
  // groups say the rest), and where the step holds it within the cap: the
  // step itself goes first (dropTexts).
  if (!open_.textsDropped && r.sourceTextDiffers()) {
    const std::string_view text = r.sourceText();
    if (open_.bytes + bytes + text.size() + sizeof(Entry) + kSeenBytes <= cap()) {
      if (!c.extra) bytes += sizeof(Extra);
      c.more().text = text;
      bytes += heapBytes(c.extra->text);
    }
  }
  c.bytes = static_cast<std::uint32_t>(std::min<size_t>(bytes, UINT32_MAX));
  open_.whole.push_back(open_.entries.size());
  open_.unsettledBytes += bytes;
  add(std::move(c), bytes);
}

void UndoJournal::beforeHeaderChange() {
  if (!active() || open_.header) return;
  open_.header = true;
  Pairs p = d_.header_;
  size_t bytes = pairsBytes(p);
  add(Header{std::move(p)}, bytes);
}

void UndoJournal::beforeSeedChange() {
  if (!active() || open_.seedSaved) return;
  open_.seedSaved = true;
  open_.seedAt = open_.entries.size();
  if (const Pair *seed = d_.seedPair()) open_.seed = seed->value;
}

void UndoJournal::attached(const Record &r) {
  // Handles from the step's first new one on are known new without a note.
  if (active() && r.handle() < open_.firstNew) open_.seen.insert(r.handle());
}

void UndoJournal::onUndo(std::function<void()> undo) {
  if (active()) add(Call{std::move(undo)}, 0);
}

void UndoJournal::listInserted(EntityList &list, size_t index, std::uint64_t handle) {
  if (!active()) return;
  // Inserted just after the last insertion into the list: one more of its run.
  if (!open_.entries.empty() && open_.entries.size() - 1 >= open_.joinFrom)
    if (auto *run = std::get_if<ListInsert>(&open_.entries.back());
        run && run->list == &list && run->index + run->handles.size() == index) {
      const size_t had = run->handles.capacity();
      run->handles.push_back(handle);
      charge((run->handles.capacity() - had) * sizeof(std::uint64_t));
      return;
    }
  add(ListInsert{&list, index, {handle}}, sizeof(std::uint64_t));
}

void UndoJournal::listRemoved(EntityList &list, size_t index, std::unique_ptr<Entity> e) {
  if (keep_) keep_->entries.push_back(ListRemove{&list, index, copyOf(*e, true)});
  if (!active()) return;
  size_t bytes = recordBytes(*e);
  add(ListRemove{&list, index, std::move(e)}, bytes);
}

void UndoJournal::listReordered(EntityList &list, const std::vector<size_t> &from) {
  if (!active()) return;
  // Entity j of the list as it stands goes to place to[j]: the list's order
  // is the runs of places that follow one another.
  std::vector<size_t> to(from.size());
  for (size_t i = 0; i < from.size(); ++i) to[from[i]] = i;
  ListOrder o{&list, {}, {}, from.size()};
  const size_t most = from.size() * sizeof(std::uint64_t) / sizeof(o.runs.front());
  for (size_t j = 0; j < to.size(); ++j) {
    if (j > 0 && to[j] == to[j - 1] + 1) {
      ++o.runs.back().second;
    } else if (o.runs.size() < most) {
      o.runs.emplace_back(to[j], 1);
    } else {
      o.runs = {};  // the handles take less
      break;
    }
  }
  size_t bytes = 0;
  if (!o.runs.empty()) {
    o.runs.shrink_to_fit();
    bytes = o.runs.capacity() * sizeof(o.runs.front());
  } else {
    o.prior.reserve(from.size());
    for (const auto &e : list.items_) o.prior.push_back(e->handle());
    bytes = o.prior.capacity() * sizeof(std::uint64_t);
  }
  add(std::move(o), bytes);
}

void UndoJournal::tableCreated(const std::string &name) {
  if (active()) add(TableCreate{name}, 0);
}

void UndoJournal::entryInserted(const std::string &table, size_t index, std::uint64_t handle) {
  if (active()) add(EntryInsert{table, index, handle}, 0);
}

void UndoJournal::entryRemoved(const std::string &table, size_t index,
                               std::unique_ptr<TableEntry> e) {
  if (!active()) return;
  size_t bytes = recordBytes(*e);
  add(EntryRemove{table, index, std::move(e)}, bytes);
}

void UndoJournal::objectInserted(size_t index, std::uint64_t handle) {
  if (active()) add(ObjectInsert{index, handle}, 0);
}

void UndoJournal::objectRemoved(size_t index, std::unique_ptr<Record> r) {
  if (keep_) keep_->entries.push_back(ObjectRemove{index, copyOf(*r, true)});
  if (!active()) return;
  size_t bytes = recordBytes(*r);
  add(ObjectRemove{index, std::move(r)}, bytes);
}

void UndoJournal::blockInserted(size_t index) {
  if (active()) add(BlockInsert{index}, 0);
}

void UndoJournal::blockRemoved(size_t index, std::unique_ptr<Block> b) {
  if (!active()) return;
  size_t bytes = sizeof(Block);
  if (b->begin) bytes += recordBytes(*b->begin);
  if (b->end) bytes += recordBytes(*b->end);
  for (const auto &e : b->entities) bytes += recordBytes(*e);
  add(BlockRemove{index, std::move(b)}, bytes);
}

// ---- playing back

void UndoJournal::apply(Entry &entry) {
  Drawing &d = d_;
  std::visit(
      [this, &d](auto &x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Content>) {
          Record *r = recordOf(x);
          if (!r) return;
          if (x.settled) {
            applyHunks(r->ps(), x.hunks);
          } else {
            r->ps() = takeSaved(x);
          }
          ++r->edits_;
          r->plane_.store(0, std::memory_order_relaxed);
          if (!x.text().empty()) r->keepSourceText(x.text(), false, false);
          auto *e = dynamic_cast<Entity *>(r);
          if (x.entity && e) {
            for (auto &c : std::as_const(*e).children()) d.detach(*c);
            if (e->seqEnd()) d.detach(*e->seqEnd());
            Extra &more = x.more();
            if (e->seq_ || !more.children.empty() || more.seqEnd) {
              e->sequence().children = std::move(more.children);
              e->sequence().seqEnd = std::move(more.seqEnd);
            }
            for (auto &c : std::as_const(*e).children()) d.relink(*c);
            if (e->seqEnd()) d.relink(*e->seqEnd());
          }
          d.noteChange(x.handle);
        } else if constexpr (std::is_same_v<T, HeldTexts>) {
          x.items.forEach(
              [&](HeldText &t) {
                if (Record *r = d.handleToObject(t.handle); r && t.text) backToText(*r, t, x.file);
              },
              true);
        } else if constexpr (std::is_same_v<T, Header>) {
          // The running snaps are kept outside the drawing's history: they
          // stay as they are.
          const std::optional<Pairs> snaps = d.variable("$OSMODE");
          d.header_ = std::move(x.pairs);
          d.rebuildHeaderIndex();
          if (snaps && d.variable("$OSMODE") != snaps)
            d.putVariable("$OSMODE", d.headerIndex("$OSMODE"), *snaps);
          // The header goes back as it was, $HANDSEED too; the drawing's own
          // seed (seed_) stays where it got to, so that no handle is given twice.
        } else if constexpr (std::is_same_v<T, ListInsert>) {
          for (size_t i = x.handles.size(); i-- > 0;)
            if (auto e = takeOut(x.list->items_, x.index + i, x.handles[i])) {
              // Gone for good: a record kept as a text of its own (a copy
              // kept as the writer's text) is not read first.
              bool inFile = false;
              forEach(*e, [&](Record &r) { inFile = inFile || r.textAt_ == Record::TextAt::File; });
              d.detach(*e, !inFile);
            }
        } else if constexpr (std::is_same_v<T, ListRemove>) {
          Entity &e = *x.e;
          putBack(x.list->items_, x.index, std::move(x.e));
          d.relink(e);
        } else if constexpr (std::is_same_v<T, ListErase>) {
          std::vector<std::pair<size_t, size_t>> placed;
          std::vector<std::uint64_t> back;
          restoreErased(*x.run, false, placed, back);
        } else if constexpr (std::is_same_v<T, ListUnerase>) {
          takeErased(*x.run, x.placed);
        } else if constexpr (std::is_same_v<T, ListOrder>) {
          if (x.runs.empty()) {
            d.setOrder(*x.list, x.prior);
            return;
          }
          // The runs are of the order the list has again now.
          const auto &items = x.list->items_;
          if (items.size() != x.size) return;
          std::vector<std::uint64_t> prior;
          prior.reserve(x.size);
          for (const auto &[start, length] : x.runs)
            for (size_t i = start; i < start + length && i < items.size(); ++i)
              prior.push_back(items[i]->handle());
          d.setOrder(*x.list, prior);
        } else if constexpr (std::is_same_v<T, TableCreate>) {
          auto it = std::find_if(d.tables_.begin(), d.tables_.end(),
                                 [&](const auto &t) { return t->name == x.name; });
          if (it == d.tables_.end()) return;
          if ((*it)->head) d.detach(*(*it)->head);
          for (auto &e : (*it)->entries) d.detach(*e);
          d.tables_.erase(it);
        } else if constexpr (std::is_same_v<T, EntryInsert>) {
          if (Table *t = d.table(x.table))
            if (auto e = takeOut(t->entries, x.index, x.handle)) d.detach(*e);
        } else if constexpr (std::is_same_v<T, EntryRemove>) {
          Table *t = d.table(x.table);
          if (!t) return;
          TableEntry &e = *x.e;
          putBack(t->entries, x.index, std::move(x.e));
          d.relink(e);
        } else if constexpr (std::is_same_v<T, ObjectInsert>) {
          if (auto r = takeOut(d.objects_, x.index, x.handle)) d.detach(*r);
        } else if constexpr (std::is_same_v<T, ObjectRemove>) {
          Record &r = *x.r;
          putBack(d.objects_, x.index, std::move(x.r));
          d.relink(r);
        } else if constexpr (std::is_same_v<T, BlockInsert>) {
          if (x.index >= d.blocks_.size()) return;
          std::unique_ptr<Block> b = std::move(d.blocks_[x.index]);
          d.blocks_.erase(d.blocks_.begin() + static_cast<std::ptrdiff_t>(x.index));
          if (b->begin) d.detach(*b->begin);
          for (auto &e : b->entities.items_) d.detach(*e);
          if (b->end) d.detach(*b->end);
        } else if constexpr (std::is_same_v<T, BlockRemove>) {
          Block &b = *x.b;
          putBack(d.blocks_, x.index, std::move(x.b));
          if (b.begin) d.relink(*b.begin);
          for (auto &e : b.entities.items_) d.relink(*e);
          if (b.end) d.relink(*b.end);
        } else if constexpr (std::is_same_v<T, Call>) {
          if (x.undo) x.undo();
        }
      },
      entry);
}

}  // namespace varnoth::cad
