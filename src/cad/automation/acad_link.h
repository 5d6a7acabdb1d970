#pragma once

// The link between the commands and the drawing host: attaching, the zoom
// connection, scratch selection sets, filters, the texts that pass entities
// and points to the command line, and the shared drawing conventions (map
// scale factor, marking colours, the flag line, the folder job).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/chosen_path.h"

namespace varnoth::cad {

inline constexpr std::string_view kNoHostText = "AutoCAD 没有运行或版本不符合！";
inline constexpr std::string_view kNoHostTitle = "本功能需先启动AutoCAD系统";
// Said when the host runs but holds no drawing for a command to work on.
inline constexpr std::string_view kNoDrawingText =
    "没有打开的图形。请在绘图窗口中用 文件 > 打开 或 文件 > 新建 打开一个图形；"
    "绘图窗口不在屏幕上时，用主窗口的 文件 > 创建工具栏 显示它。";
inline constexpr std::string_view kNoDrawingTitle = "提示";

enum class AttachReport {
  Standard,  // the standard message box when no host runs
  Silent,    // no message; the command tests the outcome itself
};

// Takes the running host into session.acadApp. The session's acadApp slot
// holds the program's host; it counts as running once started. When no host
// runs: kHrNoHost (429), with the standard message unless Silent, and
// session.acadApp keeps what it had.
Status AttachAcad(Session &session, AttachReport report = AttachReport::Standard);
// The drawing a command works on: the host's active document. Null when no
// host runs (AttachAcad has said so, or the command ends silently) or when
// the host holds no drawing; then the person is told so (kNoDrawingText),
// once in a command run, the host's window is left as the run found it (an
// empty window is not brought up), and the command ends without doing
// anything else.
Document *ActiveDocument(Session &session);
// Whether the host runs. A command that attached without a message and then
// found no drawing ends when the host runs (the person has been told) and
// goes its own way when none runs.
bool HostRunning(Session &session);
// The host's active document, or null, without a word: for callers that only
// look whether a drawing is open (to draw into it when there is one, to
// start the host, to write a line on its command line).
Document *ActiveDocumentIfAny(Session &session);
// Before the first prompt: visible, in front, maximised (3).
void ShowAcad(Session &session, bool makeVisible = true);

// The zoom connection: the same running host (null when none).
Application *acadZoomApp(Session &session);
// Zooms of the zoom connection; failures are skipped.
void ZoomExtents(Session &session);
void ZoomWindow(Session &session, const Point3 &lowerLeft, const Point3 &upperRight);

// Deletes the set of that name when the active document holds one, adds a
// new empty one. Null when there is no document.
SelectionSet *ScratchSelectionSet(Document *doc, const std::string &name);
// Takes the set of that name (added when absent) and empties it. Null when
// there is no active document.
SelectionSet *CreateSelectionSet(Session &session, const std::string &ssName);

// Pairs (code, value, code, value, …) into the filter: an odd count raises
// SubscriptError (9), a code that is no number TypeMismatchError (13).
Filter BuildFilter(const std::vector<Variant> &gCodes);

// "(handent \"1F\")" for the command line; an entity without a handle raises
// VbError 91.
std::string axEnt2lspEnt(const EntityRef &ent);
// "x,y,z" in the plain number text; fewer than three numbers raise SubscriptError.
std::string axPoint2lspPoint(const std::vector<double> &pnt);
std::string axPoint2lspPoint(const Point3 &p);

// k = USERR1 / 500, USERR1 = 0 counting as 500.
double MapScaleFactor(Document &doc);

// The marking colours.
enum MarkColour : int {
  kMarkRed = 1,
  kMarkYellow = 2,
  kMarkGreen = 3,
  kMarkCyan = 4,
  kMarkBlue = 5,
  kMarkMagenta = 6,
  kMarkWhite = 7,
  kMarkOrange = 40,
  kMarkByLayer = 256
};

// The forms of the marker line from a flagged point (x, y) straight down to the
// drawing's x axis, so that the point is found at any zoom.
enum class FlagLineForm {
  kOldStyleUp,    // old-style polyline (x,0,0)-(x,y,0)
  kOldStyleDown,  // old-style polyline (x,y,0)-(x,0,0)
  kLightweight,   // lightweight polyline (x,y)-(x,0)
};

// The marker line in the given form, on the current layer with the current
// colour, appended to model space.
Result<EntityRef> FlagLine(Document &doc, double x, double y,
                           FlagLineForm form = FlagLineForm::kOldStyleUp);

// The region a boundary command made around a picked point: its loops are
// the entities it appended to model space, items `from` to `to` - 1. The
// outer loop is the one of largest area; the others are its islands. `area`
// is the region's own, the outer loop's area less its islands'. None when no
// appended entity has an area.
struct BoundaryRegion {
  EntityRef outer;
  double area = 0;
};
std::optional<BoundaryRegion> BoundaryRegionArea(const ModelSpace &ms, long from, long to);

// The drawings of a folder's listing by name: its plain files whose names
// end in ".dxf" (any case), hidden files (names beginning with ".") left
// out, sub-folders not searched; sorted. With `lastThree` (the folder job's test)
// a name counts when its last three characters, blanks cut, are "DXF" in any
// case, with or without a dot before them ("cdxf"). The entries of such
// names that are no files (PlainFileNames) go into `leftOut`, when given.
std::vector<std::string> FolderDrawingNames(const FolderEntries &entries, bool lastThree = false,
                                            std::vector<LeftOutFile> *leftOut = nullptr);

// A drawing of the folder job that was not worked on or not saved, and why.
// `path` is as it may be shown: a line break in a name stands as "⏎".
struct FolderFailure {
  std::string path;
  std::string reason;
  bool operator==(const FolderFailure &) const = default;
};

// The listing of the folder job: asks for the folder ("请选择要操作的目录";
// a cancel or an answer of blanks or tabs gives nullopt, nothing written, and
// so does a folder that does not exist or cannot be listed, said by
// ListFolderOrSay: watch.txt is then left as it was), lists its
// drawings (FolderDrawingNames with `lastThree`) into watch.txt, one full
// path a line (GBK, CR LF), and reads the list back as it was written.
// Nothing is opened. A path the list cannot give back as it is (a line
// break, a character GBK lacks, blanks at its end, which the trimmed line
// would lose) is not listed but named in `unlisted`, and so is a drawing's
// name that is no file to open (a link to nothing, a pipe: FileFault); a
// line read back that is not one of the paths written is never taken
// either.
struct FolderListing {
  std::string folder;                   // the picked folder, with a trailing '/'
  std::vector<std::string> paths;       // the listed drawings, in name order
  std::vector<FolderFailure> unlisted;  // drawings of the folder left out, and why
};
std::optional<FolderListing> ListFolderDrawings(Session &session);

// What the work decided for one drawing of the folder job.
enum class FolderVerdict {
  kSave,          // save in place, then close
  kSaveAs,        // save under FolderStep::newPath, then close
  kCloseUnsaved,  // close without saving
  kStop,          // end the run here, leaving this drawing open and active
};
struct FolderStep {
  FolderVerdict verdict = FolderVerdict::kSave;
  std::string newPath;  // kSaveAs only
};

// What a run did: the drawings the list could not hold, those that could
// not be opened, and those that could not be saved (each closed unsaved; for
// kSaveAs the path it was to be saved as, with the reason), for the
// command's end message. Without a running host nothing is opened and every
// listed drawing is reported as not opened.
struct FolderReport {
  bool picked = false;   // a folder was chosen and listed
  bool stopped = false;  // the work stopped the run at `stoppedAt`
  std::string stoppedAt;
  std::vector<FolderFailure> notListed;
  std::vector<std::string> notOpened;
  std::vector<FolderFailure> notSaved;
  int done = 0;  // drawings worked on
  bool failed() const { return !notListed.empty() || !notOpened.empty() || !notSaved.empty(); }
};

// The folder job over every drawing of a folder: the listing above, then for
// each listed drawing in turn: opens it, zooms to its extents when asked,
// runs the work on it and does what it decided (`decide`; without it, `work`
// and then a save in place, or under the path `saveAs` gives when not empty).
// A drawing that cannot be opened is passed over: no other drawing is worked
// on, saved or closed for it. A failure inside the work is skipped: the
// drawing is still saved (kSave) and closed. A drawing already open before
// the run is worked on as it stands and left open. Returns the number of
// drawings worked on; `report`, when given, gets the whole outcome.
struct FolderJob {
  bool zoomExtents = false;
  std::function<void(Document &)> work;
  std::function<std::string(Document &)> saveAs;
  std::function<FolderStep(Document &)> decide;
};
int FolderDwgBatch(Session &session, const FolderJob &job, FolderReport *report = nullptr);
// The per-drawing part of the folder job over a list of drawing paths (a
// file dialog's choice): empty paths are skipped; the outcome is added to `report`.
void RunDrawingJob(Session &session, const std::vector<std::string> &paths, const FolderJob &job,
                   FolderReport &report);

}  // namespace varnoth::cad
