// The drawing window and the toolbox's commands together, as a person uses
// them: an Esc that ended something before does not stop the next command,
// the selection prompt takes typed keywords, picks keep their order, and a
// command started from a menu or the floating bar takes nothing half typed.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/float_bar.h"
#include "cad/automation/host.h"
#include "cad/view/command_panel.h"
#include "common/textfile.h"
#include "live_session.h"
#include "session_host.h"

namespace varnoth::test {
namespace {

namespace fs = std::filesystem;

// A drawing of two closed parcels, P1 (0,0)-(100,60), 6000 m², and P2
// (150,0)-(200,40), 2000 m², and two open lines above them.
fs::path Parcels(const fs::path &folder) {
  cad::Application app;
  app.Start();
  cad::Document *doc = app.GetDocuments().Add().value;
  cad::ModelSpace ms = doc->GetModelSpace();
  ms.AddLightWeightPolyline({0, 0, 100, 0, 100, 60, 0, 60}).value.SetClosed(true);
  ms.AddLightWeightPolyline({150, 0, 200, 0, 200, 40, 150, 40}).value.SetClosed(true);
  ms.AddLightWeightPolyline({10, 100, 100, 100, 100, 140});
  ms.AddLightWeightPolyline({150, 100, 200, 150});
  const fs::path file = folder / "parcels.dxf";
  EXPECT_TRUE(doc->SaveAs(file.string()));
  return file;
}

struct LiveInput : ::testing::Test {
  fs::path folder = FreshTestFolder("live_input");
  ~LiveInput() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// LINE ended with Esc, then the boundary points of the line-coordinate
// window: the labels are drawn and the result file holds the four points.
TEST_F(LiveInput, AnEscThatEndedLineDoesNotStopTheBoundaryPoints) {
  const fs::path drawing = Parcels(folder);
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(drawing));
    s.type("LINE");
    ASSERT_TRUE(s.waiting());
    s.esc();
    ASSERT_FALSE(s.waiting());
    const long texts = s.count("TEXT");
    ASSERT_TRUE(s.procedure("zb_xxxx_Click"));
    ASSERT_EQ(s.dialogTitle(), "处理线坐标");
    QAbstractButton *button = s.onGui([]() -> QAbstractButton * {
      QWidget *window = QApplication::activeModalWidget();
      if (!window) return nullptr;
      for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text() == "绘界址点") return b;
      return nullptr;
    });
    ASSERT_NE(button, nullptr);
    s.act([button] { button->click(); });
    ASSERT_TRUE(s.waiting());
    EXPECT_EQ(s.prompt(), "请选择范围线：");
    s.click(50, 0);
    EXPECT_FALSE(s.waiting());
    EXPECT_EQ(s.count("TEXT"), texts + 4);
    ASSERT_TRUE(fs::exists(s.paths().resultFile()));
    EXPECT_EQ(SplitLines(ReadText(s.paths().resultFile())).size(), 4u);
    EXPECT_TRUE(s.cancelDialog());
  });
}

// The open-line check at its selection prompt: ALL takes the whole drawing,
// W a window, each with the check's filter.
TEST_F(LiveInput, TypedKeywordsAtAToolboxSelectionPrompt) {
  const fs::path drawing = Parcels(folder);
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(drawing));
    ASSERT_TRUE(s.menu("线闭合性检查"));
    ASSERT_TRUE(s.waiting());
    EXPECT_EQ(s.prompt(), "选择对象:");
    s.type("ALL");
    ASSERT_TRUE(s.waiting());
    s.enter();
    ASSERT_EQ(s.dialogTitle(), "Varnoth");
    ASSERT_TRUE(s.answer(MsgResult::Ok));
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0].text, "共发现: 2条不封闭的线！");

    ASSERT_TRUE(s.menu("线闭合性检查"));
    s.type("W");
    s.click(3, 90);
    s.click(130, 145);
    ASSERT_TRUE(s.waiting());
    s.enter();
    ASSERT_TRUE(s.answer(MsgResult::Ok));
    ASSERT_EQ(s.messages().size(), 2u);
    EXPECT_EQ(s.messages()[1].text, "共发现: 1条不封闭的线！");
  });
}

// Two parcels picked one after the other: their areas are listed in the
// order of the picks, not in drawing order.
TEST_F(LiveInput, PicksKeepTheirOrderInTheAreaList) {
  const fs::path drawing = Parcels(folder);
  LiveSession s;
  s.play([&] {
    ASSERT_TRUE(s.open(drawing));
    ASSERT_TRUE(s.menu("输出任意线面积"));
    ASSERT_TRUE(s.waiting());
    s.click(175, 0);  // P2 first
    s.click(50, 0);
    s.enter();
    EXPECT_FALSE(s.waiting());
    const std::string shown = s.commandText();
    const auto second = shown.find("3.000亩"), first = shown.find("9.000亩");
    ASSERT_NE(second, std::string::npos) << shown;
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_LT(second, first) << shown;
  });
}

// A word half typed on the command line (ALL, not ended with Enter) when a
// command starts from the main window's menu or a key of the floating bar:
// it is dropped as Esc drops it, and the command's first prompt starts
// empty, so that Enter after the person's own picks does not select all.
TEST_F(LiveInput, ACommandFromAMenuOrTheBarDropsAHalfTypedWord) {
  const fs::path drawing = Parcels(folder);
  LiveSession s;
  auto halfType = [&](const char *word) {
    s.act([&] { s.drawingWindow().commandPanel().typeText(word); });
  };
  auto typed = [&] {
    return s.onGui([&] { return s.drawingWindow().commandPanel().lineEdit()->text(); });
  };
  s.play([&] {
    ASSERT_TRUE(s.open(drawing));

    halfType("ALL");
    ASSERT_TRUE(s.menu("线闭合性检查"));
    ASSERT_TRUE(s.waiting());
    EXPECT_EQ(s.prompt(), "选择对象:");
    EXPECT_EQ(typed(), "");
    EXPECT_NE(s.commandText().find("命令: *取消*"), std::string::npos) << s.commandText();
    s.type("W");
    s.click(3, 90);
    s.click(130, 145);
    s.enter();
    ASSERT_TRUE(s.answer(MsgResult::Ok));
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0].text, "共发现: 1条不封闭的线！");

    // The bar's A (total area): P1 alone, not the four polylines.
    FloatBar *bar = s.onGui([&] { return new FloatBar(s.session()); });
    halfType("ALL");
    s.act([&] { bar->typeKey('A'); });
    ASSERT_TRUE(s.waiting());
    EXPECT_EQ(typed(), "");
    s.click(50, 0);
    s.enter();
    EXPECT_FALSE(s.waiting());
    const std::string shown = s.commandText();
    EXPECT_NE(shown.find("共获取实体数: 1 个"), std::string::npos) << shown;
    EXPECT_NE(shown.find("面积:6000.00平方米"), std::string::npos) << shown;
    s.act([&] { delete bar; });
  });
}

}  // namespace
}  // namespace varnoth::test
