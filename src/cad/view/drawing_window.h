#pragma once

// The drawing host's window: the drawing view, the command line below it,
// the coordinates in the status bar and the host's menu bar: its own File
// menu (new, open, save, save as, close) and View menu, then every pop-up
// menu that stands on the host's menu bar (HostMenus), kept in step as
// menus and items are added; picking such an item runs its macro on the
// command line. It shows the host application's active drawing and is the
// host's user input. It stays open with no drawing when the last drawing is
// closed; closing the window only hides it.

#include <QMainWindow>
#include <QPointer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/host.h"

class QLabel;
class QMenu;
class QTimer;

namespace varnoth {
class UiServices;
struct FileDialogRequest;
}  // namespace varnoth

namespace varnoth::cad {

class CommandPanel;
class DrawingView;
class PopupMenu;
class WindowInput;

class DrawingWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The window of the host `app`: it becomes the host's input, and the host
  // counts as started. `ui` shows the file dialogs and messages of the File
  // menu (may be null: Qt's own dialogs).
  explicit DrawingWindow(Application &app, UiServices *ui = nullptr, QWidget *parent = nullptr);
  ~DrawingWindow() override;

  // Shows the window with a new drawing, or with the drawing file given
  // (the one opened last) when it can be read.
  void startWith(const std::string &lastDrawing = {});

  DrawingView &view() const { return *view_; }
  CommandPanel &commandPanel() const { return *panel_; }
  WindowInput &input() const { return *input_; }
  Application &application() const { return app_; }
  QMenu *fileMenu() const { return fileMenu_; }
  // The 视图 menu, to which the program adds its own windows.
  QMenu *viewMenu() const { return viewMenu_; }
  // The menus of the host's menu bar as the window shows them, in order
  // (after the window's own File and View menus).
  const std::vector<QMenu *> &hostMenus() const { return hostMenus_; }

  // Runs the macro of item `item` of the pop-up `menu` on the active
  // drawing's command line. A prompt that is waiting ends as with Esc first
  // (the macro's escape characters cancel the running command) and the
  // macro runs once that command has ended.
  void runMenuItem(const PopupMenu *menu, long item);

  // Takes the host's state again: the active drawing, its changes, its zoom.
  // Call after a command has run.
  void refreshDrawing();
  // Takes the active drawing, the zoom, and the changes made since the view
  // last took them (cheap when there are none; also done on a timer, so that
  // what a toolbox command drew shows when it ends).
  void sync();
  // Takes the host's state again once the program is back in its event
  // loop: however often it is asked before then, the changes are built once.
  void refreshSoon();

  // Sets the Esc latch of the program (KeyIsDown) on every Esc at a prompt.
  void setEscHook(std::function<void()> hook);
  // Told the path of each drawing opened or saved (the program keeps the
  // last one for the next start).
  std::function<void(const std::string &)> onDrawingFile;
  // The folder the File menu's dialogs open in when the active drawing has
  // no file yet (the program's work folder); empty: the current folder.
  std::string drawingFolder;
  // Opens the program's help (F1, the 帮助 menu).
  std::function<void()> onHelp;

  // File menu actions (also for tests): open and save as with a path.
  bool openFile(const std::string &path);
  bool saveAs(const std::string &path);
  bool save();
  void newDrawing();
  void closeDrawing();
  // Closes the drawing without asking, its changes thrown away.
  void discardDrawing(Document &doc);
  // The File menu's dialogs.
  void openDialog();
  bool saveAsDialog();

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void fillWindowMenu();
  void message(const QString &text);
  void saveFailed(const std::string &path, const Status &s);
  // Whether the person lets the file at `path` be replaced (Yes of a
  // question whose default is No).
  bool askReplace(const std::string &path);
  void runTyped(const std::string &text);
  void updateTitle();
  // The view shown becomes the drawing's; `chosen`: the person chose it.
  void storeView(bool chosen = false);
  // Builds the host's pop-ups on the menu bar again from HostMenus.
  void rebuildHostMenus();
  void runPendingMacro();
  std::string dialogFolder() const;
  // The file picked in the dialog `r` describes (through the UI services when
  // given, else a Qt dialog), or "" on Cancel.
  std::string askFile(const FileDialogRequest &r);

  Application &app_;
  UiServices *ui_;
  DrawingView *view_;
  CommandPanel *panel_;
  WindowInput *input_;
  QMenu *fileMenu_;
  QMenu *windowMenu_ = nullptr;
  QMenu *viewMenu_ = nullptr;
  QLabel *coords_;
  QTimer *timer_;
  const Document *shown_ = nullptr;
  View lastView_;
  // The view last settled (the person's last zoom or pan, or the host's):
  // the one a zoom or pan of the person's replaces, kept for ZOOM 上一个(P).
  View settled_;
  // The views the window showed last, for showing one again as it was (an
  // undone zoom).
  std::deque<View> shownViews_;
  bool running_ = false;  // a typed command or a menu macro runs
  bool refreshQueued_ = false;
  std::vector<QMenu *> hostMenus_;
  // A macro picked while a command was running, with the tries left.
  std::string pendingMacro_;
  int pendingTries_ = 0;
};

}  // namespace varnoth::cad
