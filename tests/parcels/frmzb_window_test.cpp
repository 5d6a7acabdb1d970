#include "parcels/frmzb_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>

#include "cad/automation/user_input.h"
#include "parcel_host.h"
#include "parcels/boundary_commands.h"

namespace varnoth::parcels {
namespace {

using test::ParcelHost;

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
  f.ListDblClick(f.List1);  // zooms to (180, 80) - (220, 120); must not throw

  if (const char *shot = std::getenv("VARNOTH_SHOT")) {
    f.Text1[1]->setText("J");
    f.List2->addItem("J0001,.000,.000, S:***");
    f.grab().save(shot);
  }
}

}  // namespace
}  // namespace varnoth::parcels
