#include "common/ui.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/chosen_path.h"

namespace varnoth {
namespace {

TEST(ScriptedUi, AnswersFromQueueThenDefaultsAndRecords) {
  ScriptedUi ui;
  ui.msgAnswers.push_back(MsgResult::No);
  ui.inputAnswers.push_back(std::string("12.5"));
  EXPECT_EQ(ui.messageBox("a", "t", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
  EXPECT_EQ(ui.messageBox("b", "t", MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
  EXPECT_EQ(ui.inputBox("p", "t", ""), std::optional<std::string>("12.5"));
  EXPECT_EQ(ui.inputBox("p", "t", ""), std::nullopt);
  EXPECT_TRUE(ui.fileDialog({}).empty());
  EXPECT_EQ(ui.pickFolder("f"), "");
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, "b");
}

TEST(ScriptedUi, EscLatchAfterPolls) {
  ScriptedUi ui;
  ui.escAfterPolls = 2;
  EXPECT_FALSE(ui.keyIsDown());
  EXPECT_FALSE(ui.keyIsDown());
  EXPECT_TRUE(ui.keyIsDown());
}

// A folder job's folder: a folder goes on; anything else is said, naming
// it: not there, no folder, or a folder the program may not look at (a
// parent it may not read), never taken for one that is not there.
TEST(FolderOrSay, SaysWhatIsWrongWithTheFolder) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "varnoth-folder-XXXXXX").string();
  const fs::path root = mkdtemp(tmpl.data());
  fs::create_directories(root / "平潭" / "站3");
  std::ofstream(root / "路.txt") << "x";
  const struct {
    fs::path folder;
    std::string said;  // "" when the job goes on
  } cases[] = {
      {root / "平潭" / "站3", ""},
      {root / "无此目录", "目录不存在：" + (root / "无此目录").string()},
      {root / "路.txt", "不是目录：" + (root / "路.txt").string()},
      {root / "路.txt" / "站3", "目录不存在：" + (root / "路.txt" / "站3").string()},
  };
  for (const auto &c : cases) {
    ScriptedUi ui;
    EXPECT_EQ(FolderOrSay(ui, c.folder), c.said.empty()) << c.folder;
    if (c.said.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << c.folder;
    } else {
      ASSERT_EQ(ui.messages.size(), 1u) << c.folder;
      EXPECT_EQ(ui.messages[0].text, c.said);
      EXPECT_EQ(ui.messages[0].icon, MsgIcon::Stop);
    }
  }
  // What status() gives for a folder under a parent the program may not
  // read: no type, and the error.
  const fs::path hidden = root / "平潭" / "站3";
  const fs::file_status none(fs::file_type::none);
  EXPECT_EQ(FolderFault(hidden, none, std::make_error_code(std::errc::permission_denied)),
            "无法读取目录（没有权限）：" + hidden.string());
  EXPECT_EQ(
      FolderFault(hidden, none, std::make_error_code(std::errc::too_many_symbolic_link_levels)),
      "无法读取目录（链接绕成了一个圈）：" + hidden.string());
  EXPECT_EQ(FolderFault(hidden, fs::file_status(fs::file_type::not_found),
                        std::make_error_code(std::errc::no_such_file_or_directory)),
            "目录不存在：" + hidden.string());
  // The parent closed: root reads it all the same; anyone else may not.
  fs::permissions(root / "平潭", fs::perms::none);
  ScriptedUi ui;
  const bool root_user = ::geteuid() == 0;
  EXPECT_EQ(FolderOrSay(ui, hidden), root_user);
  if (!root_user) {
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "无法读取目录（没有权限）：" + hidden.string());
  }
  fs::permissions(root / "平潭", fs::perms::owner_all);
  fs::remove_all(root);
}

// The listing's plain files, and every other entry but folders and hidden
// files left out, with why. Run by a user who may not look into a closed
// folder: root may, so as root the listing runs in a child process as
// nobody.
TEST(PlainFileNames, LeavesOutWhatIsNoFileAndSaysWhy) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "varnoth-listing-XXXXXX").string();
  const fs::path root = mkdtemp(tmpl.data());
  fs::permissions(root, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  const fs::path folder = root / "平潭";
  fs::create_directories(folder / "sub.dxf");
  fs::create_directories(root / "closed");
  std::ofstream(folder / "站3.dxf") << "x";
  std::ofstream(folder / "路.txt") << "x";
  std::ofstream(root / "closed" / "x.dxf") << "x";
  fs::create_symlink("站3.dxf", folder / "link.dxf");
  fs::create_symlink("sub.dxf", folder / "folder link.dxf");
  fs::create_symlink("missing.dxf", folder / "gone.dxf");
  fs::create_symlink("loop.dxf", folder / "loop.dxf");
  fs::create_symlink("../closed/x.dxf", folder / "locked.dxf");
  ASSERT_EQ(::mkfifo((folder / "pipe.dxf").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder / ".hidden.dxf").c_str(), 0644), 0);
  fs::permissions(root / "closed", fs::perms::none);

  // The names, then each entry left out as "name: why", one a line.
  const auto listing = [&] {
    std::string fault, out;
    const auto entries = ListFolder(folder, fault);
    if (!entries) return fault;
    std::vector<LeftOutFile> left;
    for (const std::string &n : PlainFileNames(*entries, &left)) out += n + "\n";
    for (const LeftOutFile &f : left) out += f.name + ": " + f.why + "\n";
    return out;
  };
  std::string got;
  if (::geteuid() != 0) {
    got = listing();
  } else {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      const std::string text = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? listing() : "setuid";
      const bool written = ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
      ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(got,
            "link.dxf\n"
            "站3.dxf\n"
            "路.txt\n"
            "gone.dxf: 链接指向的文件不存在\n"
            "locked.dxf: 没有权限\n"
            "loop.dxf: 链接绕成了一个圈\n"
            "pipe.dxf: 是设备或管道，不是普通文件\n");
  // A file gone since the listing gave it.
  EXPECT_EQ(FileFault(fs::file_status(fs::file_type::not_found),
                      std::make_error_code(std::errc::no_such_file_or_directory), false),
            "文件不存在");
  fs::permissions(root / "closed", fs::perms::owner_all);
  fs::remove_all(root);
}

}  // namespace
}  // namespace varnoth
