/*
 * Exercises the Word side of a session: the single RunningWord that RunningWordOf hands out, the
 * document question it puts through a scripted UI, saving a result beside its source, and the
 * message for a file that cannot be opened. Each test gets a fresh fixture whose temporary folder
 * holds the data, work and config paths, the settings file and the documents MakeDocument writes.
 */
#include "office/word_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/settings.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

struct WordSessionTest : ::testing::Test {
  test::TempDir tmp{"word_session"};
  ScriptedUi ui;
  Paths paths{tmp.path / "data", tmp.path / "work", tmp.path / "config"};
  CsSet settings{tmp.path / "config" / "s.ini"};
  // Declared last so that ui, settings and paths, which the session takes, are built before it,
  // since members are initialised in declaration order.
  Session session{ui, settings, paths};

  // Writes a new one-paragraph document holding text into the temporary folder and returns its
  // path; a failed write only marks the test failed and still returns the path.
  std::string MakeDocument(const std::string &name, const std::string &text) {
    office::word::Application app;
    office::word::Document *d = app.Add();
    EXPECT_TRUE(d->Content().SetText(text));
    const std::string path = (tmp.path / name).string();
    EXPECT_TRUE(d->SaveAs(path));
    return path;
  }
};

TEST_F(WordSessionTest, AsksForTheDocumentProposingTheLastOneAndKeepsItOpen) {
  const std::string path = MakeDocument("成果.docx", "K1");
  office::word::RunningWord &word = RunningWordOf(session);
  EXPECT_EQ(&word, &RunningWordOf(session));  // one per session

  ui.fileAnswers.push_back({path});
  office::word::Document *d = word.ActiveDocument();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ui.fileRequests.size(), 1u);
  EXPECT_EQ(ui.fileRequests[0].title, "选择Word文档");
  EXPECT_NE(ui.fileRequests[0].filter.find("*.docx;*.doc"), std::string::npos);

  // The second question proposes the same document, which is taken open,
  // with what the first command changed in it.
  ASSERT_TRUE(d->Content().SetText("K2"));
  ui.fileAnswers.push_back({path});
  EXPECT_EQ(word.ActiveDocument(), d);
  EXPECT_EQ(ui.fileRequests[1].fileName, path);
  // Text ends with the paragraph mark \r, so the K2 set above reads back as K2\r.
  EXPECT_EQ(d->Content().Text(), "K2\r");

  // Cancel ends quietly.
  EXPECT_EQ(word.ActiveDocument(), nullptr);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WordSessionTest, ResultIsSavedBesideTheSourceAndOpenedOnTheDesktop) {
  const std::string path = MakeDocument("book.docx", "A");
  office::word::RunningWord &word = RunningWordOf(session);
  office::word::Document *d = word.OpenDocument(path);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->Content().SetText("B"));
  const std::string result = word.SaveResult(*d);
  // The result name is the source stem with -结果 appended, in the source's folder: book.docx gives
  // book-结果.docx.
  EXPECT_EQ(result, (tmp.path / "book-结果.docx").string());
  EXPECT_EQ(ui.opened, std::vector<std::string>{result});
  EXPECT_EQ(word.lastDocument, result);
  // The source is untouched.
  office::word::Application other;
  office::word::Document *source = nullptr;
  ASSERT_TRUE(other.Open(path, &source));
  EXPECT_EQ(source->Content().Text(), "A\r");
}

TEST_F(WordSessionTest, DamagedDocumentIsNamed) {
  const fs::path bad = tmp.path / "坏.docx";
  std::ofstream(bad) << "not a package";
  EXPECT_EQ(RunningWordOf(session).OpenDocument(bad.string()), nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "不能打开文件:" + bad.string());
}

}  // namespace
}  // namespace varnoth
