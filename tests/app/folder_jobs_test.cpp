// Every folder job goes through the one listing of its folder: a folder that
// cannot be listed, or whose listing fails part way, is said in one wording,
// and the job does nothing: no file written or emptied (watch.txt stays as it
// was), nothing said to be done. The listing is failed through its test hook,
// so that the cases hold whoever runs them (root reads every folder). Each row
// runs the real command in a child process of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_cases.h"
#include "common/chosen_path.h"
#include "common/textfile.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

struct Row {
  const char *procedure;
  std::vector<std::string> files;  // the file dialogs' answers before the folder's
  std::vector<std::optional<std::string>> inputs;
  bool picked = true;  // the folder is picked; else it is the project folder setting
};

// The listing fails at step `gFailAt` (0: opening it) with `gError`; the
// child process of a case inherits both.
std::size_t gFailAt = 0;
std::errc gError = std::errc::permission_denied;
std::error_code FailListing(const fs::path &, std::size_t listed) {
  return listed == gFailAt ? std::make_error_code(gError) : std::error_code();
}
// The hook set for a test's time.
struct FailingListings {
  FailingListings() { g_listFolderHook = FailListing; }
  ~FailingListings() { g_listFolderHook = nullptr; }
};

TEST(FolderJobs, AFolderThatCannotBeListedIsSaidAndNothingIsDone) {
  const std::vector<Row> rows = {
      {"shengchengfilespath_Click", {}, {std::string("*.*")}},
      {"zoomalldwg_Click", {}, {}},
      {"tongyituyanse_Click", {}, {}},
      {"biaohuitufushu_Click", {}, {}},
      {"hubinggcsj_Click", {"list.txt"}, {}},
      {"outputpcynumber_Click", {"list.txt"}, {}},
      {"正规分幅_Click", {}, {}},
      {"layeratoutputfile_Click", {}, {}},
      {"CASSZDBAK_Click", {}, {}},
      {"hello_Command19_Click", {}, {}, false},
  };
  const struct {
    std::size_t failAt;
    std::errc error;
    const char *why;
  } failures[] = {
      {0, std::errc::permission_denied, "没有权限"},
      {1, std::errc::io_error, "Input/output error"},  // part way: the system's reason
  };
  const FailingListings failing;
  const fs::path root = test::FreshTestFolder("folder_jobs");
  for (const Row &row : rows) {
    for (const auto &f : failures) {
      SCOPED_TRACE(std::string(row.procedure) + " at step " + std::to_string(f.failAt));
      gFailAt = f.failAt;
      gError = f.error;
      std::error_code ec;
      for (const auto &e : fs::directory_iterator(root)) fs::remove_all(e.path(), ec);
      // The folder holds a drawing and a text; the result file holds an
      // earlier list.
      const fs::path folder = row.picked ? root / "in" / "平潭" : root / "work";
      fs::create_directories(folder);
      fs::create_directories(root / "in");
      fs::create_directories(root / "work");
      WriteBytes(folder / "路.dxf", "0\nEOF\n");
      WriteBytes(folder / "站3.txt", "");
      WriteBytes(root / "in" / "list.txt", "T1\r\n");
      WriteBytes(root / "work" / "watch.txt", Utf8ToGbk("站3\r\n"));
      const auto before = cases::Snapshot(root / "in");
      cases::Scripted s;
      for (const std::string &file : row.files) s.files.push_back((root / "in" / file).string());
      if (row.picked) s.folders.push_back(folder.string());
      s.inputs = row.inputs;
      const cases::Outcome o = cases::RunCase(root, row.procedure, 0, s, 120);
      ASSERT_TRUE(o.finished && !o.crashed);
      ASSERT_FALSE(o.messages.empty());
      EXPECT_EQ(o.messages.back().text,
                "无法读取目录（" + std::string(f.why) + "）：" + folder.string());
      EXPECT_EQ(o.messages.back().icon, MsgIcon::Stop);
      EXPECT_EQ(ReadBytes(root / "work" / "watch.txt"), Utf8ToGbk("站3\r\n"));
      EXPECT_EQ(cases::Snapshot(root / "in"), before);
      EXPECT_EQ(o.opened, 0);
      EXPECT_EQ(o.entitiesAdded, 0);
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// The one listing itself: what it says of each fault, and a folder it lists.
TEST(FolderJobs, TheListingSaysWhyAndGivesNothingOfAFailedListing) {
  const fs::path root = test::FreshTestFolder("folder_listing");
  fs::create_directories(root / "平潭" / "站3");
  WriteBytes(root / "平潭" / "路.dxf", "");
  WriteBytes(root / "平潭" / ".hidden", "");
  const fs::path folder = root / "平潭";
  std::string fault;
  auto listed = ListFolder(folder, fault);
  ASSERT_TRUE(listed) << fault;
  EXPECT_EQ(listed->size(), 3u);
  EXPECT_EQ(PlainFileNames(*listed), std::vector<std::string>{"路.dxf"});

  const struct {
    std::size_t failAt;
    std::errc error;
    std::string said;
  } cases[] = {
      {0, std::errc::permission_denied, "无法读取目录（没有权限）：" + folder.string()},
      {2, std::errc::permission_denied, "无法读取目录（没有权限）：" + folder.string()},
      {1, std::errc::io_error, "无法读取目录（Input/output error）：" + folder.string()},
      {0, std::errc::no_such_file_or_directory, "目录不存在：" + folder.string()},
  };
  const FailingListings failing;
  for (const auto &c : cases) {
    gFailAt = c.failAt;
    gError = c.error;
    ScriptedUi ui;
    EXPECT_FALSE(ListFolderOrSay(ui, folder)) << c.said;
    ASSERT_EQ(ui.messages.size(), 1u) << c.said;
    EXPECT_EQ(ui.messages[0].text, c.said);
    EXPECT_EQ(ui.messages[0].title, "错误");
    EXPECT_FALSE(FolderOrSay(ui, folder));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// What a folder's listing leaves out is named in the job's message, with
// why, and never written into the list: a link to nothing, a link loop, a
// pipe named as a drawing, a name that is no UTF-8 ("?" for each byte that
// is no text). A sub-folder and a hidden file are passed over without a
// word, as the listing never gives them.
TEST(FolderJobs, WhatTheListingLeavesOutIsNamed) {
  const fs::path root = test::FreshTestFolder("folder_left_out");
  const fs::path folder = root / "in" / "平潭";
  fs::create_directories(folder / "sub.dxf");
  fs::create_directories(root / "work");
  fs::copy_file(test::fixture("geodesy/zone114.dxf"), folder / "路.dxf");
  fs::create_symlink("missing.dxf", folder / "gone.dxf");
  fs::create_symlink("loop.dxf", folder / "loop.dxf");
  ASSERT_EQ(::mkfifo((folder / "pipe.dxf").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder / ".pipe.dxf").c_str(), 0644), 0);
  WriteBytes(folder / "\xB2\xE2.dxf", "");  // 测 in GBK
  const std::string at = folder.string() + "/";
  const struct {
    const char *procedure;
    std::vector<std::optional<std::string>> inputs;
    std::string said;
  } rows[] = {
      {"zoomalldwg_Click",
       {},
       "以下图形未能列入图形列表，未作处理：\r" + at +
           "??.dxf：文件名的编码无法识别，不能写入图形列表\r" + at +
           "gone.dxf：链接指向的文件不存在\r" + at + "loop.dxf：链接绕成了一个圈\r" + at +
           "pipe.dxf：是设备或管道，不是普通文件"},
      {"shengchengfilespath_Click",
       {std::string("dxf")},
       "以下文件未能列入文件列表：\r" + at + "??.dxf（文件名的编码无法识别）\r" + at +
           "gone.dxf（链接指向的文件不存在）\r" + at + "loop.dxf（链接绕成了一个圈）\r" + at +
           "pipe.dxf（是设备或管道，不是普通文件）"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.procedure);
    cases::Scripted s;
    s.folders.push_back(folder.string());
    s.inputs = row.inputs;
    const cases::Outcome o = cases::RunCase(root, row.procedure, 0, s, 120);
    ASSERT_TRUE(o.finished && !o.crashed);
    ASSERT_FALSE(o.messages.empty());
    EXPECT_EQ(o.messages.back().text, row.said);
    EXPECT_EQ(ReadBytes(root / "work" / "watch.txt"), Utf8ToGbk(at + "路.dxf\r\n"));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace varnoth
