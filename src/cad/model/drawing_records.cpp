// The drawing's records by kind: makeRecord, which gives each record read or made the class
// of its type, and what the table entries, blocks, dictionaries, XRECORDs and groups keep.

#include "cad/model/drawing.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/fields.h"

namespace varnoth::cad {

// ---------------------------------------------------------------- records

std::unique_ptr<Record> makeRecord(Pairs pairs, RecordPlace place) {
  // The type is the value of the first pair; an empty list gives an empty type, which falls
  // through to a plain Record, or a TableEntry in a table.
  const std::string type = pairs.empty() ? std::string() : pairs[0].value;
  return makeRecord(type, std::move(pairs), place);
}

std::unique_ptr<Record> makeRecord(std::string_view type, Pairs pairs, RecordPlace place) {
  // Entity types are matched only when the record is placed as an entity, so the same type name
  // outside an entity place goes to the table and object branches below.
  if (place == RecordPlace::Entity) {
    using K = EntityKind;
    if (type == "LINE") return std::make_unique<Line>(std::move(pairs), K::Line);
    if (type == "LWPOLYLINE") return std::make_unique<LwPolyline>(std::move(pairs), K::LwPolyline);
    if (type == "POLYLINE") return std::make_unique<Polyline>(std::move(pairs), K::Polyline);
    if (type == "VERTEX") return std::make_unique<Vertex>(std::move(pairs), K::Vertex);
    // SEQEND has no class of its own: it is a plain Entity that only its kind marks.
    if (type == "SEQEND") return std::make_unique<Entity>(std::move(pairs), K::SeqEnd);
    if (type == "ARC") return std::make_unique<Arc>(std::move(pairs), K::Arc);
    if (type == "CIRCLE") return std::make_unique<Circle>(std::move(pairs), K::Circle);
    if (type == "POINT") return std::make_unique<PointEntity>(std::move(pairs), K::Point);
    if (type == "TEXT") return std::make_unique<Text>(std::move(pairs), K::Text);
    if (type == "MTEXT") return std::make_unique<MText>(std::move(pairs), K::MText);
    if (type == "INSERT") return std::make_unique<Insert>(std::move(pairs), K::Insert);
    if (type == "ATTRIB") return std::make_unique<Attrib>(std::move(pairs), K::Attrib);
    if (type == "ATTDEF") return std::make_unique<AttDef>(std::move(pairs), K::AttDef);
    if (type == "HATCH") return std::make_unique<Hatch>(std::move(pairs), K::Hatch);
    if (type == "ELLIPSE") return std::make_unique<Ellipse>(std::move(pairs), K::Ellipse);
    if (type == "SPLINE") return std::make_unique<Spline>(std::move(pairs), K::Spline);
    // The three types share one class and one kind, so code that needs to tell them apart must
    // read the type pair itself.
    if (type == "SOLID" || type == "TRACE" || type == "3DFACE")
      return std::make_unique<Solid>(std::move(pairs), K::Solid);
    if (type == "IMAGE") return std::make_unique<Image>(std::move(pairs), K::Image);
    if (type == "REGION") return std::make_unique<Region>(std::move(pairs), K::Region);
    // An unknown entity type is still an Entity, kind Other, so it keeps its pairs.
    return std::make_unique<Entity>(std::move(pairs), K::Other);
  }
  // LAYER is tested before the table-entry place, so a layer inside a table still gets the Layer
  // class rather than a bare TableEntry.
  if (type == "LAYER") return std::make_unique<Layer>(std::move(pairs));
  // Whatever stands in a table is a table entry, whatever its type.
  if (place == RecordPlace::TableEntry) return std::make_unique<TableEntry>(std::move(pairs));
  // These table types become table entries even when they are not placed in a table.
  if (type == "LTYPE" || type == "STYLE" || type == "APPID" || type == "BLOCK_RECORD" ||
      type == "VPORT" || type == "VIEW" || type == "UCS" || type == "DIMSTYLE")
    return std::make_unique<TableEntry>(std::move(pairs));
  if (type == "DICTIONARY") return std::make_unique<Dictionary>(std::move(pairs));
  if (type == "XRECORD") return std::make_unique<XRecord>(std::move(pairs));
  if (type == "GROUP") return std::make_unique<Group>(std::move(pairs));
  if (place == RecordPlace::TableEntry) return std::make_unique<TableEntry>(std::move(pairs));
  // Anything unmatched keeps its pairs as a plain Record.
  return std::make_unique<Record>(std::move(pairs));
}

// ---------------------------------------------------------------- table entries

void Layer::setOn(bool on) {
  // The sign of group 62 carries on/off, negative meaning off. A zero colour is made 7 first,
  // since zero has no sign: with c = 5, turning off writes -5 and turning on writes 5.
  long long c = integer(62, 7);
  if (c == 0) c = 7;
  setInt(62, on ? std::llabs(c) : -std::llabs(c), "AcDbLayerTableRecord");
}

void Layer::setFrozen(bool f) {
  // Bit 1 of group 70 is set or cleared, and the other bits are kept.
  int fl = flags();
  setInt(70, f ? (fl | 1) : (fl & ~1), "AcDbLayerTableRecord");
}

void Layer::setLocked(bool l) {
  // The same as setFrozen, on bit 4 of group 70.
  int fl = flags();
  setInt(70, l ? (fl | 4) : (fl & ~4), "AcDbLayerTableRecord");
}

// The comparison ignores ASCII case, so only the name DEFPOINTS, in any case, is not printable.
bool Layer::printableName(std::string_view name) { return UpperAscii(name) != "DEFPOINTS"; }

int Layer::color() const {
  // The magnitude of group 62 is the colour whatever the on/off sign, and zero reads as 7.
  long long c = std::llabs(integer(62, 7));
  return c == 0 ? 7 : static_cast<int>(c);
}

void Layer::setColor(int aci) {
  // The current on/off state decides the sign: on a layer that is off, setColor(3) stores -3.
  setInt(62, isOn() ? std::abs(aci) : -std::abs(aci), "AcDbLayerTableRecord");
}

long EntityList::knownIndex(const Entity &e) const {
  // A missing cached position gives -1 at once, and indexOf then falls back to scanning.
  std::uint32_t *at = positions_.find(e.handle());
  if (!at) return -1;
  // Entities erased or inserted before it since its position was taken
  // moved it by as many places: it is looked for outward from there.
  const size_t n = items_.size(), was = *at;
  // The search alternates after and before the cached place, for example was = 10 with the entity
  // now at 8 checks 10, then 11 and 9, then 12 and 8. It runs until both sides are out of range,
  // and a hit rewrites the cached position.
  for (size_t d = 0; d <= was || was + d < n; ++d) {
    if (was + d < n && items_[was + d].get() == &e)
      return static_cast<long>(*at = std::uint32_t(was + d));
    if (d > 0 && d <= was && was - d < n && items_[was - d].get() == &e)
      return static_cast<long>(*at = std::uint32_t(was - d));
  }
  // After a full outward walk the entity is certainly absent, so its stale position is dropped.
  positions_.erase(e.handle());  // no longer in the list
  return -1;
}

void EntityList::takePositions() const {
  // The size and the front and back pointers are recorded so that indexOf can tell whether the
  // list still looks as it did when the positions were taken.
  const size_t n = items_.size();
  positions_.clearFor(n);
  for (size_t i = 0; i < n; ++i) positions_.set(items_[i]->handle(), std::uint32_t(i));
  takenSize_ = n;
  takenFront_ = n ? items_.front().get() : nullptr;
  takenBack_ = n ? items_.back().get() : nullptr;
}

long EntityList::indexOf(const Entity &e) const {
  if (const long known = knownIndex(e); known >= 0) return known;
  const size_t n = items_.size();
  const Entity *front = n ? items_.front().get() : nullptr;
  const Entity *back = n ? items_.back().get() : nullptr;
  // A list that looks as when its positions were taken is walked whole, as
  // an entity that is not in it is looked up here again and again; any
  // other only at its end, where new entities sit.
  const bool asTaken = n == takenSize_ && front == takenFront_ && back == takenBack_;
  // When the list is not as taken, only the last 64 items are scanned: with n = 1000, indices 999
  // down to 936.
  for (size_t i = n; i-- > 0 && (asTaken || n - i <= 64);) {
    if (items_[i].get() == &e) {
      // A hit found by scanning is cached, so the next lookup goes through knownIndex.
      positions_.set(e.handle(), std::uint32_t(i));
      return static_cast<long>(i);
    }
  }
  if (asTaken) return -1;
  // Otherwise the positions are taken afresh from the whole list.
  takePositions();
  // The retaken positions cover every item, so this either finds the entity or returns -1.
  return knownIndex(e);
}

Point3 Block::basePoint() const {
  // A block without a begin record has the default point as its base.
  if (!begin) return {};
  return {begin->real(10), begin->real(20), begin->real(30)};
}

std::vector<std::pair<std::string, std::uint64_t>> Dictionary::entries() const {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  const int end = xdataStart();
  // The walk starts at 1 to skip the type pair and stops before extended data. Only a 3 pair
  // followed directly by 350 or 360 counts, and a duplicate key appears once for each time it is
  // named.
  for (int i = 1; i + 1 < end; ++i) {
    if (ps()[i].code == 3 && (ps()[i + 1].code == 350 || ps()[i + 1].code == 360)) {
      out.emplace_back(ps()[i].value, parseHandle(ps()[i + 1].value));
      ++i;
    }
  }
  return out;
}

const Dictionary::KeyIndex &Dictionary::index() const {
  const Pairs &p = ps();
  // The cache is reused only while the edit count and the pair count both still match.
  if (index_.edits == edits_ && index_.size == p.size()) return index_;
  KeyIndex k;
  k.end = xdataStart();
  k.at.reserve(static_cast<size_t>(k.end) / 2);
  // The entries as entries() walks them; a key named twice stands where
  // it is first named.
  for (int i = 1; i + 1 < k.end; ++i) {
    if (p[i].code == 3 && (p[i + 1].code == 350 || p[i + 1].code == 360)) {
      // Keys are uppercased, so lookups ignore ASCII case; emplace keeps the first position of a
      // repeated key.
      k.at.emplace(UpperAscii(p[i].value), i);
      ++i;
    }
  }
  k.edits = edits_;
  k.size = p.size();
  index_ = std::move(k);
  // Each rebuild advances the generation, so generation() changes whenever the index had to be
  // rebuilt.
  ++generation_;
  return index_;
}

int Dictionary::keyIndex(std::string_view key) const {
  // The index is read unguarded here, so callers hold indexLock_, as get, set and remove do. The
  // returned position is that of the 3 pair, and the handle sits at the next position.
  const KeyIndex &k = index();
  auto it = k.at.find(UpperAscii(key));
  return it == k.at.end() ? -1 : it->second;
}

std::uint64_t Dictionary::get(std::string_view key) const {
  std::lock_guard lock(indexLock_);
  const int i = keyIndex(key);
  // A missing key reads as handle 0.
  return i < 0 ? 0 : parseHandle(ps()[i + 1].value);
}

void Dictionary::set(std::string_view key, std::uint64_t handle, bool hardOwner) {
  std::lock_guard lock(indexLock_);
  // The index is brought up to date before touch() so that it reflects the pairs as they were
  // before this edit.
  index();
  touch();
  index_.edits = edits_;  // nothing changed yet
  if (const int i = keyIndex(key); i >= 0) {
    // An existing key keeps its place: only the handle text changes, so every cached position
    // stays valid.
    ps()[i + 1].value = cad::handleText(handle);
    index_.edits = edits_;
    return;
  }
  const int end = index_.end;
  Pairs g{{3, std::string(key)}, {hardOwner ? 360 : 350, cad::handleText(handle)}};
  // The new entry goes at index_.end, just before extended data, and that end then moves on by
  // two.
  ps().insert(ps().begin() + end, g.begin(), g.end());
  // The new entry stands after every other, so the others keep their places.
  index_.at.emplace(UpperAscii(key), end);
  index_.end = end + 2;
  index_.size = ps().size();
}

bool Dictionary::remove(std::string_view key) {
  std::lock_guard lock(indexLock_);
  const int i = keyIndex(key);
  if (i < 0) return false;
  touch();
  // The pair count drops by two, so the cached index no longer matches and the next lookup
  // rebuilds it.
  ps().erase(ps().begin() + i, ps().begin() + i + 2);
  ++generation_;
  return true;
}

std::uint64_t Dictionary::generation() const {
  std::lock_guard lock(indexLock_);
  // A stale index is rebuilt first, so the value returned covers every removal and rebuild so far.
  index();
  return generation_;
}

Pairs XRecord::data() const {
  auto [b, e] = section("AcDbXrecord", false);
  // Without a subclass marker, the data spans from pair 1 to the start of extended data.
  if (b < 0) b = 1, e = xdataStart();
  // Past the handle, owner and 102 groups of a record without markers.
  while (b < e && (ps()[b].code == 5 || ps()[b].code == 330 || ps()[b].code == 102)) ++b;
  // A single leading 280 pair belongs to the record, not to its data, and is left out.
  if (b < e && ps()[b].code == 280) ++b;
  return Pairs(ps().begin() + b, ps().begin() + e);
}

void XRecord::setData(const Pairs &data) {
  touch();
  auto [b, e] = section("AcDbXrecord", false);
  // A record without the marker gets it appended, with an empty data range after it.
  if (b < 0) {
    ps().push_back({100, "AcDbXrecord"});
    b = e = static_cast<int>(ps().size());
  }
  // A leading 280 pair is kept in place, and only the pairs after it are replaced.
  if (b < e && ps()[b].code == 280) ++b;
  ps().erase(ps().begin() + b, ps().begin() + e);
  ps().insert(ps().begin() + b, data.begin(), data.end());
}

std::vector<std::uint64_t> Group::entities() const {
  std::vector<std::uint64_t> out;
  for (int i = 1, n = xdataStart(); i < n; ++i)
    if (ps()[i].code == 340) out.push_back(parseHandle(ps()[i].value));
  return out;
}

void Group::setEntities(const std::vector<std::uint64_t> &handles) {
  touch();
  int at = -1;
  // The walk runs backward so that erasing does not shift pairs not yet visited. `at` ends at the
  // lowest 340 pair: 340 pairs at 7, 8 and 12 are erased as 12, 8, 7, and the new list goes in at
  // 7.
  for (int i = xdataStart() - 1; i >= 1; --i)
    if (ps()[i].code == 340) {
      ps().erase(ps().begin() + i);
      at = i;
    }
  // With no earlier 340 pairs, the handles go where the AcDbGroup section takes new pairs.
  if (at < 0) at = insertPoint("AcDbGroup", false);
  Pairs g;
  for (auto h : handles) g.push_back({340, cad::handleText(h)});
  ps().insert(ps().begin() + at, g.begin(), g.end());
}

// ---------------------------------------------------------------- column links

// The links from the first columns of multi-column MTEXT of files before 2018 to their later
// columns, both ways, as they stood at `revision`.
struct Drawing::ColumnLinks {
  std::shared_mutex lock;
  // All ones stands for links never built, which forces a full rebuild on first use.
  std::uint64_t revision = ~std::uint64_t{0};
  std::unordered_map<std::uint64_t, std::uint64_t> firstOf;               // later -> first
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> laterOf;  // first -> later

  // Only links owned by `first` are dropped; a later column now claimed by another first keeps
  // that link.
  void forget(std::uint64_t first) {
    const auto it = laterOf.find(first);
    if (it == laterOf.end()) return;
    for (std::uint64_t later : it->second)
      if (const auto f = firstOf.find(later); f != firstOf.end() && f->second == first)
        firstOf.erase(f);
    laterOf.erase(it);
  }
  // The MTEXT's links (its extended data read so that a pass on another thread may be at it).
  void take(const Entity &e) {
    if (e.kind() != EntityKind::MText) return;
    std::vector<std::uint64_t> later = mtextLinkedColumns(e.xdataOfAnyThread("ACAD"));
    // A list naming the MTEXT itself would link it to itself, so its own handle is removed.
    std::erase(later, e.handle());
    if (later.empty()) return;
    for (std::uint64_t h : later) firstOf[h] = e.handle();
    laterOf[e.handle()] = std::move(later);
  }
};

const MText *Drawing::mtextFirstColumn(std::uint64_t handle) const {
  // The link table is made once, on first use, by whichever thread gets here first.
  std::call_once(columnLinksMade_, [this] { columnLinks_ = std::make_shared<ColumnLinks>(); });
  ColumnLinks &links = *columnLinks_;
  auto firstOf = [&]() -> const MText * {
    const auto it = links.firstOf.find(handle);
    return it == links.firstOf.end() ? nullptr
                                     : dynamic_cast<const MText *>(handleToObject(it->second));
  };
  {
    std::shared_lock look(links.lock);
    // Readers share the lock while the links match the drawing's revision.
    if (links.revision == revision()) return firstOf();
  }
  std::unique_lock change(links.lock);
  // The revision is checked again under the exclusive lock, since another thread may have brought
  // the links up to date in the meantime.
  if (links.revision != revision()) {
    std::vector<std::uint64_t> changed;
    if (links.revision != ~std::uint64_t{0} && changesSince(links.revision, changed)) {
      for (std::uint64_t h : changed) {
        // The kRemoved bit is cleared to get the handle. The old links are forgotten, and they are
        // taken again only if the handle still resolves to an entity.
        h &= ~kRemoved;
        links.forget(h);
        if (const auto *e = dynamic_cast<const Entity *>(handleToObject(h))) links.take(*e);
      }
    } else {
      // When no earlier revision exists, or changesSince fails, every entity list in model space,
      // paper space and each block is read afresh.
      links.firstOf.clear();
      links.laterOf.clear();
      auto takeAll = [&](const EntityList &list) {
        for (const auto &e : list) links.take(*e);
      };
      takeAll(modelSpace_);
      takeAll(paperSpace_);
      for (const auto &b : blocks_) takeAll(b->entities);
    }
    links.revision = revision();
  }
  return firstOf();
}

}  // namespace varnoth::cad
