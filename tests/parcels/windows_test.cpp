/*
 * Drives the three parcel windows through commands registered on a WindowHost session: CASSDJ for
 * entry, Ment_sz for batch four-boundaries, and CASSCHECK for checks. Selections and picks are
 * queued as scripted answers, and key and mouse events are sent straight to widgets. The tests
 * check loaded values, keyboard navigation, confirmation and one-step undo, batch writes in pick
 * order, and that the check window's values reach its procedures only while it is open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>

#include "common/textfile.h"
#include "parcel_host.h"
#include "parcels/casscheck_window.h"
#include "parcels/cassdj_window.h"
#include "parcels/ment_sz_window.h"
#include "parcels/parcel_logic.h"

namespace varnoth::parcels {
namespace {

using cad::InputAnswer;
using test::ParcelHost;

struct WindowHost : ParcelHost {
  CommandRegistry registry;
  WindowHost() {
    // Registering the parcel commands is what lets session.run find CASSDJ, Ment_sz and CASSCHECK.
    RegisterParcelsCommands(registry);
    session.commands = &registry;
  }
  ~WindowHost() {
    // Every parentless top-level widget is deleted so no window carries into the next test.
    // QPointer turns a window already gone into null, and deleting null does nothing.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (!w->parentWidget()) windows.emplace_back(w);
    for (auto &w : windows) delete w.data();
  }
  template <class W>
  W *Find() {
    // Returns the first visible top-level window of type W, or null when there is none.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *x = dynamic_cast<W *>(w); x && x->isVisible()) return x;
    return nullptr;
  }
};

void Enter(QWidget *w) {
  QWidget *target = w;
  // An editable combo box handles keys in its line edit, so the Return goes there.
  if (auto *c = qobject_cast<QComboBox *>(w)) target = c->lineEdit();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Saves a picture of the window for a look (under the temporary folder).
void Picture(QWidget *w, const char *name) {
  w->grab().save(QString::fromStdString(
      (std::filesystem::temp_directory_path() / (std::string(name) + ".png")).string()));
}

TEST(ParcelWindows, EntryLoadsEditsAndConfirms) {
  WindowHost h;
  h.Select({h.grouped[0].handleValue()});
  h.session.run("CASSDJ");
  CASSDJ *w = h.Find<CASSDJ>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "CASS7.1地籍数据录入");
  EXPECT_EQ(w->fieldText(kFieldNumber), "010200037");
  // The note's \r\n line break shows as \n in the field.
  EXPECT_EQ(w->fieldText(FieldOfNote(0)), "附记\n第1宗地的附记，共两行");
  EXPECT_EQ(w->StatusBar1->currentMessage(), "扩展字典：有");
  EXPECT_EQ(qobject_cast<QComboBox *>(w->fields[kFieldLandUse])->count(), 57);
  EXPECT_EQ(w->fieldText(kFieldLandUse), "071城镇住宅用地");
  const QSize size = w->sizeHint();
  EXPECT_LE(size.width(), 1366);
  EXPECT_LE(size.height(), 740);
  w->resize(size);
  Picture(w, "varnoth_cassdj");

  // The difference label follows the use-right area.
  w->setFieldText(UseAreaField(), "1250");
  // Entering 1250 shows 950.00, so the label tracks that area less 300 in this drawing.
  EXPECT_EQ(w->Label_diff->text(), "差值950.00");

  // Enter in 登记日期 copies the date into an empty 审核日期.
  w->setFieldText(ReviewDateField(), "");
  w->setFieldText(RegisterDateField(), "2010-03-23");
  w->fields[RegisterDateField()]->setFocus();
  Enter(w->fields[RegisterDateField()]);
  auto *review = qobject_cast<QLineEdit *>(w->fields[ReviewDateField()]);
  EXPECT_EQ(review->text(), "2010-03-23");
  // The empty review date takes the whole register date, and the part after the year is left
  // selected.
  EXPECT_EQ(review->selectedText(), "03-23");
  // No message box was raised by the copy.
  EXPECT_TRUE(h.ui.messages.empty());
  // Enter in 宗地号 moves on and selects the owner.
  Enter(w->fields[kFieldNumber]);
  EXPECT_EQ(qobject_cast<QLineEdit *>(w->fields[kFieldOwner])->selectedText(), "张三");

  // Enter in 原宗地编号 leaves the caret five characters into 土地证号, nothing
  // selected (fewer characters: at the end).
  for (const char *certificate : {"国用(2010)第00123号", "A12"}) {
    auto *field = qobject_cast<QLineEdit *>(w->fields[FieldOfItem(kItemCertificate)]);
    field->setText(certificate);
    w->fields[FieldOfItem(kItemPreNumber)]->setFocus();
    Enter(w->fields[FieldOfItem(kItemPreNumber)]);
    // Events are processed so a focus move posted by the Return has happened before the checks.
    QApplication::processEvents();
    EXPECT_EQ(w->focusWidget(), field);
    // The caret stops at five characters, or at the end of a shorter text: 5 for the long
    // certificate and 3 for "A12".
    EXPECT_EQ(field->cursorPosition(), std::min<int>(5, field->text().size())) << certificate;
    EXPECT_FALSE(field->hasSelectedText()) << certificate;
  }

  // Enter in a list moves on as Tab; in 使用权类型 it also selects 批准用途.
  w->fields[FieldOfItem(54)]->setFocus();
  Enter(w->fields[FieldOfItem(54)]);
  QWidget *focus = w->focusWidget();
  ASSERT_NE(focus, nullptr);
  // Focus may land on the list's inner editor, so its parent also counts.
  EXPECT_TRUE(focus == w->fields[FieldOfItem(56)] ||
              focus->parentWidget() == w->fields[FieldOfItem(56)])
      << focus->metaObject()->className() << " " << focus->objectName().toStdString() << " parent "
      << (focus->parentWidget() ? focus->parentWidget()->objectName().toStdString() : "");
  Enter(w->fields[FieldOfItem(56)]);
  EXPECT_EQ(qobject_cast<QLineEdit *>(w->fields[FieldOfItem(36)])->selectedText(), "住宅");

  // An eight-digit number is refused with a message, and the window stays open.
  w->setFieldText(kFieldNumber, "01020003");
  w->Command1->click();
  EXPECT_EQ(h.Last(h.ui.messages), "宗地号不正确！");
  ASSERT_NE(h.Find<CASSDJ>(), nullptr);  // stays open
  w->setFieldText(kFieldNumber, "010200052");
  w->setFieldText(kFieldOwner, "钱七");
  // Confirming may close or delete the window, so QPointer guards the check.
  QPointer<CASSDJ> guard(w);
  w->Command1->click();
  EXPECT_TRUE(!guard || !guard->isVisible());
  EXPECT_EQ(ReadParcelXData(h.grouped[0]).text(kItemOwner), "钱七");
  // The number note follows the new number: 010200052 gives 52.
  EXPECT_EQ(h.notes[0][0].TextString().value, "52");
  // One undo step takes the whole entry back.
  h.doc->drawing().journal().undo(1);
  EXPECT_EQ(ReadParcelXData(h.grouped[0]).text(kItemOwner), "张三");
  EXPECT_EQ(h.notes[0][0].TextString().value, "37");
}

TEST(ParcelWindows, FourBoundariesOverThreeParcels) {
  WindowHost h;
  h.session.run("Ment_sz");
  Ment_sz *w = h.Find<Ment_sz>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "批量修改四至");
  bool disabledWhileAsking = true;
  // Each prompt logged while asking for input records whether both buttons are disabled at that
  // moment.
  h.input.log = [&](const std::string &line) {
    if (line.rfind("prompt:", 0) == 0)
      disabledWhileAsking =
          disabledWhileAsking && !w->Command1->isEnabled() && !w->Command2->isEnabled();
  };
  h.Select({h.grouped[0].handleValue(), h.grouped[1].handleValue(), h.grouped[2].handleValue()});
  w->Command1->click();
  // The title shows the count of selected parcels.
  EXPECT_EQ(w->windowTitle(), "3");
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->Text[0]->text(), "路");
  Picture(w, "varnoth_ment_sz");
  // Each Command2 click writes the box to the next parcel, starting from the last one selected.
  // The values therefore land in reverse: 东0 on grouped[2] and 东2 on grouped[0].
  for (int k = 0; k < 3; ++k) {
    w->Text[0]->setText(QString("东%1").arg(k));
    w->Command2->click();
  }
  EXPECT_EQ(ReadParcelXData(h.grouped[2]).text(kItemEast), "东0");
  EXPECT_EQ(ReadParcelXData(h.grouped[1]).text(kItemEast), "东1");
  EXPECT_EQ(ReadParcelXData(h.grouped[0]).text(kItemEast), "东2");
  EXPECT_EQ(h.Last(h.ui.messages), "已完成处理");
  // Every processed parcel ends up coloured 1.
  for (const auto &p : h.grouped) EXPECT_EQ(p.Color().value, 1);
  EXPECT_TRUE(disabledWhileAsking);
  EXPECT_TRUE(w->Command1->isEnabled());
  // A label picks a text into its box.
  h.input.answers.push_back(InputAnswer::Pick(h.labels[0].handleValue()));
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->Label[1], &click);
  EXPECT_EQ(w->Text[1]->text(), "甲");
  EXPECT_TRUE(h.labels[0].valid());
}

TEST(ParcelWindows, CheckWindowHoldsItsValuesForTheProcedures) {
  WindowHost h;
  h.session.run("CASSCHECK");
  CASSCHECK *w = h.Find<CASSCHECK>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "CASS制图-宗地检查");
  EXPECT_EQ(w->Text1->text(), "010500930");
  EXPECT_TRUE(w->Option1[0]->isChecked());
  EXPECT_EQ(w->buttons.size(), CheckButtons().size());
  EXPECT_LE(w->sizeHint().width(), 1366);
  EXPECT_LE(w->sizeHint().height(), 740);
  w->resize(w->sizeHint());
  Picture(w, "varnoth_casscheck");
  w->Text1->setText("010200039");
  // With 010200039 entered, Command14 colours grouped[2], whose number is 010200039, to 4.
  w->buttons["Command14"]->click();
  EXPECT_EQ(h.grouped[2].Color().value, 4);
  w->Option1[20]->setChecked(true);
  h.Select({h.grouped[0].handleValue()});
  // Option 20 with the selected parcel makes Command25 write "number: certificate" to the watch
  // file mapped from d:\.
  w->buttons["Command25"]->click();
  EXPECT_EQ(ReadLines(h.paths.MapWindowsPath("d:\\watch.txt")),
            (std::vector<std::string>{"010200037: 某府国用（2005）第1号"}));
  // Closed: the procedures see the initial values again.
  w->close();
  QApplication::processEvents();
  // Resetting the colour first makes any recolouring by the procedure visible.
  h.grouped[2].SetColor(256);
  h.session.run("CASSCHECK.Command14_Click");
  // Once the window is closed, the procedure run by name sees the initial number, which matches no
  // parcel, so the colour stays 256.
  EXPECT_EQ(h.grouped[2].Color().value, 256);
}

}  // namespace
}  // namespace varnoth::parcels
