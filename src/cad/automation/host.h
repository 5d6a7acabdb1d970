#pragma once

// The drawing host as the drawing commands see it: an interface shaped like
// the automation object model (application, documents, model space,
// entities, layers, blocks, groups, dictionaries, registered applications,
// text styles, selection sets, utility input, system variables, command
// line), implemented over the drawing model.
//
// Failures: no operation throws. Each returns a Status (or a Result<T>, a
// Status with a value) that is ok or carries the automation error number in
// `hr`; a failed operation leaves its target unchanged, so a command can go
// on and test the outcome afterwards ("failures skipped"). Code written in
// the On Error style calls Raise(), which throws VbError with that number.
// The numbers:
//   kHrNoHost (429)            no running host (AttachAcad)
//   kHrEFail (0x80004005)      Enter alone at a point, entity, number or angle
//                              prompt; a general failure of an operation
//   kHrDispException (0x80020009)  Esc at a prompt, or a pick that hit nothing;
//                              InputResult::outcome tells the two apart
//   kHrKeyword (0x80200000 - …)  the answer was a keyword of InitializeUserInput
//   kHrKeyNotFound             a collection has no item of that name or index
//   kHrInvalidArg              an argument the operation cannot take
//   kHrCannotOpen              a drawing file cannot be read or written
//   kHrDeleted                 the object was deleted
//
// Drawing files are DXF: a path given with ".dwg" is used with ".dxf"
// (".DWG" with ".DXF").

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/automation/filter.h"
#include "cad/automation/selection.h"
#include "cad/automation/user_input.h"
#include "cad/automation/xdata.h"
#include "cad/geometry/geom.h"
#include "cad/geometry/snap.h"
#include "cad/model/drawing.h"
#include "common/paths.h"

namespace varnoth::cad {

inline constexpr long kHrOk = 0;
inline constexpr long kHrNoHost = 429;
inline constexpr long kHrEFail = -2147467259;          // 0x80004005
inline constexpr long kHrDispException = -2147352567;  // 0x80020009
inline constexpr long kHrUnexpected = -2147418113;     // 0x8000FFFF
inline constexpr long kHrInvalidArg = -2147024809;     // 0x80070057
inline constexpr long kHrKeyword = -2145320928;        // user input is a keyword
inline constexpr long kHrKeyNotFound = -2145386476;    // key not found
inline constexpr long kHrCannotOpen = -2145386390;     // drawing file cannot be opened or saved
inline constexpr long kHrDeleted = -2145386420;        // object was erased

struct Status {
  long hr = kHrOk;
  // Why it failed, in words, where the host knows more than the code says
  // (a drawing file that cannot be read or written: the reader's message
  // with file name and line); empty otherwise.
  std::string message;
  bool ok() const { return hr == kHrOk; }
  explicit operator bool() const { return ok(); }
  // Throws VbError(hr) when failed (On Error style code).
  void Raise() const;
};

template <class T>
struct Result : Status {
  T value{};
  Result() = default;
  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  Result(Status s) : Status(s) {}       // NOLINT
};

inline Status Fail(long hr, std::string message = {}) { return Status{hr, std::move(message)}; }

// How a prompt ended.
enum class InputOutcome { Value, Enter, Esc, Missed, Keyword };

template <class T>
struct InputResult : Result<T> {
  InputOutcome outcome = InputOutcome::Esc;
};

class Application;
class Document;
class CommandInterpreter;
class HostMenus;

// ---- entities --------------------------------------------------------------

// An entity of a document, by handle. Every method fails (kHrDeleted) once
// the entity is gone. Angles in radians, points in world coordinates.
class EntityRef {
 public:
  EntityRef() = default;
  EntityRef(Document *doc, std::uint64_t handle) : doc_(doc), handle_(handle) {}
  bool valid() const;  // refers to an entity still in the drawing
  Document *document() const { return doc_; }
  std::uint64_t handleValue() const { return handle_; }
  // The model entity (null when gone).
  Entity *get() const;

  std::string Handle() const;              // "1F"; "" for an empty reference
  Result<std::string> ObjectName() const;  // "AcDbLine", "AcDbPolyline", ...
  Result<std::string> EntityName() const;  // the DXF type: "LINE", "LWPOLYLINE"
  // The automation interface name ("IAcadLWPolyline", "IAcad2DPolyline", ...).
  Result<std::string> TypeName() const;

  Result<std::string> Layer() const;
  Status SetLayer(const std::string &name);  // fails when the layer does not exist
  Result<int> Color() const;
  Status SetColor(int aci);  // 0 … 256
  Result<std::string> Linetype() const;
  Status SetLinetype(const std::string &name);  // fails when not loaded
  Result<bool> Visible() const;
  Status SetVisible(bool v);
  Status Delete();
  // Redraw: the window shows the drawing as it stands; E_UNEXPECTED
  // (kHrUnexpected) once the entity is gone.
  Status Update() const;

  Result<XItems> GetXData(std::string_view app = {}) const;
  Status SetXData(const XItems &items);
  // The extension dictionary (made when absent).
  Result<std::uint64_t> GetExtensionDictionary();
  bool HasExtensionDictionary() const;

  // Geometry.
  Result<std::pair<Point3, Point3>> GetBoundingBox() const;
  Result<double> Area() const;
  Result<double> Length() const;
  Status Move(const Point3 &from, const Point3 &to);
  Status Rotate(const Point3 &base, double angle);
  Status ScaleEntity(const Point3 &base, double factor);
  Result<EntityRef> Copy();  // appended at the end of model space
  Result<std::vector<EntityRef>> Offset(double distance);
  Result<std::vector<EntityRef>> Explode();
  // Where the two meet (neither extended), as a flat x, y, z list, in the
  // order of travel along this entity (the receiving one), each point once.
  Result<std::vector<double>> IntersectWith(const EntityRef &other) const;

  // Curves.
  // As stored: a polyline of another plane gives its plane's coordinates.
  Result<std::vector<double>> Coordinates() const;  // LW: x,y pairs; others: x,y,z
  // The same points where they stand in the world (what a place, a box or a
  // new entity computed from them needs).
  Result<std::vector<double>> WorldCoordinates() const;
  // Points of this entity's plane (x, y pairs at its height for stride 2;
  // x, y, z for 3) where they stand in the world, and world points where
  // they stand in its plane; as given for an entity of the world's plane.
  Result<std::vector<double>> PlaneToWorld(const std::vector<double> &flat, int stride) const;
  Result<std::vector<double>> WorldToPlane(const std::vector<double> &flat, int stride) const;
  Status SetCoordinates(const std::vector<double> &flat);
  Result<std::vector<double>> Coordinate(int index) const;
  Result<double> GetBulge(int index) const;
  Status SetBulge(int index, double bulge);
  Status AddVertex(int index, const std::vector<double> &point2d);
  Result<bool> Closed() const;
  Status SetClosed(bool closed);
  // Linetype generation of lightweight and 2-D polylines.
  Result<bool> LinetypeGeneration() const;
  Status SetLinetypeGeneration(bool on);
  Result<double> ConstantWidth() const;
  Status SetConstantWidth(double w);
  Result<double> Elevation() const;
  Status SetElevation(double z);
  Result<int> Type() const;  // polyline type: 0 simple
  Result<Point3> StartPoint() const;
  Result<Point3> EndPoint() const;
  Result<Point3> Center() const;
  Result<double> Radius() const;
  Status SetRadius(double r);
  Result<double> StartAngle() const;
  Result<double> EndAngle() const;
  Result<double> TotalAngle() const;
  Result<double> ArcLength() const;

  // Texts (TEXT, ATTRIB, ATTDEF; TextString and InsertionPoint also MTEXT).
  // An ATTRIB is found by its handle (Document::HandleToObject) as by its
  // reference's GetAttributes; it is changed where it stands, never erased,
  // copied, offset or exploded on its own.
  Result<std::string> TextString() const;
  Status SetTextString(const std::string &s);
  // The tag of an attribute or attribute definition; a tag holds no spaces.
  Result<std::string> TagString() const;
  Status SetTagString(const std::string &tag);
  Result<Point3> InsertionPoint() const;  // also block references
  Status SetInsertionPoint(const Point3 &p);
  Result<double> Height() const;
  Status SetHeight(double h);
  Result<double> ScaleFactor() const;  // width factor
  Status SetScaleFactor(double f);
  Result<std::string> StyleName() const;
  Status SetStyleName(const std::string &name);  // fails when the style is missing
  Result<double> Rotation() const;               // texts and block references
  Status SetRotation(double a);
  Result<double> ObliqueAngle() const;
  Status SetObliqueAngle(double radians);  // within ±85°, else refused
  Result<int> Alignment() const;
  Status SetAlignment(int a);  // 0 … 14 as TextAlignment
  Status SetHorizontalAlignment(int h);
  Status SetVerticalAlignment(int v);
  Result<Point3> TextAlignmentPoint() const;
  Status SetTextAlignmentPoint(const Point3 &p);

  // Block references.
  Result<std::string> Name() const;
  Result<std::vector<EntityRef>> GetAttributes() const;

  // Hatches.
  Status AppendOuterLoop(const std::vector<EntityRef> &boundary);

  bool operator==(const EntityRef &o) const { return doc_ == o.doc_ && handle_ == o.handle_; }

 private:
  Document *doc_ = nullptr;
  std::uint64_t handle_ = 0;
};

// ---- model space -----------------------------------------------------------

// Model space, or a block definition. New entities go at the end, on the
// current layer. Flat coordinate lists as the automation model takes them.
class ModelSpace {
 public:
  ModelSpace(Document *doc, std::string block = {}) : doc_(doc), block_(std::move(block)) {}
  long Count() const;
  Result<EntityRef> Item(long index) const;
  std::vector<EntityRef> Items() const;

  Result<EntityRef> AddLine(const Point3 &a, const Point3 &b);
  Result<EntityRef> AddCircle(const Point3 &center, double radius);
  Result<EntityRef> AddArc(const Point3 &center, double radius, double start, double end);
  Result<EntityRef> AddPoint(const Point3 &p);
  Result<EntityRef> AddText(const std::string &text, const Point3 &p, double height);
  Result<EntityRef> AddMText(const Point3 &p, double width, const std::string &text);
  // Old-style 2-D polyline from x,y,z triples (z of the first vertex is the elevation).
  Result<EntityRef> AddPolyline(const std::vector<double> &xyz);
  Result<EntityRef> Add3DPoly(const std::vector<double> &xyz);
  Result<EntityRef> AddLightWeightPolyline(const std::vector<double> &xy);
  // A hatch without loops (AppendOuterLoop adds them). Pattern "SOLID" fills.
  Result<EntityRef> AddHatch(int patternType, const std::string &pattern, bool associative);
  // One region per closed curve among the entities (closed polylines, circles).
  Result<std::vector<EntityRef>> AddRegion(const std::vector<EntityRef> &curves);
  // A reference to the block `nameOrPath`: a block of the drawing, or a
  // drawing file (a path with a folder or a drawing extension), which is
  // loaded as the block named by the file's base name (redefining a block of
  // that name). A file whose base name names a block loaded from another
  // file gets a name of its own (base name + "_2", "_3", …); the same file
  // again redefines the block it was loaded as. A name the drawing does not
  // define is looked for as a drawing in the application's support folders.
  // Attribute definitions give attributes with their defaults.
  Result<EntityRef> InsertBlock(const Point3 &p, const std::string &nameOrPath, double xs,
                                double ys, double zs, double rotation);
  // Why InsertBlock would refuse `nameOrPath` whatever the point and scales:
  // a drawing file the reader refuses, or one that would make a block insert
  // itself. Success otherwise (a name defined nowhere is InsertBlock's to say).
  Status InsertBlockRefusal(const std::string &nameOrPath) const;

 private:
  EntityList *list() const;
  Result<EntityRef> Added(Entity &e) const;
  Document *doc_;
  std::string block_;
};

// ---- collections -----------------------------------------------------------

struct LayerInfo {
  std::string Name;
  bool LayerOn = true;
  bool Freeze = false;
  bool Lock = false;
  int Color = 7;
  std::string Linetype;
};

class Layers {
 public:
  explicit Layers(Document *doc) : doc_(doc) {}
  long Count() const;
  Result<LayerInfo> Item(long index) const;  // in table order; 0 is "0"
  Result<LayerInfo> Item(const std::string &name) const;
  // The layer, made when absent; fails for a name the host rejects.
  Result<LayerInfo> Add(const std::string &name);
  Status SetLayerOn(const std::string &name, bool on);
  Status SetFreeze(const std::string &name, bool frozen);
  Status SetColor(const std::string &name, int aci);

 private:
  Document *doc_;
};

// Names of a table (blocks, text styles, registered applications, linetypes).
class NamedTable {
 public:
  NamedTable(Document *doc, std::string table) : doc_(doc), table_(std::move(table)) {}
  long Count() const;
  Result<std::string> Item(long index) const;
  Result<std::string> Item(const std::string &name) const;  // the stored spelling
  Result<std::string> Add(const std::string &name);         // existing or new
  // The entry `name` of the same table of another drawing, added with its
  // settings where this one lacks it (an entry this one has stays as it
  // is): its name as kept. Fails (kHrKeyNotFound) when `from` has no such
  // entry; blocks come with their entities by Import and InsertBlock, not here.
  Result<std::string> CopyFrom(const Document &from, const std::string &name);

 private:
  Document *doc_;
  std::string table_;
};

class Groups {
 public:
  explicit Groups(Document *doc) : doc_(doc) {}
  long Count() const;
  std::vector<std::string> Names() const;
  // A new group; "*" makes an anonymous one ("*A1", …). Fails when the name is taken.
  Result<std::string> Add(const std::string &name);
  Status AppendItems(const std::string &group, const std::vector<EntityRef> &items);
  Result<std::vector<EntityRef>> Members(const std::string &group) const;
  Status Delete(const std::string &group);

 private:
  Document *doc_;
};

// Dictionaries and xrecords, by handle: the named dictionaries of the drawing
// and the extension dictionaries of entities.
class Dictionaries {
 public:
  explicit Dictionaries(Document *doc) : doc_(doc) {}
  Result<std::uint64_t> Item(const std::string &name) const;
  Result<std::uint64_t> Add(const std::string &name);  // existing or new
  // The xrecord under `key` of the dictionary, made or kept.
  Result<std::uint64_t> AddXRecord(std::uint64_t dictionary, const std::string &key);
  Result<std::uint64_t> GetObject(std::uint64_t dictionary, const std::string &key) const;
  Status Remove(std::uint64_t dictionary, const std::string &key);
  Result<Pairs> GetXRecordData(std::uint64_t xrecord) const;
  Status SetXRecordData(std::uint64_t xrecord, const Pairs &data);

 private:
  Document *doc_;
};

// ---- selection sets --------------------------------------------------------

class SelectionSet {
 public:
  SelectionSet(Document *doc, std::string name) : doc_(doc), name_(std::move(name)) {}
  const std::string &Name() const { return name_; }
  long Count() const;  // members still in the drawing
  Result<EntityRef> Item(long index) const;
  std::vector<EntityRef> Items() const;  // for iteration
  Status AddItems(const std::vector<EntityRef> &items);
  Status RemoveItems(const std::vector<EntityRef> &items);
  Status Clear();
  // Erases every member from the drawing and empties the set.
  Status Erase();
  // Adds what the mode selects (window and crossing take two corners; All
  // and Last none). The members stay in drawing order.
  Status Select(SelectMode mode, const Point3 &p1 = {}, const Point3 &p2 = {},
                const Filter &filter = {});
  Status SelectByPolygon(SelectMode mode, const std::vector<double> &xyz,
                         const Filter &filter = {});
  // The person selects in the drawing (the prompt "选择对象:"). Esc or
  // Enter alone leaves the set as it was. PICKSTYLE 1 adds whole groups.
  Status SelectOnScreen(const Filter &filter = {});

 private:
  void Merge(const std::vector<std::uint64_t> &handles);
  void AddSelected(std::vector<std::uint64_t> handles);
  Document *doc_;
  std::string name_;
  std::vector<std::uint64_t> members_;
};

class SelectionSets {
 public:
  explicit SelectionSets(Document *doc) : doc_(doc) {}
  long Count() const;
  // Names compared without case.
  Result<SelectionSet *> Item(const std::string &name) const;
  // Fails (kHrInvalidArg) when a set of that name exists.
  Result<SelectionSet *> Add(const std::string &name);
  Status Delete(const std::string &name);

 private:
  Document *doc_;
};

// ---- utility ---------------------------------------------------------------

class Utility {
 public:
  explicit Utility(Document *doc) : doc_(doc) {}
  // Flags (1 no Enter alone, 2 no zero, 4 no negative) and keywords
  // (blank-separated, capitals give the abbreviation) for the next prompt.
  void InitializeUserInput(int bits, const std::string &keywords = {});
  InputResult<Point3> GetPoint(const std::optional<Point3> &base, const std::string &prompt);
  // The entity and its pick point. A pick on empty space: outcome Missed.
  InputResult<std::pair<EntityRef, Point3>> GetEntity(const std::string &prompt);
  InputResult<std::string> GetString(bool allowBlanks, const std::string &prompt);
  InputResult<double> GetReal(const std::string &prompt);
  InputResult<long> GetInteger(const std::string &prompt);
  InputResult<std::string> GetKeyword(const std::string &prompt);
  InputResult<double> GetAngle(const std::optional<Point3> &base, const std::string &prompt);
  // The keyword of the last prompt that ended with one.
  const std::string &GetInput() const { return lastKeyword_; }
  // A typed one-shot snap override (NEA, END, INT, MID, CEN, NOD, QUA, INS,
  // NON) waits here for the next pick: the next point pick snaps with it
  // alone, the next entity pick's point becomes that snap on the picked
  // entity. 0 when none waits.
  int PendingSnap() const { return override_; }
  // The point reader of every point and entity prompt of the document, the
  // command line's as these: an answer that is an override (and no keyword
  // of the prompt) waits and the prompt is asked again; the answer that
  // ends the prompt takes it. Whether `text` is an override; it then waits.
  bool TakeOverride(const std::string &text);
  // The point of a point answer: a pick snapped with the waiting override,
  // else the running snaps (as the window gave it, when it snapped it), a
  // typed point as typed. The override is spent. A pick where the override
  // finds no point of its kind gives none: that is said on the command line,
  // the override waits on, and the prompt is asked again (running snaps that
  // find nothing give the pick as it is). PER snaps from `base`, the point
  // the prompt's rubber line runs from.
  std::optional<Point3> PointOf(const InputAnswer &a,
                                const std::optional<Point3> &base = std::nullopt);
  // The point of a pick on the entity `e` at `at`: the waiting override's
  // snap on it, else `at`. The override is spent.
  Point3 PointOn(const Entity &e, const Point3 &at);
  // The waiting override goes (an answer that is no point, Esc).
  void DropOverride() { override_ = 0; }
  void Prompt(const std::string &text);
  static double AngleFromXAxis(const Point3 &a, const Point3 &b);  // [0, 2π)
  static Point3 PolarPoint(const Point3 &p, double angle, double distance);

 private:
  InputAnswer Ask(InputKind kind, const std::string &prompt, std::optional<Point3> base = {},
                  bool blanks = false);
  std::optional<std::string> MatchKeyword(const std::string &text) const;
  Document *doc_;
  int bits_ = 0;
  int override_ = 0;
  std::vector<std::string> keywords_;
  std::string lastKeyword_;
};

// ---- command line ----------------------------------------------------------

// The interpreter of command strings (SendCommand, script files), provided
// by the embedded host's command line. It runs the whole string before it
// returns.
class CommandLine {
 public:
  virtual ~CommandLine() = default;
  virtual Status Run(Document &doc, const std::string &text) = 0;
};

// ---- document --------------------------------------------------------------

struct View {
  geom::Point2 min{0, 0}, max{420, 297};
  // Asked as the drawing's extents (ZOOM E): a window shows all it draws,
  // the glyphs of its texts whole.
  bool extents = false;
};

// The view asked by two corners (a window's, or with `extents` a drawing's
// extents) as it is kept: the box geom::viewBox gives, `current` being the
// view it replaces. Every zoom keeps its view through here, so that the
// window shows and a save writes the same view.
inline View ViewOf(geom::Point2 a, geom::Point2 b, const View &current, bool extents = false) {
  const geom::Box2 box = geom::viewBox(a, b, geom::Box2{current.min, current.max});
  return View{box.min, box.max, extents};
}

// The groups of a drawing and, for each entity, the groups holding it (as
// positions among the groups, in the drawing's order).
struct GroupMembers {
  explicit GroupMembers(const Drawing &d);
  std::vector<std::pair<std::string, Group *>> groups;
  std::unordered_map<std::uint64_t, std::vector<size_t>> of;
};

class Document {
 public:
  Document(Application *app, std::unique_ptr<Drawing> drawing);
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  Application &application() const { return *app_; }
  Drawing &drawing() { return *drawing_; }
  const Drawing &drawing() const { return *drawing_; }

  ModelSpace GetModelSpace() { return ModelSpace(this); }
  Layers GetLayers() { return Layers(this); }
  NamedTable Blocks() { return NamedTable(this, "BLOCK_RECORD"); }
  NamedTable TextStyles() { return NamedTable(this, "STYLE"); }
  NamedTable Linetypes() { return NamedTable(this, "LTYPE"); }
  NamedTable RegisteredApplications() { return NamedTable(this, "APPID"); }
  Groups GetGroups() { return Groups(this); }
  Dictionaries GetDictionaries() { return Dictionaries(this); }
  SelectionSets GetSelectionSets() { return SelectionSets(this); }
  Utility &GetUtility() { return utility_; }

  // System variables by name (without case): those the drawing keeps in its
  // header (USERR1, OSMODE, PICKSTYLE, PDMODE, PDSIZE, CLAYER, …) and those
  // of the host (FILEDIA, …). Unknown names fail with kHrInvalidArg.
  Result<Variant> GetVariable(const std::string &name) const;
  // IMAGEFRAME or WIPEOUTFRAME as a number (0 hidden, 1 shown and printed,
  // 2 shown only).
  int FrameSetting(const char *name) const;
  Status SetVariable(const std::string &name, const Variant &value);

  // Runs a command string through the host's command line; without one the
  // string is recorded and reported unknown on the command line.
  Status SendCommand(const std::string &text);
  const std::vector<std::string> &sentCommands() const { return sent_; }

  Result<std::string> ActiveLayer() const;
  Status SetActiveLayer(const std::string &name);  // fails when the layer is missing
  Result<EntityRef> HandleToObject(const std::string &handle);
  // The spatial index of model space, brought up to date with the drawing.
  const SpatialIndex &ModelSpaceIndex() { return modelIndex_.of(*drawing_); }
  ModelIndex &modelIndex() { return modelIndex_; }
  // Shows the drawing as it stands in the window.
  Status Regen(int which = 1);
  Status PurgeAll();

  std::string Name() const;      // file name, "Drawing1.dxf" for a new drawing
  std::string Path() const;      // folder, "" for a new drawing
  std::string FullName() const;  // path, "" for a new drawing
  bool Saved() const { return !modified_; }
  // Marks the drawing changed by a call of the automation, once that call's
  // changes are all made. Outside a command and a program's run, the call is
  // then a step of U of its own, as each call of CAD's automation is.
  void MarkModified();

  Status Save();
  // Fails (kHrCannotOpen) for a file that another open document holds.
  Status SaveAs(const std::string &path);
  // Why a drawing file may not be written at `path` (".dxf" added when it has
  // none): it is the file of a drawing open in another window, or with
  // `ownFile` in this one; "" when it may. Every write of a drawing file
  // asks this first.
  std::string OpenDrawingRefusal(const std::string &path, bool ownFile) const;
  // What a write of a drawing file the person names meets, in the order it
  // is told: the refusal above, before any question; else whether a file is
  // there to be replaced (or something that cannot be looked at, which the
  // writer then names), to be asked about once before it is written.
  struct WriteTarget {
    std::string refusal;
    bool replaces = false;
  };
  WriteTarget TargetOfWrite(const std::string &path, bool ownFile) const;
  // Closes without saving unless told.
  Status Close(bool saveChanges = false, const std::string &path = {});
  // The whole drawing as DXF; fails (kHrCannotOpen) for a file that another
  // open document holds.
  Status Export(const std::string &path, const std::string &format, const SelectionSet *set);
  // Merges a DXF file into the drawing: its model space placed at `at` and
  // scaled, its layers, linetypes, styles, applications and blocks added
  // where missing.
  Status Import(const std::string &path, const Point3 &at, double scale);
  // Why Import would refuse the file whatever the point and scale: the
  // reader's refusal, or a block the copy would make insert itself.
  Status ImportRefusal(const std::string &path) const;
  // Writes the set's entities to a new drawing file with the layers,
  // linetypes, text styles, applications and blocks they use. The entities stay.
  // Fails (kHrCannotOpen) for the file of any open drawing, this one's included.
  // `members`, made once for a run of writes over a drawing that does not
  // change between them, spares each write a search of every group.
  Status Wblock(const std::string &path, const SelectionSet &set,
                const GroupMembers *members = nullptr);

  View view;  // what the window shows (zoom)
  // The window has shown the drawing: `view` is the view it was left with.
  bool viewShown = false;
  // Width / height of the window's view of the drawing; 0 while no window
  // has shown it.
  double viewAspect = 0;
  // The view was chosen since the drawing was opened (a zoom or pan of the
  // person's, a command's or the automation's): a save writes it as the
  // drawing's own view, as CAD saves its current view. The view the window
  // first shows is not chosen: a drawing never zoomed keeps the view it was
  // read with.
  bool viewChosen = false;
  // The views shown before `view`, the newest last, ZOOM's and PAN's, the
  // wheel's and the window's alike: ZOOM 上一个(P) goes back through them.
  std::vector<View> viewsBefore;
  static constexpr size_t kViewsKept = 25;
  // Counts the changes to viewsBefore, so that whoever moves the view can
  // tell whether the view it replaced was kept already.
  std::uint64_t viewsBeforeChanges = 0;
  // Keeps `before` as the view shown before the present one (the oldest
  // dropped past kViewsKept; the same view twice running is kept once).
  void KeepViewBefore(const View &before);
  // The view shown before the present one, taken from viewsBefore; none
  // when there is none.
  std::optional<View> TakeViewBefore();
  // The last point entered at a point prompt (LASTPOINT): a typed relative
  // point ("@10,0", "@5<90") at a prompt without a base point starts there.
  Point3 lastPoint{};
  // The drawing file each block was loaded from by InsertBlock, by block name.
  std::map<std::string, std::filesystem::path> blockFiles;
  std::map<std::string, std::unique_ptr<SelectionSet>> selectionSets;  // upper-case names
  // The set chosen last at a selection prompt (P at the next one).
  std::vector<std::uint64_t> previousSelection;

 private:
  Application *app_;
  std::unique_ptr<Drawing> drawing_;
  Utility utility_;
  ModelIndex modelIndex_;
  std::map<std::string, Variant> hostVariables_;
  std::vector<std::string> sent_;
  bool modified_ = false;
  std::string newName_;
};

// ---- application -----------------------------------------------------------

class Documents {
 public:
  explicit Documents(Application *app) : app_(app) {}
  long Count() const;
  Result<Document *> Item(long index) const;
  // Opens a drawing file and makes it active; what the load found and mended
  // (Drawing::loadNotes) goes on the command line. On failure
  // (kHrCannotOpen, the reader's message on the command line and in the
  // result) the active drawing stays as it was. A file that an open document
  // already holds is not read again: that document becomes active as it
  // stands, the command line says it is open, and it is the result.
  Result<Document *> Open(const std::string &path);
  // The open document read from or saved to `path` (".dwg" naming the
  // ".dxf" beside it, any spelling of the path), or null.
  Document *Find(const std::string &path) const;
  // A new drawing from a template file (a missing template: an empty drawing).
  Result<Document *> Add(const std::string &templatePath = {});
  Status Close();  // closes every drawing without saving

 private:
  Application *app_;
};

class Application {
 public:
  // A host that is not started: "AutoCAD is not running".
  Application();
  ~Application();
  Application(const Application &) = delete;
  Application &operator=(const Application &) = delete;

  bool IsRunning() const { return running_; }
  // Starts the host (the drawing window opens in the program). The host's
  // own command interpreter becomes the command line unless one was set.
  void Start();
  void Quit();

  bool Visible = false;
  int WindowState = 1;  // 1 normal, 2 minimised, 3 maximised
  std::string Caption() const;

  Documents GetDocuments() { return Documents(this); }
  Document *ActiveDocument() const;  // null when none
  Status SetActiveDocument(Document *doc);
  Status ZoomExtents();
  Status ZoomWindow(const Point3 &lowerLeft, const Point3 &upperRight);

  // The person's input and the command line; both may be null (prompts then
  // end in Esc, command strings are only recorded). Start() sets the command
  // line to Interpreter() when it is null.
  UserInput *input = nullptr;
  CommandLine *commandLine = nullptr;

  // The host's command interpreter and its menus (menu groups, item 0 the
  // host's own group "ACAD", and the menu bar). Both live as long as the
  // application.
  CommandInterpreter &Interpreter() { return *interpreter_; }
  HostMenus &MenuGroups() { return *menus_; }

  // The folder the plot device writes its PDF files to; empty: "plot" in
  // the user's work folder.
  std::filesystem::path plotFolder;
  // Where a block not defined in the drawing is looked for as a drawing of
  // that name (the support path): InsertBlock by name loads "<name>.dxf"
  // from the first of these folders that holds it (letter case ignored).
  std::vector<std::filesystem::path> supportFolders;
  // The program's path mapping for file names typed or sent at the file
  // prompts (-WBLOCK, -INSERT, SCRIPT, image files): "d:\\x.dwg" and
  // "d:/x.dwg" both name <work>/x.dwg. Unset: names are used as typed.
  std::optional<Paths> pathMapping;
  // Running snaps turned off or on (OSMODE's bit 16384, F3) hold for the
  // program, as CAD keeps OSMODE: for every open drawing and those opened
  // after, each keeping its own modes. None until they are turned off or on.
  std::optional<bool> snapsOff;
  // A typed file name as a path here: for a file about to be written, and
  // for one that should exist (found without regard to letter case).
  std::string FileToWrite(const std::string &typed) const;
  std::string FileToRead(const std::string &typed) const;

  // For Documents.
  std::vector<std::unique_ptr<Document>> &documents() { return docs_; }
  // Makes the document the active one (null: none) and remembers the order
  // in which documents were active, so that closing one returns to the one
  // active before it.
  void activate(Document *doc);
  int nextDrawingNumber() { return ++drawingCount_; }
  // A document is closing: the command line drops what it kept for it.
  void forgetDocument(const Document *doc);
  // The open document that was active last (the last opened when none was
  // made active); null when none is open.
  Document *lastActive() const;

 private:
  std::unique_ptr<CommandInterpreter> interpreter_;
  std::unique_ptr<HostMenus> menus_;
  bool running_ = false;
  std::vector<std::unique_ptr<Document>> docs_;
  Document *active_ = nullptr;
  std::vector<Document *> activeOrder_;  // the most recently active last
  int drawingCount_ = 0;
};

// The drawing path to use for a path given by a command: ".dwg" becomes
// ".dxf" (".DWG" becomes ".DXF").
std::filesystem::path DrawingPath(const std::string &path);
// DrawingPath, with ".dxf" added when the path has no extension: the file
// a drawing given this path is written to.
std::filesystem::path WithDrawingExtension(const std::string &path);

}  // namespace varnoth::cad
