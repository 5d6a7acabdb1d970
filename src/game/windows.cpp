/*
 * Builds the game's Qt windows and the entry function that opens them: the game table, the
 * high-score table, the level editor with its drawing field, and the level chooser.
 * youxishou_Click writes the level files and opens frmGameTable, whose Form_Load reads the levels
 * into the shared GameContext store. The context's game object drives play from the two timers and
 * calls back into the window through paint, showLife, setScoreText, setCatTimer, setDieTimer and
 * gameOver. The window makes itself the game's view when built and hands the game back to the
 * context's idle view when destroyed. The editor writes its brush strokes straight into the
 * store's level grids and saves the levels when it first closes. gameOver passes the score to
 * check_if_high_score, which uses a frmHighScores to read, update and show the stored table.
 */
#include "game/windows.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "cad/automation/session.h"
#include "common/command_write.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/vberror.h"
#include "game/pictures.h"

namespace varnoth::game {

namespace fs = std::filesystem;

namespace {

// QString::fromStdString reads the bytes as UTF-8, which the Chinese captions built from
// std::string rely on.
QString Q(const std::string &s) { return QString::fromStdString(s); }

// The game's fonts where installed, else a CJK face.
QFont GameFont(const QString &family, int points) {
  QFont f;
  f.setFamilies({family, "Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei"});
  f.setPointSize(points);
  // Every game font is bold, whichever family Qt ends up using.
  f.setBold(true);
  return f;
}

// A sunken horizontal line used as a separator in the dialogs; the parent widget owns it.
QFrame *Rule(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The label is fixed to the pixmap's size, so a 16 x 16 tile gives a 16 x 16 label that layouts
// cannot stretch.
QLabel *PictureLabel(const QPixmap &pm, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setPixmap(pm);
  l->setFixedSize(pm.size());
  return l;
}

// Key codes of the arrow keys as the rules count them.
int ArrowCode(int qtKey) {
  // Any other key gives 0, which the callers' if-with-initializer reads as false, so non-arrow
  // keys fall through to normal handling.
  switch (qtKey) {
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    default:
      return 0;
  }
}

// Cat timer intervals in milliseconds for the six speed items, in the same order as
// kSpeedCaptions. Item 1 (1000 ms) is checked at start, matching the cat timer's initial interval.
constexpr int kSpeeds[6] = {1200, 1000, 650, 500, 200, 50};
constexpr const char *kSpeedCaptions[6] = {"最慢", "缓慢", "中速", "快速", "加快", "最快"};

// No level files at all: the folder is missing; a damaged level file: where
// and what is wrong.
std::string LevelLoadMessage(const LevelLoadError &e) {
  std::string text = e.reason.empty()
                         ? "在程序目录下无法找到关卡目录（levels）！\r\n游戏无法使用。\r\n"
                         : "关卡文件有误，游戏无法使用。\r\n";
  text += e.file.string();
  if (e.line > 0) text += "，第 " + std::to_string(e.line) + " 行";
  if (!e.reason.empty()) text += "\r\n" + e.reason;
  return text;
}

}  // namespace

// The rng is seeded from the steady clock. The game receives the store, the idle view and a lambda
// that reads rng through this on each call, so every random draw comes from the context's one
// generator as a double in [0, 1).
GameContext::GameContext()
    : rng(static_cast<std::mt19937::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())),
      game(store, idle, [this] { return std::uniform_real_distribution<double>(0, 1)(rng); }) {}

// ---- the board ---------------------------------------------------------------

GameBoard::GameBoard(QWidget *parent) : QWidget(parent), image_(368, 368, QImage::Format_RGB32) {
  // 368 pixels is 23 cells of 16. The backing image starts with the background picture, so the
  // board shows it before any game.
  setFixedSize(368, 368);
  showBackground();
}

void GameBoard::clear() {
  // Fills with the palette's window colour and repaints the whole board.
  image_.fill(palette().color(QPalette::Window));
  update();
}

void GameBoard::showBackground() {
  QPainter p(&image_);
  p.drawPixmap(0, 0, BoardBackground());
  update();
}

void GameBoard::paintCell(int row, int column, const QPixmap &picture) {
  QPainter p(&image_);
  // Cell (row, column) maps to pixels x = 16 * column, y = 16 * row; for example row 2, column 5
  // covers (80, 32) to (95, 47). Only that rectangle is scheduled for repaint.
  p.drawPixmap(QRect(16 * column, 16 * row, 16, 16), picture);
  update(QRect(16 * column, 16 * row, 16, 16));
}

void GameBoard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // All drawing goes into image_ first, so a repaint just copies the image and nothing drawn is
  // lost when the widget is covered.
  p.drawImage(0, 0, image_);
}

// ---- the game window ---------------------------------------------------------

frmGameTable::frmGameTable(Session &session, GameContext &context, QWidget *parent)
    : QDialog(parent), session_(session), context_(context), game_(context.game) {
  setObjectName("frmGameTable");
  setModal(true);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 0, 2, 2);
  outer->setSpacing(2);
  buildMenus();

  auto *top = new QHBoxLayout;
  top->setContentsMargins(8, 6, 8, 0);
  // Three life icons whose indexes 0..2 are the ones showLife accepts.
  for (int i = 0; i < 3; ++i) {
    imgLife[i] = PictureLabel(LifePicture(), this);
    top->addWidget(imgLife[i]);
  }
  top->addStretch();
  lblScore = new QLabel("Score: 0", this);
  top->addWidget(lblScore);
  outer->addLayout(top);

  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  picGameTable = new GameBoard(this);
  row->addWidget(picGameTable, 0, Qt::AlignTop);
  // A hidden debug pane that only the F12 handler shows.
  Text1 = new QPlainTextEdit(this);
  Text1->setFixedSize(165, 370);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(9);
  Text1->setFont(mono);
  Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text1->setPlainText("01234567890123456789012\n");
  Text1->hide();
  row->addWidget(Text1, 0, Qt::AlignTop);
  outer->addLayout(row);

  // Both labels are children of the board, placed by fixed geometry over it rather than by a
  // layout. showStatus raises the status label above the title.
  lblTitle = new QLabel("猫捉老鼠", picGameTable);
  lblTitle->setFont(GameFont("Comic Sans MS", 36));
  lblTitle->setAlignment(Qt::AlignCenter);
  lblTitle->setStyleSheet("color: #603000;");
  lblTitle->setGeometry(34, 112, 300, 136);
  lblStatus = new QLabel("暂停", picGameTable);
  lblStatus->setFont(GameFont("仿宋_GB2312", 36));
  lblStatus->setAlignment(Qt::AlignCenter);
  lblStatus->setStyleSheet("color: red;");
  lblStatus->setToolTip("Paused");
  lblStatus->setGeometry(74, 64, 219, 184);
  // The window takes its layout's size hint and cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // 1000 ms matches speed item 1, which buildMenus checks. Each death frame lasts 150 ms.
  tmrCatTimer.setInterval(1000);
  tmrDieAnimation.setInterval(150);
  // The timers only forward ticks; the game decides when they run through setCatTimer and
  // setDieTimer.
  connect(&tmrCatTimer, &QTimer::timeout, this, [this] { game_.CatTick(); });
  connect(&tmrDieAnimation, &QTimer::timeout, this, [this] { game_.DieTick(); });

  // Arrow keys are the window's whatever has the focus.
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
  // From here on the game draws into this window. The destructor undoes this, so the game never
  // keeps a destroyed window as its view.
  game_.SetView(*this);
  // The tick count and the death frame belong to the window: each new
  // window starts them at 0, whatever an earlier window left.
  game_.TickCount = 0;
  game_.DieFrame = 0;
  // Form_Load sets loaded_, which youxishou_Click checks before showing the window.
  Form_Load();
}

frmGameTable::~frmGameTable() {
  // The timers stop before the view is swapped, so no tick reaches the game while it still points
  // at this window.
  tmrCatTimer.stop();
  tmrDieAnimation.stop();
  game_.SetView(context_.idle);
}

void frmGameTable::buildMenus() {
  auto *bar = new QMenuBar(this);
  // layout() is the QVBoxLayout the constructor made before calling buildMenus; without it this
  // call would have no layout to use.
  layout()->setMenuBar(bar);
  QMenu *mnuGame = bar->addMenu("游戏");
  QAction *newGame = mnuGame->addAction("新游戏", this, [this] { mnuGameNewGame_Click(); });
  newGame->setShortcut(Qt::Key_F2);
  mnuGamePause = mnuGame->addAction("暂停", this, [this] { mnuGamePause_Click(); });
  mnuGamePause->setShortcut(Qt::Key_F3);
  mnuGamePause->setCheckable(true);
  // Pause stays disabled until a new game starts. gameOver disables it again.
  mnuGamePause->setEnabled(false);
  mnuGame->addAction("得分", this, [this] { mnuGameHighScores_Click(); });
  mnuGame->addSeparator();
  mnuGame->addAction("投降", this, [this] { mnuSurrender_Click(); });
  mnuGame->addSeparator();
  mnuGame->addAction("退出", this, [this] { mnuGameExit_Click(); });

  QMenu *mnuDebug = bar->addMenu("&Debug");
  QAction *debug = mnuDebug->addAction("Debug CurrentLevel Array", this,
                                       [this] { mnuDebugCurrentLevelArray_Click(); });
  debug->setShortcut(Qt::Key_F12);
  addAction(debug);  // the menu is hidden, its key still works
  mnuDebug->menuAction()->setVisible(false);

  QMenu *mnuOptions = bar->addMenu("选项");
  mnuOptions->addAction("选择关卡", this, [this] { mnuOptionsLevel_Click(); });
  mnuOptions->addSeparator();
  QMenu *speed = mnuOptions->addMenu("速度");
  // The exclusive group keeps one speed checked. Item 1 matches the cat timer's starting interval.
  auto *group = new QActionGroup(this);
  for (int i = 0; i < 6; ++i) {
    mnuSpeed[i] = speed->addAction(kSpeedCaptions[i], this, [this, i] { mnuSpeed_Click(i); });
    mnuSpeed[i]->setCheckable(true);
    group->addAction(mnuSpeed[i]);
  }
  mnuSpeed[1]->setChecked(true);
  mnuOptions->addSeparator();
  mnuOptions->addAction("关卡编辑", this, [this] { mnuLevelEditor_Click(); });
  // Both entries open the same notice; guanyu_Click ignores its argument.
  bar->addAction("-", this, [this] { guanyu_Click(0); });
  bar->addAction("关于", this, [this] { guanyu_Click(1); });
}

void frmGameTable::Form_Load() {
  setWindowTitle("游戏");
  // On failure the window stays unplayable. loaded_ = false makes youxishou_Click drop the window
  // without showing it.
  if (auto error = LoadLevels(context_.levelFolder, context_.store)) {
    // The game cannot be played; the rest of the program goes on.
    session_.ui.messageBox(LevelLoadMessage(*error), kGameMessageTitle, MsgIcon::Stop);
    loaded_ = false;
    return;
  }
  // After a good load no game runs and the status label is hidden, leaving only the title over the
  // board.
  game_.GameRunning = false;
  lblStatus->hide();
  loaded_ = true;
}

void frmGameTable::Form_KeyDown(int keyCode) {
  // Moves go to MoveMouse only while a game runs and only for codes 37..40, the values ArrowCode
  // produces.
  if (game_.GameRunning && keyCode >= 37 && keyCode <= 40) game_.MoveMouse(keyCode);
}

// Arrow keys pressed on any filtered child are taken here and swallowed (return true), so widgets
// such as the debug text pane or the menu bar never act on them. Every other event passes on.
bool frmGameTable::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (int code = ArrowCode(key->key())) {
      Form_KeyDown(code);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Handles keys that reach the dialog itself, where no child filter saw them. Swallowing Escape
// stops QDialog from rejecting, which would close the window.
void frmGameTable::keyPressEvent(QKeyEvent *event) {
  if (int code = ArrowCode(event->key())) {
    Form_KeyDown(code);
    return;
  }
  if (event->key() == Qt::Key_Escape) return;  // the game window has no cancel key
  QDialog::keyPressEvent(event);
}

void frmGameTable::closeEvent(QCloseEvent *event) {
  // A game in progress ends without a high-score check.
  tmrCatTimer.stop();
  tmrDieAnimation.stop();
  // Resetting these flags means the next window starts with no running game and no death in
  // progress.
  game_.GameRunning = false;
  game_.MouseDead = false;
  game_.DieFrame = 0;
  QDialog::closeEvent(event);
}

void frmGameTable::showStatus(const QString &text) {
  lblStatus->setText(text);
  // Clears the "Paused" tooltip set in the constructor, so texts such as game-over messages carry
  // no stale tip.
  lblStatus->setToolTip("");
  lblStatus->show();
  lblStatus->raise();
}

void frmGameTable::mnuGameNewGame_Click() {
  // A death animation still running from the last game would keep ticking into the new one, so it
  // stops and its frame resets first.
  tmrDieAnimation.stop();
  game_.DieFrame = 0;
  lblTitle->hide();
  lblStatus->hide();
  mnuGamePause->setChecked(false);
  lblScore->setText("Score: 0");
  // The level starts from the store's current index; the cat timer starts only after the level is
  // drawn.
  game_.StartLevel(context_.store.CurrentLevelIndex, true);
  game_.DrawLevel();
  tmrCatTimer.start();
  game_.GameRunning = true;
  mnuGamePause->setEnabled(true);
}

void frmGameTable::mnuGamePause_Click() {
  // After gameOver the status label shows but pause is disabled. This guard stops F3 from hiding
  // the game-over text or starting the cats.
  if (!mnuGamePause->isEnabled()) return;
  // The paused state is read from whether the status label is visible: hidden means running, so
  // this branch pauses.
  if (lblStatus->isHidden()) {
    game_.GamePaused = true;
    tmrCatTimer.stop();
    showStatus("暂停\nF3继续");
    mnuGamePause->setChecked(true);
  } else {
    lblStatus->hide();
    mnuGamePause->setChecked(false);
    game_.GamePaused = false;
    // While the mouse dies the death timer runs alone; it starts the cats.
    if (!game_.MouseDead) tmrCatTimer.start();
  }
}

void frmGameTable::mnuGameHighScores_Click() {
  frmHighScores scores(session_, this);
  scores.exec();
}

void frmGameTable::mnuSurrender_Click() {
  // When no game runs, SurrenderConfirmed keeps whatever the last call left. mnuLevelEditor_Click
  // copes with that by also checking GameRunning.
  if (!game_.GameRunning) return;
  auto answer =
      session_.ui.messageBox("结束当前游戏?", kGameMessageTitle, MsgIcon::None, MsgButtons::YesNo);
  SurrenderConfirmed = answer == MsgResult::Yes;
  if (!SurrenderConfirmed) return;
  // Leaving one life means the death that KillMouse starts is taken against a single remaining
  // life.
  game_.Lives = 1;
  game_.KillMouse();
}

void frmGameTable::mnuGameExit_Click() { close(); }

void frmGameTable::mnuOptionsLevel_Click() {
  // Levels are numbered for the player from 1 to LastLevelIndex() + 1.
  int count = context_.store.LastLevelIndex() + 1;
  auto answer = session_.ui.inputBox("请输入关卡:    (1-" + std::to_string(count) + ")", "编辑");
  if (!answer || answer->empty()) return;
  double number = 0;
  try {
    // The leading number is rounded to the nearest integer. With 10 levels, an answer read as 2.4
    // gives 2 and selects index 1, while 0 or 11 is refused.
    number = std::nearbyint(LeadingNumber(*answer));
  } catch (const std::exception &) {
    number = -1;  // too large to be a level number
  }
  if (number < 1 || number > count) {
    session_.ui.messageBox("Wrong level number!", kGameMessageTitle);
    return;
  }
  // The 1-based number becomes a 0-based store index, and a new game starts on that level at once.
  context_.store.CurrentLevelIndex = static_cast<int>(number) - 1;
  mnuGameNewGame_Click();
}

void frmGameTable::mnuSpeed_Click(int index) {
  tmrCatTimer.setInterval(kSpeeds[index]);
  // Only the chosen item stays checked, whatever the group did.
  for (int i = 0; i < 6; ++i) mnuSpeed[i]->setChecked(i == index);
}

void frmGameTable::mnuLevelEditor_Click() {
  mnuSurrender_Click();
  // The editor opens when no game runs, or when a running game was surrendered. Example: a game is
  // running and the player answers No; SurrenderConfirmed is false and GameRunning is true, so
  // nothing opens.
  if (!SurrenderConfirmed && game_.GameRunning) return;
  frmEditor editor(session_, context_, this);
  editor.exec();
}

void frmGameTable::mnuDebugCurrentLevelArray_Click() {
  Text1->clear();
  Text1->show();
  QString text;
  for (int r = 0; r < kBoardSize; ++r) {
    // Each cell becomes its code's digits with no separator, one board row per text line. Codes
    // 0..8 give exactly one character per cell.
    for (int c = 0; c < kBoardSize; ++c) text += QString::number(game_.CurrentLevel[r][c]);
    text += "\n";
  }
  Text1->setPlainText(text);
}

void frmGameTable::guanyu_Click(int) {
  session_.ui.messageBox("猫捉老鼠是随本程序附带的一个小游戏，供工作之余放松片刻。", "说明",
                         MsgIcon::Exclamation);
}

void frmGameTable::clearBoard() { picGameTable->clear(); }

void frmGameTable::paint(int row, int column, Picture picture) {
  // The picture kind chooses a death frame or a game-mode tile. Tile codes outside 0..8 draw as
  // floor.
  picGameTable->paintCell(row, column,
                          picture.kind == Picture::kDieFrame ? DieFramePicture(picture.index)
                                                             : TilePicture(picture.index));
}

void frmGameTable::setCaption(const std::string &caption) { setWindowTitle(Q(caption)); }

void frmGameTable::showLife(int index, bool visible) {
  // Indexes outside 0..2 are ignored, since only three icons exist.
  if (index >= 0 && index < 3) imgLife[index]->setVisible(visible);
}

void frmGameTable::setScoreText(const std::string &text) { lblScore->setText(Q(text)); }

void frmGameTable::setCatTimer(bool running) {
  if (running)
    tmrCatTimer.start();
  else
    tmrCatTimer.stop();
}

void frmGameTable::setDieTimer(bool running) {
  if (running)
    tmrDieAnimation.start();
  else
    tmrDieAnimation.stop();
}

void frmGameTable::gameOver(const std::string &statusText, int score) {
  // CRLF pairs become LF so the label breaks lines once instead of showing an extra character.
  showStatus(Q(statusText).replace("\r\n", "\n"));
  mnuGamePause->setChecked(false);
  // With pause disabled, F3 cannot hide the game-over text.
  mnuGamePause->setEnabled(false);
  // The table stores the level 1-based, so the store's index is raised by one.
  check_if_high_score(session_, score, context_.store.CurrentLevelIndex + 1, this);
}

// ---- the high-score table ----------------------------------------------------

frmHighScores::frmHighScores(Session &session, QWidget *parent)
    : QDialog(parent), session_(session) {
  setWindowTitle("排名");
  setModal(true);
  // Grid row 0 holds the headers, row 1 a rule, rows 2..13 the twelve entries, row 14 a rule and
  // row 15 the buttons. For example, entry 0 sits in grid row 2.
  auto *grid = new QGridLayout(this);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  grid->addWidget(new QLabel("Player:", this), 0, 0);
  grid->addWidget(new QLabel("Level:", this), 0, 1);
  grid->addWidget(new QLabel("Score:", this), 0, 2);
  grid->addWidget(Rule(this), 1, 0, 1, 3);
  for (int i = 0; i < 12; ++i) {
    lblName[i] = new QLabel(this);
    lblLevel[i] = new QLabel(this);
    lblScore[i] = new QLabel(this);
    lblName[i]->setFixedWidth(152);
    lblLevel[i]->setFixedWidth(93);
    lblScore[i]->setFixedWidth(74);
    grid->addWidget(lblName[i], 2 + i, 0);
    grid->addWidget(lblLevel[i], 2 + i, 1);
    grid->addWidget(lblScore[i], 2 + i, 2);
  }
  grid->addWidget(Rule(this), 14, 0, 1, 3);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *cmdOK = new QPushButton("确定", this);
  auto *cmdReset = new QPushButton("清除", this);
  cmdOK->setDefault(true);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdReset);
  buttons->addStretch();
  grid->addLayout(buttons, 15, 0, 1, 3);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
  LoadScores();
}

void frmHighScores::showTable() {
  // Reads entries 0..11 of table_ as strings, so the table must hold at least twelve entries.
  for (int i = 0; i < 12; ++i) {
    lblName[i]->setText(Q(table_[i].name));
    lblScore[i]->setText(Q(table_[i].score));
    lblLevel[i]->setText(Q(table_[i].level));
  }
}

void frmHighScores::LoadScores() {
  try {
    // The table is read from the session's settings store.
    table_ = game::LoadScores(session_.settings.store());
  } catch (const std::exception &) {
    table_ = {};  // an unreadable settings file shows an empty table
  }
  showTable();
}

void frmHighScores::SaveScores() {
  try {
    // On failure the message names the error and table_ keeps its in-memory contents.
    game::SaveScores(session_.settings.store(), table_);
  } catch (const std::exception &e) {
    session_.ui.messageBox(std::string("排名未能保存：") + e.what(), kGameMessageTitle,
                           MsgIcon::Exclamation);
  }
}

void frmHighScores::ResetScores() {
  // The second button, No, is the default, so pressing Enter leaves the scores alone.
  if (session_.ui.messageBox("Are you sure?", "Reset", MsgIcon::None, MsgButtons::YesNo,
                             MsgDefault::Second) != MsgResult::Yes)
    return;
  HighScoreTable keep = table_;
  // An empty table is saved and then the old one is restored in memory, so only the stored copy is
  // cleared.
  table_ = {};
  SaveScores();
  table_ = keep;  // the labels are not touched
}

void frmHighScores::cmdReset_Click() {
  // After a confirmed reset, LoadScores reads the emptied store and shows it, and SaveScores
  // writes it back unchanged. After No, the stored table is reread, shown and written back as it
  // was.
  ResetScores();
  LoadScores();
  SaveScores();
}

bool check_if_high_score(Session &session, int score, int level, QWidget *owner) {
  // The window's constructor loads the stored table, which the code copies and edits.
  frmHighScores window(session, owner);
  HighScoreTable table = window.table();
  auto rank = InsertionRank(table, score);
  // A score that earns no rank returns false without showing the table.
  if (!rank) return false;
  // Entries from the rank down move one place to make room for the new entry.
  ShiftScoresDown(table, *rank);
  table[*rank].score = std::to_string(score);
  auto name = session.ui.inputBox("获得分数！\r\n请输入你的大名:", kGameMessageTitle);
  // A cancelled name box leaves the name empty.
  table[*rank].name = name.value_or("");
  table[*rank].level = std::to_string(level);
  try {
    game::SaveScores(session.settings.store(), table);
  } catch (const std::exception &e) {
    session.ui.messageBox(std::string("排名未能保存：") + e.what(), kGameMessageTitle,
                          MsgIcon::Exclamation);
  }
  // Reloading from the store shows what was saved. If saving failed, the old table is shown.
  window.LoadScores();
  window.exec();
  return true;
}

// ---- the level editor --------------------------------------------------------

// The editor's field: 370 x 370 pixels of 16-pixel cells, with the stamp
// that marks the cell under the pointer.
class EditorField : public QWidget {
 public:
  // 370 pixels leaves room for the stamp's outline at the last cell: a stamp at 352 draws its
  // outline to pixel 368. Mouse tracking delivers moves with no button held, so the stamp follows
  // the pointer.
  EditorField(frmEditor &editor, QWidget *parent)
      : QWidget(parent), editor_(editor), image_(370, 370, QImage::Format_RGB32) {
    setFixedSize(370, 370);
    setMouseTracking(true);
    setCursor(EditorPointer());
    image_.fill(Qt::black);
  }
  void clear() {
    image_.fill(Qt::black);
    update();
  }
  void draw(int x, int y, const QPixmap &pm) {
    QPainter p(&image_);
    p.drawPixmap(x, y, pm);
    update();
  }
  QPoint stamp() const { return stamp_; }
  const QImage &image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(stamp_.x(), stamp_.y(), 16, 16);  // 17 x 17 outline
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    // The pointer snaps to its cell's corner: x = 37.6 rounds to 38, then 38 / 16 * 16 = 32.
    stamp_ = {static_cast<int>(std::lround(e->position().x())) / 16 * 16,
              static_cast<int>(std::lround(e->position().y())) / 16 * 16};
    update();
    // While a button is held, moves keep painting. Masking with 7 keeps the left (1), right (2)
    // and middle (4) bits: left alone gives 1, and left and right together give 3, which neither
    // draws nor stores anything.
    if (!editor_.MouseIsUp) paintWith(static_cast<int>(e->buttons() & 7));
    // Moving over the field hides the palette's selection frame.
    editor_.shpTileSelect->hide();
  }
  void mousePressEvent(QMouseEvent *e) override {
    editor_.MouseIsUp = false;
    paintWith(static_cast<int>(e->button()));
  }
  void mouseReleaseEvent(QMouseEvent *) override { editor_.MouseIsUp = true; }

 private:
  void paintWith(int button) {
    // Button 1 draws the first brush tile and button 2 the second. The same button value then goes
    // to PaintTile, which writes that brush's code into the store.
    if (button == 1)
      draw(stamp_.x(), stamp_.y(), TilePicture(editor_.Mouse1Tile, true));
    else if (button == 2)
      draw(stamp_.x(), stamp_.y(), TilePicture(editor_.Mouse2Tile, true));
    editor_.PaintTile(button);
  }
  frmEditor &editor_;
  QImage image_;
  QPoint stamp_{0, 0};
};

frmEditor::frmEditor(Session &session, GameContext &context, QWidget *parent)
    : QDialog(parent), session_(session), context_(context) {
  setObjectName("frmEditor");
  setModal(true);
  setWindowTitle("猫捉老鼠 - [Untitled]");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 0, 4, 4);
  auto *bar = new QMenuBar(this);
  outer->setMenuBar(bar);
  QMenu *mnuFile = bar->addMenu("文件");
  mnuFile->addAction("新关卡", this, [this] { mnuFileNewLevel_Click(); });
  mnuFile->addAction("编辑已有关卡", this, [this] { mnuFileLoadLevel_Click(); });
  mnuFile->addSeparator();
  mnuFile->addAction("关闭", this, [this] { mnuFileExit_Click(); });
  outer->addWidget(Rule(this));

  // The field needs the editor's brushes and MouseIsUp, so it keeps a reference to the editor,
  // which owns it as a child.
  picPlayingField = new EditorField(*this, this);
  outer->addWidget(picPlayingField, 1, Qt::AlignCenter);

  auto *fraTiles = new QGroupBox(this);
  fraTiles->setTitle(QString("Tiles %1x%2, Map %3x%4").arg(16).arg(16).arg(22).arg(22));
  auto *tiles = new QHBoxLayout(fraTiles);
  tiles->setSpacing(7);
  // The filter on the nine tile pictures lets hovering show the selection frame and a button
  // release choose a brush.
  for (int i = 0; i < 9; ++i) {
    imgSprite[i] = PictureLabel(TilePicture(i, true), fraTiles);
    imgSprite[i]->setMouseTracking(true);
    imgSprite[i]->installEventFilter(this);
    tiles->addWidget(imgSprite[i]);
  }
  tiles->addStretch();
  auto *mice = new QGridLayout;
  mice->addWidget(new QLabel("Mouse 1:", fraTiles), 0, 0);
  imgMouse1 = PictureLabel(TilePicture(1, true), fraTiles);
  mice->addWidget(imgMouse1, 0, 1);
  mice->addWidget(new QLabel("Mouse 2:", fraTiles), 1, 0);
  imgMouse2 = PictureLabel(TilePicture(2, true), fraTiles);
  mice->addWidget(imgMouse2, 1, 1);
  tiles->addLayout(mice);
  shpTileSelect = new QLabel(fraTiles);
  shpTileSelect->setFixedSize(17, 17);
  shpTileSelect->setStyleSheet("border: 1px solid red; background: transparent;");
  // The red frame ignores the mouse, so clicks go through to the tile picture under it.
  shpTileSelect->setAttribute(Qt::WA_TransparentForMouseEvents);
  shpTileSelect->hide();
  outer->addWidget(fraTiles);

  // Starting with the button up means pointer moves do not paint until a press.
  MouseIsUp = true;
  // A blank walled field is drawn first. SetEditorTitle then draws the current level over it when
  // the store's index is valid.
  DrawEditorField();
  SetEditorTitle();
}

bool frmEditor::eventFilter(QObject *watched, QEvent *event) {
  for (int i = 0; i < 9; ++i) {
    if (watched != imgSprite[i]) continue;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
      // The frame sits one pixel up and left of the tile picture so its border surrounds it.
      shpTileSelect->move(imgSprite[i]->pos() - QPoint(1, 1));
      shpTileSelect->show();
      shpTileSelect->raise();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // The release's button picks the brush: left sets Mouse1Tile and right sets Mouse2Tile. The
      // event is still passed on.
      selectTile(static_cast<int>(static_cast<QMouseEvent *>(event)->button()), i);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void frmEditor::selectTile(int button, int tile) {
  // Other buttons leave both brushes as they are.
  if (button == 1) {
    Mouse1Tile = tile;
    imgMouse1->setPixmap(TilePicture(tile, true));
  } else if (button == 2) {
    Mouse2Tile = tile;
    imgMouse2->setPixmap(TilePicture(tile, true));
  }
}

void frmEditor::DrawEditorField() {
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c) picPlayingField->draw(16 * c, 16 * r, TilePicture(kFloor));
  for (int i = 0; i < kBoardSize; ++i) {
    picPlayingField->draw(16 * i, 0, TilePicture(kWall));
    picPlayingField->draw(16 * i, 352, TilePicture(kWall));
  }
  for (int i = 0; i < kBoardSize; ++i) {
    picPlayingField->draw(0, 16 * i, TilePicture(kWall));
    picPlayingField->draw(352, 16 * i, TilePicture(kWall));
  }
  // The brushes reset to tiles 1 and 2 each time the field is drawn blank.
  Mouse1Tile = 1;
  Mouse2Tile = 2;
  imgMouse1->setPixmap(TilePicture(1, true));
  imgMouse2->setPixmap(TilePicture(2, true));
}

void frmEditor::SetEditorTitle() {
  LevelStore &store = context_.store;
  int n = store.CurrentLevelIndex;
  // An index outside the store leaves the field and the title as they were.
  if (n < 0 || n > store.LastLevelIndex()) return;
  // The game's CurrentLevel gets the chosen grid, so the debug view shows the level being edited.
  context_.game.CurrentLevel = store.LevelGrids[n];
  picPlayingField->clear();
  for (int r = 0; r < kBoardSize; ++r)
    for (int c = 0; c < kBoardSize; ++c)
      picPlayingField->draw(16 * c, 16 * r, TilePicture(store.LevelGrids[n][r][c], true));
  setWindowTitle(Q("猫捉老鼠 - [" + store.LevelTitles[n] + "]"));
}

void frmEditor::PaintTile(int button) {
  // The stamp's pixel corner becomes a cell: a stamp at (48, 80) gives column 3, row 5.
  int column = picPlayingField->stamp().x() / 16;
  int row = picPlayingField->stamp().y() / 16;
  if (row < 0 || row >= kBoardSize || column < 0 || column >= kBoardSize) return;
  LevelStore &store = context_.store;
  if (store.CurrentLevelIndex < 0 || store.CurrentLevelIndex > store.LastLevelIndex()) return;
  // Writes go only to the store's grid, not to the game's CurrentLevel copy. Buttons other than 1
  // and 2 change nothing.
  if (button == 1) store.LevelGrids[store.CurrentLevelIndex][row][column] = Mouse1Tile;
  if (button == 2) store.LevelGrids[store.CurrentLevelIndex][row][column] = Mouse2Tile;
}

void frmEditor::SaveLevel() {
  auto failed = SaveLevels(context_.levelFolder, context_.store);
  if (!failed) return;
  // Stays silent on success; on failure the message names the file and the reason.
  session_.ui.messageBox(WriteFailureText("以下关卡文件未能写入：", failed->file, failed->reason),
                         kGameMessageTitle, MsgIcon::Exclamation);
}

void frmEditor::mnuFileNewLevel_Click() {
  const fs::path &folder = context_.levelFolder;
  LevelStore &store = context_.store;
  // Each failure shows a message and redraws the level the editor showed, replacing the blank
  // field drawn below.
  auto fail = [&](const std::string &text = "操作错误！") {
    session_.ui.messageBox(text, "退出", MsgIcon::Stop);
    SetEditorTitle();  // the editor stays on the level it showed
  };
  DrawEditorField();
  // The current levels are saved before the reload below, so edits not yet written are not lost
  // when the store is read again.
  if (auto failed = SaveLevels(folder, store))
    return fail(WriteFailureText("操作错误！", failed->file, failed->reason));
  // The new file takes the index after the last level: with five levels (indexes 0..4) it is index
  // 5.
  fs::path added = LevelFilePath(folder, store.LastLevelIndex() + 1);
  std::error_code ec;
  fs::copy_file(LevelTemplatePath(folder), added, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail();
  if (LoadLevels(folder, store)) {
    fs::remove(added, ec);  // a template that does not read leaves no level behind
    return fail();
  }
  // The levels read again: no game runs, and the game window's status text goes.
  context_.game.GameRunning = false;
  // The cast gives null when the editor's parent is not a game window, and then no label is
  // touched.
  if (auto *table = dynamic_cast<frmGameTable *>(parentWidget())) table->lblStatus->hide();
  // The new level, now the last one, becomes current.
  store.CurrentLevelIndex = store.LastLevelIndex();
  auto title = session_.ui.inputBox("输入关卡: ", kGameMessageTitle);
  // A cancelled title box gives an empty answer, which StoredTitle stores.
  store.LevelTitles[store.CurrentLevelIndex] = StoredTitle(title.value_or(""));
  SetEditorTitle();
}

void frmEditor::mnuFileLoadLevel_Click() {
  frmEditLevel chooser(context_.store, this);
  // When the chooser is accepted it has already set the store's current index, so only the redraw
  // remains.
  if (chooser.exec() == QDialog::Accepted) SetEditorTitle();
}

void frmEditor::mnuFileExit_Click() { close(); }

void frmEditor::closeEvent(QCloseEvent *event) {
  // saved_ means the levels are written once, even if several close events arrive.
  if (!saved_) {
    saved_ = true;
    SaveLevel();
  }
  event->accept();
  QDialog::closeEvent(event);
}

frmEditLevel::frmEditLevel(LevelStore &store, QWidget *parent) : QDialog(parent), store_(store) {
  setWindowTitle("关卡编辑");
  setModal(true);
  auto *outer = new QVBoxLayout(this);
  outer->addWidget(new QLabel("选择你所要编辑的关卡", this));
  outer->addWidget(new QLabel("Levels:", this));
  lstLevels = new QListWidget(this);
  lstLevels->setMinimumSize(310, 173);
  // List row n - 1 shows level n, so a row number equals the store index that cmdOK_Click uses.
  for (int n = 1; n <= store.LastLevelIndex() + 1; ++n)
    lstLevels->addItem(QString::number(n) + " - " + Q(store.LevelTitles[n - 1]));
  outer->addWidget(lstLevels);
  outer->addWidget(Rule(this));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  cmdOK = new QPushButton("OK", this);
  cmdCancel = new QPushButton("Cancel", this);
  cmdOK->setDefault(true);
  // OK stays disabled until an item is clicked; a double-click confirms directly.
  cmdOK->setEnabled(false);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  outer->addLayout(buttons);
  connect(lstLevels, &QListWidget::itemClicked, this, [this] { cmdOK->setEnabled(true); });
  connect(lstLevels, &QListWidget::itemDoubleClicked, this, [this] { cmdOK_Click(); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmEditLevel::cmdOK_Click() {
  int row = lstLevels->currentRow();
  // Needs a current, selected row; without one the dialog stays open.
  if (row < 0 || !lstLevels->currentItem() || !lstLevels->currentItem()->isSelected()) return;
  store_.CurrentLevelIndex = row;
  accept();
}

// ---- the entry ---------------------------------------------------------------

void youxishou_Click(Session &session, GameContext &context, QWidget *parent) {
  // The level folder lies in the session's data folder. The game window and the editor both read
  // it from the context.
  context.levelFolder = LevelFolder(session.paths.dataDir());
  // If the level files cannot be written, the game window is never built.
  if (auto failed = CreateGameLevels(context.levelFolder)) {
    session.ui.messageBox(WriteFailureText("无法写入游戏关卡：" + failed->file.string(),
                                           failed->file, failed->reason),
                          kGameMessageTitle, MsgIcon::Stop);
    return;
  }
  frmGameTable window(session, context, parent);
  // A failed level load was already reported by Form_Load, so the window closes without showing.
  if (!window.loaded()) return;
  window.exec();
}

}  // namespace varnoth::game
