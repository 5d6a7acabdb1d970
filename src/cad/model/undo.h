#pragma once

// The drawing's undo journal. While it records, the first change of a
// record in a step saves the record's prior state once (its groups, and the
// sub-entities of an entity); records added, erased or moved are logged
// with their place (the list, table or object list, and the index there),
// and an erased record is kept whole. Undoing a step plays its log back in
// reverse, so erased records come back where they stood with their
// handles, records added go, and changed records get their groups back.
// The entities one erase takes out of a list are moved into the step, not
// copied: the step costs their places, and they come back in one pass over
// the list. OOPS shares them with the step: whichever puts them back takes
// them, and an undo of OOPS gives them back to both.
// Records added one after another at the end of a list are logged as one
// run of their handles, and a record new in the step (its handle given
// after the step opened) needs no place in the set of records saved: adding
// a million entities costs a few bytes each.
// A record whose first change in a step finds it as the text that gives its
// groups (its file's, or the writer's it was kept as) hands that text over
// to the step, neither copied nor read again, and becomes it again when
// undone: MOVE of a million entities costs the step their places, and U
// puts back texts, not groups.
// What a step costs is what it changed, never a copy of the drawing: the
// saved states are cut down to the groups that differ from the record as
// it then stands (settled) when the step closes, and during a step once
// their bytes grow, so that a command that changes every record of a large
// drawing keeps a small step. A record settled during its step saves its
// state again at its next change.
// The groups a step keeps of a record are packed into one string (each
// group its code, its value's length and its value), and so is the whole
// state of a large record until it is settled: a record of a million groups
// (a draw-order table, an xrecord) costs its step about the bytes of its
// text, not a list of a million strings. A list's order before a reorder is
// kept as the runs of the new order it is made of, when they take less than
// the list's handles: moving a few entities in a list of millions keeps a
// few runs.
//
// Steps: the owner of the command line opens a step before a command (or a
// script) and closes it after; changes made between steps (through the
// automation interface) form a step of their own, closed by the next step
// or by Undo. The history keeps at most `depth` steps and `byteCap` bytes
// (the oldest go first); a step that grows past the cap alone cannot be
// undone, and the history before it is dropped with it; the journal's notice
// says so as the step closes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "cad/model/record.h"
#include "common/handle_map.h"

namespace varnoth::cad {

class Drawing;
class Entity;
struct DxfFileText;
class EntityList;
struct Block;
struct Table;
class TableEntry;

class UndoJournal {
 public:
  static constexpr size_t kDefaultDepth = 16;
  static constexpr size_t kDefaultBytes = size_t{64} << 20;

  explicit UndoJournal(Drawing &d);
  ~UndoJournal();
  UndoJournal(const UndoJournal &) = delete;
  UndoJournal &operator=(const UndoJournal &) = delete;

  // Recording is off until the owner of the command line turns it on.
  void setRecording(bool on);
  bool recording() const { return on_; }
  // With `drawingSized`, the bytes may grow to the drawing's own memory
  // (Drawing::ownBytes) where that is more than `byteCap`: a step of a large
  // drawing that changes all of it is kept as that of a small one is.
  void setLimits(size_t depth, size_t byteCap, bool drawingSized = false);
  // The bytes the history may hold now.
  size_t cap() const;

  // Opens a command's step, named for the command: changes logged since the
  // last step become a step of their own (without a name) first. Steps
  // nest: a step opened inside an open one (a host command that a program
  // command sends) belongs to the outer step, so one program command stays
  // one step.
  void beginStep(std::string name = {});
  // Closes the command's step (kept even when it changed nothing, so that
  // "undo 1" undoes that command); an inner step only ends its nesting.
  // Without an open step it closes the changes made since the last step
  // into a step of their own, when there are any.
  void endStep();
  // How many steps are open one inside the other.
  int nesting() const { return nest_; }
  // A place in the open step, and taking back what was logged after it (a
  // command that fails half-way leaves the drawing as it found it). False
  // when the step has overflowed the cap and cannot be taken back. The
  // records saved before the place are settled there, so that a record
  // changed on both sides of it goes back to its state at the place.
  size_t rollbackPoint() {
    settle(true, true);
    open_.joinFrom = open_.entries.size();
    return open_.entries.size();
  }
  bool rollback(size_t mark);
  // Undoes up to n steps (changes since the last step count as one);
  // returns how many were undone.
  size_t undo(size_t n);
  // The names of the steps the last undo took back, the latest first.
  const std::vector<std::string> &undoneNames() const { return undone_; }

  // A group: the steps opened between beginGroup and endGroup make one step
  // (named "GROUP"). An undo ends an open group first.
  void beginGroup();
  void endGroup();
  bool inGroup() const { return group_; }
  // A mark in the history; undoToMark takes back the steps after the last
  // mark (all of them when there is none) and the mark with them, and returns
  // how many steps it took back. Marks do not count as steps of undo(n).
  void mark();
  bool hasMark() const;
  size_t undoToMark();
  // Drops the whole history.
  void clear();

  // Steps kept (closed ones).
  size_t size() const { return steps_.size(); }
  bool empty() const { return steps_.empty(); }
  // Bytes held by the closed steps, by the open one, and by the last
  // closed step.
  size_t bytes() const { return bytes_; }
  size_t openBytes() const { return open_.bytes; }
  size_t lastStepBytes() const { return steps_.empty() ? 0 : steps_.back().bytes; }
  // Whether a step has overflowed the cap since it was opened.
  bool overflowed() const { return broken_; }
  // Told, in the words the command line shows (kStepNotKept), when a step
  // closes that grew past the cap and so cannot be undone: the owner of the
  // command line says so as the command ends, not at its U.
  void setNotice(std::function<void(const std::string &)> notice) { notice_ = std::move(notice); }
  static constexpr const char *kStepNotKept = "此命令的改动超出放弃记录的容量，不能放弃。";

  // ---- hooks the drawing calls (only while recording)
  // Before the record's groups or sub-entities change.
  void beforeChange(Record &r);
  // Before a header variable changes.
  void beforeHeaderChange();
  // Before a handle is given (the header's $HANDSEED moves).
  void beforeSeedChange();
  // A record was attached to the drawing: it is new in this step.
  void attached(const Record &r);
  void listInserted(EntityList &list, size_t index, std::uint64_t handle);
  void listRemoved(EntityList &list, size_t index, std::unique_ptr<Entity> e);
  // The entities one erase took out of one list, moved out of the drawing
  // with the places they held (ascending, in the list as it stood). A
  // record still kept as its file's text stays so (parked, Drawing::detach):
  // `file` keeps that text. An entity put back leaves a null in `items`.
  struct Erased {
    EntityList *list = nullptr;
    std::vector<size_t> at;
    std::vector<std::unique_ptr<Entity>> items;
    std::vector<std::uint64_t> owners;  // the owners they named, each once
    std::shared_ptr<const DxfFileText> file;
    Erased();
    ~Erased();
    Erased(const Erased &) = delete;
    Erased &operator=(const Erased &) = delete;
  };
  // Logs an erase (the drawing calls it once for each list it took from).
  void listErased(std::shared_ptr<Erased> run);
  // Before a reorder of the list: entity i of the new order is entity
  // from[i] of the list as it stands.
  void listReordered(EntityList &list, const std::vector<size_t> &from);
  void tableCreated(const std::string &name);
  void entryInserted(const std::string &table, size_t index, std::uint64_t handle);
  void entryRemoved(const std::string &table, size_t index, std::unique_ptr<TableEntry> e);
  void objectInserted(size_t index, std::uint64_t handle);
  void objectRemoved(size_t index, std::unique_ptr<Record> r);
  void blockInserted(size_t index);
  void blockRemoved(size_t index, std::unique_ptr<Block> b);
  // Something the step changed besides the drawing (the view the window
  // shows): `undo` puts it back when the step is undone or rolled back.
  void onUndo(std::function<void()> undo);
  // Whether the hooks should log now (recording, not restoring, not broken).
  bool active() const { return on_ && !restoring_ && !broken_; }
  // Cuts the open step's whole saved states down to what changed, but for
  // the latest few, as it does itself once they grow: before the drawing
  // lets go of the groups of records changed (Drawing::beforeChange), which
  // the cutting would read again.
  void settleSaved() {
    if (active()) settle(false, true);
  }

  // An estimate of the memory a record holds (groups and sub-entities).
  static size_t recordBytes(const Record &r);

  // ---- what an erase drops, for OOPS
  // Between keepDropped and takeDropped, whether or not the journal records,
  // it keeps a copy of each entity and object taken out of the drawing with
  // its place, and the groups of each record changed as they stood before
  // (a reactor list, a group's members, a block's list of references, a
  // sort table): what putBackDropped gives back.
  struct Dropped;
  void keepDropped();
  std::shared_ptr<Dropped> takeDropped();
  bool keeping() const { return keep_ != nullptr; }
  // Puts back what was dropped, as a change of the open step (U takes it
  // out again, and gives it back to OOPS): the entities and objects where
  // they stood, under their handles, and every list entry that named them,
  // in the records that stand as the erase left them. An entity or object
  // whose handle a record holds again (the erase undone) stays as it is.
  // Returns how many entities came back.
  size_t putBackDropped(Dropped &dropped);

 private:
  // Groups [at, at + count) of the record as it stands replaced by `prior`
  // (packed).
  struct Hunk {
    size_t at, count;
    std::string prior;
  };
  // What a saved state keeps of an entity's sub-entities, and of a record's
  // text as read: few records have either.
  struct Extra {
    std::vector<std::unique_ptr<Entity>> children;
    std::unique_ptr<Entity> seqEnd;
    // The record's text as its file gave it, where the record was as read
    // and its text is written otherwise than the writer would (padding,
    // escapes): given back with the groups, so that a change undone leaves
    // the record to be written as read. Only while the step holds it within
    // the cap: a step too large with it is kept without it.
    std::string text;
  };
  // Laid out for size: a step that moves a million entities keeps a million.
  struct Content {
    std::uint64_t handle = 0;
    // A record without a handle (an R12 drawing's table entries and the
    // tables' heads) is found by its place in memory, which stays its own
    // while the journal can name it: erased, it is kept in the journal.
    Record *bare = nullptr;
    // A large record's whole state is packed into the one value of `pairs`
    // (so that every entry of the journal stays as small as it was).
    Pairs pairs;
    // Settled: `pairs` is dropped, and the hunks (packed one after another:
    // each its place, the count of groups it replaces and the prior groups)
    // give back the prior groups from the record's groups when undone.
    std::string hunks;
    std::unique_ptr<Extra> extra;
    std::uint32_t bytes = 0;
    bool isPacked = false;
    bool entity = false;  // the sub-entities are saved and put back
    bool settled = false;
    Extra &more() {
      if (!extra) extra = std::make_unique<Extra>();
      return *extra;
    }
    const std::string &text() const;
  };
  struct Header {
    Pairs pairs;
  };
  // Records inserted into a list at index, index + 1, … in turn.
  struct ListInsert {
    EntityList *list;
    size_t index;
    std::vector<std::uint64_t> handles;
  };
  struct ListRemove {
    EntityList *list;
    size_t index;
    std::unique_ptr<Entity> e;
  };
  // Records whose first change in the step found them as the text that
  // gives their groups (their file's, or the writer's they were kept as):
  // the step keeps each one's text, handed over rather than copied, and
  // undone, the record is that text again, unread. Records changed one after
  // another join one run: moving a million entities costs their places.
  struct HeldText {
    std::uint64_t handle = 0;
    const char *text = nullptr;  // in `file` (holding one of its users), or a new[] of its own
    std::uint32_t size = 0;
    std::uint32_t hash = 0;  // of the groups it gives
    bool inFile = false;
    bool asWritten = false;
    bool fromFile = false;
    std::uint8_t type = 0;
  };
  // Items added one after another, kept in blocks that grow to a few
  // thousand: a run of a million grows without moving what it holds (a
  // vector's doubling would hold the old and the new array at once).
  template <class T>
  class Blocks {
   public:
    // Adds the item; returns the bytes of the block it took, if new.
    size_t push_back(const T &x) {
      size_t added = 0;
      if (blocks_.empty() || last_ == room(blocks_.size() - 1)) {
        added = room(blocks_.size()) * sizeof(T);
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(room(blocks_.size())));
        last_ = 0;
      }
      blocks_.back()[last_++] = x;
      return added;
    }
    // Calls f on each item, in the order added or (`backward`) the other way.
    template <class F>
    void forEach(F &&f, bool backward = false) {
      for (size_t k = 0; k < blocks_.size(); ++k) {
        const size_t b = backward ? blocks_.size() - 1 - k : k;
        const size_t n = b + 1 == blocks_.size() ? last_ : room(b);
        for (size_t i = 0; i < n; ++i) f(blocks_[b][backward ? n - 1 - i : i]);
      }
    }

   private:
    static size_t room(size_t block) { return block < 8 ? size_t{16} << block : 4096; }
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t last_ = 0;
  };
  struct HeldTexts {
    std::shared_ptr<const DxfFileText> file;  // the file the texts in it are in
    Blocks<HeldText> items;
    HeldTexts() = default;
    HeldTexts(HeldTexts &&) = default;
    HeldTexts &operator=(HeldTexts &&) = default;
    ~HeldTexts();
  };
  // An erase: undone, its entities go back.
  struct ListErase {
    std::shared_ptr<Erased> run;
  };
  // The entities of an erase that OOPS put back (index in the run, place in
  // the list): undone, they go back to the run.
  struct ListUnerase {
    std::shared_ptr<Erased> run;
    std::vector<std::pair<size_t, size_t>> placed;
  };
  // The list's order before a reorder: its handles, or (with `runs`, for
  // the list of `size` entities) the runs [start, start + length) of the
  // order after it, one after another.
  struct ListOrder {
    EntityList *list;
    std::vector<std::uint64_t> prior;
    std::vector<std::pair<size_t, size_t>> runs;
    size_t size = 0;
  };
  struct TableCreate {
    std::string name;
  };
  struct EntryInsert {
    std::string table;
    size_t index;
    std::uint64_t handle;
  };
  struct EntryRemove {
    std::string table;
    size_t index;
    std::unique_ptr<TableEntry> e;
  };
  struct ObjectInsert {
    size_t index;
    std::uint64_t handle;
  };
  struct ObjectRemove {
    size_t index;
    std::unique_ptr<Record> r;
  };
  struct BlockInsert {
    size_t index;
  };
  struct BlockRemove {
    size_t index;
    std::unique_ptr<Block> b;
  };
  struct Call {
    std::function<void()> undo;
  };
  using Entry = std::variant<Content, HeldTexts, Header, ListInsert, ListRemove, ListErase,
                             ListUnerase, ListOrder, TableCreate, EntryInsert, EntryRemove,
                             ObjectInsert, ObjectRemove, BlockInsert, BlockRemove, Call>;
  struct Step {
    std::string name;
    bool mark = false;
    std::vector<Entry> entries;
    size_t bytes = 0;
    bool command = false;
    bool header = false;                          // the header is saved
    HandleSet seen;                               // records saved or new in this step
    std::unordered_set<const Record *> seenBare;  // records without a handle saved
    // The drawing's records, and its header, were as read when the step
    // opened: undoing the step makes them so again (an R12 drawing without
    // handles is then written as read, a header without a seed without one).
    bool asRead = false;
    bool headerAsRead = false;
    // $HANDSEED as it stood before the step gave its first handle: undone,
    // the header holds it again (the drawing's own seed stays where it got
    // to, so that no handle is given twice).
    bool seedSaved = false;
    size_t seedAt = 0;  // the entries logged before it was saved
    std::optional<std::string> seed;
    // Handles from this one on were given in this step: their records are new.
    std::uint64_t firstNew = ~std::uint64_t{0};
    // The first entry that later insertions may join (a rollback point
    // stands before it).
    size_t joinFrom = 0;
    // The texts as read were let go to keep the step within the cap: the
    // step keeps no more.
    bool textsDropped = false;
    std::vector<size_t> whole;  // entries holding whole saved states
    size_t unsettledBytes = 0;  // their bytes since the last settling
  };
  // Cuts the whole saved states down to the groups that changed: all of
  // them, or only those of records of ordinary size. With `forget`, the
  // records settled save their state again when they change next (the step
  // goes on).
  void settle(bool all, bool forget);
  // The record a saved state belongs to, while it is in the drawing.
  Record *recordOf(const Content &c) const;
  // Marks the record's state saved in the open step; false when it was already.
  bool see(const Record &r);
  // The record of that handle, or the one without a handle at `bare`, is to
  // save its state again when it changes next.
  void unsee(std::uint64_t handle, const Record *bare);
  void unsee(const Record &r) { unsee(r.handle(), &r); }
  // Notes in the open step whether the drawing's records and its header
  // are as its file gave them; backAsRead makes them count as read again
  // where they were when the step opened.
  void noteAsRead();
  void backAsRead(const Step &s);
  // Puts back the step's $HANDSEED as it stood before the step gave handles.
  void restoreSeed(const Step &s);
  static std::string diff(const Pairs &prior, const Pairs &now);
  static void applyHunks(Pairs &p, const std::string &hunks);
  // A copy of the record as it stands, as read where it was (put back, it is
  // written as read), with its text as read where the writer would write its
  // groups otherwise (`withText`).
  template <class T>
  static std::unique_ptr<T> copyOf(const T &from, bool withText);
  // A saved whole state's groups (unpacked when packed), taken out of it.
  static Pairs takeSaved(Content &c);
  size_t settleBytes() const;

  void add(Entry e, size_t bytes);
  // Counts bytes more in the open step (cutting, trimming or overflowing).
  void charge(size_t bytes);
  // A fresh open step, its new records counted from the drawing's handle seed.
  void startOpen();
  void closeOpen(bool keepEmpty);
  std::vector<std::string> undone_;
  bool group_ = false;
  // Takes back the last step (a mark goes without being counted); returns
  // whether it was a mark.
  bool undoLast();
  void trim();
  void apply(Entry &e);
  // Lets go of the texts as read kept in the open step (the records are then
  // written from their groups after U, as the writer writes them): what a
  // step must keep to be undone goes before them.
  void dropTexts();
  void overflow();

  // Keeps the record's text as its prior state, handed over by the record
  // (neither copied nor freed), where it has one that gives its groups and
  // no sub-entities; false otherwise.
  bool keepText(Record &r);
  // Makes the record that text again, unread (the entry's text taken).
  void backToText(Record &r, HeldText &t, const std::shared_ptr<const DxfFileText> &file);
  static void freeText(HeldText &t, const DxfFileText *file);
  // The dropped records' saved state, kept beside the step's own.
  void keepState(Record &r);
  // Whether the list is one of the drawing's.
  bool liveList(const EntityList *list) const;
  // Puts the run's entities back where they stood (with `oops`, only those
  // whose handles no record holds), in one pass over the list; notes each
  // one's index in the run and its place in `placed`, and their records'
  // handles in `back`.
  void restoreErased(Erased &run, bool oops, std::vector<std::pair<size_t, size_t>> &placed,
                     std::vector<std::uint64_t> &back);
  // Takes the entities put back out of the list again, into the run.
  void takeErased(Erased &run, const std::vector<std::pair<size_t, size_t>> &placed);
  // Lets go of the file's text that the run's parked records still keep.
  static void letGoOfParked(Erased &run);
  std::unique_ptr<Dropped> keep_;

  Drawing &d_;
  std::function<void(const std::string &)> notice_;
  bool on_ = false;
  bool restoring_ = false;
  bool broken_ = false;
  int nest_ = 0;
  size_t depth_ = kDefaultDepth;
  size_t cap_ = kDefaultBytes;
  bool sized_ = false;
  std::deque<Step> steps_;
  Step open_;
  size_t bytes_ = 0;
};

}  // namespace varnoth::cad
