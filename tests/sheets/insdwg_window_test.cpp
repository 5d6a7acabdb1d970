#include "sheets/insdwg_window.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "sheets_host.h"

namespace varnoth::sheets {
namespace {

using test::SheetsHost;
namespace fs = std::filesystem;

// The hint panel of the main window, as the merge shows and hides it.
struct HintShell : ShellWindow {
  std::vector<bool> shown;
  void showMainWindow() override {}
  void hideMainWindow() override {}
  void showHintPanel(bool visible) override { shown.push_back(visible); }
  std::string caption() const override { return "Varnoth"; }
  void setCaption(const std::string &) override {}
  void bringToFront() override {}
  void popupMenu(const std::string &) override {}
  void refreshCaptions() override {}
};

// Two folders holding a drawing of one name, a hidden drawing and a
// sub-folder named like a drawing.
struct InsdwgHost : SheetsHost {
  fs::path one = root / "one", two = root / "two";
  HintShell shell;
  CommandRegistry registry;  // the window's ways into the drawing
  InsdwgHost() {
    session.shell = &shell;
    RegisterInsdwgProcedures(registry);
    session.commands = &registry;
    for (const auto &[dir, text] : {std::pair{one, "一"}, std::pair{two, "二"}}) {
      fs::create_directories(dir / "f.dxf");
      cad::Document *d = app.GetDocuments().Add().value;
      d->GetModelSpace().AddText(text, {1, 1, 0}, 1);
      EXPECT_TRUE(d->SaveAs((dir / "a.dxf").string()));
      EXPECT_TRUE(d->SaveAs((dir / ".h.dxf").string()));
      d->Close();
    }
    app.SetActiveDocument(doc);
  }
};

TEST(InsdwgWindow, ControlsLayoutAndTip) {
  InsdwgHost h;
  insdwg w(h.session);
  EXPECT_EQ(w.windowTitle().toStdString(), "批量插入文件");
  EXPECT_EQ(w.Label1->text().toStdString(), "路径文件");
  EXPECT_EQ(w.Check1->text().toStdString(), "解块(Explode)");
  EXPECT_FALSE(w.Check1->isChecked());
  const char *captions[5] = {"选择目录下文件", "合并图块", "▲", "▼", "去除"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.Command1[i]->text().toStdString(), captions[i]);
  EXPECT_EQ(w.Command1[2]->toolTip().toStdString(), "上移");
  EXPECT_EQ(w.Command1[3]->toolTip().toStdString(), "下移");
  EXPECT_EQ(w.Command2->text().toStdString(), "全选");
  EXPECT_EQ(w.Command3->text().toStdString(), "直接选择文件");
  EXPECT_EQ(w.List1->count(), 0);

  // The listing: drawings only, all marked; a cancelled picker keeps the list.
  h.ui.folderAnswers.push_back(h.one.string());
  w.Command1_Click(0);
  ASSERT_EQ(w.List1->count(), 1);
  EXPECT_EQ(w.list().entries[0], (h.one / "a.dxf").string());
  EXPECT_EQ(w.list().markedCount(), 1);
  w.Command1_Click(0);
  EXPECT_EQ(w.List1->count(), 1);

  w.List1->setCurrentRow(0);
  w.List1_Click();
  EXPECT_EQ(w.List1->toolTip().toStdString(), EntryTip((h.one / "a.dxf").string()));

  w.show();
  EXPECT_LE(w.width(), 1366);
  EXPECT_LE(w.height(), 768);
  if (const char *dir = std::getenv("VARNOTH_SCREENSHOTS"))
    w.grab().save(QString::fromUtf8(dir) + "/insdwg.png");
}

TEST(InsdwgWindow, TwoDrawingsOfOneNameMergedExploded) {
  InsdwgHost h;
  insdwg w(h.session);
  h.ui.folderAnswers.push_back(h.one.string());
  w.Command1_Click(0);
  const std::string first = w.list().entries[0];
  h.ui.folderAnswers.push_back(h.two.string() + "/");
  w.Command1_Click(0);  // a new listing replaces the list
  ASSERT_EQ(w.List1->count(), 1);
  // Put both in the list: the second folder's drawing first, then move it down.
  auto *item = new QListWidgetItem(QString::fromStdString(first));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  w.List1->addItem(item);
  w.Command2_Click();
  EXPECT_EQ(w.list().markedCount(), 2);
  w.List1->setCurrentRow(0);
  w.Command1_Click(3);
  EXPECT_EQ(w.list().entries[1], (h.two / "a.dxf").string());
  EXPECT_EQ(w.List1->currentRow(), 1);
  w.Check1->setChecked(true);
  w.Command1_Click(1);
  const auto texts = test::Texts(*h.doc);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "一");
  EXPECT_EQ(texts[1].text, "二");
  EXPECT_EQ(h.input.commandLine.back(), "OK！Finish:2");
  EXPECT_EQ(h.shell.shown, (std::vector<bool>{true, false}));

  // Removing takes the current entry only.
  w.Command1_Click(4);
  ASSERT_EQ(w.List1->count(), 1);
  EXPECT_EQ(w.list().entries[0], first);

  // A drawing that cannot be inserted: the busy picture hidden, the drawing named.
  fs::remove(first);
  w.Command1_Click(1);
  EXPECT_EQ(h.shell.shown.back(), false);
  EXPECT_NE(h.ui.messages.back().text.find(first), std::string::npos);
}

}  // namespace
}  // namespace varnoth::sheets
