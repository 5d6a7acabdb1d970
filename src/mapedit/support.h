#pragma once

// What the map-editing commands share: attaching, the command line, picks
// that end on x = 0, the CASS code, and the line naming what a drawing lacks.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "common/command_write.h"

namespace varnoth::mapedit {

using cad::Document;
using cad::EntityRef;
using cad::Point3;

// How a command shows the host's window after attaching.
enum class Show { Not, Visible, Maximised };

// Attaches the host (with the standard message unless silent) and returns
// the active document, its window shown as asked; null when none runs.
Document *Attach(Session &session, bool message, Show show = Show::Maximised);

// Writes on the command line.
void Say(Document &doc, const std::string &text);

// A point pick that counts as cancelled when no point comes back or its x
// is exactly 0.
std::optional<Point3> PickPoint(Document &doc, const std::string &prompt);

// The CASS code items: 1001 application, 1000 code.
cad::XItems CassCode(const std::string &app, const std::string &code);

// What the drawing lacks of the named CASS objects, as one command-line
// line ("图中缺少：图层 JMD，线型 x5"); nothing when all are there. Kinds:
// "layer", "linetype", "block", "style", "app". Returns whether all exist.
bool CheckCassObjects(Document &doc,
                      std::initializer_list<std::pair<const char *, std::string>> objects);

// The vertices of a lightweight or old-style polyline where they are drawn
// (cad::DrawnVertices), as points: x, y and, for old-style ones, z (a
// lightweight polyline's at height 0, where its notes are placed); empty for
// other entities.
std::vector<Point3> Vertices(const EntityRef &e);

// Writes a line file (GBK, CR LF) of what a command took from the drawing,
// its folder made when missing, as WriteDrawingTextOrSay: a character GBK
// lacks becomes "?"; a file that cannot be written is said in a message box
// and gives false.
bool WriteFileLines(Session &s, const std::filesystem::path &path,
                    const std::vector<std::string> &lines);

// Today's date and time (local).
struct Now {
  int year, month, day, hour, minute, second;
};
Now LocalNow();

}  // namespace varnoth::mapedit
