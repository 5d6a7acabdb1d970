#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QStandardPaths>

#include <csignal>
#include <exception>
#include <memory>

#include "app/host_window.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "app/qt_ui.h"
#include "app/sheet_host.h"
#include "app/shell_commands.h"
#include "app/splash.h"
#include "app/window_place.h"
#include "cad/automation/session.h"
#include "cad/view/drawing_window.h"
#include "common/guarded_connect.h"
#include "common/paths.h"
#include "common/settings.h"

namespace varnoth {

std::string ProgramName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

std::string AlreadyRunningText(const std::string &programName) {
  return "[" + programName + "]应用程序已在运行中！！！";
}

QString InstanceLockPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return QDir(dir).filePath("Varnoth.lock");
}

bool CheckSingleInstance(QLockFile &lock, UiServices &ui, const std::string &programName) {
  if (lock.tryLock(0)) return true;
  ui.messageBox(AlreadyRunningText(programName), "程序处理结果", MsgIcon::Exclamation);
  return false;
}

std::unique_ptr<EmbeddedHost> StartDrawingHost(Session &session, QWidget *mainWindow,
                                               std::function<void()> escHook) {
  if (!CanShowWindows()) return nullptr;
  auto host = std::make_unique<EmbeddedHost>(session, std::move(escHook));
  host->start(mainWindow);
  return host;
}

ProgramWindows::ProgramWindows() = default;

ProgramWindows::~ProgramWindows() { close(); }

void ProgramWindows::open(Session &s, const CommandRegistry &registry, QtUi &ui) {
  session = &s;
  placer = std::make_unique<WindowPlacer>();
  QCoreApplication::instance()->installEventFilter(placer.get());
  main = std::make_unique<form1>(s, registry);
  placer->setMainWindow(main.get());
  s.shell = main.get();
  ui.setOwner(main.get());
  main->show();
  main->setFocus();
  // The drawing host runs beside the main window, as a person would have it
  // running before using the drawing commands.
  host = StartDrawingHost(s, main.get(), [&ui] { ui.escLatch().press(); });
  // The spreadsheet's window opens on demand.
  if (host) {
    sheets = std::make_unique<EmbeddedSheets>(s);
    if (cad::DrawingWindow *w = host->window())
      AddGuardedAction(w->viewMenu(), QStringLiteral("表格窗口"), w, [this] {
        if (sheets) sheets->startExcel();
      });
  }
}

bool ProgramWindows::closeSheets() { return !sheets || sheets->closeSheets(); }

void ProgramWindows::close() {
  sheets.reset();
  if (session && session->shell == main.get()) session->shell = nullptr;
  host.reset();
  main.reset();
  placer.reset();
}

namespace {

// The last net under the guards of the windows' actions: what an event
// handler throws is told, and the program goes on.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    bool handled = false;
    RunAction(receiver, nullptr, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
  }
};

}  // namespace

int RunVarnoth(int argc, char **argv) {
  // A file past the user's size limit is a write that fails, told and undone
  // like any other, not the end of the program with its temporary copy left.
  std::signal(SIGXFSZ, SIG_IGN);
  GuardedApplication app(argc, argv);
  LoadQtChinese(app);
  QApplication::setApplicationName("Varnoth");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(pictures::WindowIcon());
  QFont font = QApplication::font();
  font.setFamilies(
      {"NSimSun", "SimSun", "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"});
  font.setPointSize(9);
  QApplication::setFont(font);

  std::unique_ptr<Paths> paths;
  try {
    paths = std::make_unique<Paths>(Paths::FromEnvironment());
  } catch (const std::exception &e) {
    RecordingLauncher none;
    QtUi qtUi(none);
    UiServices &ui = qtUi;
    ui.messageBox(std::string("无法确定用户目录：") + e.what(), "错误", MsgIcon::Stop);
    return 1;
  }
  CsSet settings(*paths);
  const auto helpFile = std::filesystem::path(paths->GetWinDir()) / "help" / "Varnoth.html";
  DesktopLauncher launcher(&settings, [helpFile] { return WriteHelpPage(helpFile); });
  QtUi ui(launcher);
  SetActionFailureUi(&ui);
  launcher.onNotShown = [&ui](const std::string &path, ShownFile shown) {
    ui.messageBox(NotShownText(path, shown), "", MsgIcon::Information);
  };
  launcher.onNoCalculator = [&ui](const std::string &text) {
    ui.messageBox(text, "计算器", MsgIcon::Exclamation);
  };
  app.installEventFilter(&ui.escLatch());

  Session session(ui, settings, *paths);
  session.launcher = &launcher;
  ui.setDialogState(&session.CommonDialog1);

  // Quitting first offers the spreadsheet's changed workbooks for saving
  // (Cancel keeps the program running).
  ProgramWindows windows;
  CommandRegistry registry;
  RegisterAllCommands(registry, [&windows] {
    if (!windows.closeSheets()) return;
    QCoreApplication::quit();
  });
  session.commands = &registry;

  QLockFile lock(InstanceLockPath());

  star splash(session);
  GuardedConnect(&splash, &star::finished, &app, [&] {
    // The main window's load: a second copy is refused and ends here.
    if (!CheckSingleInstance(lock, ui, ProgramName())) {
      QCoreApplication::exit(0);
      return;
    }
    windows.open(session, registry, ui);
    GuardedConnect(windows.main.get(), &form1::closed, &app, [] { QCoreApplication::quit(); });
  });
  splash.show();
  splash.Form_Load();
  const int code = app.exec();
  windows.closeSheets();
  windows.close();
  SetActionFailureUi(nullptr);
  return code;
}

}  // namespace varnoth
