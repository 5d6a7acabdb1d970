#pragma once

// The host's plotting: -PLOT on the command line and its one plot device, a
// PDF writer. A plot is one page: the plot area (display, extents or a
// window) of model space, fitted to the paper's printable area or at a
// scale, placed at an offset from its lower-left corner, on white, as
// vector paths and searchable texts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"
#include "common/paths.h"

namespace varnoth::cad {

class CommandInterpreter;
class Document;

// The device name, and the paper sizes it takes (portrait, millimetres).
inline constexpr const char *kPlotDevice = "PDF";
struct PaperSize {
  const char *name;
  double width, height;
};
inline constexpr PaperSize kPaperSizes[] = {{"A4", 210, 297}, {"A3", 297, 420}};
// The margin around the printable area of every paper.
inline constexpr double kPlotMarginMm = 5;

struct PlotSettings {
  geom::Box2 area;                             // the part of model space plotted (drawing units)
  double paperWidth = 210, paperHeight = 297;  // portrait, millimetres
  bool landscape = false;
  bool upsideDown = false;
  // Millimetres on paper per drawing unit; nullopt fits the area into the
  // printable area.
  std::optional<double> scale;
  // The area's lower-left corner from the printable area's lower-left
  // corner, in millimetres; nullopt centres it.
  std::optional<geom::Point2> offset;
  int dpi = 600;            // the resolution of the PDF's coordinates
  bool monochrome = false;  // every colour black (a monochrome plot style)
  bool lineweights = true;  // lines at their lineweights
  bool extents = false;     // the area grows to all the drawing shows
  // IMAGEFRAME and WIPEOUTFRAME: the frames print only at 1.
  int imageFrame = 1, wipeoutFrame = 1;
  // Where the files of images named with a drive ("d:\scan.tif") are found.
  std::optional<Paths> pathMapping;
};

// The millimetres per drawing unit the settings plot at. Fitting with an
// offset fits into what the offset leaves of the printable area.
double PlotScale(const PlotSettings &s);

// Plots the drawing's model space into a one-page PDF file: the PDF is made
// in memory, checked whole, and then replaces the file through the one
// writer (common/file_replace.h), so that a failure leaves the old file as
// it was. Needs a running QGuiApplication for the texts. False with the
// reason in `error` on failure; what the drawing holds that cannot be drawn
// as it is (a missing linetype) and what the plot left out (an image whose
// file cannot be read) in `notes`.
bool PlotToPdf(const Drawing &d, const PlotSettings &s, const std::filesystem::path &file,
               std::string *error = nullptr, std::vector<std::string> *notes = nullptr);

// "<stem>-<n>.pdf" in the folder with the smallest n from 1 that names no
// file yet.
std::filesystem::path NextPlotFile(const std::filesystem::path &folder, const std::string &stem);

// The folder the document's plots go to: the application's plotFolder, or
// "plot" in the work folder. Created when missing; empty when that fails.
std::filesystem::path PlotFolder(Document &doc);

// Registers PLOT (and -PLOT) on the interpreter.
void RegisterPlotCommand(CommandInterpreter &interp);

}  // namespace varnoth::cad
