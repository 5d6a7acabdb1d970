/*
 * Exercises the HDcal button that writes a sheet's history-book header into a copy of a Word
 * document the person picks. BookForm makes a form whose first-table cells each hold their own row
 * and column, so CellText can tell a written cell from an untouched one. Each test scripts the
 * file dialog through h.ui.fileAnswers and presses the button. It then checks the messages, file
 * requests and opened files that the scripted session recorded.
 */
#include "geodesy/history_book.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>

#include "geodesy/hdcal_window.h"
#include "geodesy_host.h"
#include "office/word_session.h"
#include "word_fixture.h"

namespace varnoth::geodesy {
namespace {

namespace fs = std::filesystem;
using test::GeodesyHost;

// A book form whose first table has `rows` rows of six cells, each reading
// "row,column".
std::string BookForm(const fs::path &dir, const std::string &name, int rows) {
  std::vector<std::vector<std::string>> table;
  for (int r = 1; r <= rows; ++r) {
    table.emplace_back();
    for (int c = 1; c <= 6; ++c)
      table.back().push_back(std::to_string(r) + "," + std::to_string(c));
  }
  fs::create_directories(dir);
  const std::string path = (dir / name).string();
  EXPECT_TRUE(varnoth::test::SaveWordDocument(
      path, varnoth::test::WordParagraph("图历簿") + varnoth::test::WordTable(table)));
  return path;
}

std::string CellText(office::word::Document *d, int row, int column) {
  office::word::Table t;
  office::word::Cell c;
  if (!d->GetTable(1, &t) || !t.GetCell(row, column, &c)) return "<none>";
  office::word::Range r = c.GetRange();
  // Drops the end-of-cell mark Word keeps at the end of each cell range, leaving only the written
  // text.
  r.MoveEnd(office::word::kUnitCharacter, -1);
  return r.Text();
}

TEST(HistoryBookButton, FillsTheFirstTableOfTheChosenDocumentIntoItsResult) {
  GeodesyHost h(false);
  HDcal w(h.session);
  EXPECT_EQ(w.Text1->text(), "F49G064029");
  EXPECT_EQ(w.Command6->text(), "填写图历簿");
  const fs::path dir = h.root / "work" / "图历簿";
  const std::string form = BookForm(dir, "图历簿.docx", 21);
  // Lower case and a trailing blank: the header cell checked below still expects F49G064029.
  w.Text1->setText("f49g064029 ");
  h.ui.fileAnswers = {{form}};
  w.Command6->click();
  EXPECT_TRUE(h.ui.messages.empty());
  EXPECT_EQ(h.ui.fileRequests.back().title, "选择Word文档");
  const fs::path result = dir / "图历簿-结果.docx";
  EXPECT_EQ(h.ui.opened, std::vector<std::string>{result.string()});

  office::word::Application app;
  office::word::Document *d = nullptr;
  ASSERT_TRUE(app.Open(result.string(), &d));
  // Header cells that must be written, then cells of the form that must keep their own
  // "row,column" text.
  const struct {
    int row, column;
    const char *text;
  } cells[] = {{1, 4, "F49G064029"},  {2, 2, "111°00′00″"},  {3, 3, "X:109°45′00″"},
               {6, 3, "Y:21°22′30″"}, {7, 5, "648.50mm"},    {9, 6, "795.84mm"},
               {21, 3, "F49G064030"}, {21, 6, "F49G063029"}, {1, 1, "1,1"},
               {21, 2, "21,2"},       {9, 5, "9,5"}};
  for (const auto &c : cells)
    EXPECT_EQ(CellText(d, c.row, c.column), c.text) << c.row << "," << c.column;
  // The person's document stays as it was.
  office::word::Document *source = nullptr;
  ASSERT_TRUE(app.Open(form, &source));
  EXPECT_EQ(CellText(source, 1, 4), "1,4");
}

TEST(HistoryBookButton, NoSheetOrTooSmallATableGetsTheMessage) {
  GeodesyHost h(false);
  HDcal w(h.session);
  const char *message = "图号可能有错误、其它错误、Word不可用！";
  // An unknown scale letter, an empty number and a non-digit zone; each is refused with the same
  // stop message.
  for (const char *number : {"F49A001001", "", "F4XG064029"}) {
    w.Text1->setText(number);
    w.Command6_Click();
    ASSERT_FALSE(h.ui.messages.empty()) << number;
    EXPECT_EQ(h.ui.messages.back().text, message);
    EXPECT_EQ(h.ui.messages.back().icon, MsgIcon::Stop);
  }
  EXPECT_TRUE(h.ui.fileRequests.empty());  // nothing asked before the number is good

  const fs::path dir = h.root / "work";
  // Nine rows are fewer than the 21 the header fills in.
  const std::string small = BookForm(dir, "小.docx", 9);
  w.Text1->setText("F49G064029");
  h.ui.fileAnswers = {{small}};
  w.Command6_Click();
  EXPECT_EQ(h.ui.messages.size(), 4u);
  EXPECT_FALSE(fs::exists(dir / "小-结果.docx"));
  // The chosen form stays open as the running Word's active document.
  office::word::Document *d = RunningWordOf(h.session).app.ActiveDocument();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(CellText(d, 1, 4), "1,4");  // nothing written
  w.Command6_Click();                   // cancelled: nothing more
  EXPECT_EQ(h.ui.messages.size(), 4u);
}

}  // namespace
}  // namespace varnoth::geodesy
