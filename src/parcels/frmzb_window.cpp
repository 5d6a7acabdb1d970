/*
 * Builds the fixed-size 处理线坐标 dialog from twip coordinates and links it to procedures run by name.
 * Every action button first copies the inputs into FrmzbState through values(), then runs its
 * procedure with PressButton; after 输出坐标, the two lists are refilled from FrmzbLists. The block
 * button and list double clicks go through procedures registered in RegisterFrmzb, whose handlers
 * reach back to the window through PressingWindow, or use the shared state when there is no
 * window. Two registered openers share one live window, shown either modeless or modal.
 */
#include "parcels/frmzb_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <memory>

#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "cad/view/window_button.h"
#include "common/fields.h"
#include "common/guarded_connect.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "parcels/boundary_commands.h"

namespace varnoth::parcels {

namespace {

// Twips to pixels (15 to one).
QRect Twips(int left, int top, int width, int height) {
  // Integer division truncates: 1680 twips give 112 pixels, and 735 give 49.
  return {left / 15, top / 15, width / 15, height / 15};
}

// Q and S convert between UTF-8 standard strings and QString.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString &s) { return s.toStdString(); }

// A button that reports right presses (Command2's typed block name).
class RightPressButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  std::function<void()> onRight;

 protected:
  void mousePressEvent(QMouseEvent *e) override {
    // Only an enabled button with a handler reacts. The right press is consumed, so no click
    // follows; every other press goes to the normal button.
    if (e->button() == Qt::RightButton && isEnabled() && onRight) {
      onRight();
      return;
    }
    QPushButton::mousePressEvent(e);
  }
};

void Separator(QWidget *parent, int x1, int y1, int x2, int y2) {
  auto *line = new QFrame(parent);
  // Equal x values make a vertical line; the 3-pixel frame is shifted back one pixel so it is
  // centred on the given coordinate.
  line->setFrameShape(x1 == x2 ? QFrame::VLine : QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  if (x1 == x2)
    line->setGeometry(x1 / 15 - 1, y1 / 15, 3, (y2 - y1) / 15);
  else
    line->setGeometry(x1 / 15, y1 / 15 - 1, (x2 - x1) / 15, 3);
}

}  // namespace

Frmzb::Frmzb(Session &session, QWidget *parent) : QDialog(parent), session_(session) {
  setObjectName("frmzb");
  setWindowTitle("处理线坐标");
  // Closing deletes the dialog; the QPointer in RegisterFrmzb then becomes null, and the next
  // opening builds a new dialog.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // 8610 by 4725 twips, which is 574 by 315 pixels.
  setFixedSize(8610 / 15, 4725 / 15);

  auto label = [this](const char *text, QRect r) {
    auto *l = new QLabel(Q(text), this);
    l->setGeometry(r);
  };
  auto box = [this](const char *text, QRect r) {
    auto *e = new QLineEdit(Q(text), this);
    e->setGeometry(r);
    return e;
  };
  label("界址点号位数", Twips(240, 240, 1095, 255));
  Text1[0] = box("4", Twips(1680, 240, 735, 270));
  label("界址点前缀符号", Twips(2520, 240, 1335, 255));
  Text1[1] = box("", Twips(3960, 240, 615, 270));
  label("界址点注记大小", Twips(240, 720, 1335, 255));
  Text1[2] = box("4.0", Twips(1680, 720, 735, 270));
  label("界址点开始号码", Twips(2520, 720, 1335, 255));
  Text1[3] = box("1", Twips(3960, 720, 615, 270));
  Separator(this, 120, 1200, 4680, 1200);

  // Check1 indices do not follow screen order: index 1, 插入界址点符号, is the one Check1_Click ties to
  // the block button.
  const struct {
    int index;
    const char *caption;
    QRect at;
  } checks[] = {{0, "隔号界址点", Twips(120, 1440, 1215, 285)},
                {2, "输出界址长度", Twips(1500, 1440, 1455, 255)},
                {3, "删除图面的文字", Twips(3060, 1440, 1575, 255)},
                {1, "插入界址点符号", Twips(120, 1860, 1575, 255)}};
  for (const auto &c : checks) {
    Check1[c.index] = new QCheckBox(Q(c.caption), this);
    Check1[c.index]->setGeometry(c.at);
    const int i = c.index;
    GuardedConnect(Check1[i], &QCheckBox::clicked, this, [this, i] { Check1_Click(i); });
  }
  // The caption of Command[2] is kBlockCaptionHead followed by the block name, and values()
  // returns the whole caption.
  auto *pick = new RightPressButton(Q(kBlockCaptionHead), this);
  pick->setGeometry(Twips(1800, 1800, 2775, 315));
  pick->setToolTip("右键可自主输入需插入的块名称");
  pick->onRight = [this] { Command2_MouseDown(Qt::RightButton); };
  GuardedConnect(pick, &QPushButton::clicked, this, [this] { Command2_Click(); });
  Command[2] = pick;

  // The radio button is not stored; only the offset text beside it reaches values().
  auto *option = new QRadioButton("偏移倍数", this);
  option->setGeometry(Twips(120, 2280, 1035, 255));
  option->setChecked(true);
  Text2 = box("1.5", Twips(1200, 2280, 555, 270));
  Separator(this, 120, 2760, 4680, 2760);

  const struct {
    int number;
    const char *caption;
    QRect at;
  } buttons[] = {{4, "坐标连线", Twips(120, 2820, 1935, 375)},
                 {3, "输出图面注记及坐标", Twips(120, 3300, 1935, 375)},
                 {1, "输出坐标", Twips(120, 3780, 1935, 375)},
                 {6, "输出报批地块数据", Twips(120, 4260, 1935, 375)},
                 {5, "绘界址点", Twips(2280, 2820, 2355, 1815)}};
  for (const auto &b : buttons) {
    Command[b.number] = new QPushButton(Q(b.caption), this);
    Command[b.number]->setGeometry(b.at);
    // Each button runs a procedure named after its number through RunButton; button 4, for
    // example, runs "frmzb.Command4_Click".
    const std::string procedure = "frmzb.Command" + std::to_string(b.number) + "_Click";
    GuardedConnect(Command[b.number], &QPushButton::clicked, this,
                   [this, procedure] { RunButton(procedure); });
  }
  Separator(this, 4680, 120, 4680, 4560);

  auto bound = [&](QRect at) {
    QLineEdit *e = box("0", at);
    e->setAlignment(Qt::AlignCenter);
    // Red text on light yellow; by the captions, 0 means no output for that bound.
    e->setStyleSheet("QLineEdit { color: #ff0000; background: #ffffe0; }");
    return e;
  };
  auto list = [this](QRect at, const char *tip) {
    auto *l = new QListWidget(this);
    l->setGeometry(at);
    l->setToolTip(Q(tip));
    l->setStyleSheet("QListWidget { background: #c0c0c0; }");
    // The double-click handler receives the list itself, so one handler serves both lists.
    GuardedConnect(l, &QListWidget::itemDoubleClicked, this, [this, l] { ListDblClick(l); });
    return l;
  };
  label("显示边长大于：(为0时不输出)", Twips(4800, 120, 2535, 255));
  Text3[0] = bound(Twips(7320, 120, 1215, 270));
  List1 = list(Twips(4800, 360, 3735, 2010), "输出后双击各输出项可显示号码位置");
  label("显示边长少于：(为0时不输出)", Twips(4800, 2520, 2535, 255));
  Text3[1] = bound(Twips(7320, 2520, 1215, 270));
  List2 = list(Twips(4800, 2760, 3735, 1830), "输出后双击点号可显示号码");

  // Centres the dialog on the primary screen's available area; with no screen, placement is left
  // to the window system.
  if (QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Snapshot of every input as text or a flag, with numbers left unparsed; RunButton stores it in
// FrmzbState before a procedure runs.
FrmzbValues Frmzb::values() const {
  FrmzbValues v;
  v.digits = S(Text1[0]->text());
  v.prefix = S(Text1[1]->text());
  v.height = S(Text1[2]->text());
  v.start = S(Text1[3]->text());
  v.everyOther = Check1[0]->isChecked();
  v.insertSymbol = Check1[1]->isChecked();
  v.withLength = Check1[2]->isChecked();
  v.eraseTexts = Check1[3]->isChecked();
  v.blockCaption = S(Command[2]->text());
  v.offset = S(Text2->text());
  v.lowerBound = S(Text3[0]->text());
  v.upperBound = S(Text3[1]->text());
  return v;
}

// Inverse of values(), field for field.
void Frmzb::setValues(const FrmzbValues &v) {
  Text1[0]->setText(Q(v.digits));
  Text1[1]->setText(Q(v.prefix));
  Text1[2]->setText(Q(v.height));
  Text1[3]->setText(Q(v.start));
  Check1[0]->setChecked(v.everyOther);
  Check1[1]->setChecked(v.insertSymbol);
  Check1[2]->setChecked(v.withLength);
  Check1[3]->setChecked(v.eraseTexts);
  Command[2]->setText(Q(v.blockCaption));
  Text2->setText(Q(v.offset));
  Text3[0]->setText(Q(v.lowerBound));
  Text3[1]->setText(Q(v.upperBound));
}

void Frmzb::Check1_Click(int index) {
  // Only 插入界址点符号 has an effect: the block button is enabled exactly while that box is checked.
  if (index == 1) Command[2]->setEnabled(Check1[1]->isChecked());
}

void Frmzb::Command2_Click() {
  // The pick runs through the registered procedure, which can update this window's caption through
  // PressingWindow; raising afterwards brings the dialog back over the drawing.
  PressButton(this, session_, kFrmzbBlockPickProcedure);
  raise();
  activateWindow();
}

void Frmzb::Command2_MouseDown(Qt::MouseButton button) {
  // Acts only on right presses while the button is enabled. Cancelling the input box yields an
  // empty name, which leaves just the caption head.
  if (button != Qt::RightButton || !Command[2]->isEnabled()) return;
  auto answer = session_.ui.inputBox("请输入需插入块的名称：", "块的名称", "");
  const std::string name = TrimBlanks(answer.value_or(""));
  Command[2]->setText(Q(std::string(kBlockCaptionHead) + name));
}

void Frmzb::ListDblClick(QListWidget *list) {
  // With no current item nothing happens; otherwise the row index becomes the procedure's
  // argument.
  if (!list->currentItem()) return;
  PressButton(this, session_, list == List1 ? kFrmzbList1Procedure : kFrmzbList2Procedure,
              list->currentRow());
}

namespace {

// 拾取指定插入块: the block of a reference picked in the drawing becomes the
// symbol block; anything else picked, a miss or Esc keeps the one chosen.
void PickSymbolBlock(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return;
  cad::ShowAcad(s);
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("提示");
  if (!pick) return;
  auto kind = pick.value.first.ObjectName();
  auto name = pick.value.first.Name();
  // Only block references that have a name count. The caption goes to FrmzbState first, so it
  // holds even when there is no pressing window.
  if (!kind || kind.value != "AcDbBlockReference" || !name) return;
  const std::string caption = std::string(kBlockCaptionHead) + name.value;
  FrmzbState().blockCaption = caption;
  if (Frmzb *w = PressingWindow<Frmzb>()) w->Command[2]->setText(Q(caption));
}

// A double click on a row of list `list` (1 or 2): the view shows 20 m
// around the point of the row. The row is the pressing form's, or, run by
// name, the row the last 输出坐标 gave.
void ZoomToListRow(Session &s, int list, int row) {
  std::string text;
  if (Frmzb *w = PressingWindow<Frmzb>()) {
    if (const QListWidgetItem *item = (list == 1 ? w->List1 : w->List2)->item(row))
      text = S(item->text());
  } else {
    const std::vector<std::string> &rows = list == 1 ? FrmzbLists().longer : FrmzbLists().shorter;
    if (row >= 0 && row < int(rows.size())) text = rows[row];
  }
  // Fields 2 and 3 of the row text are read as north and east. A row lacking either field, or
  // whose leading number fails to parse (VbError), does nothing.
  auto n = TryGetField(text, 2);
  auto e = TryGetField(text, 3);
  if (!n || !e) return;
  double north = 0, east = 0;
  try {
    north = LeadingNumber(*n);
    east = LeadingNumber(*e);
  } catch (const VbError &) {
    return;
  }
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return;
  cad::ShowAcad(s, true);
  // Zooms to a 40-by-40 window centred on the point: east 500 and north 300 give (480, 280) to
  // (520, 320).
  cad::ZoomWindow(s, {east - 20, north - 20, 0}, {east + 20, north + 20, 0});
}

}  // namespace

void Frmzb::RunButton(const std::string &procedure) {
  // Stored first so the procedure reads the current inputs.
  FrmzbState() = values();
  if (session_.commands) PressButton(this, session_, procedure);
  // Only 输出坐标 refills the lists. It does so from FrmzbLists even when no command table is present,
  // so the lists show whatever the last run left there.
  if (procedure == "frmzb.Command1_Click") {
    List1->clear();
    List2->clear();
    for (const std::string &r : FrmzbLists().longer) List1->addItem(Q(r));
    for (const std::string &r : FrmzbLists().shorter) List2->addItem(Q(r));
  }
}

void RegisterFrmzb(CommandRegistry &registry) {
  RegisterCommand(
      registry, kFrmzbBlockPickProcedure, [](Session &s, int) { PickSymbolBlock(s); },
      CommandNeeds::Drawing);
  RegisterCommand(
      registry, kFrmzbList1Procedure, [](Session &s, int row) { ZoomToListRow(s, 1, row); },
      CommandNeeds::Drawing);
  RegisterCommand(
      registry, kFrmzbList2Procedure, [](Session &s, int row) { ZoomToListRow(s, 2, row); },
      CommandNeeds::Drawing);
  // One shared pointer sits behind both openers, so the launcher and the menu reach the same
  // window while it exists.
  auto open = std::make_shared<QPointer<Frmzb>>();
  auto make = [open](Session &s) {
    // A window is created on first use or after the previous one closed; its parent is the shell
    // when the shell is a QWidget, and none otherwise.
    if (!*open) *open = new Frmzb(s, dynamic_cast<QWidget *>(s.shell));
    return open->data();
  };
  // From the launcher: modeless beside the main window.
  RegisterCommand(registry, "frmzb", [make](Session &s, int) {
    Frmzb *f = make(s);
    f->show();
    f->raise();
    f->activateWindow();
  });
  // From the menu: modal to the main window only, so the drawing window still
  // takes picks.
  RegisterCommand(registry, "zb_xxxx_Click", [make](Session &s, int) {
    Frmzb *f = make(s);
    f->setWindowModality(Qt::WindowModal);
    // exec returns when the dialog closes, and closing also deletes it.
    f->exec();
  });
}

}  // namespace varnoth::parcels
