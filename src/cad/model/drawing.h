#pragma once

// The drawing in memory: header variables, tables, blocks, model space and
// paper space, objects. Everything read from a DXF file is kept (record.h);
// handles are unique across the drawing and new records get theirs from the
// handle seed. Model space keeps creation order: every new entity is
// appended at its end.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cad/model/entity.h"
#include "cad/model/record.h"
#include "common/handle_map.h"

namespace varnoth::cad {

class UndoJournal;
struct DxfFileText;

// A file that cannot be read or written. `line` is the 1-based line number
// of the fault in the file, 0 when none applies.
class DxfError : public std::runtime_error {
 public:
  DxfError(const std::string &message, long line = 0) : std::runtime_error(message), line_(line) {}
  long line() const { return line_; }

 private:
  long line_;
};

// A symbol-table entry (LAYER, LTYPE, STYLE, APPID, BLOCK_RECORD, ...).
class TableEntry : public Record {
 public:
  using Record::Record;
  std::string name() const { return str(2); }
  int flags() const { return static_cast<int>(integer(70)); }
};

class Layer : public TableEntry {
 public:
  using TableEntry::TableEntry;
  bool isOn() const { return integer(62, 7) >= 0; }  // a negative colour means off
  void setOn(bool on);
  bool frozen() const { return (flags() & 1) != 0; }
  void setFrozen(bool f);
  bool locked() const { return (flags() & 4) != 0; }
  void setLocked(bool l);
  // Whether its entities are printed: its plot flag (group 290, 0 not printed) is not 0, and it
  // is not the layer DEFPOINTS.
  bool plotted() const { return integer(290, 1) != 0 && printableName(name()); }
  // Whether a layer of the name may be printed at all: any but DEFPOINTS (in any letter case),
  // the layer of dimensions' definition points, which CAD never prints.
  static bool printableName(std::string_view name);
  int color() const;  // always positive
  void setColor(int aci);
  std::string linetype() const { return str(6, "CONTINUOUS"); }
  void setLinetype(const std::string &name) { set(6, name, "AcDbLayerTableRecord"); }
};

struct Table {
  std::string name;              // "LAYER", "LTYPE", ...
  std::unique_ptr<Record> head;  // the TABLE record
  std::vector<std::unique_ptr<TableEntry>> entries;
  std::string endText;  // the ENDTAB record as read (with any comments); empty: written anew
};

// The text of the file a drawing was read from, for the parts outside the
// records that writing repeats as they were: so that a drawing written
// unchanged gives back the file byte for byte. Empty for a new drawing.
struct DxfSource {
  std::string prefix;  // byte-order mark and comments before the first section
  // "0 SECTION / 2 name" with the comments up to the first record, and
  // "0 ENDSEC" with the comments after it, by section name.
  std::unordered_map<std::string, std::string> sectionHeads, sectionEnds;
  std::string tail;  // "0 EOF" and whatever follows it
  // Header variables whose text differs from what writing them gives: by
  // upper-case name ("" for groups before the first variable), the pairs
  // read and their text.
  std::unordered_map<std::string, std::pair<Pairs, std::string>> header;
  // Sections kept as groups, whose text differs from what writing them gives.
  std::unordered_map<std::string, std::string> rawSections;
  // The names of table entries and blocks spelt otherwise than the writer
  // spells them, by table and name, and the header variables naming entries
  // as read, by upper-case name (noteNameSpellings).
  std::unordered_map<std::string, std::string> names, headerNames;
};

// An ordered list of entities: model space, paper space or a block.
class EntityList {
 public:
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Entity &at(size_t i) const { return *items_.at(i); }
  Entity *back() const { return items_.empty() ? nullptr : items_.back().get(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // Index of the entity, or -1. Entities looked up once are found again
  // without a walk over the list.
  long indexOf(const Entity &e) const;
  // Takes the positions of the whole list now (a drawing just read), so
  // that later look-ups need no walk.
  void takePositions() const;
  std::uint64_t ownerHandle() const { return owner_; }

 private:
  friend class Drawing;
  friend class DxfReader;
  friend class UndoJournal;
  std::vector<std::unique_ptr<Entity>> items_;
  std::uint64_t owner_ = 0;  // the BLOCK_RECORD handle
  // Where each entity stood when last seen, by its handle; checked on every
  // use, so an entry made stale by a change of the list is never trusted.
  // Flat and by handle: the positions of a million entities are taken, and
  // looked up in drawing order, without an allocation each or a jump across
  // memory each.
  mutable HandleMap<std::uint32_t> positions_;
  // The list's size and ends when the positions were last taken afresh.
  mutable size_t takenSize_ = 0;
  mutable const Entity *takenFront_ = nullptr, *takenBack_ = nullptr;
  // The index of an entity whose position was taken, looked for outward from
  // that position (edits before it move it by a few places); -1 when the
  // positions do not know it.
  long knownIndex(const Entity &e) const;
};

struct Block {
  std::unique_ptr<Record> begin;  // BLOCK
  EntityList entities;
  std::unique_ptr<Record> end;  // ENDBLK
  std::string name() const { return begin ? begin->str(2) : std::string(); }
  Point3 basePoint() const;
};

class Dictionary : public Record {
 public:
  using Record::Record;
  // Entries in stored order: key (group 3) and handle (350 or 360).
  std::vector<std::pair<std::string, std::uint64_t>> entries() const;
  std::uint64_t get(std::string_view key) const;  // 0 when absent; keys compared without case
  void set(std::string_view key, std::uint64_t handle, bool hardOwner = false);
  bool remove(std::string_view key);
  // Changes whenever an entry may have gone or changed its key: on remove()
  // and on any change of the groups other than through set().
  std::uint64_t generation() const;

 private:
  // Where each key stands (upper-case key -> index of its group 3, the
  // first entry of that key), beside the ordered groups, so that a look-up
  // or an addition in a dictionary of many entries needs no walk. Taken
  // afresh whenever the groups changed other than through set().
  struct KeyIndex {
    std::unordered_map<std::string, int> at;
    std::uint64_t edits = ~std::uint64_t{0};  // the record's edit count it stands for
    size_t size = 0;                          // and the number of its groups
    int end = 0;                              // the first group after the entries
  };
  // The index of the key's entry, or -1.
  int keyIndex(std::string_view key) const;
  const KeyIndex &index() const;
  mutable KeyIndex index_;
  mutable std::uint64_t generation_ = 0;
  mutable std::mutex indexLock_;
};

class XRecord : public Record {
 public:
  using Record::Record;
  // The data groups (after the AcDbXrecord marker and the cloning flag 280).
  Pairs data() const;
  void setData(const Pairs &data);
};

class Group : public Record {
 public:
  using Record::Record;
  std::string description() const { return str(300); }
  void setDescription(const std::string &d) { set(300, d, "AcDbGroup"); }
  bool selectable() const { return integer(71, 1) != 0; }
  void setSelectable(bool s) { setInt(71, s ? 1 : 0, "AcDbGroup"); }
  bool unnamed() const { return integer(70) != 0; }
  std::vector<std::uint64_t> entities() const;
  void setEntities(const std::vector<std::uint64_t> &handles);
};

// A view of model space as a viewport holds it: the centre of what it
// shows, its height and its width / height.
struct ViewportView {
  double centreX = 0, centreY = 0, height = 0, aspect = 0;
};

class Drawing {
 public:
  // A new drawing in the R2000 format, with the tables a CASS drawing needs:
  // layer "0", linetypes ByBlock, ByLayer and CONTINUOUS, text style
  // STANDARD, application ACAD, the model and paper space block records and
  // the root dictionary with ACAD_GROUP. Code page ANSI_936.
  Drawing();
  ~Drawing();
  Drawing(const Drawing &) = delete;
  Drawing &operator=(const Drawing &) = delete;

  // ---- files (dxf_reader.cpp, dxf_writer.cpp)
  // When the groups of the entities are read: as they are first asked for
  // (the entities keep the file's text meanwhile; a drawing opened and
  // saved reads few of them), or all at once, on several cores, for a
  // drawing that is drawn whole.
  enum class Groups { OnFirstUse, AtOnce };
  // Reads a DXF file into a new drawing; throws DxfError.
  static std::unique_ptr<Drawing> read(const std::filesystem::path &path,
                                       Groups groups = Groups::OnFirstUse);
  // Reads from memory; `name` names the source in messages.
  static std::unique_ptr<Drawing> readFromMemory(std::string_view bytes, const std::string &name);
  // Replaces this drawing by the file's; on failure throws and this drawing
  // stays as it was.
  void load(const std::filesystem::path &path);
  // Writes the drawing in its version through a temporary file renamed into
  // place; throws DxfError.
  void save(const std::filesystem::path &path) const;
  std::string toDxf() const;
  const std::filesystem::path &path() const { return path_; }
  void setPath(const std::filesystem::path &p) { path_ = p; }

  // ---- header
  std::string version() const;  // "AC1015"
  // ANSI_936 and the like; the file's $DWGCODEPAGE, ANSI_936 when the file
  // has none.
  std::string codePage() const;
  // A header variable's groups (name with or without the "$"); nullopt when
  // the drawing does not hold it.
  std::optional<Pairs> variable(std::string_view name) const;
  double realVariable(std::string_view name, double def = 0) const;
  long long intVariable(std::string_view name, long long def = 0) const;
  std::string stringVariable(std::string_view name, std::string_view def = {}) const;
  Point3 pointVariable(std::string_view name) const;
  // Sets (or adds at the end of the header) a variable.
  void setVariable(std::string_view name, const Pairs &value);
  void setRealVariable(std::string_view name, double v, int code = 40);
  void setIntVariable(std::string_view name, long long v, int code = 70);
  void setStringVariable(std::string_view name, const std::string &v, int code = 1);
  // Every variable in stored order (name with "$").
  std::vector<std::pair<std::string, Pairs>> variables() const;

  // ---- running object snaps (OSMODE)
  // The snap modes in effect while the drawing is open: its $OSMODE, else
  // kDefaultRunningSnaps (a new drawing's template holds it too). The bit
  // 16384 turns them off (F3) and keeps the modes, as CAD keeps them: a
  // pick snaps to nothing while it is set. The window, scripted picks and
  // the OSMODE variable all read them here.
  static constexpr int kDefaultRunningSnaps = 4133;  // end, centre, intersection, extension
  int runningSnaps() const;
  // Sets the snap modes in effect. They are kept outside the drawing, as
  // CAD keeps them: a change of them alone is no change of the drawing
  // (none is counted, the journal keeps nothing, and undoing a step leaves
  // them as they are); a drawing saved carries them in its $OSMODE, and
  // setting the modes already in effect leaves the header as read.
  void setRunningSnaps(long long modes);

  // ---- the view it is saved with
  // The view of the drawing's *ACTIVE viewport (the first entry of that
  // name) as the drawing holds it; a new drawing's where it has none.
  ViewportView activeViewport() const;
  // The view the drawing is written with from now on, as CAD saves its
  // current view: in its *ACTIVE viewport (made where it has none) and in
  // $VIEWCTR and $VIEWSIZE (added where the header lacks them). Only the
  // writer reads it: it is no change of what the drawing holds (none is
  // counted, the journal keeps nothing), and a drawing never given one is
  // written as read.
  void setWrittenView(const ViewportView &v) { writtenView_ = v; }
  const std::optional<ViewportView> &writtenView() const { return writtenView_; }

  // ---- tables
  Table *table(std::string_view name);
  const Table *table(std::string_view name) const;
  const std::vector<std::unique_ptr<Table>> &tables() const { return tables_; }
  // An entry of a table by name (compared without case), or null.
  TableEntry *tableEntry(std::string_view table, std::string_view name) const;
  // The entry, made with default groups when absent.
  TableEntry &addTableEntry(std::string_view table, const std::string &name);
  std::vector<Layer *> layers() const;
  Layer *layer(std::string_view name) const;
  Layer &addLayer(const std::string &name);
  bool isRegisteredApp(std::string_view app) const { return tableEntry("APPID", app) != nullptr; }
  void registerApp(const std::string &app) { addTableEntry("APPID", app); }

  // ---- blocks and spaces
  EntityList &modelSpace() { return modelSpace_; }
  const EntityList &modelSpace() const { return modelSpace_; }
  EntityList &paperSpace() { return paperSpace_; }
  const EntityList &paperSpace() const { return paperSpace_; }
  const std::vector<std::unique_ptr<Block>> &blocks() const { return blocks_; }
  Block *block(std::string_view name) const;
  // A new block definition (with its block record); the existing one when
  // the name is taken.
  Block &addBlock(const std::string &name, const Point3 &base = {});
  // Removes a block definition with its entities and its block record;
  // false when there is none. References to it are not looked for.
  bool eraseBlock(std::string_view name);
  // Removes a table entry by name; false when there is none.
  bool eraseTableEntry(std::string_view table, std::string_view name);

  // A new entity of the DXF type given, with the current properties
  // (applyCurrentProperties), appended at the end of `where` (model space
  // when null).
  Entity &add(std::string_view type, EntityList *where = nullptr);
  // Gives an entity the properties every new entity takes: the current
  // layer ($CLAYER), the current colour ($CECOLOR, an explicit colour or
  // ByBlock; ByLayer leaves the entity without one), the current linetype
  // ($CELTYPE; ByLayer leaves the entity without one) and, to a text, a
  // multi-line text or an attribute definition, the current text style
  // (currentTextStyle; Standard, or none, leaves it without one).
  void applyCurrentProperties(Entity &e) const;
  // The text style new texts take: the entry of the STYLE table that
  // $TEXTSTYLE names (Standard when the variable is missing); null when the
  // table has no such entry.
  const TableEntry *currentTextStyle() const;
  template <class T>
  T &add(std::string_view type, EntityList *where = nullptr) {
    return dynamic_cast<T &>(add(type, where));
  }
  // Appends an entity made elsewhere; it gets new handles where its own are
  // 0 or taken, and the owner of the list.
  Entity &append(std::unique_ptr<Entity> e, EntityList *where = nullptr);
  // A copy of the entity (new handles, no extension dictionary) appended
  // at the end of the list the original is in.
  Entity &copy(const Entity &e);
  // Puts `e` in the place of the entity, with its handle: the same list and
  // place in it, so that groups, reactors and extension dictionaries that
  // name the handle now name `e`. The entity given is gone (undo brings it
  // back); returns `e` as it stands in the drawing, or null when the entity
  // is not in it.
  Entity *replace(const Entity &old, std::unique_ptr<Entity> e);
  // Removes the entity from its list; false when it is not in the drawing.
  // The drawing keeps no leftovers of it: it leaves the groups that held it
  // and the reactor lists of the records it referred to, an associative
  // hatch that it bounded forgets it, and its extension dictionary goes
  // with what that dictionary owns.
  bool erase(const Entity &e);
  // Removes each of the entities as erase does, clearing what names them in
  // one pass at the end (a block's list of its references shrinks once, not
  // once an entity); returns how many were in the drawing.
  size_t erase(const std::vector<const Entity *> &entities);
  // The list that holds the entity, or null.
  EntityList *listOf(const Entity &e);
  // Where entities go in the drawing order of their list.
  enum class OrderPlace { Front, Back, Above, Under };
  // Moves the entities given (handles) within `list`, in place: handles,
  // groups, reactors, xdata and extension dictionaries stay as they are, and
  // the moved entities keep their order among themselves. Front and Back put
  // them at the end (drawn last) or the start of the list; Above and Under
  // just after the last / before the first of the `reference` entities.
  // Handles not in the list are passed over. Returns false when nothing can
  // be moved (no entity, or no reference for Above / Under).
  bool reorder(EntityList &list, const std::vector<std::uint64_t> &handles, OrderPlace place,
               const std::vector<std::uint64_t> &reference = {});
  // Puts the list's entities in the order given, which must name each of
  // them once; false (and nothing changed) otherwise. Undo puts them back.
  bool setOrder(EntityList &list, const std::vector<std::uint64_t> &order);

  // ---- objects
  const std::vector<std::unique_ptr<Record>> &objects() const { return objects_; }
  Dictionary *rootDictionary() const;
  Dictionary *dictionary(std::uint64_t handle) const;
  // A dictionary in the root dictionary by name, made when absent.
  Dictionary &namedDictionary(const std::string &name);
  // The record's extension dictionary, made when absent.
  Dictionary &extensionDictionary(Record &owner);
  // Sets an xrecord in a dictionary (made or replaced in place).
  XRecord &setXRecord(Dictionary &dict, const std::string &key, const Pairs &data);
  XRecord *xrecord(const Dictionary &dict, std::string_view key) const;
  // Groups of the ACAD_GROUP dictionary in its order.
  std::vector<std::pair<std::string, Group *>> groups() const;
  Group *group(std::string_view name) const;
  Group &addGroup(const std::string &name, const std::vector<std::uint64_t> &entities = {});
  // The first name "*A1", "*A2", ... that no group has.
  std::string freeAnonymousGroupName() const;
  // Appends a new object made from the groups given (handle and owner set).
  Record &addObject(Pairs pairs, std::uint64_t owner);
  // Removes an object and the objects it owns (hard-owner references 360,
  // and the entries of a dictionary that it owns), out of the dictionary
  // that holds it; false when there is no such object.
  bool eraseObject(std::uint64_t handle);

  // ---- handles
  Record *handleToObject(std::uint64_t handle) const;
  Record *handleToObject(std::string_view handle) const {
    return handleToObject(parseHandle(handle));
  }
  // Takes a new handle from the seed ($HANDSEED is kept one ahead).
  std::uint64_t newHandle();
  // The first handle from `next` on that no record holds and that is past
  // every handle the drawing has read or given (its seed); `next` moves
  // past it. Every record added takes its handle here: the drawing's own
  // through newHandle, those the writer makes (an R12 form, a viewport for
  // the view) from a `next` of the writer's.
  std::uint64_t freeHandle(std::uint64_t &next) const;
  // Moves the handle seed ($HANDSEED) past the handle when it is not already.
  void seedPast(std::uint64_t handle);
  // The highest handle there is. The seed cannot be moved past it: a
  // record holding it leaves the seed there, and it is never given.
  static constexpr std::uint64_t kTopHandle = ~std::uint64_t{0};
  // The seed past every handle the drawing has read or given: the one CAD
  // writes. kTopHandle once the handles below the top are used up; handles
  // are then given from the free ones below the highest.
  std::uint64_t handleSeed() const { return seed_; }
  // Whether a seed read from the header is past every handle the drawing
  // holds (what a save after U finds: the step's seed given back).
  bool seedPastHeld(std::uint64_t seed) const {
    return seed != 0 && seed <= seed_ && handles_.highest() < seed;
  }
  // Whether anything the drawing holds, records or header, changed since it
  // was read (a new drawing: made).
  bool changedSinceRead() const { return revision() != asRead_ || headerChanges_ != headerAsRead_; }
  // An R12 drawing read without handles gives its entities handles for the
  // program's use; while it is as read, it is written as read, without
  // them. Once it has changed, the handles are written, with $HANDLING 1
  // and $HANDSEED.
  bool handlesUnwritten() const { return handleFree_ && revision() == asRead_; }
  // The header as written: the drawing's, with $HANDLING 1 and $HANDSEED
  // where the handles the drawing gave at load are written.
  Pairs headerToWrite() const;
  // Sets $HANDSEED of a header to be written to `seed`, added after
  // $HANDLING (where AutoCAD has it) or at the end where it lacks one.
  static void putHandleSeed(Pairs &header, std::uint64_t seed);
  // Sets a variable of a header to be written to `value` where the header
  // holds it, else adds it after the variable `after` (or at the end).
  static void putHeaderVariable(Pairs &header, std::string_view name, std::string_view after,
                                const Pairs &value);

  // Entities read from a file keep their text and read their groups when
  // first asked for (a drawing opened and saved needs few of them). This
  // reads them all now, on several cores, for a drawing about to be drawn,
  // and lets the file's text go (records whose text differs from the
  // writer's keep a copy of their own).
  void readAllGroups() const;

  // ---- raw structure, for the writer
  // The sections in the order read (the writer adds those the drawing needs
  // and lacks).
  const std::vector<std::string> &sectionOrder() const { return sectionOrder_; }
  const Pairs &headerPairs() const { return header_; }
  const Pairs *rawSection(const std::string &name) const;
  // A section kept as read, for a change: made with the `head` pairs and
  // placed after OBJECTS when the drawing has none.
  Pairs &rawSectionForEdit(const std::string &name, const Pairs &head);
  // Copies of the records of `from`'s solid modeller's data (the ACDSDATA
  // section: a body of R2013 and later) whose subjects are among `subjects`
  // (old handle -> new), naming the new handles, added to this drawing's
  // section (made, with `from`'s head and schemas, where this drawing has
  // none); undone with the step.
  void copyModelerRecords(const Drawing &from,
                          const std::unordered_map<std::uint64_t, std::uint64_t> &subjects);
  // Adds a record of the solid modeller's section keeping `bytes` as the
  // body (SAB) of the entity of the handle: the section is made where the
  // drawing has none. Undone with the step.
  void addModelerBody(std::uint64_t subject, std::string_view bytes);
  // The body (SAB bytes) the solid modeller's section keeps for the entity
  // of the handle; empty when it keeps none.
  std::string modelerBody(std::uint64_t subject) const;
  // Puts `bytes` in the place of that body (its size and chunks written
  // anew); undone with the step, which gives the section back as read.
  // False when the section keeps no body for the entity.
  bool setModelerBody(std::uint64_t subject, std::string_view bytes);
  // Adds the entries a file of AutoCAD 2000 or later lists in CLASSES for
  // images (IMAGE, IMAGEDEF, IMAGEDEF_REACTOR) that it lacks; nothing for a
  // drawing without a CLASSES section.
  void declareImageClasses();
  // Adds a class to the CLASSES section (when the file has one) unless it
  // is listed already.
  void declareClass(const char *dxfName, const char *cppName, const char *flags, bool entity);
  bool paperSpaceFirst() const { return paperFirst_; }
  // The file's line ends ("\r\n" or "\n").
  const std::string &lineEnd() const { return lineEnd_; }
  // The width group codes are right-aligned to ("  0", " 10": 3; 1 for none).
  int codeWidth() const { return codeWidth_; }
  const DxfSource &source() const { return source_; }
  // What the load found and mended or worked around, one line each, for the
  // command line ("块“A”插入它自己……").
  const std::vector<std::string> &loadNotes() const { return loadNotes_; }
  // Whether the block inserts itself, directly or through other blocks (a
  // damaged drawing, found when it was read): such blocks are drawn and
  // exploded one level only. Names compared without case.
  bool blockInCycle(std::string_view name) const;
  // The text encoding the file was read with, which writing keeps: its code
  // page and whether it is UTF-8 (R2007 and later).
  const std::string &fileCodePage() const { return fileCodePage_; }
  bool utf8File() const { return utf8File_; }

  // Gives a record (and its children) to the drawing: handle, owner, map.
  void attach(Record &r, std::uint64_t owner);
  // Takes a record (and its children) out of the handle map. A record
  // `parked` (moved into the undo journal by an erase) keeps its text in the
  // drawing's file as it is, unread: the journal holds the file's text while
  // it holds the record. Its handle is never given to another record.
  // `ownerNoted`: the caller notes the owner's change itself (an erase of
  // many records from one list notes their owner once).
  void detach(Record &r, bool parked = false, bool ownerNoted = false);

  // ---- changes, for views that follow the drawing
  // A count of the changes made: records attached, detached or changed.
  std::uint64_t revision() const { return changeBase_ + changeLog_.size(); }
  // A count of every change of what the drawing holds: its records and its
  // header variables. Whatever changes the drawing moves it; what only
  // reads it (a listing, a write of its entities to another file, a command
  // cancelled before it changed anything) leaves it as it was.
  std::uint64_t changeCount() const { return revision() + headerChanges_; }
  // Notes a change of the record with this handle (records call it).
  void noteChange(std::uint64_t handle);
  // The handles changed since the revision given, in order (repeats kept);
  // a record taken out of the drawing is noted as its handle | kRemoved.
  // False when the log no longer reaches back that far, the drawing was
  // replaced by load(), or the order of a list changed since (setOrder): the
  // caller then has to look at everything again.
  bool changesSince(std::uint64_t revision, std::vector<std::uint64_t> &handles) const;
  static constexpr std::uint64_t kRemoved = std::uint64_t{1} << 63;
  // Before a record changes: its undo journal saves the prior state, and
  // the change is noted (Record::touch calls it).
  void beforeChange(Record &r);
  // Of a drawing read from a file, or made new, that holds more than
  // kHeldWhole records, the records changed before the last kHeldChanges
  // records changed keep their groups as the text writing them gives
  // (keepChangedAsText), so that a command changing or adding every record of
  // a large drawing never holds the groups of all of them. A drawing of up to
  // kHeldWhole records keeps the groups of every record changed or added, as
  // the records of an ordinary drawing keep theirs for the commands that read
  // them next: giving them up would only have them read again. Either way the
  // groups held take no more than the bytes bound below: a drawing of large
  // records (long extended data) holds those of the records changed last. Their
  // groups are let go, so this is called only where no one holds a reference
  // into a record's groups: at the end of a command (UndoJournal::endStep) and
  // between the entities of a loop over a selection that holds nothing of the
  // last one.
  void settleChanges();
  // How many records changed last keep their groups (at least one), and up
  // to how many records a drawing keeps those of all it changed: a larger
  // drawing keeps few, so that the walk over the list (each time at least
  // kWalkAfter changes more have come) meets each record about once, while
  // the command still has it at hand, and the groups it lets go serve the
  // records made next. The memory the groups so held may take
  // (Record::heldBytes): in a drawing read from a file, a quarter of the
  // file's size, at least kHeldBytes; in one made new, whose records hold no
  // file's text, kHeldNewBytes. The record changed last keeps its groups
  // whatever they take.
  static constexpr std::size_t kHeldChanges = std::size_t{1} << 10;
  static constexpr std::size_t kWalkAfter = std::size_t{1} << 14;
  static constexpr std::size_t kHeldWhole = std::size_t{1} << 19;
  static constexpr std::size_t kHeldBytes = std::size_t{128} << 20;
  static constexpr std::size_t kHeldNewBytes = std::size_t{1} << 30;
  // The bounds, for a look at the keeping with few records: a drawing of up
  // to `wholeUpTo` records (no fewer than `records`) keeps all it changed,
  // within `bytes` (0: as the drawing's own bound says); the list is walked
  // each time half as many changes more have come, however few.
  void setHeldChanges(std::size_t records, std::size_t wholeUpTo = 0, std::size_t bytes = 0) {
    heldChanges_ = std::max<std::size_t>(records, 1);
    heldWhole_ = std::max(wholeUpTo, heldChanges_);
    heldBytesBound_ = bytes;
    walkAfter_ = 0;
  }

  // ---- multi-column texts as files before 2018 keep them
  // For an MTEXT that such a file wrote as a later column of a multi-column text (the columns
  // are MTEXT entities of their own): the MTEXT of its first column, whose extended data names
  // it (mtextLinkedColumns); null for any other handle. Through an index of the drawing's
  // column links, brought up to date with the changes since it was made; safe on several
  // threads at once.
  const MText *mtextFirstColumn(std::uint64_t handle) const;

  // An estimate of the memory the drawing holds: its file's text while
  // records keep theirs in it, and each record's own part. A step of the
  // undo journal may take as much (UndoJournal::setLimits).
  std::size_t ownBytes() const;

  // ---- undo (undo.h): the journal of the changes made, off until the
  // command line turns it on; replacing the drawing (load) empties it.
  UndoJournal &journal() { return *journal_; }

 private:
  friend class DxfReader;
  friend class UndoJournal;
  friend class Record;
  // Puts a record taken out earlier (and its children) back in the handle
  // map as it was, handles and owner unchanged.
  void relink(Record &r);
  // What records taken out of the drawing leave behind, noted before they
  // go (noteLeftovers) and cleared once they are out (clearLeftovers): every
  // place that takes records out goes through the two.
  struct Leftovers {
    std::unordered_set<std::uint64_t> gone;  // the records' handles
    std::vector<std::uint64_t> watchers;     // in their reactor lists
    std::vector<std::uint64_t> referred;     // every handle they refer to
    std::vector<std::uint64_t> dicts;        // their extension dictionaries
    std::vector<std::uint64_t> owned;        // objects they own through their bodies (360)
    // The blocks the block references among them insert, by name as held:
    // how many references each.
    std::map<std::string, size_t, std::less<>> inserted;
    bool entities = false;  // whether any is an entity (groups list those)
  };
  // Notes the record, its sub-entities and sequence end; gives the record's
  // owner as it names it (read from its file's text where it is still held
  // so, as the rest).
  static std::uint64_t noteLeftovers(Record &r, Leftovers &l);
  // Clears what the records noted leave: the groups and associative hatches
  // that list them forget them, the reactor lists of the records they
  // referred to drop them, and their extension dictionaries and owned
  // objects go with what those own. `stays` is what a record put in their
  // place (replace) still holds under the same handles: that is kept.
  void clearLeftovers(const Leftovers &l, const Leftovers *stays = nullptr);
  // Who names whom among the records that are no entities (table entries and
  // objects): for each handle, the records whose groups name it (as owner,
  // reactor, entry or member), so that what names a record gone is looked
  // for among those only. Brought up to date with the changes since it was
  // last used; a record that no longer names the handle is passed over
  // where the index is used.
  struct Namers;
  std::shared_ptr<Namers> namers_;
  int clearing_ = 0;  // clearLeftovers running, one inside the other
  Namers &namers();
  // Drops from a record staying what names the records gone: their entries
  // in its reactor list, a sort table, a field list or a dictionary.
  void dropNames(Record &r, const std::unordered_set<std::uint64_t> &gone);
  // The records of the solid modeller's data (the ACDSDATA section) whose
  // subject is a record gone go with it; undoing the step puts them back
  // where they stood. They are kept aside meanwhile, and come back with
  // their subject when it comes back under its handle (OOPS).
  void dropModelerRecords(const std::unordered_set<std::uint64_t> &gone);
  // Puts the records kept aside for these subjects back where they stood in
  // the section, in their order there.
  void restoreModelerRecords(const std::vector<std::uint64_t> &subjects);
  // Calls `fn` on every record: table heads and entries, blocks with their
  // entities, both spaces' entities (children and sequence ends included),
  // then the objects.
  template <class Fn>
  void eachRecord(const Fn &fn);
  // Notes every record's groups as those its file gave (Record::asRead).
  void noteRecordsAsRead();
  struct Empty {};
  explicit Drawing(Empty);
  void swap(Drawing &o);
  int headerIndex(std::string_view name) const;
  // The first group of a variable's value, in place; null when the header
  // lacks the variable or it has no value.
  const Pair *firstValue(std::string_view name) const;
  void rebuildHeaderIndex();
  // Writes the variable `n` (upper case, with "$"; at header index i, -1
  // where the header lacks it) without counting a change or logging it.
  void putVariable(const std::string &n, int i, const Pairs &value);
  bool modern() const;  // R13 and later: subclass markers and owners

  // The text of the file read, which the records that keep their text as read
  // point into (Record::keepSourceText); null when none does.
  mutable std::shared_ptr<const DxfFileText> file_;
  std::filesystem::path path_;
  Pairs header_;
  // Found by a name's view, so that a lookup makes no string.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, int, NameHash, std::equal_to<>>
      headerIndex_;  // upper-case "$NAME" -> pair index
  std::vector<std::string> sectionOrder_;
  // Mutable for the bodies written anew (modelerBodies_), which join the
  // solid modeller's section's groups when those are read.
  mutable std::vector<std::pair<std::string, Pairs>> rawSections_;
  std::vector<std::unique_ptr<Table>> tables_;
  std::vector<std::unique_ptr<Block>> blocks_;
  EntityList modelSpace_, paperSpace_;
  bool paperFirst_ = false;
  std::vector<std::unique_ptr<Record>> objects_;
  HandleMap<Record *> handles_;
  std::uint64_t seed_ = 1;
  // Moves seed_ past the handle, without writing it.
  void passSeed(std::uint64_t handle) {
    if (handle >= seed_) seed_ = handle == kTopHandle ? kTopHandle : handle + 1;
  }
  // Where the search for a free handle below the seed goes on, once the
  // handles up to the top are used up.
  mutable std::uint64_t lowFree_ = 1;
  void writeSeed();  // seed_ into the header's $HANDSEED
  // The header's $HANDSEED value (its group 5), or null where it holds none.
  Pair *seedPair();
  bool handleFree_ = false;                   // an R12 drawing read without handles
  std::uint64_t asRead_ = ~std::uint64_t{0};  // the revision at which it was as read
  std::uint64_t headerChanges_ = 0;           // header variables set
  std::uint64_t headerAsRead_ = 0;            // headerChanges_ when it was as read
  std::optional<ViewportView> writtenView_;
  std::string lineEnd_ = "\r\n";
  int codeWidth_ = 3;
  DxfSource source_;
  std::vector<std::string> loadNotes_;
  std::vector<std::string> cyclicBlocks_;  // upper-case names
  std::string fileCodePage_ = "ANSI_936";
  bool utf8File_ = false;
  std::vector<std::uint64_t> changeLog_;  // handles changed since changeBase_
  // The records changed lately, oldest first (a record again for each later
  // change), while the drawing holds its file's text or its writer's style.
  // The heldChanges_ changed last (all, in a drawing of up to heldWhole_
  // records) keep their groups, as far as heldBytesBound_ reaches; those
  // changed before keep them as text, looked at each time half as many
  // changes more (and no fewer than walkAfter_), or half as many bytes more,
  // have come.
  std::vector<std::uint64_t> changedGroups_;
  std::size_t heldChanges_ = kHeldChanges, heldWhole_ = kHeldWhole;
  // The least number of changes that come between two walks over the list.
  std::size_t walkAfter_ = kWalkAfter;
  std::size_t heldBytesBound_ = 0;  // 0: as heldBytesBound() says
  std::size_t heldBytesBound() const;
  // The bytes of the records kept held at the last look, and of those noted
  // since: the list's entries before `measured_` are counted in them.
  std::size_t heldBytes_ = 0, notedBytes_ = 0, measured_ = 0;
  void measureNoted();
  void keepChangedAsText(std::size_t keep);
  std::uint64_t changeBase_ = 0;
  std::uint64_t orderChanged_ = 0;  // the revision after the last reorder
  std::unique_ptr<UndoJournal> journal_;
  // Where entities were last found by listOf (list and index), checked on
  // each use, so that walking a large drawing entity by entity is not a
  // search of the whole list each time.
  std::unordered_map<const Entity *, std::pair<EntityList *, size_t>> listCache_;
  int listScans_ = 0;  // searches since the cache was last filled
  // Where the search for a free anonymous group name starts: the names
  // before it were taken when the group dictionary stood at `generation`.
  struct AnonymousNames {
    std::uint64_t dictionary = 0, generation = 0;
    long next = 1;
  };
  mutable AnonymousNames anonymous_;
  struct ColumnLinks;
  mutable std::shared_ptr<ColumnLinks> columnLinks_;  // made on first use
  mutable std::once_flag columnLinksMade_;
  // Where the ACDSDATA section's records stand in its groups, taken in one
  // walk over them and kept until the groups move (an edit of the section,
  // or of it undone): the subjects of the records (the handle each names
  // first), so that a record erased in a drawing with that section is looked
  // for without a walk over it; and each handle's body (groups 94 and 310
  // of the first record naming it that holds one), [first, last).
  struct ModelerIndex {
    bool made = false;
    std::unordered_set<std::uint64_t> subjects;
    std::unordered_map<std::uint64_t, std::pair<size_t, size_t>> bodies;
  };
  mutable ModelerIndex modelerIndex_;
  // The bodies written anew since the section's groups were last read, by
  // where their groups stand in the section ([first, last) there, held by the
  // entry): the groups stay in place (emptied) meanwhile, so that moving or
  // turning every solid of a drawing is not one walk of the section each.
  struct NewBody {
    size_t last = 0;
    Pairs groups;
  };
  mutable std::map<size_t, NewBody> modelerBodies_;
  // For the index and the bodies written in, made or read by const readers
  // (the scene drawn on several cores, the writer).
  mutable std::mutex modelerLock_;
  // Both with modelerLock_ held by a const caller.
  const ModelerIndex &modelerIndex() const;
  // The section's groups with the bodies written anew put in their place;
  // null when the drawing has no such section.
  Pairs *modelerGroups() const;
  // The section's groups for an edit that moves them: the index is made
  // again when next asked for.
  Pairs *modelerGroupsForEdit();
  // Adds the records (whole, in the section's order) at the end of the
  // section, which is made with the `head` groups where the drawing has
  // none; undone with the step.
  void appendModelerRecords(const Pairs &head, Pairs records);
  // Puts the groups of a body in the place of those of the subject's.
  void putModelerBody(std::uint64_t subject, Pairs groups);
  // The ACDSDATA records gone with their subjects, by the subject's handle,
  // each with the place it stood at in the section.
  std::unordered_map<std::uint64_t, std::pair<size_t, Pairs>> modelerAside_;
  // Handles of records taken out of the drawing: a record brought in under
  // one of them (a block of another drawing inserted) gets a new one, so
  // that a record put back (OOPS, U) never meets another under its handle.
  HandleMap<std::uint8_t> retired_;
  // The handle replace() gives its new entity (the old one's, just taken out).
  std::uint64_t reusing_ = 0;
};

}  // namespace varnoth::cad
