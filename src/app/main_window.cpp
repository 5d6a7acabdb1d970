#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

#include "app/command_table.h"
#include "app/pictures.h"
#include "app/qt_ui.h"
#include "common/guarded_connect.h"

namespace varnoth {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

struct TileSpec {
  int picture;  // Picture1 index
  int left, top;
  int label;  // Lab1 index
  const char *caption;
  const char *tooltip;
};
// The launcher tiles in the order they are laid out (twips).
constexpr TileSpec kTiles[] = {
    {0, 0, 600, 0, "快捷功能", ""},
    {1, 1560, 1860, 1, "批量插入CAD文件", "将外部的文件合并在当前图形中"},
    {4, 5520, 1860, 3, "处理线坐标", "对线坐标的操作"},
    {5, 1560, 2700, 5, "投影计算...", ""},
    {2, 5520, 2700, 2, "CASS制图宗地检查", "简易地创建临时块"},
    {3, 1560, 3540, 4, "South Cass的操作", "CASS软件编绘地形图时的常用辅助功能"},
    {6, 5520, 3540, 6, "CASS批量修改宗地四至", "将临时块插入到当前图形"},
};

struct IconSpec {
  const char *caption;
  const char *tooltip;
  const char *procedure;  // what a click runs
};
constexpr IconSpec kIcons[] = {
    {"面积工具", "", "AreaCheck"},
    {"角度计算", "提供在AutoCAD中拾取坐标值来计算放样点的角度和距离。", "zbfy"},
    {"HELLO专题", "对使用Hello导线平差的用户提供的自动化处理功能，减少人为的干预。", "hello"},
    {"常用计算", "提供水准仪I角的计算及相关常用计算支持。", "tool"},
    {"参数设定", "提供程序的使用、数据输出及运行时的必需参数。", "systemset_Click"},
};
constexpr int kIconLeft[] = {90, 2040, 3960, 5880, 7800};

constexpr const char *kCompatibility = "支持AutoCAD2000或更高版本、Word 2003、Excel2003";
constexpr const char *kWelcome = "欢迎使用Varnoth！单击此处打开程序的使用帮助。";

QString EscapeAmpersands(const std::string &text) { return Q(text).replace("&", "&&"); }

}  // namespace

form1::form1(Session &session, const CommandRegistry &registry, QWidget *parent)
    : QMainWindow(parent), session_(session), registry_(registry) {
  setWindowTitle("Varnoth");
  setWindowIcon(pictures::WindowIcon());
  QFont f = font();
  f.setFamilies({"NSimSun", "SimSun", "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"});
  f.setPointSize(9);
  setFont(f);
  buildMenus();
  // Wide enough for the whole menu bar.
  panelWidth_ = 16;
  for (QAction *a : menuBar()->actions())
    panelWidth_ += menuBar()->fontMetrics().horizontalAdvance(
                       QString::fromStdString(StripAccessMarker(a->text().toStdString()))) +
                   24;
  panelWidth_ = std::max(panelWidth_, Px(9675));
  buildPanel();
  buildStatusBar();
  setFocusPolicy(Qt::StrongFocus);

  // The load sequence: FloatMenuSelector "0", the compatibility text, the
  // pop-up-only menu kept off the bar (buildMenus).
  session_.FloatMenuSelector = std::string(1, '0');
  status_[3]->setText(kCompatibility);
  // Outer height of 7050 twips; wide enough for the whole menu bar.
  adjustSize();
  resize(width(), std::max(height(), Px(7050)));
}

form1::~form1() {
  if (session_.shell == this) session_.shell = nullptr;
}

void form1::buildMenus() {
  std::vector<QMenu *> stack;
  for (const auto &e : CommandTable()) {
    if (e.kind == EntryKind::Menu) {
      auto *m = new QMenu(Q(e.caption), this);
      m->setObjectName(Q(e.control));
      menus_[std::string(e.control)] = m;
      if (!e.hidden) menuBar()->addMenu(m);
      stack.assign(1, m);
      GuardedConnect(m, &QMenu::aboutToShow, this, &form1::refreshCaptions);
      std::string click(MenuClickProcedure(e.control));
      if (!click.empty())
        GuardedConnect(m, &QMenu::aboutToShow, this, [this, click] { run(click); });
      continue;
    }
    if (e.depth < 1 || static_cast<std::size_t>(e.depth) > stack.size()) continue;
    stack.resize(e.depth);
    QMenu *parent = stack.back();
    switch (e.kind) {
      case EntryKind::Command: {
        QAction *a = parent->addAction(Q(e.caption));
        a->setObjectName(Q(e.control));
        a->setProperty("control", Q(e.control));
        a->setProperty("caption0", Q(e.caption));
        if (!e.shortcut.empty()) {
          a->setShortcut(QKeySequence(Q(e.shortcut)));
          a->setShortcutContext(Qt::WindowShortcut);
        }
        const std::string proc(e.procedure);
        const int index = e.index < 0 ? 0 : e.index;
        GuardedConnect(a, &QAction::triggered, this, [this, proc, index] { run(proc, index); });
        actions_[{proc, e.index}] = a;
        break;
      }
      case EntryKind::Separator:
        parent->addSeparator();
        break;
      case EntryKind::Submenu:
        stack.push_back(parent->addMenu(Q(e.caption)));
        break;
      case EntryKind::Inert: {
        QAction *a = parent->addAction(Q(e.caption));
        a->setEnabled(e.enabled);
        break;
      }
      case EntryKind::Menu:
        break;
    }
  }
  refreshCaptions();
}

void form1::buildPanel() {
  // The white client area with the panel at its top left.
  auto *client = new QWidget(this);
  client->setAutoFillBackground(true);
  QPalette pal = client->palette();
  pal.setColor(QPalette::Window, Qt::white);
  client->setPalette(pal);
  client->setMouseTracking(true);
  client->installEventFilter(this);
  setCentralWidget(client);
  auto *layout = new QHBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *panel = new QWidget(client);
  panel_ = panel;
  panel->setObjectName("panel");
  panel->setFixedSize(panelWidth_, Px(5970));
  panel->setMouseTracking(true);
  panel->installEventFilter(this);
  layout->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignTop);

  // Banner and its link area.
  picture3_ = new QLabel(panel);
  picture3_->setGeometry(0, 0, panelWidth_, Px(600));
  picture3_->setPixmap(pictures::Banner(picture3_->size()));
  picture3_->setAttribute(Qt::WA_NoMousePropagation);
  label1_ = new QLabel(" ", picture3_);
  label1_->setObjectName("Label1");
  label1_->setGeometry(panelWidth_ - Px(9675 - 7800), Px(60), Px(1785), Px(585) - 4);
  label1_->setCursor(Qt::PointingHandCursor);
  label1_->setMouseTracking(true);
  label1_->installEventFilter(this);

  // Launcher tiles.
  for (const auto &t : kTiles) {
    const bool heading = t.picture == 0;
    auto *tile = new QLabel(panel);
    tile->setGeometry(Px(t.left), Px(t.top), Px(3750), Px(750));
    tile->setPixmap(pictures::Tile(tile->size(), heading));
    tile->setAttribute(Qt::WA_NoMousePropagation);
    tile->installEventFilter(this);
    tile->setProperty("tile", t.picture);
    if (*t.tooltip) tile->setToolTip(t.tooltip);
    picture1_[t.picture] = tile;

    auto *label = new QLabel(t.caption, tile);
    QFont lf = font();
    lf.setPointSize(heading ? 12 : 9);
    lf.setBold(heading);
    label->setFont(lf);
    label->adjustSize();
    label->move(Px(3750) / 2 - label->width() / 2 + 18, (Px(750) - label->height()) / 2);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    label->setProperty("lab1", t.label);
    if (*t.tooltip) label->setToolTip(t.tooltip);
    lab1_[t.label] = label;
  }

  // The hover frame, under the icons.
  shape1_ = new QFrame(panel);
  shape1_->setGeometry(Px(30), Px(4800), Px(9555), Px(5970) - Px(4800) - 2);
  shape1_->setFrameShape(QFrame::Box);
  shape1_->setStyleSheet("QFrame{border:1px solid #5a7890;}");
  shape1_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shape1_->hide();

  for (int i = 0; i < 5; ++i) {
    const QSize size(Px(1725), Px(1065));
    iconNormal_[i] = pictures::LauncherIcon(i, false, size);
    iconHot_[i] = pictures::LauncherIcon(i, true, size);
    auto *icon = new QLabel(panel);
    icon->setGeometry(Px(kIconLeft[i]), Px(4860), size.width(), size.height());
    icon->setPixmap(iconNormal_[i]);
    icon->setMouseTracking(true);
    icon->installEventFilter(this);
    icon->setProperty("icon", i);
    icon->setCursor(Qt::PointingHandCursor);
    if (*kIcons[i].tooltip) icon->setToolTip(kIcons[i].tooltip);
    image1_[i] = icon;

    auto *caption = new QLabel(kIcons[i].caption, panel);
    caption->adjustSize();
    caption->move(icon->x() + (icon->width() - caption->width()) / 2, Px(5700));
    caption->setAttribute(Qt::WA_NoMousePropagation);
    caption->installEventFilter(this);
    caption->setProperty("icon", i);
    caption->setCursor(Qt::PointingHandCursor);
    label3_[i] = caption;
  }

  // The hint panel, hidden at start.
  picture11_ = new QLabel(panel);
  picture11_->setObjectName("Picture11");
  picture11_->resize(Px(4920), Px(1095));
  picture11_->setPixmap(pictures::HintPanel(picture11_->size()));
  picture11_->setAttribute(Qt::WA_NoMousePropagation);
  label2_ = new QLabel(picture11_);
  label2_->setGeometry(Px(630) - 6, Px(330) - 2, picture11_->width() - Px(630), 18);
  placeHintPanel();
  picture11_->hide();
  Form_MouseMove();
}

void form1::buildStatusBar() {
  auto *bar = statusBar();
  bar->setSizeGripEnabled(false);
  const int widths[] = {Px(1200), Px(700), Px(1440), Px(1440)};
  for (int i = 0; i < 4; ++i) {
    status_[i] = new QLabel(this);
    status_[i]->setMinimumWidth(widths[i]);
    status_[i]->setFrameShape(QFrame::StyledPanel);
    if (i == 3)
      bar->addWidget(status_[i], 1);
    else
      bar->addWidget(status_[i]);
  }
  status_[2]->setText("版本:2010");
  clock_ = new QTimer(this);
  GuardedConnect(clock_, &QTimer::timeout, this, &form1::updateClock);
  clock_->start(1000);
  updateClock();
}

void form1::updateClock() {
  status_[0]->setText(QDate::currentDate().toString("yyyy-MM-dd"));
  status_[1]->setText(QTime::currentTime().toString("HH:mm"));
}

QMenu *form1::menu(const std::string &control) const {
  auto it = menus_.find(control);
  return it == menus_.end() ? nullptr : it->second;
}

QAction *form1::action(const std::string &procedure, int index) const {
  auto it = actions_.find({procedure, index});
  if (it != actions_.end()) return it->second;
  if (index == 0) {
    it = actions_.find({procedure, -1});
    if (it != actions_.end()) return it->second;
  }
  return nullptr;
}

void form1::run(const std::string &procedure, int index) {
  registry_.run(session_, procedure, index);
}

// ---------------------------------------------------------------------------
// Keys, tiles and icons

void form1::Form_KeyPress(char typed) {
  if (auto command = Form1KeyCommand(typed)) run(std::string(command->procedure), command->index);
}

void form1::Lab1_Click(int index) {
  // A window that fails to open is skipped without a message.
  try {
    switch (index) {
      case 0:
        run("openfudongqiao_Click");
        break;
      case 1:
        run("insdwg");
        break;
      case 2:
        run("CASSCHECK");
        break;
      case 3:
        run("frmzb");
        break;
      case 4:
        popupMenu("CASSbiantu");
        break;
      case 5:
        run("HDcal");
        break;
      case 6:
        run("Ment_sz");
        break;
      default:
        break;
    }
  } catch (const std::exception &) {
  }
}

void form1::Picture1_DblClick(int) {
  try {
    run("openfudongqiao_Click");
  } catch (const std::exception &) {
  }
}

void form1::Image1_Click(int index) {
  if (index < 0 || index > 4) return;
  try {
    if (index > 0) showHintPanel(false);
    run(kIcons[index].procedure);
  } catch (const std::exception &) {
  }
}

void form1::Image1_MouseMove(int index) {
  shape1_->show();
  for (int i = 0; i < 5; ++i) label3_[i]->setStyleSheet("color:black;");
  image1_[index]->setPixmap(iconHot_[index]);
  label3_[index]->setStyleSheet(
      QString("color:%1;").arg(palette().color(QPalette::Highlight).name()));
  hovered_ = index;
}

void form1::Form_MouseMove() {
  picture11_->hide();
  for (int i = 0; i < 5; ++i) {
    image1_[i]->setPixmap(iconNormal_[i]);
    label3_[i]->setStyleSheet("color:black;");
  }
  shape1_->hide();
  hovered_ = -1;
}

void form1::Label1_MouseMove() {
  placeHintPanel();
  label2_->setText(kWelcome);
  picture11_->show();
  picture11_->raise();
}

void form1::Label1_Click() {
  picture11_->hide();
  session_.launcher->openHelp();
}

void form1::placeHintPanel() {
  // At the right edge: the window's width less the panel's, less 300 twips.
  picture11_->move(panel_->width() - picture11_->width() - Px(300), Px(660));
}

// ---------------------------------------------------------------------------
// Events

void form1::keyPressEvent(QKeyEvent *event) {
  const QString text = event->text();
  // Ctrl and Alt chords are shortcuts and menu access keys, not typed keys.
  if (text.size() == 1 && text[0].unicode() < 128 &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    RunAction(this, nullptr, [&] { Form_KeyPress(static_cast<char>(text[0].unicode())); });
  QMainWindow::keyPressEvent(event);
}

void form1::closeEvent(QCloseEvent *event) {
  // The program ends with its main window, and the drawing window with it:
  // Cancel at the question about a changed drawing keeps both open.
  if (session_.hostWindow && !session_.hostWindow->closeHost()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  emit closed();
}

bool form1::eventFilter(QObject *watched, QEvent *event) {
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w) return QMainWindow::eventFilter(watched, event);
  const QVariant icon = w->property("icon");
  const QVariant lab1 = w->property("lab1");
  const QVariant tile = w->property("tile");
  switch (event->type()) {
    case QEvent::MouseMove:
      if (w == centralWidget() || w == panel_)
        Form_MouseMove();
      else if (w == label1_)
        Label1_MouseMove();
      else if (icon.isValid() && w == image1_[icon.toInt()]) {
        Image1_MouseMove(icon.toInt());
        return true;  // the panel behind must not reset the hover
      }
      break;
    case QEvent::MouseButtonRelease: {
      auto *me = static_cast<QMouseEvent *>(event);
      if (me->button() != Qt::LeftButton || !w->rect().contains(me->position().toPoint())) break;
      RunAction(this, w, [&] {
        if (w == label1_)
          Label1_Click();
        else if (icon.isValid())
          Image1_Click(icon.toInt());
        else if (lab1.isValid())
          Lab1_Click(lab1.toInt());
      });
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (tile.isValid()) {
        RunAction(this, w, [&] { Picture1_DblClick(tile.toInt()); });
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// ShellWindow

void form1::showMainWindow() {
  show();
  raise();
}

void form1::hideMainWindow() { hide(); }

void form1::showHintPanel(bool visible) {
  if (visible) {
    picture11_->show();
    picture11_->raise();
  } else {
    picture11_->hide();
  }
}

std::string form1::caption() const { return windowTitle().toStdString(); }

void form1::setCaption(const std::string &caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void form1::bringToFront() { ForceForeground(this); }

void form1::popupMenu(const std::string &menuControl) {
  if (QMenu *m = menu(menuControl)) {
    refreshCaptions();
    m->exec(QCursor::pos());
  }
}

void form1::refreshCaptions() {
  for (auto &[key, a] : actions_) {
    const std::string control = a->property("control").toString().toStdString();
    if (control == "publicfiles") {
      a->setText(EscapeAmpersands(session_.publicFilesCaption()));
      continue;
    }
    auto it = session_.captions.find(control);
    if (it != session_.captions.end())
      a->setText(EscapeAmpersands(it->second));
    else
      a->setText(a->property("caption0").toString());
  }
}

}  // namespace varnoth
