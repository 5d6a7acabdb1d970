#pragma once

// What the parcel commands share around the host: attaching and bringing
// the host to the front, the parcel selection, zooming to an entity, and the
// GBK result files.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "parcels/parcels.h"

namespace varnoth::parcels {

// Polylines of either kind on the parcel layer (the layer as the command
// spells it).
cad::Filter ParcelFilter(const std::string &layer = "jzd");

// The host in front and maximised.
void Front(Session &s);

struct Walk {
  cad::Document *doc = nullptr;
  std::vector<cad::EntityRef> items;
};
// Attaches (the standard message when no host runs; skipped when `attach`
// is false), brings the host to the front, re-creates the set "text" and
// lets the person select with the filter. nullopt when no host runs.
std::optional<Walk> SelectParcels(Session &s, bool attach = true,
                                  const cad::Filter &filter = ParcelFilter());

// Asks for one entity with the prompt "选择名称" (the host in front): the
// text picked, or nothing (no host, Esc, a miss, anything but a text).
std::optional<cad::EntityRef> PickText(Session &s);

// The view to the entity's bounding box widened by the margin.
void ZoomTo(Session &s, const cad::EntityRef &e, double margin);

// The vertices of a polyline as (x, y), where they are drawn.
std::vector<std::pair<double, double>> Vertices(const cad::EntityRef &e);

// How a note on the command line names a parcel: by its number (宗地编码),
// by its handle only where it has none.
std::string ParcelName(const cad::EntityRef &e, const ParcelXData &record);

// A record that could not be written: the application the drawing lacks.
void ReportUnwritten(const cad::EntityRef &e, const std::string &missingApp);

// A value of a parcel that held a character GBK lacks, or a control
// character, written into a file with "?" in its place.
struct QuestionMark {
  std::string file;      // where the file was written
  std::string parcel;    // the parcel number ("" when it has none)
  std::string value;     // the value as the drawing holds it
  bool lacking = false;  // it held a character GBK lacks
  bool control = false;  // it held a control character (a line break, a NUL, NEL)
};

// A GBK text file of parcel lines, written in one go. A character GBK lacks
// is written as "?" and the line kept, as in every file of text taken from a
// drawing (Utf8ToGbkOrQuestion). So is a control character other than tab
// in a value, which would break the line or put a NUL into the file; only
// the line breaks of a note stay, the file holding a note's lines as lines.
// The values that held either are kept to be told once the file is written.
class GbkFile {
 public:
  // A fixed path of the program ("d:\watch.txt"), mapped to the work folder.
  GbkFile(Session &s, const std::string &windowsPath);
  explicit GbkFile(std::filesystem::path path);
  // One line made from the parcel's record (and from its note record, when
  // the line holds notes).
  void line(std::string_view text, const ParcelXData &record,
            const std::optional<ParcelNote> &note = std::nullopt);
  // Writes the file; false when it could not be written. `sync` false
  // leaves flushing it to the disk to the caller.
  bool commit(bool sync = true);
  // Why the last commit failed ("磁盘已满", ...); empty after a success.
  const std::string &failure() const { return failure_; }
  const std::filesystem::path &path() const { return path_; }
  // The name the person knows the file by.
  const std::string &shownPath() const { return shown_; }
  // The values written with "?", in the order of the lines.
  const std::vector<QuestionMark> &questionMarks() const { return marks_; }

 private:
  std::filesystem::path path_;
  std::string shown_;
  std::string bytes_;
  std::vector<QuestionMark> marks_;
  std::set<std::pair<std::string, std::string>> told_;  // parcel, value
  std::string failure_;
};

// Tells, in one message, which parcels and values of the written files had
// characters GBK lacks or control characters written as "?" (the first
// kShownQuestionMarks of them, each cut at kShownValueChars characters);
// nothing when there are none.
inline constexpr std::size_t kShownQuestionMarks = 20;
inline constexpr std::size_t kShownValueChars = 60;
void SayQuestionMarks(Session &s, const std::vector<QuestionMark> &marks);

// Commits the file, tells its question marks and opens it in the editor, or
// names it and the reason when it could not be written.
void OpenOrName(Session &s, GbkFile &file);

}  // namespace varnoth::parcels
