// The child process that runs one command of a case, and the report it
// leaves for the parent.

#include "command_cases.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "cad/automation/host.h"
#include "common/textfile.h"
#include "office/word_document.h"

namespace varnoth::cases {

// Walks the folder recursively and keeps regular files, skipping symlinks. An iteration error ends
// the walk quietly with what was gathered so far, and a missing folder gives an empty set.
std::set<fs::path> FilesUnder(const fs::path &folder) {
  std::set<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (!it->is_symlink(ec) && it->is_regular_file(ec)) files.insert(it->path());
  return files;
}

namespace {

// Lines of the child's report: "M<icon>\t<text>", "P\t<prompt>", "F<count>",
// "O<count>", "E<count>", "B<file>\t<bytes>", "D\t<entity>".
std::string Escape(std::string s) {
  // Each character is mapped on its own, so a backslash in the text cannot merge with a following
  // n or r. For example, a newline then a backslash becomes four characters, "\n\\", and every
  // record stays on one report line.
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}
// A backslash followed by n or r gives a newline or carriage return, and followed by anything else
// gives that character, so "\\" becomes one backslash. A lone backslash at the end is kept as it
// is.
std::string Unescape(const std::string &s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

}  // namespace

namespace {

// Formats with three decimals. A value that rounds to "-0.000", such as -0.0004, is written
// "0.000", so listings never differ by the sign of a zero.
std::string Fixed3(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", v);
  return std::string(b) == "-0.000" ? "0.000" : b;
}

std::string PointText(const cad::Point3 &p) {
  return Fixed3(p.x) + "," + Fixed3(p.y) + "," + Fixed3(p.z);
}

}  // namespace

// Builds one line per entity: its name and layer, its colour when readable, and then the first
// geometry that reads successfully, tried as coordinate list, start and end, insertion point, then
// centre and radius. After that come a nonzero alignment, the height, a nonzero rotation, the
// block name, the text and each attribute's text in brackets. A line from (1,2,0) to (3,4,0) gives
// "from 1.000,2.000,0.000 to 3.000,4.000,0.000".
std::string EntityListing(const cad::EntityRef &e) {
  std::string line = e.EntityName().value + " layer=" + e.Layer().value;
  if (auto c = e.Color(); c.ok()) line += " colour=" + std::to_string(c.value);
  if (auto xs = e.Coordinates(); xs.ok() && !xs.value.empty()) {
    line += " at";
    for (std::size_t i = 0; i < xs.value.size(); ++i)
      line += (i == 0 ? " " : ",") + Fixed3(xs.value[i]);
  } else if (auto from = e.StartPoint(); from.ok()) {
    line += " from " + PointText(from.value) + " to " + PointText(e.EndPoint().value);
  } else if (auto at = e.InsertionPoint(); at.ok()) {
    line += " at " + PointText(at.value);
  } else if (auto centre = e.Center(); centre.ok()) {
    line += " centre " + PointText(centre.value) + " radius " + Fixed3(e.Radius().value);
  }
  if (auto a = e.Alignment(); a.ok() && a.value != 0)
    line += " align=" + std::to_string(a.value) + " to " + PointText(e.TextAlignmentPoint().value);
  if (auto h = e.Height(); h.ok()) line += " height " + Fixed3(h.value);
  if (auto r = e.Rotation(); r.ok() && r.value != 0) line += " rotation " + Fixed3(r.value);
  if (auto name = e.Name(); name.ok()) line += " block=" + name.value;
  if (auto text = e.TextString(); text.ok()) line += " \"" + text.value + "\"";
  if (auto attributes = e.GetAttributes(); attributes.ok())
    for (const cad::EntityRef &a : attributes.value) line += " [" + a.TextString().value + "]";
  return line;
}

// What a document written holds: its text as the program's own reader reads
// it (a paragraph ended by a line feed, a cell and a row by "|", a page
// break as "\f"), then its main part as stored.
std::string DocumentContent(const fs::path &file) {
  std::string content;
  office::word::Application app;
  office::word::Document *doc = nullptr;
  if (app.Open(file.string(), &doc)) {
    const std::string text = doc->Content().Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The extra increment skips the "\a", so the pair yields a single "|".
      if (text.compare(i, 2, "\r\a") == 0) {
        content += '|';
        ++i;
      } else {
        content += text[i] == '\r' ? '\n' : text[i];
      }
    }
  }
  int error = 0;
  // The stored document.xml is read whole by its recorded size and appended after the text. A
  // short read drops the part. A file that is not a zip archive contributes only its text, and a
  // file that opens neither way gives an empty string.
  if (zip_t *z = zip_open(file.c_str(), ZIP_RDONLY, &error)) {
    zip_stat_t st;
    if (zip_stat(z, "word/document.xml", 0, &st) == 0)
      if (zip_file_t *f = zip_fopen(z, "word/document.xml", 0)) {
        std::string part(st.size, '\0');
        if (zip_fread(f, part.data(), st.size) == zip_int64_t(st.size)) content += part;
        zip_fclose(f);
      }
    zip_close(z);
  }
  return content;
}

// Forks and returns the child's pid to the parent at once. The child runs the command against
// root's own data, work and config folders, writes root/report.txt and ends with _exit. The exit
// code is 0 on success, 3 on any exception, 4 when the host drawing cannot be opened and 5 when
// saveAs fails.
pid_t StartCase(const fs::path &root, const std::string &procedure, int index,
                const Scripted &script, Setup prepare, bool listEntities) {
  const fs::path report = root / "report.txt";
  const pid_t pid = ::fork();
  // Past this line only the child runs. Its _exit at the end keeps it from returning into the test
  // runner or running atexit handlers.
  if (pid != 0) return pid;
    // Memory is bounded too: a blow-up fails the case, not the machine.
    // (AddressSanitizer's shadow memory alone is larger: not under it.)
#ifndef __SANITIZE_ADDRESS__
  struct rlimit mem {
    // Caps the address space at 3 GiB, both the soft and the hard limit.
    3ull << 30, 3ull << 30
  };
  ::setrlimit(RLIMIT_AS, &mem);
#endif
  int code = 0;
  try {
    test::SessionHost h("damage_child");
    // The case's folders are the sandbox's own.
    h.session.paths = Paths(root / "data", root / "work", root / "config");
    CommandRegistry registry;
    RegisterAllCommands(registry, [] {});
    h.session.commands = &registry;
    // Answers are queued in script order, and each file answer is a one-element selection.
    for (const auto &f : script.files) h.ui.fileAnswers.push_back({f});
    for (const auto &f : script.folders) h.ui.folderAnswers.push_back(f);
    for (const auto &i : script.inputs) h.ui.inputAnswers.push_back(i);
    for (const auto &a : script.answers) h.ui.msgAnswers.push_back(a);
    if (!script.host.empty()) {
      auto opened = h.app.GetDocuments().Open(script.host);
      if (!opened.ok()) ::_exit(4);
      h.doc = opened.value;
    }
    // The files the preparation adds (the input, which may be huge or
    // growing, is there before it and never read here).
    std::map<fs::path, std::string> prepared;
    if (prepare) {
      // Files are listed before the preparation runs, so only those it adds are read and reported
      // back on B lines.
      const std::set<fs::path> unprepared = FilesUnder(root);
      prepare(h, root);
      for (const fs::path &p : FilesUnder(root))
        if (!unprepared.count(p)) prepared.emplace(p, ReadBytes(p));
    }
    // The model-space count before the command lets the E line report only the entities the
    // command added.
    const long entities = h.doc->GetModelSpace().Count();
    registry.run(h.session, procedure, index);
    if (!script.saveAs.empty())
      if (cad::Document *doc = h.app.ActiveDocument(); !doc || !doc->SaveAs(script.saveAs).ok())
        code = 5;
    std::ofstream out(report, std::ios::binary);
    // A command that says something for each of a million lines: its first
    // and last messages are enough for the checks.
    const auto &said = h.ui.messages;
    for (std::size_t i = 0; i < said.size(); ++i) {
      // With more than 400 messages only the first and last 200 are written: at index 200 the loop
      // jumps to size - 200. For example, 1000 messages give indices 0–199 and 800–999.
      if (said.size() > 400 && i == 200) i = said.size() - 200;
      out << 'M' << int(said[i].icon) << '\t' << Escape(said[i].text) << '\n';
    }
    for (const auto &p : h.input.commandLine) out << "P\t" << Escape(p) << '\n';
    out << 'F' << h.ui.fileRequests.size() << '\n';
    out << 'O' << h.ui.opened.size() << '\n';
    cad::Document *doc = h.app.ActiveDocument();
    // E is 0 when no drawing is active afterwards.
    out << 'E' << (doc ? doc->GetModelSpace().Count() - entities : 0) << '\n';
    if (listEntities && doc) {
      cad::ModelSpace ms = doc->GetModelSpace();
      for (long i = 0; i < ms.Count(); ++i)
        out << "D\t" << Escape(EntityListing(ms.Item(i).value)) << '\n';
    }
    for (const auto &[p, bytes] : prepared)
      out << 'B' << Escape(p.string()) << '\t' << Escape(bytes) << '\n';
  } catch (...) {
    code = 3;
  }
  ::_exit(code);
}

// Polls without blocking. It returns false while the child runs and the watch has not declared it
// hung, and the caller then sleeps and polls again. A hung child is killed and reaped, marked
// unfinished, and its session folders in the temp directory (those whose names hold "_pid_") are
// removed; the report is not read. Otherwise the report is parsed into the outcome.
bool FinishCase(pid_t pid, const fs::path &root, test::ProgressWatch &watch, Outcome &o) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r != pid) {
    if (!watch.hung()) return false;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    o.finished = false;
    // The killed child's own session folder is not removed by the child.
    const std::string mark = "_" + std::to_string(pid) + "_";
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("varnoth_damage_child_") && name.find(mark) != std::string::npos)
        fs::remove_all(e.path(), ec);
    }
    return true;
  }
  o.finished = true;
  // Counts as crashed when the child ended by a signal or with any nonzero code, including 3, 4
  // and 5 set by StartCase.
  o.crashed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  std::ifstream in(root / "report.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == 'M') {
      const auto tab = line.find('\t');
      // The icon number sits between "M" and the tab. The title is left empty and the buttons are
      // always Ok, since the report holds neither.
      o.messages.push_back({Unescape(line.substr(tab + 1)), "",
                            static_cast<MsgIcon>(std::stoi(line.substr(1, tab - 1))),
                            MsgButtons::Ok});
    } else if (line[0] == 'P') {
      o.prompts.push_back(Unescape(line.substr(2)));
    } else if (line[0] == 'F') {
      o.fileRequests = std::stoi(line.substr(1));
    } else if (line[0] == 'O') {
      o.opened = std::stoi(line.substr(1));
    } else if (line[0] == 'E') {
      o.entitiesAdded = std::stol(line.substr(1));
    } else if (line[0] == 'B') {
      const auto tab = line.find('\t');
      o.prepared[Unescape(line.substr(1, tab - 1))] = Unescape(line.substr(tab + 1));
    } else if (line[0] == 'D') {
      o.drawn.push_back(Unescape(line.substr(2)));
    }
  }
  // Removed after reading, so a later case in the same root cannot read a stale report.
  fs::remove(root / "report.txt");
  return true;
}

// Starts the case, watches it within budget and polls every 5 ms until FinishCase reports an end.
Outcome RunCase(const fs::path &root, const std::string &procedure, int index,
                const Scripted &script, double budget) {
  const pid_t pid = StartCase(root, procedure, index, script);
  test::ProgressWatch watch = CaseWatch(pid, budget);
  Outcome o;
  while (!FinishCase(pid, root, watch, o))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return o;
}

// Maps each regular file under folder, apart from skip and any symlink, to its full contents. An
// iteration error ends the walk early.
std::map<fs::path, std::string> Snapshot(const fs::path &folder, const fs::path &skip) {
  std::map<fs::path, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec) || it->path() == skip) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    files[it->path()] = s.str();
  }
  return files;
}

// ---- set-ups shared by the tables ----

void CassFolders(test::SessionHost &h, const fs::path &root) {
  fs::create_directories(root / "CASS" / "DEMO");
  fs::create_directories(root / "CASS" / "系统图形目录");
  // The host drawing is saved into the system drawing folder, so that folder is not empty.
  h.doc->SaveAs((root / "CASS" / "系统图形目录" / "a.dxf").string());
}

void HouseOutline(test::SessionHost &h, const fs::path &) {
  h.doc->GetLayers().Add("JMD");
  cad::EntityRef house = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 10, 0, 10, 8}).value;
  house.SetLayer("JMD");
  house.SetLinetype("CONTINUOUS");
}

void PickedPolyline(test::SessionHost &h, const fs::path &) {
  cad::EntityRef pl = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 3, 4, 3, 10}).value;
  // Queues a selection of the new polyline by handle as the command's next pick.
  h.input.answers.push_back(*cad::ScriptedInput::Parse("select " + pl.Handle()));
}

void CheckPointAndNote(test::SessionHost &h, const std::string &note) {
  cad::ModelSpace ms = h.doc->GetModelSpace();
  for (const char *layer : {"gcd1", "gcd"}) h.doc->GetLayers().Add(layer);
  cad::EntityRef check = ms.AddText("12.3", {50, 50, 0}, 2).value;
  check.SetLayer("gcd1");
  cad::EntityRef picked = ms.AddText(note, {51, 51, 0}, 2).value;
  picked.SetLayer("gcd");
  // The two picks are answered in order: first a selection of the check text on gcd1, then an
  // entity pick of the note on gcd.
  h.input.answers.push_back(*cad::ScriptedInput::Parse("select " + check.Handle()));
  h.input.answers.push_back(*cad::ScriptedInput::Parse("entity " + picked.Handle()));
}

std::string HeightRow(const std::string &name, const std::string &height) {
  std::string row = name + "  30 114 20";
  // Counts characters as UTF-8 lead bytes, meaning bytes not of the form 10xxxxxx, so each Chinese
  // character counts once. The row is then padded to 51 characters; "P1  30 114 20" has 13 and
  // gets 38 blanks.
  const auto chars =
      std::count_if(row.begin(), row.end(), [](char c) { return (c & 0xC0) != 0x80; });
  row.append(51 - static_cast<std::size_t>(chars), ' ');
  return row + "  " + height + "  -0.0001";
}

void BoundaryTemplate(test::SessionHost &h, const fs::path &) {
  // Runs another command first, then queues a point and a string for the prompts of the command
  // under test.
  h.session.commands->run(h.session, "Autosavejzmk_Click", 0);
  h.input.answers.push_back(*cad::ScriptedInput::Parse("point 0,0"));
  h.input.answers.push_back(*cad::ScriptedInput::Parse("string 1"));
}

}  // namespace varnoth::cases
