#pragma once

// The floating command bar: a small square window that stays on top of the
// drawing window while the main window is hidden. Six picture buttons (the
// main window's menus as pop-ups, return, quit), single-key commands with a
// prompt, a key-help box, dragging with snapping to the screen edges, and a
// drop target that merges dropped text files into the result file.
//
// The rules (keys, snap, opacity, the drop merge) are plain functions; the
// window class FloatBar (object name "float") only shows them.

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QMimeData;
class QTimer;

namespace varnoth {

class Session;
class CommandRegistry;

// --- rules ---------------------------------------------------------------------

// Screen geometry of the bar, all in one unit (the window uses pixels).
struct BarPlace {
  int left = 0;
  int top = 0;
  bool operator==(const BarPlace &) const = default;
};

struct SnapMetrics {
  int edge = 200;       // snap distance to the top, left and right edges
  int bottomGap = 500;  // the bar never lies lower than this above the bottom edge
};

// Where the bar goes when a drag ends: flush to the top, left or right edge
// when released within `edge` of it, and never lower than `bottomGap` above
// the bottom edge.
BarPlace SnapBar(BarPlace released, int barWidth, int barHeight, int screenWidth, int screenHeight,
                 SnapMetrics m = {});

// Where the bar opens: at the right edge, halfway down, clear of the
// drawing window's command line at the bottom of the screen.
BarPlace InitialBarPlace(int barWidth, int barHeight, int screenWidth, int screenHeight);

// What a typed key runs on the bar.
struct FloatKeyAction {
  enum class Kind { Procedure, Calculator, Window };
  Kind kind;
  std::string_view name;  // procedure or window name
  int index = 0;
  bool operator==(const FloatKeyAction &) const = default;
};
std::optional<FloatKeyAction> FloatKeyCommand(char typed);

// The key-help text: thirteen lines separated by CR.
std::string FloatKeyHelpText();

// The window opacity (0..255) from "是否透明" and "透明值"; nullopt: opaque.
// A value that is no number or gives an opacity outside 1..255 counts as
// damaged and leaves the bar opaque.
std::optional<int> FloatOpacity(std::string_view transparent, std::string_view value);

// The menu that button 0 pops up for a selector ("south", "guangwugaoshu",
// "tools"); empty for any other selector.
std::string_view FloatMainMenu(std::string_view selector);

// Merges dropped files into the result file. An empty file adds nothing.
// A file that cannot be read stops the merge: the result file keeps what was
// copied before it, and errorNumber is set (53 missing, 75 not readable).
struct DropResult {
  bool ok = true;
  int errorNumber = 0;
  // The result file and why it could not be written; empty otherwise.
  std::string writeFailure;
};
DropResult MergeDroppedFiles(const std::vector<std::filesystem::path> &files,
                             const std::filesystem::path &resultFile);

// --- the window ----------------------------------------------------------------

class FloatBar : public QWidget, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit FloatBar(Session &session, QWidget *parent = nullptr);

  // Size of the bar and its parts in twips, and the twips of one pixel.
  static constexpr int kTwipsPerPixel = 15;

  // The open bar, if any (at most one is reachable at a time).
  static FloatBar *Find();

  QLabel *prompt() const { return label2_; }
  QWidget *button(int index) const { return picture1_[index]; }
  QTimer *timer1() const { return timer1_; }
  bool translucent() const { return opacity_.has_value(); }
  std::optional<int> opacity() const { return opacity_; }

  // The actions, callable from tests.
  void typeKey(char typed);
  void clickButton(int index);
  void showKeyHelp();
  void returnToMain();
  void dropFiles(const std::vector<std::filesystem::path> &files);
  void dropNonFiles();
  void snapAfterDrag();
  // Opening: placed (when new), on top, shown, the hide timer started.
  void open();

  // The window system addressed a key event (a press or a release, stamped
  // `time`) to the bar. Under X the program hands every key to the window
  // that has the focus, whichever window the key was sent to; such a key is
  // taken from that window and given to the bar.
  void keyAddressedHere(QEvent::Type type, quint64 time);
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void onTimer();
  void quitProgram();
  void startDrag(const QPoint &globalPos);
  void handleDrop(const QMimeData *data);
  // Whether `at` lies on one of the buttons 1 to 5 (drops there are refused).
  bool overButton(QPoint at) const;
  // A key event addressed to the bar that reached `watched` (another
  // window, or the bar itself): given to the bar; true when it was taken.
  bool routeKey(QObject *watched, QKeyEvent *event);

  Session &session_;
  QLabel *label2_ = nullptr;
  std::array<QWidget *, 6> picture1_{};
  QTimer *timer1_ = nullptr;
  std::optional<int> opacity_;
  bool dragging_ = false;
  bool quitting_ = false;  // button 3: the program ends with the bar
  QPoint dragOffset_;
  // Key events addressed to the bar and not delivered yet: type and stamp.
  std::vector<std::pair<QEvent::Type, quint64>> addressed_;
};

// 文件 > 开启浮动条 (also the launcher tile "快捷功能"): opens the bar.
void openfudongqiao_Click(Session &session);
void RegisterFloatBar(CommandRegistry &registry);

}  // namespace varnoth
