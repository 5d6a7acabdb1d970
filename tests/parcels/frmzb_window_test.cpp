#include "parcels/frmzb_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>

#include "cad/automation/user_input.h"
#include "parcel_host.h"
#include "parcels/boundary_commands.h"

namespace varnoth::parcels {
namespace {

// The parcel host with the form's procedures, which its pick and its lists
// run.
struct ParcelHost : test::ParcelHost {
  CommandRegistry registry;
  ParcelHost() {
    RegisterFrmzb(registry);
    session.commands = &registry;
  }
};

TEST(FrmzbWindow, DefaultsCouplingBlockNameAndZoom) {
  ParcelHost h;
  Frmzb f(h.session, nullptr);
  const FrmzbValues defaults;
  const FrmzbValues v = f.values();
  EXPECT_EQ(v.digits, defaults.digits);
  EXPECT_EQ(v.height, "4.0");
  EXPECT_EQ(v.start, "1");
  EXPECT_EQ(v.offset, "1.5");
  EXPECT_EQ(v.lowerBound, "0");
  EXPECT_EQ(v.blockCaption, "拾取指定插入块：");
  EXPECT_EQ(f.size(), QSize(574, 315));
  EXPECT_TRUE(f.Command[2]->isEnabled());  // enabled at load although the box is clear

  f.Check1[1]->setChecked(true);
  f.Check1_Click(1);
  EXPECT_TRUE(f.Command[2]->isEnabled());
  f.Check1[1]->setChecked(false);
  f.Check1_Click(1);
  EXPECT_FALSE(f.Command[2]->isEnabled());
  h.ui.inputAnswers.push_back(std::string("never asked"));
  f.Command2_MouseDown(Qt::RightButton);  // a disabled button does nothing
  EXPECT_EQ(f.values().blockCaption, "拾取指定插入块：");

  f.Check1[1]->setChecked(true);
  f.Check1_Click(1);
  h.ui.inputAnswers.clear();
  h.ui.inputAnswers.push_back(std::string("  ABCDEFGHIJKLMNOPQRSTUVWXY "));
  f.Command2_MouseDown(Qt::RightButton);
  EXPECT_EQ(f.values().blockCaption, "拾取指定插入块：ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(SymbolBlockName(f.values()), "ABCDEFGHIJKLMNOPQRST");
  h.ui.inputAnswers.push_back(std::string("   "));
  f.Command2_MouseDown(Qt::RightButton);
  EXPECT_EQ(SymbolBlockName(f.values()), "");

  f.List1->addItem("J0002,100.000,200.000, S:12.35");
  f.List1->setCurrentRow(0);
  f.ListDblClick(f.List1);
  EXPECT_DOUBLE_EQ(h.doc->view.min.x, 180);
  EXPECT_DOUBLE_EQ(h.doc->view.min.y, 80);
  EXPECT_DOUBLE_EQ(h.doc->view.max.x, 220);
  EXPECT_DOUBLE_EQ(h.doc->view.max.y, 120);
  // A row without three fields moves no view.
  f.List1->addItem("J0003");
  f.List1->setCurrentRow(1);
  f.ListDblClick(f.List1);
  EXPECT_DOUBLE_EQ(h.doc->view.max.x, 220);

  if (const char *shot = std::getenv("VARNOTH_SHOT")) {
    f.Text1[1]->setText("J");
    f.List2->addItem("J0001,.000,.000, S:***");
    f.grab().save(shot);
  }
}

// A press and release of the mouse button in the middle of the widget, as
// the person's click.
void Click(QWidget *w, Qt::MouseButton button) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, global, button,
                  type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
}

TEST(FrmzbWindow, SymbolBlockByPickOrByName) {
  ParcelHost h;
  const auto file = h.paths.workDir() / "JZD.dxf";
  {
    cad::Application a;
    cad::Document *d = a.GetDocuments().Add().value;
    d->GetModelSpace().AddCircle({0, 0, 0}, 0.5);
    ASSERT_TRUE(d->SaveAs(file.string()));
  }
  cad::EntityRef symbol =
      h.doc->GetModelSpace().InsertBlock({5, 5, 0}, file.string(), 1, 1, 1, 0).value;
  ASSERT_EQ(symbol.Name().value, "JZD");
  Frmzb f(h.session, nullptr);
  QPushButton *pick = f.Command[2];
  auto caption = [&] { return f.values().blockCaption; };

  // Left click: the block of the picked reference.
  h.input.answers.push_back(cad::InputAnswer::Pick(symbol.handleValue()));
  Click(pick, Qt::LeftButton);
  EXPECT_EQ(caption(), "拾取指定插入块：JZD");
  EXPECT_EQ(SymbolBlockName(f.values()), "JZD");
  EXPECT_TRUE(h.input.answers.empty());
  // A line, a miss or Esc keeps the block chosen.
  h.input.answers.push_back(cad::InputAnswer::Pick(h.openLine.handleValue()));
  Click(pick, Qt::LeftButton);
  h.input.answers.push_back(cad::InputAnswer::Esc());
  Click(pick, Qt::LeftButton);
  EXPECT_EQ(caption(), "拾取指定插入块：JZD");
  EXPECT_TRUE(h.input.answers.empty());

  // Right click: the name typed, without a pick; Cancel clears the choice.
  h.ui.inputAnswers.push_back(std::string(" 点位符号 "));
  Click(pick, Qt::RightButton);
  EXPECT_EQ(caption(), "拾取指定插入块：点位符号");
  h.ui.inputAnswers.push_back(std::nullopt);
  Click(pick, Qt::RightButton);
  EXPECT_EQ(caption(), "拾取指定插入块：");
  EXPECT_TRUE(h.ui.inputAnswers.empty());

  // Cleared, the box takes the button: no pick and no name asked.
  f.Check1[1]->setChecked(false);
  f.Check1_Click(1);
  h.input.answers.push_back(cad::InputAnswer::Pick(symbol.handleValue()));
  h.ui.inputAnswers.push_back(std::string("X"));
  Click(pick, Qt::LeftButton);
  Click(pick, Qt::RightButton);
  EXPECT_EQ(caption(), "拾取指定插入块：");
  EXPECT_EQ(h.input.answers.size(), 1u);
  EXPECT_EQ(h.ui.inputAnswers.size(), 1u);
}

}  // namespace
}  // namespace varnoth::parcels
