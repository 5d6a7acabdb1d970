#pragma once

// Running one command of the program in a child process of its own, over a
// folder of its own, with scripted answers: a crash or a hang ends that case
// alone. The child reports what the command said, asked and drew; the
// parent reads the report back and looks at the files in the folder.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/ui.h"
#include "progress_watch.h"
#include "session_host.h"

namespace varnoth::cases {

namespace fs = std::filesystem;

// The files under a folder.
std::set<fs::path> FilesUnder(const fs::path &folder);

// Every file under a folder with its bytes (`skip` left out).
std::map<fs::path, std::string> Snapshot(const fs::path &folder, const fs::path &skip = {});

struct Scripted {
  std::vector<std::string> files;  // answers of the file dialogs, in turn
  std::vector<std::string> folders;
  std::vector<std::optional<std::string>> inputs;
  std::vector<MsgResult> answers;  // of the message boxes that ask
  // When given: the drawing opened for the command (before the preparation)
  // instead of a new one, and where the drawing is saved after the run.
  std::string host;
  std::string saveAs;
};

struct Outcome {
  bool finished = false;  // false: killed at the time bound
  bool crashed = false;   // ended by a signal or an escaping exception
  std::vector<ScriptedUi::Message> messages;
  std::vector<std::string> prompts;  // the drawing host's command line
  int fileRequests = 0;
  long entitiesAdded = 0;
  int opened = 0;  // files shown in the editor
  // The files the case's preparation added, as it left them: the state the
  // command starts from, not its result.
  std::map<fs::path, std::string> prepared;
  // With a listing asked for: the entities of model space after the run
  // (those the preparation made, as the command left them, then those it
  // added), one line each (kind, layer, colour, coordinates to three
  // decimals, block, texts).
  std::vector<std::string> drawn;
};

// What a document written holds: its text as the program's own reader reads
// it (a paragraph ended by a line feed, a cell and a row by "|", a page
// break as "\f"), then its main part as stored.
std::string DocumentContent(const fs::path &file);

// One line for an entity: what a drawing command's result is compared by.
std::string EntityListing(const cad::EntityRef &e);

// Starts the command in a child process over the case's folder: its
// messages, its drawing host's command line and the entities it added go to
// report.txt there.
// `prepare`, when given, sets the drawing and the picks up before the run.
// It gets the case's folder too (the input lies in its "in").
// With `listEntities` the report lists the entities of model space too.
using Setup = void (*)(test::SessionHost &, const fs::path &);
pid_t StartCase(const fs::path &root, const std::string &procedure, int index,
                const Scripted &script, Setup prepare = nullptr, bool listEntities = false);

// How long a case's child may go without using the processor before it is
// judged hung (it waits for what never comes).
inline constexpr std::chrono::seconds kCaseIdle{30};
// The watch over a case's child: hung after kCaseIdle without progress, or
// once it has used more than `budget` processor seconds (a loop that never
// ends). However busy the machine, a child that works is never judged hung.
inline test::ProgressWatch CaseWatch(pid_t pid, double budget) {
  return test::ProgressWatch(pid, kCaseIdle, budget);
}

// Looks at the child: true once it has ended (its report read into `o`), or
// once its watch judges it hung, when it is killed (o.finished false). False
// while it runs and makes progress.
bool FinishCase(pid_t pid, const fs::path &root, test::ProgressWatch &watch, Outcome &o);

// Runs a case to its end, or until it is judged hung with `budget` processor
// seconds.
Outcome RunCase(const fs::path &root, const std::string &procedure, int index,
                const Scripted &script, double budget);

// ---- set-ups shared by the tables of commands ----

// A drawing saved where the one-step field plotting finds CASS's folder
// beside it.
void CassFolders(test::SessionHost &h, const fs::path &root);
// A house outline (layer jmd, continuous, open) for the side lengths of houses.
void HouseOutline(test::SessionHost &h, const fs::path &);
// A polyline (0,0)-(3,4)-(3,10) picked for its side lengths.
void PickedPolyline(test::SessionHost &h, const fs::path &);
// A check point on gcd1 (12.3) and the map note `note` on gcd picked for it.
void CheckPointAndNote(test::SessionHost &h, const std::string &note);
// The boundary-point table's template in the drawing, and the answers that
// place the table: its start point and the first sheet.
void BoundaryTemplate(test::SessionHost &h, const fs::path &);
// A row of table A of a GPS height-fitting result: the name, latitude and
// longitude, and the height (of seven characters) from character 54, a
// Chinese character counting one.
std::string HeightRow(const std::string &name, const std::string &height);

}  // namespace varnoth::cases
