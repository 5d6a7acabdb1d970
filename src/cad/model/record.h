#pragma once

// A DXF record: one table entry, object or entity kept as the list of its
// group codes and values, in the order read. The typed views (entity.h,
// drawing.h) read and write these pairs directly, so that everything a
// record holds that the views do not know is written back untouched.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnoth::cad {

class Drawing;
class UndoJournal;
struct DxfFileText;

// One group: code and value. String values are UTF-8 inside the program;
// numbers keep the text they were read with until a typed setter changes them.
struct Pair {
  int code = 0;
  std::string value;
  bool operator==(const Pair &) const = default;
};
using Pairs = std::vector<Pair>;

// One group as it stands in a record's file text: the value not decoded, which
// for a number is the value itself.
struct TextPair {
  int code = 0;
  std::string_view value;
};

// Extended data of one registered application: the groups after its 1001
// group, up to the next application.
struct XDataApp {
  std::string app;
  Pairs items;
  bool operator==(const XDataApp &) const = default;
};

// Number text as the codec writes it: the shortest text that reads back to
// the same double ("0", "1.5", "123456.789"). A number beyond a double's
// range (infinite, or not a number) has no text: it is written as "0" and
// counted (nonFiniteReals), so that whoever ran the change can take it back.
std::string dxfReal(double v);
// How many numbers beyond a double's range dxfReal has been given on this
// thread so far.
std::uint64_t nonFiniteReals();
// Hexadecimal handle text, upper case, no leading zeros ("1F").
std::string handleText(std::uint64_t handle);
// Parses a handle text; 0 when it is empty or no hexadecimal number.
std::uint64_t parseHandle(std::string_view text);
double parseReal(std::string_view text, double def = 0);
long long parseInt(std::string_view text, long long def = 0);
// Whether two names are equal ignoring the case of ASCII letters ("Layer1", "LAYER1").
bool equalsNoCase(std::string_view a, std::string_view b);

// Whether group `code` holds the record's own handle in a record of this
// type: 105 in a DIMSTYLE, whose group 5 names its arrow block in R12, and
// 5 (or 105) in any other.
inline bool ownHandleCode(std::string_view type, int code) {
  return code == 105 || (code == 5 && type != "DIMSTYLE");
}

// Finds a record's own handle as its groups go by: the first group that
// ownHandleCode names, before the extended data, wherever its group 5 (a
// DIMSTYLE's 105) stands among the others (an R12 writer puts an entity's
// after its subclass marker); a 105 of another record only before its first
// subclass marker. In a SORTENTSTABLE, a group 5 just after a 331 is an entry
// of the table, not its handle; in any other record a 331 is no such sign.
class OwnHandleScan {
 public:
  explicit OwnHandleScan(std::string_view type)
      : dimstyle_(type == "DIMSTYLE"), sortTable_(type == "SORTENTSTABLE") {}
  // Whether the group is the record's own handle; false for every later one.
  bool take(int code) {
    if (code == 1001) done_ = true;
    const bool own = !done_ && !(sortTable_ && previous_ == 331) &&
                     (code == 5 ? !dimstyle_ : code == 105 && (dimstyle_ || !marker_));
    done_ = done_ || own;
    marker_ = marker_ || code == 100;
    previous_ = code;
    return own;
  }

 private:
  bool dimstyle_, sortTable_;
  bool done_ = false, marker_ = false;
  int previous_ = 0;
};

// The group lists of records kept as text serve records made after them (a
// command adding many entities), so that the allocator is not asked again
// and again for the room it was just given back. recyclePairs keeps a list of
// an entity's usual size (up to a bound, on this thread); recycledPairs gives
// one, empty, with room for `room` groups and not twice as much, or a new
// empty list of just that room.
void recyclePairs(Pairs &&pairs);
Pairs recycledPairs(size_t room);
// Lets go of the lists kept on this thread: kept past the drawing whose
// records gave them up, they would hold its memory in pieces, and the records
// of a drawing read next would lie scattered in the gaps between them.
void releasePooledPairs();

class Record {
 public:
  explicit Record(Pairs pairs);
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
  virtual ~Record();

  // The record type, the value of its group 0 ("LINE", "LAYER", "DICTIONARY").
  const std::string &type() const;
  std::uint64_t handle() const { return handle_; }
  std::string handleText() const { return cad::handleText(handle_); }
  // The owner (group 330 outside the 102 groups); 0 when none.
  std::uint64_t ownerHandle() const;
  void setOwnerHandle(std::uint64_t owner);

  const Pairs &pairs() const { return ps(); }
  // Direct access for code that knows the group layout; typed caches are not
  // kept, so any change here is seen by the typed views at once. Do not
  // change group 0 or the handle group this way. Taking this access counts as
  // a change of the record (see touch()).
  Pairs &pairs() {
    touch();
    return groups();  // touch() has read them
  }
  // Tells the drawing the record is about to change (its undo journal saves
  // the prior state on the first change of a step) and that it changed
  // (Drawing::changesSince). Every setter does this itself, before it
  // changes anything.
  void touch();

  // Index of the first pair with this code, outside the 102 groups and before
  // the extended data and any embedded object (101); -1 when absent.
  int indexOf(int code) const;
  bool has(int code) const { return indexOf(code) >= 0; }
  std::string str(int code, std::string_view def = {}) const;
  double real(int code, double def = 0) const;
  long long integer(int code, long long def = 0) const;

  // Sets the first group with this code, or inserts it at the end of the
  // subclass section named (the last such section when `lastSection`), or
  // before the extended data when the record has no such subclass marker.
  void set(int code, std::string value, std::string_view subclass = {}, bool lastSection = false);
  void setReal(int code, double v, std::string_view subclass = {}, bool lastSection = false);
  void setInt(int code, long long v, std::string_view subclass = {}, bool lastSection = false);
  // Removes every group with this code outside the 102 groups and the
  // extended data.
  void erase(int code);

  // Extended data, every application in stored order.
  std::vector<XDataApp> xdata() const;
  // One application's data (names compared without case); empty when none.
  Pairs xdata(std::string_view app) const;
  // The same, for a look at a record other than the one a pass over the drawing is at: read
  // under the record's lock, so that a pass on another thread cannot let go of its groups
  // meanwhile (forgetGroups); a record still kept as its file's text is looked at in the text
  // and stays unread, unless a value there needs decoding.
  Pairs xdataOfAnyThread(std::string_view app) const;
  // Replaces that application's data where it stands, or appends it after
  // the others; empty items remove the application's data.
  void setXData(std::string_view app, const Pairs &items);
  // Replaces all extended data.
  void setAllXData(const std::vector<XDataApp> &apps);
  // Index of the first 1001 group, or pairs().size() when there is none.
  int xdataStart() const;
  // Where the record's own groups end: at an embedded object (a 101 group, "Embedded
  // Object", whose groups repeat codes of the record's own and are kept only as read) or
  // at the extended data.
  int ownGroupsEnd() const;

  // The extension dictionary (group 360 in the {ACAD_XDICTIONARY group); 0 when none.
  std::uint64_t extensionDictionary() const;
  void setExtensionDictionary(std::uint64_t dict);
  // Handles in the {ACAD_REACTORS group.
  std::vector<std::uint64_t> reactors() const;
  void addReactor(std::uint64_t handle);
  // Takes the handle out of the {ACAD_REACTORS group (the group goes when
  // it is left empty); false when it was not there.
  bool removeReactor(std::uint64_t handle);

  // The record's text as read from its file, kept only where writing the
  // pairs anew would give other bytes (padding, escapes, comments, line
  // ends), or where the groups are not read yet, and only while the pairs
  // are those read; empty otherwise.
  std::string_view sourceText() const;

  // Whether the text as read (sourceText) is other than the drawing's writer
  // writes for the groups held: only such a text need be kept beside them to
  // write the record as read. False where the record keeps no text.
  bool sourceTextDiffers() const;

  // Whether the groups are still only the text of the file read, to be read on first use.
  bool groupsUnread() const { return unread_.load(std::memory_order_acquire); }
  // Lets go of the groups of a record read from its file's text and unchanged since: they are
  // read from the text again when next asked for. For a pass that looks once at each record of a
  // large drawing, so that the groups of all are never held at once; the caller must be the only
  // one looking at the record. False when the record keeps its groups.
  bool forgetGroups() const;

  // The memory its groups take while held (0 while they are only text): the
  // list and the values too long to be kept inside their strings, each with
  // the allocator's word. The caller must be the only one looking at the record.
  std::size_t heldBytes() const;

  // A count of the changes the record has been told of (touch), for views
  // kept beside its groups.
  std::uint64_t edits() const { return edits_; }

  // Whether the handle was given at load to a record that had none in its
  // file (an R12 drawing without handles): the record's text as read
  // (sourceText) is without the handle group.
  bool handleAdded() const { return handleAdded_; }

  // Whether the record is as its drawing's file gave it: read from that file
  // and its groups the same since (a change undone counts as none). Known
  // for the records of R12 drawings only, whose writer keeps such records as
  // they were and writes in R12's forms only what the program made or changed;
  // false for every other record.
  bool asRead() const;
  // Whether the record came from the drawing's file (changed since or not).
  bool fromFile() const { return fromFile_; }

  // The drawing this record belongs to; null while detached.
  Drawing *drawing() const { return drawing_; }

  // A deep copy (children included) with the same pairs; the copy is
  // detached and keeps the handles until a drawing gives it new ones.
  virtual std::unique_ptr<Record> cloneRecord() const;

 protected:
  friend class Drawing;
  friend class DxfReader;
  friend class UndoJournal;
  // The index of the first group with this code in `groups` (a record's pairs,
  // or its text's), outside the 102 groups and before the extended data and
  // any embedded object; -1 when absent.
  template <class Groups>
  static int groupIndex(const Groups &groups, int code) {
    const int n = static_cast<int>(groups.size());
    for (int i = 1; i < n; ++i) {
      const auto &p = groups[i];
      if (p.code == 1001 || p.code == 101) return -1;
      if (p.code == 102 && !p.value.empty() && p.value[0] == '{') {
        while (i + 1 < n && !(groups[i + 1].code == 102 && groups[i + 1].value == "}")) ++i;
        ++i;
        continue;
      }
      if (p.code == code) return i;
    }
    return -1;
  }
  // For a record whose groups are still only its file's text: the groups as
  // they stand in the text, into `out`, without reading them (for a look at a
  // few numbers of many records, which then hold no groups); false when the
  // groups are read, or a 102 group's value would read otherwise than it
  // stands.
  bool scanText(std::vector<TextPair> &out) const;
  // Index range of the subclass section named, [begin, end); begin = -1 when absent.
  std::pair<int, int> section(std::string_view subclass, bool last) const;
  int insertPoint(std::string_view subclass, bool last) const;
  void setHandleInternal(std::uint64_t h);
  // Gives a record read without a handle its handle group (code 5, after
  // the type) and keeps its text as read: the writer adds the handle line
  // to it, in the record's own padding, or leaves it out (handleAdded()).
  void addHandleKeepingText(std::uint64_t h);
  // Notes the groups held as those the file gave (asRead).
  void noteAsRead();
  // The text of the record in the file it was read from, which stays with
  // it: for writing it back as read, and for reading its groups (all
  // but the first) when they are first asked for. The file's text is the
  // drawing's (Drawing::file_) and is used only while the record is attached
  // to it (a record leaving its drawing settles first). Without `inFile`, the
  // record keeps a copy of its own. A record kept `unread` has no groups
  // meanwhile: its type is known apart (typeNumber).
  void keepSourceText(std::string_view text, bool inFile, bool unread);
  std::uint64_t pairsHash() const;
  // The pairs, read from the file text first where they are not yet.
  const Pairs &ps() const {
    if (unread_.load(std::memory_order_acquire)) readGroups();
    return pairs_ ? *pairs_ : noPairs();
  }
  Pairs &ps() {
    if (unread_.load(std::memory_order_acquire)) readGroups();
    return groups();
  }
  // The groups held (not read first), made an empty list when there are none.
  Pairs &groups() const {
    if (!pairs_) pairs_ = std::make_unique<Pairs>();
    return *pairs_;
  }
  static const Pairs &noPairs();
  void readGroups() const;
  // Reads the groups where they are still only text, noting whether the text
  // is what the writer writes for them (sourceTextDiffers).
  void readGroupsComparing() const;
  // From `file`, or (null) the drawing's file.
  void readKeptText(bool *differs, const DxfFileText *file = nullptr) const;
  // Reads the groups if not yet, and lets go of the file's text: a record
  // whose text differs from the writer's keeps a copy of its own.
  // A record out of its drawing (parked in the undo journal) settles with
  // the file its text is in given.
  void settleSource(const DxfFileText *file = nullptr) const;
  // Lets go of the groups, keeping `text` instead, a copy of its own of what
  // the drawing's writer gives for them (which reads back as the same
  // groups): they are read from it again when next asked for, as for a record
  // kept as its file's text. The caller must be the only one looking at the
  // record; `type` is the number of its type (typeNumber).
  void keepGroupsAsText(std::string_view text, std::uint8_t type);
  // Whether the record needs the text of the drawing's file, which it may only
  // use while attached: its text is in the file, or its groups are still to be
  // read (in the file's style).
  bool needsFile() const {
    return textAt_ == TextAt::File || unread_.load(std::memory_order_acquire);
  }
  // Forgets the text as read (the record is written from its groups).
  void dropSourceText() const;
  // The record's text is no longer in its drawing's file (DxfFileText::users).
  void letGoOfFile(const DxfFileText *file = nullptr) const;
  // The longest text a record keeps (a longer one has its groups read at once).
  static constexpr std::size_t kMaxKeptText = UINT32_MAX;

  // Where the record's text as read is.
  enum class TextAt : std::uint8_t { None, File, Own };

  // Laid out for size: a large drawing holds a million records or more, most
  // of them kept unread. The groups: null while there are none.
  mutable std::unique_ptr<Pairs> pairs_;
  mutable const char *text_ = nullptr;  // File: in drawing_'s file text; Own: new[] of its own
  mutable std::uint32_t textSize_ = 0;
  mutable std::uint32_t textHash_ = 0;  // of the pairs read, so that any change shows
  std::uint64_t handle_ = 0;
  std::uint64_t edits_ = 0;
  Drawing *drawing_ = nullptr;
  mutable std::atomic<bool> unread_{false};
  mutable TextAt textAt_ = TextAt::None;
  bool handleAdded_ = false;
  // Read from the drawing's file, textHash_ the hash of the groups read (also
  // without text kept).
  bool fromFile_ = false;
  // The type of a record kept unread, by its number in a table shared by all
  // records (typeNumber); 0 when its groups hold it.
  std::uint8_t type_ = 0;
  // Met already by the walk over the records changed lately (Drawing::keepChangedAsText).
  bool listed_ : 1 = false;
  // Its groups' bytes are counted among those held for changes (Drawing::settleChanges).
  bool counted_ : 1 = false;
  // The text kept is known to be what the writer writes for the groups read
  // from it (compared as they were read, or written by the writer).
  mutable bool textAsWritten_ : 1 = false;
  // Whether the record lies in the world's plane (Entity::extrusion): 0 not
  // known, 1 it does, 2 it does not. Forgotten whenever the groups change
  // (wherever edits_ counts a change).
  mutable std::atomic<std::uint8_t> plane_{0};
};

// For a pass that looks once at each record of a large drawing: a record
// whose groups were still only its file's text when the pass came to it lets
// go of them again when the pass leaves it (Record::forgetGroups), so that the
// groups of all are never held at once.
class GroupsReadOnce {
 public:
  explicit GroupsReadOnce(const Record &r) : r_(r), unread_(r.groupsUnread()) {}
  ~GroupsReadOnce() {
    if (unread_) r_.forgetGroups();
  }
  GroupsReadOnce(const GroupsReadOnce &) = delete;
  GroupsReadOnce &operator=(const GroupsReadOnce &) = delete;

 private:
  const Record &r_;
  bool unread_;
};

// The number of a record type in the table of types shared by all records
// (1 …), made when new; 0 when the table is full.
std::uint8_t typeNumber(std::string_view type);

// Makes the typed record for a group list: an entity class for entity types,
// a dictionary, xrecord or group for those objects, a layer or other table
// entry class for entries of the tables, else a plain Record.
enum class RecordPlace { Entity, Object, TableEntry };
std::unique_ptr<Record> makeRecord(Pairs pairs, RecordPlace place);
// The same for a type given apart from the groups (which are empty for a
// record whose groups are still to be read).
std::unique_ptr<Record> makeRecord(std::string_view type, Pairs pairs, RecordPlace place);

}  // namespace varnoth::cad
