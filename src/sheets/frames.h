#pragma once

// What the engineering-frame and drawing-output commands compute and write,
// without a drawing: the engineering frame and its title block, the fences
// and polygons of picked frames, the names of sheet and layer files, the
// command strings of trimming and rotating, the print-frame tiling, and the
// insertion script and list rules of the batch insertion window.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cad/model/entity.h"
#include "common/chosen_path.h"

namespace varnoth::sheets {

using cad::Point3;

// ---- the engineering frame ---------------------------------------------------

// The defaults of the three prompts: width, height, scale denominator.
inline constexpr long kFrameDefaultWidth = 434;
inline constexpr long kFrameDefaultHeight = 189;
inline constexpr long kFrameDefaultScale = 500;

inline constexpr const char *kFrameWidthPrompt = "输入图纸横向长度(米):<434>/:";
inline constexpr const char *kFrameHeightPrompt = "输入图纸纵向长度(米):<189>/:";
inline constexpr const char *kFrameScalePrompt = "请输入比例尺<500>/:";
// Every entity of the drawing to layer TK.
inline constexpr const char *kFrameLayerCommand = "change\rall\r\rp\rlayer\rTK\r\r";
// The template's file name in the work folder.
inline constexpr const char *kFrameTemplateName = "工程图纸图框.dxf";

struct FrameText {
  std::string text;
  Point3 at;  // left end of the baseline
  double height = 0;
  std::string style;
  bool widthFactor = false;  // width factor 1.0 set after the style
};

// The entities of the frame, in drawing order. k = S / 1000 in paper
// millimetres per drawing unit; W and H are drawing units.
struct EngineeringFrame {
  double k = 0;
  std::vector<double> inner;                    // old-style polyline, 5 vertices (x, y, z)
  double outerWidth = 0;                        // constant width of the copy offset by k
  std::vector<double> titleOutline;             // 3 vertices
  std::vector<std::array<Point3, 2>> dividers;  // 5 lines, right to left
  std::vector<FrameText> titleTexts;            // 8 texts
  std::vector<double> numberBox;                // 3 vertices
  FrameText numberText;
};
EngineeringFrame EngineeringFrameOf(long width, long height, long scale);

// ---- picked frames -------------------------------------------------------------

// The first four vertices of a polyline's coordinate list: x, y pairs for a
// lightweight polyline, x, y, z triples (z dropped) for an old-style one.
// No value when the list holds fewer than four vertices.
std::optional<std::array<Point3, 4>> FirstFourVertices(const std::vector<double> &coords,
                                                       bool lightweight);
// The fence V1, V2, V3, V4, V1 as 15 coordinates, z = 0.
std::vector<double> ClosedFence(const std::array<Point3, 4> &v);
// The crossing polygon V1 … V4 as 12 coordinates, z = 0.
std::vector<double> CrossingPolygon(const std::array<Point3, 4> &v);

// A folder and a file name joined with one separator: none is added when the
// folder already ends with one ("D:\", "/tmp/").
std::string JoinFolder(const std::string &folder, const std::string &name);

// The numbered sheet file "Trim12.dxf", "Trim3.5.dxf".
std::string TrimFileName(double counter);
// The start number typed: its leading number, blanks ignored, 0 without one.
double StartNumber(const std::string &answer);
// "\r\nfinish: 3", "\r\nfinish:-1".
std::string FinishText(double counter);

// File names given out in one run: a name given before comes back as
// "name(2).ext", "name(3).ext", … so that no sheet overwrites another.
class RunNames {
 public:
  std::string take(const std::string &name);

 private:
  std::set<std::string> taken_;
};

// ---- free sheet trimming -------------------------------------------------------

inline constexpr const char *kTrimPrompt = "裁边边界:";
inline constexpr std::array<double, 4> kTrimShifts = {0.05, 1, 2, 4};

// "x,y" in the plain number text.
std::string PointText(double x, double y);
// The through point of a pass: d below and to the left of the lower-left
// corner of the vertices' bounding box (x, y pairs).
std::string ThroughPoint(const std::vector<double> &xy, double d);
// The offset string naming the boundary by its handle text.
std::string OffsetString(const std::string &handleText, const std::string &through);
// The fence text: every vertex, the first again, then three CRs.
std::string FenceText(const std::vector<double> &xy);
std::string TrimString(const std::string &handleText, const std::string &fence);

// ---- rotation and print frames ----------------------------------------------------

std::string RotateString(const std::string &s1, const std::string &s2);

inline constexpr const char *kPaperPrompt = "请选择纸张[<1>.A3 <2>.A4 <3>.自定义纸张大小]/<1>:";
inline constexpr const char *kReversePrompt = "是否反向[Y/N]<N>:";
inline constexpr const char *kDenominatorPrompt = "请输入打印的比例尺分母[1000]:";
inline constexpr const char *kCustomWidthPrompt = "请输入横向长度:";
inline constexpr const char *kCustomHeightPrompt = "请输入纵向长度:";

// The frame size in drawing units: paper 1 (A3) or 2 (A4), turned when the
// answer is "Y" or "y", times denominator / 1000 (an empty denominator
// counts as 1000); paper 3 the typed lengths. Zero for any other paper or a
// missing length.
struct PrintFrameSize {
  double w = 0, h = 0;
};
PrintFrameSize PrintFrameSizeOf(double paper, const std::string &reverse,
                                std::optional<double> denominator,
                                std::optional<double> customW = {},
                                std::optional<double> customH = {});
// The frames covering the range from p1 to p2, column by column from the
// west, each from the bottom up: four vertices (x, y, 0) counter-clockwise
// from the lower-left. Int(dx / w) + 1 columns, Int(dy / h) + 1 rows.
std::vector<std::vector<double>> PrintFrames(const Point3 &p1, const Point3 &p2,
                                             const PrintFrameSize &size);

// ---- batch insertion ------------------------------------------------------------

inline constexpr const char *kInsertScriptName = "插图.SCR";
// "\" to "/", then "//" to "/", then "*" in front.
std::string ScriptPathForm(const std::string &path);
// Five lines for each drawing, each ended by CR LF.
std::string InsertScript(const std::vector<std::string> &paths);

// The list of the window: entries, their marks, the current entry (-1 none).
struct DrawingList {
  std::vector<std::string> entries;
  std::vector<bool> marked;
  int current = -1;

  int markedCount() const;
  void append(const std::string &entry, bool mark);
  void clear();
  void markAll();
  // Only texts move; marks stay with their positions. Nothing without a mark
  // in the list or without a current entry.
  void moveUp();
  void moveDown();
  // Removes the current entry (nothing without a mark in the list).
  void removeCurrent();
};
// "..\" and the last 20 characters of the entry.
std::string EntryTip(const std::string &entry);
// The drawings of a folder, from its listing: plain files ending in ".dxf"
// (any case), not hidden (dot-files), names sorted; the folder joined as
// JoinFolder does.
std::vector<std::string> FolderDrawings(const std::string &folder, const FolderEntries &entries);

// ---- output by layer -----------------------------------------------------------

// The layer name as a filter value matching only itself: the pattern
// characters taken literally.
std::string LiteralPattern(const std::string &name);

}  // namespace varnoth::sheets
