// The headless command runner: loads a drawing (or none: the host is then
// not running), runs one command procedure of the program (any name the
// program registers, or one of the host's test procedures) with answers
// from a file, saves the drawing when asked, and prints a transcript.
//
//   cmdrun [--drawing IN.dxf | --host] [--save OUT.dxf] [--answers FILE] [--settings INI]
//          [--plots DIR] [--work DIR] [--data DIR] [--send STRING]...
//          [--form NAME=VALUE]... [--then STRING]...
//          [--workbook IN.xlsx [--cell C5] [--range A1:D4]] [--save-workbook OUT.xlsx]
//          [COMMAND[:INDEX]]
//
// With --host the drawing host runs with no drawing open. `cmdrun --list`
// prints every command the program registers, one a line, with "drawing"
// after a tab where the command needs an open drawing.
//
// With --workbook the spreadsheet runs with that workbook open (its active
// cell and selection set by --cell and --range); without it there is none.
// Each cell the procedure writes is printed ("cell: Sheet1!D5 = 1.1500").
//
// Command strings the procedure sends run through the host's own command
// line; plots go to DIR and the files the program writes to its work folder
// (~/Varnoth) go to the --work DIR, those of its data folder (watch.txt,
// zd.scr, ...) to the --data DIR (by default scratch folders removed at the
// end). Each --send STRING is sent to the open drawing's command line after
// it is loaded, before the command runs, "\r" standing for a CR; each --then STRING
// likewise after the command (a U that takes the command back). A window the procedure opens
// cannot be driven from an answers file: it is named in the transcript ("window: TITLE"), and a
// modal one is closed at once as if cancelled, so that the procedure goes on.
// Each --form NAME=VALUE sets a control of the boundary-point form frmzb
// ("Text1(1)=J", "Check1(2)=1", "Command2=拾取指定插入块：点位符号") for the
// procedures frmzb.Command1_Click … frmzb.Command6_Click.

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/shell_commands.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/commands/command_line.h"
#include "common/settings.h"
#include "common/ui.h"
#include "office/cell_format.h"
#include "office/workbook.h"
#include "parcels/boundary_commands.h"

namespace varnoth {
namespace {

class TranscriptUi : public ScriptedUi {
 public:
  explicit TranscriptUi(std::vector<std::string> &t) : t_(t) {}
  MsgResult messageBox(const std::string &text, const std::string &title, MsgIcon icon,
                       MsgButtons buttons, MsgDefault defaultButton) override {
    t_.push_back("msgbox: " + title + " | " + text);
    return ScriptedUi::messageBox(text, title, icon, buttons, defaultButton);
  }
  void openInEditor(const std::string &path, ShownFile shown) override {
    t_.push_back("opened: " + path);
    ScriptedUi::openInEditor(path, shown);
  }
  void openWithDesktop(const std::string &path) override {
    t_.push_back("desktop: " + path);
    ScriptedUi::openWithDesktop(path);
  }

 private:
  std::vector<std::string> &t_;
};

// The host's own test procedures, run until the subsystems register theirs.
void RegisterHostTestCommands(CommandRegistry &registry) {
  // Colours an on-screen selection red.
  registry.add("hostColourSelection", [](Session &s, int) {
    if (!cad::AttachAcad(s)) return;
    cad::Document *doc = cad::ActiveDocument(s);
    cad::SelectionSet *set = cad::ScratchSelectionSet(doc, "text");
    if (!set) return;
    set->SelectOnScreen();
    for (cad::EntityRef &e : set->Items()) e.SetColor(cad::kMarkRed);
    doc->GetUtility().Prompt("已着色:" + std::to_string(set->Count()));
  });
  // Sends the backup-layer command string: the layer BAK1 made and made
  // current, then a line drawn on it.
  registry.add("hostBackupLayer", [](Session &s, int) {
    if (!cad::AttachAcad(s)) return;
    cad::Document *doc = cad::ActiveDocument(s);
    if (!doc) return;
    doc->SendCommand("-layer m BAK1\r");
    doc->GetModelSpace().AddLine({0, 0, 0}, {10, 0, 0});
    doc->GetUtility().Prompt("当前图层:" + doc->ActiveLayer().value);
  });
  // Adds a circle of radius 1 (times the map scale factor) at each point
  // until Enter or Esc.
  registry.add("hostCircleAtPoint", [](Session &s, int) {
    if (!cad::AttachAcad(s)) return;
    cad::Document *doc = cad::ActiveDocument(s);
    if (!doc) return;
    const double k = cad::MapScaleFactor(*doc);
    while (true) {
      auto p = doc->GetUtility().GetPoint(std::nullopt, "圆心:");
      if (!p) break;
      doc->GetModelSpace().AddCircle(p.value, k);
    }
  });
}

// Names every window a procedure shows and closes the modal ones as the
// person's Cancel would.
class WindowCloser : public QObject {
 public:
  explicit WindowCloser(std::vector<std::string> &t) : t_(t) {}
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() != QEvent::Show) return false;
    auto *w = qobject_cast<QWidget *>(o);
    if (!w || !w->isWindow()) return false;
    t_.push_back("window: " + w->windowTitle().toStdString());
    if (w->isModal()) {
      QTimer::singleShot(0, w, [w] {
        if (auto *d = qobject_cast<QDialog *>(w))
          d->reject();
        else
          w->close();
      });
    }
    return false;
  }

 private:
  std::vector<std::string> &t_;
};

// Every command of the program (as the program registers them at start-up,
// quitting aside) and the host's test procedures.
void RegisterProgramCommands(CommandRegistry &registry) {
  RegisterAllCommands(registry, [] {});
}

using RegisterFn = void (*)(CommandRegistry &);
const RegisterFn kRegistrations[] = {
    &RegisterProgramCommands,
    &RegisterHostTestCommands,
};

// A --send string with "\\r" turned into the CR it stands for.
std::string CommandText(const std::string &arg) {
  std::string out;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '\\' && i + 1 < arg.size() && arg[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else {
      out += arg[i];
    }
  }
  return out;
}

int Usage() {
  std::cerr << "usage: cmdrun [--drawing IN.dxf | --host] [--save OUT.dxf] [--answers FILE] "
               "[--settings INI] [--plots DIR] [--work DIR] [--data DIR] [--send STRING]... "
               "[--workbook IN.xlsx] [--cell C5] [--range A1:D4] [--save-workbook OUT.xlsx] "
               "[--form NAME=VALUE]... [--then STRING]... [COMMAND[:INDEX]]\n";
  return 2;
}

int Run(int argc, char **argv) {
  std::string drawing, save, answers, settings, plots, work, data, command;
  std::string workbook, cell, range, saveWorkbook;
  std::vector<std::string> sends, thens;
  bool host = false, list = false;
  // The options that take one value.
  const std::map<std::string, std::string *> options{{"--drawing", &drawing},
                                                     {"--save", &save},
                                                     {"--answers", &answers},
                                                     {"--settings", &settings},
                                                     {"--plots", &plots},
                                                     {"--work", &work},
                                                     {"--data", &data},
                                                     {"--workbook", &workbook},
                                                     {"--cell", &cell},
                                                     {"--range", &range},
                                                     {"--save-workbook", &saveWorkbook}};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string &to) {
      if (i + 1 >= argc) return false;
      to = argv[++i];
      return true;
    };
    if (auto value = options.find(a); value != options.end()) {
      if (!next(*value->second)) return Usage();
    } else if (a == "--form") {
      // NAME=VALUE: a control of the boundary-point form (frmzb).
      std::string text;
      if (!next(text)) return Usage();
      const auto eq = text.find('=');
      if (eq == std::string::npos) return Usage();
      if (!parcels::SetFrmzbValue(parcels::FrmzbState(), text.substr(0, eq), text.substr(eq + 1)))
        return Usage();
    } else if (a == "--host") {
      host = true;
    } else if (a == "--list") {
      list = true;
    } else if (a == "--send") {
      std::string text;
      if (!next(text)) return Usage();
      sends.push_back(CommandText(text));
    } else if (a == "--then") {
      std::string text;
      if (!next(text)) return Usage();
      thens.push_back(CommandText(text));
    } else if (!a.empty() && a[0] != '-' && command.empty()) {
      command = a;
    } else {
      return Usage();
    }
  }

  std::vector<std::string> transcript;
  TranscriptUi ui(transcript);
  cad::ScriptedInput input;
  input.log = [&](const std::string &line) { transcript.push_back(line); };

  if (!answers.empty()) {
    std::ifstream in(answers);
    if (!in) {
      std::cerr << "cmdrun: cannot read " << answers << "\n";
      return 2;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string word = line.substr(0, line.find(' '));
      std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
      if (word == "msgbox" && (rest == "ok" || rest == "yes" || rest == "no" || rest == "cancel")) {
        MsgResult r = rest == "yes"      ? MsgResult::Yes
                      : rest == "no"     ? MsgResult::No
                      : rest == "cancel" ? MsgResult::Cancel
                                         : MsgResult::Ok;
        ui.msgAnswers.push_back(r);
      } else if (word == "input") {
        ui.inputAnswers.push_back(rest);
      } else if (word == "file") {
        std::vector<std::string> files;
        size_t start = 0;
        while (start < rest.size()) {
          size_t sp = rest.find(' ', start);
          files.push_back(rest.substr(start, sp == std::string::npos ? sp : sp - start));
          if (sp == std::string::npos) break;
          start = sp + 1;
        }
        ui.fileAnswers.push_back(files);
      } else if (word == "folder") {
        ui.folderAnswers.push_back(rest);
      } else if (auto ans = cad::ScriptedInput::Parse(line)) {
        input.answers.push_back(*ans);
      } else {
        std::cerr << "cmdrun: " << answers << ":" << n << ": unknown answer: " << line << "\n";
        return 2;
      }
    }
  }

  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("cmdrun-" + std::to_string(::getpid()));
  Paths paths(data.empty() ? scratch / "data" : std::filesystem::path(data),
              work.empty() ? scratch / "work" : std::filesystem::path(work), scratch / "config");
  CsSet cs(settings.empty() ? paths.settingsFile() : std::filesystem::path(settings));
  Session session(ui, cs, paths);
  CommandRegistry registry;
  for (RegisterFn fn : kRegistrations) fn(registry);
  session.commands = &registry;
  if (list) {
    for (const std::string &name : registry.names())
      std::cout << name << (registry.needs(name) == CommandNeeds::Drawing ? "\tdrawing" : "")
                << "\n";
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
  }

  // The host lives to the end of the process: a large drawing's memory goes
  // back with the process instead of record by record.
  cad::Application &app = *new cad::Application;
  app.input = &input;
  app.plotFolder = plots.empty() ? scratch / "plot" : std::filesystem::path(plots);
  app.supportFolders = {paths.workDir()};
  app.pathMapping = paths;
  app.Interpreter().aliasFile = [&session] { return AcadPgpPath(session); };
  int rc = 0;
  if (!drawing.empty()) {
    app.Start();
    auto opened = app.GetDocuments().Open(drawing);
    if (!opened) {
      std::cerr << "cmdrun: cannot open " << drawing << ": " << opened.message << "\n";
      std::error_code ec;
      std::filesystem::remove_all(scratch, ec);
      return 1;
    }
    session.acadApp = &app;
  } else if (host) {
    app.Start();
    session.acadApp = &app;
  }

  office::Application excel;
  if (!workbook.empty()) {
    auto opened = excel.OpenWorkbook(workbook);
    office::Worksheet *sheet = opened ? excel.ActiveSheet() : nullptr;
    auto area = office::ParseArea(range.empty() ? cell : range);
    auto active = office::ParseCellRef(cell.empty() ? range.substr(0, range.find(':')) : cell);
    if (!sheet || ((!cell.empty() || !range.empty()) && (!area || !active))) {
      std::cerr << "cmdrun: cannot use " << workbook << (opened ? "" : ": " + opened.error) << "\n";
      std::error_code ec;
      std::filesystem::remove_all(scratch, ec);
      return 1;
    }
    if (area) sheet->setSelection({*area}, *active);
    excel.cellWritten = [&](const office::Worksheet &s, int row, int col) {
      const std::optional<office::Cell> c = s.cell(row, col);
      const std::string shown =
          c ? office::DisplayText(c->value, s.workbook().look(c->style).numberFormat) : "";
      transcript.push_back("cell: " + s.Name() + "!" + office::CellName(row, col) + " = " + shown);
    };
    session.excelApp = &excel;
  }

  WindowCloser closer(transcript);
  qApp->installEventFilter(&closer);
  auto sendAll = [&](const std::vector<std::string> &texts, const char *option) {
    if (texts.empty()) return;
    cad::Document *doc = app.ActiveDocument();
    if (!doc) {
      std::cerr << "cmdrun: " << option << " needs --drawing\n";
      rc = 2;
    }
    for (const std::string &text : texts)
      if (doc) doc->SendCommand(text);
  };
  sendAll(sends, "--send");
  if (!command.empty()) {
    std::string name = command;
    int index = 0;
    if (auto colon = command.rfind(':'); colon != std::string::npos) {
      name = command.substr(0, colon);
      try {
        index = std::stoi(command.substr(colon + 1));
      } catch (const std::exception &) {
        return Usage();
      }
    }
    if (!registry.contains(name)) {
      std::cerr << "cmdrun: unknown command " << name << "\n";
      rc = 2;
    } else {
      registry.run(session, name, index);
    }
  }
  sendAll(thens, "--then");

  if (!save.empty()) {
    cad::Document *doc = app.ActiveDocument();
    cad::Status saved = doc ? doc->SaveAs(save) : cad::Fail(cad::kHrCannotOpen);
    if (!saved) {
      std::cerr << "cmdrun: cannot save " << save << ": " << saved.message << "\n";
      rc = 1;
    }
  }
  if (!saveWorkbook.empty()) {
    office::Workbook *book = excel.ActiveWorkbook();
    const office::Status saved = book ? book->SaveAs(saveWorkbook) : office::Failed("no workbook");
    if (!saved) {
      std::cerr << "cmdrun: cannot save " << saveWorkbook << ": " << saved.error << "\n";
      rc = 1;
    }
  }
  for (const std::string &line : transcript) std::cout << line << "\n";
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return rc;
}

}  // namespace
}  // namespace varnoth

int main(int argc, char **argv) {
  // Headless: texts of plots are drawn without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program: a write past the size limit fails and is told.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  return varnoth::Run(argc, argv);
}
