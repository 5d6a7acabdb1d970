#include "app/float_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/text_tools.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"
#include "common/command_write.h"
#include "common/file_replace.h"
#include "common/guarded_connect.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth {

namespace fs = std::filesystem;

// --- rules -------------------------------------------------------------------------

BarPlace SnapBar(BarPlace p, int barWidth, int barHeight, int screenWidth, int screenHeight,
                 SnapMetrics m) {
  if (p.top < m.edge) p.top = 0;
  if (p.left < m.edge) p.left = 0;
  if (p.left > screenWidth - barWidth) p.left = screenWidth - barWidth;
  if (p.left > screenWidth - barWidth - m.edge) p.left = screenWidth - barWidth;
  if (p.top > screenHeight - barHeight - m.bottomGap)
    p.top = screenHeight - barHeight - m.bottomGap;
  return p;
}

BarPlace InitialBarPlace(int barWidth, int barHeight, int screenWidth, int screenHeight) {
  return {screenWidth - barWidth, std::max(0, (screenHeight - barHeight) / 2)};
}

std::optional<FloatKeyAction> FloatKeyCommand(char typed) {
  using K = FloatKeyAction::Kind;
  static const struct {
    char key;
    FloatKeyAction action;
  } table[] = {
      {'V', {K::Procedure, "xiangdlzj_Click", 0}},
      {'R', {K::Procedure, "CHONGxtbm_Click", 0}},
      {'D', {K::Procedure, "DeleteTBM_Click", 0}},
      {'F', {K::Procedure, "BHXtoSX_Click", 0}},
      {'H', {K::Procedure, "HB2FHX_Click", 0}},
      {'B', {K::Procedure, "BoundaryZQ_Click", 0}},
      {'W', {K::Procedure, "shengchenglinshikuai_Click", 0}},
      {'I', {K::Procedure, "shengchenglinshikuai_Click", 1}},
      {'A', {K::Procedure, "arealiangshan_Click", 0}},
      {'S', {K::Procedure, "addcassshuxing_Click", 0}},
      {'O', {K::Procedure, "mubiaoweidangqian_Click", 0}},
      {'J', {K::Calculator, "", 0}},
      {'Z', {K::Window, "CASSDJ", 0}},
      {'Q', {K::Procedure, "mubiaoweidangqian_Click", 0}},
  };
  for (const auto &row : table) {
    if (typed == row.key || typed == row.key - 'A' + 'a') return row.action;
  }
  return std::nullopt;
}

std::string FloatKeyHelpText() {
  static const char *const lines[] = {
      "V: 显示全部地类界", "R: 重显图斑面", "D: 删除图斑面", "F: 线->属性", "H: 合并多边形",
      "B: Boundary增强",   "W: 创建临时块", "I: 插入临时块", "A: 面积总计", "S: 实体配属性",
      "O: 只显示该图层",   "J: 计算器",     "Q: 显示指定层"};
  std::string text;
  for (const char *line : lines) {
    if (!text.empty()) text += "\r";
    text += line;
  }
  return text;
}

std::optional<int> FloatOpacity(std::string_view transparent, std::string_view value) {
  if (transparent != "1") return std::nullopt;
  std::optional<double> v = TryReadNumber(value);
  if (!v) return std::nullopt;  // damaged: stay visible
  double alpha = std::nearbyint(*v * 10);
  if (!(alpha >= 1 && alpha <= 255)) return std::nullopt;
  return static_cast<int>(alpha);
}

std::string_view FloatMainMenu(std::string_view selector) {
  if (selector == "0") return "south";
  if (selector == "1") return "guangwugaoshu";
  if (selector == "2") return "tools";
  return {};
}

DropResult MergeDroppedFiles(const std::vector<fs::path> &files, const fs::path &resultFile) {
  MergeResult merged = MergeFiles(files, /*stopAtFailure=*/true);
  DropResult result;
  if (!merged.unread.empty()) {
    std::error_code ec;
    result.ok = false;
    result.errorNumber = fs::exists(merged.unread.front(), ec) ? 75 : 53;
  }
  const FileReplace written = ReplaceFile(resultFile, JoinLines(merged.lines));
  if (!written.ok() && result.ok)
    result = {false, 75, WriteFailureText("", resultFile, ReplaceFailureReason(written))};
  return result;
}

// --- the window ----------------------------------------------------------------

namespace {

constexpr int Px(int twips) { return twips / FloatBar::kTwipsPerPixel; }
constexpr int kBarTwips = 1230;
constexpr int kButtonTwips = 300;
constexpr SnapMetrics kSnapPx{Px(200), Px(500)};

// The six button pictures, drawn here.
QPixmap ButtonPicture(int index, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  const QColor face[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0),
                         QColor(0x45, 0x5A, 0x64), QColor(0xC6, 0x28, 0x28),
                         QColor(0xEF, 0x6C, 0x00), QColor(0x6A, 0x1B, 0x9A)};
  p.setPen(QPen(face[index].darker(130), 1));
  p.setBrush(face[index]);
  p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.2, s * 0.2);
  p.setPen(QPen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (index) {
    case 0: {  // a map pin: CASS tools
      QPainterPath pin;
      pin.moveTo(s * 0.5, s * 0.82);
      pin.cubicTo(s * 0.2, s * 0.5, s * 0.25, s * 0.18, s * 0.5, s * 0.18);
      pin.cubicTo(s * 0.75, s * 0.18, s * 0.8, s * 0.5, s * 0.5, s * 0.82);
      p.drawPath(pin);
      p.drawPoint(QPointF(s * 0.5, s * 0.42));
      break;
    }
    case 1:  // a drafting triangle: drawing aids
      p.drawPolygon(QPolygonF{QPointF(s * 0.22, s * 0.8), QPointF(s * 0.8, s * 0.8),
                              QPointF(s * 0.22, s * 0.22)});
      break;
    case 2:  // an arrow back: return to the main window
      p.drawArc(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5), 90 * 16, 270 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.25), QPointF(s * 0.36, s * 0.16));
      p.drawLine(QPointF(s * 0.5, s * 0.25), QPointF(s * 0.38, s * 0.36));
      break;
    case 3:  // the power sign: quit
      p.drawArc(QRectF(s * 0.24, s * 0.26, s * 0.52, s * 0.52), 120 * 16, -240 * 16);
      p.drawLine(QPointF(s * 0.5, s * 0.16), QPointF(s * 0.5, s * 0.5));
      break;
    case 4:  // a frame with a title block: engineering office work
      p.drawRect(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
      p.drawLine(QPointF(s * 0.5, s * 0.62), QPointF(s * 0.78, s * 0.62));
      p.drawLine(QPointF(s * 0.5, s * 0.62), QPointF(s * 0.5, s * 0.78));
      break;
    default:  // three lines: the common tools
      for (double y : {0.3, 0.5, 0.7})
        p.drawLine(QPointF(s * 0.25, s * y), QPointF(s * 0.75, s * y));
      break;
  }
  return pm;
}

}  // namespace

FloatBar::FloatBar(Session &session, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      session_(session) {
  setObjectName("float");
  setAttribute(Qt::WA_DeleteOnClose);
  // The bar is rarely the active window: its buttons' tips show on hover
  // all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFixedSize(Px(kBarTwips), Px(kBarTwips));
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  label2_ = new QLabel("命令:", this);
  label2_->setObjectName("Label2");
  QFont small = label2_->font();
  small.setPixelSize(10);
  label2_->setFont(small);
  label2_->setStyleSheet("color: #E0E0E0; background: transparent;");
  label2_->setGeometry(Px(600) - 4, Px(30), Px(450) + 6, Px(180) + 2);
  label2_->installEventFilter(this);

  static const char *const tooltips[] = {"南方CASS系统的功能辅助",
                                         "对Autocad 2000系统的图形数据进行辅助处理",
                                         "返回主界面",
                                         "退出本系统",
                                         "调用工程内业菜单",
                                         "常用功能菜单"};
  struct {
    int left, top;
  } const places[] = {{60, 330}, {450, 330}, {450, 810}, {840, 810}, {840, 330}, {60, 810}};
  for (int i = 0; i < 6; ++i) {
    auto *b = new QLabel(this);
    b->setObjectName(QString("Picture1_%1").arg(i));
    b->setPixmap(ButtonPicture(i, Px(kButtonTwips)));
    b->setGeometry(Px(places[i].left), Px(places[i].top), Px(kButtonTwips), Px(kButtonTwips));
    b->setToolTip(tooltips[i]);
    b->setCursor(Qt::PointingHandCursor);
    b->installEventFilter(this);
    picture1_[i] = b;
  }

  timer1_ = new QTimer(this);
  timer1_->setInterval(350);
  timer1_->setSingleShot(true);
  GuardedConnect(timer1_, &QTimer::timeout, this, &FloatBar::onTimer);

  // Load: at the right edge, halfway down the screen less its task bars,
  // clear of the drawing window's command line; translucent when asked for.
  QScreen *screen = QGuiApplication::primaryScreen();
  if (screen) {
    QRect g = screen->availableGeometry();
    BarPlace at = InitialBarPlace(width(), height(), g.width(), g.height());
    move(g.x() + at.left, g.y() + at.top);
  }
  std::string flag, value;
  try {
    flag = session_.settings.GetCsSet("是否透明");
    value = session_.settings.GetCsSet("透明值");
  } catch (const std::exception &) {
    flag.clear();  // an unreadable store leaves the bar opaque
  }
  opacity_ = FloatOpacity(flag, value);
  setWindowOpacity(opacity_ ? *opacity_ / 255.0 : 1.0);

  // Keys sent to the bar are the bar's, wherever the focus lies.
  QCoreApplication::instance()->installNativeEventFilter(this);
  QCoreApplication::instance()->installEventFilter(this);
}

void FloatBar::keyAddressedHere(QEvent::Type type, quint64 time) {
  // A few are kept: each is delivered within the moment.
  constexpr size_t kKept = 16;
  if (addressed_.size() >= kKept) addressed_.erase(addressed_.begin());
  addressed_.emplace_back(type, time);
}

bool FloatBar::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t" || !internalWinId()) return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  const int kind = event->response_type & 0x7F;
  if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
  const auto *key = static_cast<const xcb_key_press_event_t *>(message);
  if (key->event == internalWinId())
    keyAddressedHere(kind == XCB_KEY_PRESS ? QEvent::KeyPress : QEvent::KeyRelease, key->time);
  return false;
}

bool FloatBar::routeKey(QObject *watched, QKeyEvent *event) {
  // The shortcut check before a press comes with the press's stamp.
  const QEvent::Type type =
      event->type() == QEvent::ShortcutOverride ? QEvent::KeyPress : event->type();
  const auto found = std::find(addressed_.begin(), addressed_.end(),
                               std::pair<QEvent::Type, quint64>(type, event->timestamp()));
  if (found == addressed_.end()) return false;
  const QWidget *widget = qobject_cast<QWidget *>(watched);
  const bool here =
      watched == static_cast<QObject *>(windowHandle()) || (widget && widget->window() == this);
  if (event->type() == QEvent::ShortcutOverride) {
    if (here) return false;
    // No shortcut of the window with the focus takes it.
    event->accept();
    return true;
  }
  addressed_.erase(found);
  if (here) return false;
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                 event->isAutoRepeat(), event->count());
  copy.setTimestamp(event->timestamp());
  QCoreApplication::sendEvent(this, &copy);
  return true;
}

FloatBar *FloatBar::Find() {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *bar = qobject_cast<FloatBar *>(w);
    if (bar && !bar->property("released").toBool()) return bar;
  }
  return nullptr;
}

void FloatBar::open() {
  show();
  raise();
  activateWindow();
  timer1_->start();
}

void FloatBar::onTimer() {
  timer1_->stop();
  if (session_.shell) session_.shell->hideMainWindow();
  // The drawing host in front, maximised; nothing is said when none runs.
  if (!cad::AttachAcad(session_, cad::AttachReport::Silent).ok()) return;
  cad::ShowAcad(session_);
  if (session_.hostWindow) session_.hostWindow->bringHostToFront(true);
  raise();  // the bar stays above the drawing window
}

void FloatBar::typeKey(char typed) {
  char upper = (typed >= 'a' && typed <= 'z') ? static_cast<char>(typed - 'a' + 'A') : typed;
  label2_->setText(QString("命令:") + QChar::fromLatin1(upper));
  if (auto action = FloatKeyCommand(typed)) {
    switch (action->kind) {
      case FloatKeyAction::Kind::Procedure:
      case FloatKeyAction::Kind::Window:
        session_.run(std::string(action->name), action->index);
        break;
      case FloatKeyAction::Kind::Calculator:
        if (session_.launcher) session_.launcher->startCalculator();
        break;
    }
  }
  label2_->setText("命令:");
}

void FloatBar::clickButton(int index) {
  auto popup = [this](std::string_view menu) {
    if (!menu.empty() && session_.shell) session_.shell->popupMenu(std::string(menu));
  };
  switch (index) {
    case 0:
      popup(FloatMainMenu(session_.FloatMenuSelector));
      break;
    case 1:
      popup("gaoji");
      break;
    case 2:
      returnToMain();
      break;
    case 3:
      quitProgram();
      break;
    case 4:
      popup("guangwugaoshu");
      break;
    case 5:
      popup("CASSbiantu");
      break;
    default:
      break;
  }
}

void FloatBar::showKeyHelp() {
  session_.ui.messageBox(FloatKeyHelpText(), "键盘命令", MsgIcon::Exclamation);
}

void FloatBar::returnToMain() {
  timer1_->stop();
  hide();
  close();  // the close gives the main window back
}

void FloatBar::quitProgram() {
  timer1_->stop();
  if (session_.hostWindow && !session_.hostWindow->closeHost()) return;
  session_.acadApp = nullptr;
  quitting_ = true;
  hide();
  close();
  QCoreApplication::quit();
}

void FloatBar::changeEvent(QEvent *event) {
  // The bar has no way back from the icon state (no task bar entry, no
  // title bar) while the main window is hidden: a window manager's minimize
  // leaves it where it stands.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    GuardedSingleShot(0, this, [this] {
      if (!isMinimized()) return;
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
      raise();
    });
  }
  QWidget::changeEvent(event);
}

void FloatBar::closeEvent(QCloseEvent *event) {
  // However the bar goes (its return button, a double click, Alt+F4 or the
  // window manager's close), the main window it hid comes back: the
  // program never runs on with no window a person can reach. Only quitting
  // leaves it hidden.
  timer1_->stop();
  setProperty("released", true);
  if (!quitting_ && session_.shell) session_.shell->showMainWindow();
  QWidget::closeEvent(event);
}

void FloatBar::dropFiles(const std::vector<fs::path> &files) {
  const fs::path out = session_.paths.resultFile();
  DropResult r = MergeDroppedFiles(files, out);
  if (!r.ok) {
    std::string text = "错误:" + PlainNumber(r.errorNumber);
    if (!r.writeFailure.empty()) text += "\n" + r.writeFailure;
    session_.ui.messageBox(text, "Varnoth", MsgIcon::Stop);
    return;
  }
  session_.ui.openInEditor(out.string());
}

void FloatBar::dropNonFiles() { dropFiles({}); }

void FloatBar::snapAfterDrag() {
  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect g = screen->geometry();
  BarPlace at =
      SnapBar({x() - g.x(), y() - g.y()}, width(), height(), g.width(), g.height(), kSnapPx);
  move(g.x() + at.left, g.y() + at.top);
}

void FloatBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient grad(0, 0, 0, height());
  grad.setColorAt(0, QColor(0x70, 0x74, 0x78));
  grad.setColorAt(1, QColor(0x48, 0x4C, 0x50));
  p.setBrush(grad);
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(QPen(QColor(0xA0, 0xA4, 0xA8), 1));
  p.drawLine(4, Px(270), width() - 5, Px(270));
}

void FloatBar::keyPressEvent(QKeyEvent *event) {
  QString text = event->text();
  // An Alt chord is no typed key.
  if (text.size() == 1 && text[0].unicode() < 128 && text[0].unicode() >= 32 &&
      !(event->modifiers() & Qt::AltModifier)) {
    RunAction(this, nullptr, [&] { typeKey(static_cast<char>(text[0].unicode())); });
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FloatBar::focusInEvent(QFocusEvent *event) {
  label2_->setText("命令:");
  QWidget::focusInEvent(event);
}

void FloatBar::startDrag(const QPoint &globalPos) {
  dragging_ = true;
  dragOffset_ = globalPos - frameGeometry().topLeft();
  grabMouse();
}

void FloatBar::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    session_.run("CASSDJ");
    return;
  }
  startDrag(event->globalPosition().toPoint());
}

void FloatBar::mouseMoveEvent(QMouseEvent *event) {
  if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void FloatBar::mouseReleaseEvent(QMouseEvent *) {
  if (!dragging_) return;
  dragging_ = false;
  releaseMouse();
  snapAfterDrag();
}

void FloatBar::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) returnToMain();
}

bool FloatBar::overButton(QPoint at) const {
  QWidget *over = childAt(at);
  for (int i = 1; i < 6; ++i) {
    if (over == picture1_[i]) return true;
  }
  return false;
}

void FloatBar::dragEnterEvent(QDragEnterEvent *event) {
  if (overButton(event->position().toPoint())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void FloatBar::dropEvent(QDropEvent *event) {
  if (overButton(event->position().toPoint())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  handleDrop(event->mimeData());
}

void FloatBar::handleDrop(const QMimeData *data) {
  std::vector<fs::path> files;
  if (data && data->hasUrls()) {
    for (const QUrl &url : data->urls()) {
      if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    }
  }
  dropFiles(files);
}

bool FloatBar::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      if (!addressed_.empty() && routeKey(watched, static_cast<QKeyEvent *>(event))) return true;
      break;
    default:
      break;
  }
  if (watched == label2_) {
    if (event->type() == QEvent::MouseButtonDblClick) {
      RunAction(this, nullptr, [&] { showKeyHelp(); });
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      startDrag(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
      return true;
    }
  }
  for (int i = 0; i < 6; ++i) {
    if (watched != picture1_[i]) continue;
    // The press is taken here so that the button, not the bar, gets the release.
    if (event->type() == QEvent::MouseButtonPress) return true;
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      RunAction(this, picture1_[i], [&] { clickButton(i); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void openfudongqiao_Click(Session &session) {
  FloatBar *bar = FloatBar::Find();
  if (!bar) bar = new FloatBar(session);
  bar->open();
}

void RegisterFloatBar(CommandRegistry &registry) {
  registry.add("openfudongqiao_Click", [](Session &s, int) { openfudongqiao_Click(s); });
}

}  // namespace varnoth
