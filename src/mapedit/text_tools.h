#pragma once

// Text tools, masking, temporary blocks, image clip boundaries and the
// command-alias file: the computations, with no host and no window. The
// command procedures over the session are in text_commands.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cad/automation/host.h"

namespace varnoth::mapedit {

// ---- "文字修改": the option loop -----------------------------------------

// What one option of the loop writes into each text.
enum class TextProperty { Height, Width, Style, Rotation, Oblique, String, Alignment };

// The keyword list and the option prompt of the loop.
inline constexpr const char *kTextOptionKeywords =
    "Height Width Style Rotate ObliqueAngle  Change Insert Exit";
inline constexpr const char *kTextOptionPrompt =
    "\r\n请选择(H高度/W宽度/S字型/R旋转/O倾斜/C替换/Insert/<空格退出>):";

// The selected texts and the person's answers, as the loop sees them.
class TextEditPort {
 public:
  virtual ~TextEditPort() = default;
  // The full keyword chosen; none for an empty answer or Esc.
  virtual std::optional<std::string> AskOption() = 0;
  // A number prompt; none for no number (empty answer, Esc).
  virtual std::optional<double> AskReal(const std::string &prompt) = 0;
  // A prompt taking blanks; none for Esc.
  virtual std::optional<std::string> AskString(const std::string &prompt) = 0;
  virtual std::size_t Count() const = 0;
  virtual std::string Style(std::size_t i) const = 0;
  virtual std::string Text(std::size_t i) const = 0;
  // Writes the property; false when the host refused it (the text unchanged).
  virtual bool Set(std::size_t i, TextProperty p, double number, const std::string &text) = 0;
  virtual void Say(const std::string &text) = 0;
  // A style was refused for some texts (the drawing lacks it): one line.
  virtual void StyleRefused(const std::string &style) = 0;
};

// Degrees typed as a single-precision number to radians by 3.1415926 / 180.
double TextAngleRadians(float degrees);

// Runs the loop until an empty answer, Esc, or a value that ends it. Counts
// only the texts actually changed.
void RunTextEditLoop(TextEditPort &port);

// ---- "去除文字空格" and "图面文字输出" ---------------------------------

// The string without any U+0020 (other blanks stay).
std::string RemoveBlanks(const std::string &s);

// ---- "文 字 遮 盖" -----------------------------------------------------------

// The callout outline around a text's box (lower-left, upper-right) with its
// notch pointing at `tip`: seven vertices, or none when the tip is level
// with the widened box.
std::optional<std::vector<cad::Point3>> CalloutOutline(const cad::Point3 &lowerLeft,
                                                       const cad::Point3 &upperRight,
                                                       const cad::Point3 &tip);
// "wipeout x,y x,y …  " (coordinates in the plain number text).
std::string WipeoutCommand(const std::vector<cad::Point3> &outline);

// ---- "手工移动注记" -------------------------------------------------------

// The zoom window around a note's box: a square of 40 k centred on its
// lower-left corner.
std::pair<cad::Point3, cad::Point3> NoteZoomWindow(const cad::Point3 &lowerLeft, double k);
// The note overlaps when its own box selects the note and something else.
inline bool NoteOverlaps(std::size_t selectedInBox) { return selectedInBox >= 2; }

// ---- temporary blocks and images -------------------------------------------

inline constexpr const char *kTempBlockFile = "d:\\TempDwg.dwg";
// The make string (with the replace answer when the file exists) and the
// insert string.
std::string TempBlockMakeCommand(bool fileExists);
std::string TempBlockInsertCommand();

// The clip boundary from a polyline's coordinates: pairs for a lightweight
// polyline, triples for an old-style one; the first vertex again and an empty
// line. Empty when there are no coordinates.
std::string ClipBoundaryText(const std::vector<double> &coordinates, bool lightweight);
std::string ImageClipCommand(const std::string &imageExpression, const std::string &boundary);

// ---- "惯用PGP文件" --------------------------------------------------------

// The 47 lines of the command-alias file.
std::vector<std::string> AcadPgpLines();

}  // namespace varnoth::mapedit
