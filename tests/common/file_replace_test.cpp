#include "common/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/textfile.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;
using Outcome = FileReplace::Outcome;

unsigned ModeOf(const fs::path &p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a folder, so that no temporary file is left behind.
std::size_t Entries(const fs::path &dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir)) ++n;
  return n;
}

constexpr char kPipe[] = "那不是文件，是管道、套接字或块设备";

TEST(ReplaceFile, TargetsThatCannotBeReplacedStayAsTheyWere) {
  test::TempDir tmp("replace_refused");
  const fs::path dir = tmp.path;
  fs::create_directories(dir / "folder.txt");
  WriteBytes(dir / "ro.txt", "old");
  fs::permissions(dir / "ro.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("ro.txt", dir / "link-to-ro.txt");
  fs::create_symlink("self.txt", dir / "self.txt");
  fs::create_symlink("loop-b.txt", dir / "loop-a.txt");
  fs::create_symlink("loop-a.txt", dir / "loop-b.txt");
  fs::create_symlink("loop-dir", dir / "loop-dir");
  // Pipes, one without a reader and one with, and a link to one: never
  // waited for (the alarm below ends a test that would wait for good).
  ASSERT_EQ(::mkfifo((dir / "watch.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "read.txt").c_str(), 0644), 0);
  const int reader = ::open((dir / "read.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink("watch.txt", dir / "link-to-pipe.txt");
  const std::size_t before = Entries(dir);
  const struct {
    const char *name;
    fs::path target;
    Outcome outcome;
    const char *reason;  // of the error number, for a failure
  } cases[] = {
      {"a folder", dir / "folder.txt", Outcome::Folder, "那是一个文件夹"},
      {"a read-only file, whoever runs this", dir / "ro.txt", Outcome::ReadOnly, "没有写入权限"},
      {"a link to a read-only file", dir / "link-to-ro.txt", Outcome::ReadOnly, "没有写入权限"},
      {"a missing folder", dir / "nowhere" / "x.txt", Outcome::Failed, "文件夹不存在"},
      {"a full disk", "/dev/full", Outcome::Failed, "磁盘已满"},
      {"a link to itself", dir / "self.txt", Outcome::Failed, "链接绕成了一个圈，指不到文件"},
      {"two links to each other", dir / "loop-a.txt", Outcome::Failed,
       "链接绕成了一个圈，指不到文件"},
      {"a folder on the way in a loop", dir / "loop-dir" / "x.txt", Outcome::Failed,
       "链接绕成了一个圈，指不到文件"},
      {"a pipe nobody reads", dir / "watch.txt", Outcome::Failed, kPipe},
      {"a pipe being read", dir / "read.txt", Outcome::Failed, kPipe},
      {"a link to a pipe", dir / "link-to-pipe.txt", Outcome::Failed, kPipe},
  };
  ::alarm(20);
  for (const auto &c : cases) {
    if (c.target == "/dev/full" && !fs::exists(c.target)) continue;
    const FileReplace r = ReplaceFile(c.target, "new");
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error, 0) << c.name;
    EXPECT_EQ(WriteFailureReason(r.error), c.reason) << c.name;
  }
  ::alarm(0);
  char got = 0;
  EXPECT_LE(::read(reader, &got, 1), 0);  // the reader got nothing
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(dir / "watch.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
  EXPECT_EQ(ReadBytes(dir / "ro.txt"), "old");
  EXPECT_EQ(ModeOf(dir / "ro.txt"), 0444u);
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-ro.txt"));
  EXPECT_EQ(fs::read_symlink(dir / "self.txt"), "self.txt");
  EXPECT_EQ(fs::read_symlink(dir / "loop-a.txt"), "loop-b.txt");
  EXPECT_EQ(fs::read_symlink(dir / "loop-b.txt"), "loop-a.txt");
  EXPECT_TRUE(fs::is_character_file("/dev/full") || !fs::exists("/dev/full"));
  EXPECT_EQ(Entries(dir), before);
}

TEST(ReplaceFile, LinksAreWrittenThroughAndModesKept) {
  test::TempDir tmp("replace_links");
  const fs::path dir = tmp.path;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  WriteBytes(dir / "b" / "real.txt", "old");
  fs::permissions(dir / "b" / "real.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("../b/real.txt", dir / "a" / "link.txt");  // into another folder
  fs::create_symlink("link.txt", dir / "a" / "chain.txt");      // a link to a link

  for (const char *name : {"link.txt", "chain.txt"}) {
    const FileReplace r = ReplaceFile(dir / "a" / name, name);
    EXPECT_TRUE(r.ok()) << name;
    EXPECT_TRUE(r.existed) << name;
    EXPECT_TRUE(fs::is_symlink(dir / "a" / name)) << name;
    EXPECT_EQ(ReadBytes(dir / "b" / "real.txt"), name);
    EXPECT_EQ(ModeOf(dir / "b" / "real.txt"), 0600u) << name;
  }
  // The temporary file lived beside the target, and is gone.
  EXPECT_EQ(Entries(dir / "a"), 2u);
  EXPECT_EQ(Entries(dir / "b"), 1u);

  // A link to a file not there yet makes the file; a new file gets the usual mode.
  fs::create_symlink("../b/new.txt", dir / "a" / "dangling.txt");
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(ReplaceFile(dir / "a" / "dangling.txt", "x").ok());
  ::umask(mask);
  EXPECT_EQ(ReadBytes(dir / "b" / "new.txt"), "x");
  EXPECT_EQ(ModeOf(dir / "b" / "new.txt"), 0644u);

  // A device is written into, never replaced.
  EXPECT_TRUE(ReplaceFile("/dev/null", "x").ok());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ReplaceFile, TheTextWriterReportsTheReason) {
  test::TempDir tmp("replace_text");
  const fs::path ro = tmp.path / "ro.txt";
  WriteBytes(ro, "old");
  fs::permissions(ro, fs::perms::owner_read);
  ASSERT_EQ(::mkfifo((tmp.path / "watch.txt").c_str(), 0644), 0);
  const struct {
    fs::path target;
    const char *says;
  } cases[] = {
      {ro, "只读"},
      {tmp.path, "那是一个文件夹"},
      {tmp.path / "no" / "x.txt", "文件夹不存在"},
      {tmp.path / "watch.txt", kPipe},
  };
  ::alarm(20);  // a writer that waits for a reader fails here, not hangs
  for (const auto &c : cases) {
    try {
      WriteLines(c.target, {"new"});
      ADD_FAILURE() << c.target << ": written";
    } catch (const FileError &e) {
      const std::string what = e.what();
      EXPECT_EQ(e.kind(), FileError::Kind::Unwritable);
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_NE(what.find(c.target.string()), std::string::npos) << what;
      EXPECT_EQ(what.find("Success"), std::string::npos) << what;
    }
  }
  ::alarm(0);
  EXPECT_EQ(ReadBytes(ro), "old");
}

TEST(ReplaceFile, PiecesAreWrittenOneAfterAnother) {
  test::TempDir tmp("replace_pieces");
  const fs::path file = tmp.path / "drawing.dxf";
  WriteBytes(file, "old");
  const std::string large(1 << 20, 'x');
  const std::vector<std::string_view> pieces{"  0\r\nSECTION\r\n", "", large, "  0\r\nEOF\r\n"};
  const FileReplace r = ReplaceFile(file, pieces);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.existed);
  EXPECT_EQ(ReadBytes(file), "  0\r\nSECTION\r\n" + large + "  0\r\nEOF\r\n");
  EXPECT_EQ(Entries(tmp.path), 1u);
  // A device that takes nothing: the failure says so.
  if (fs::exists("/dev/full")) {
    const FileReplace full = ReplaceFile("/dev/full", pieces);
    EXPECT_EQ(full.outcome, FileReplace::Outcome::Failed);
    EXPECT_EQ(full.error, ENOSPC);
  }
}

TEST(ReplaceFile, BytesMadeWhileWrittenReplaceTheFileOnlyWhenAllAreMade) {
  test::TempDir tmp("replace_with");
  const fs::path file = tmp.path / "a.dxf";
  WriteBytes(file, "old");
  // Pieces past the first block go out as they come.
  const std::string big(3 << 20, 'x');
  const auto make = [&](const PieceWriter &put) {
    put("new ");
    for (std::size_t at = 0; at < big.size(); at += 1000)
      put(std::string_view(big).substr(at, 1000));
  };
  ASSERT_TRUE(ReplaceFileWith(file, make).ok());
  EXPECT_EQ(ReadBytes(file), "new " + big);
  // A failure while the bytes are made leaves the file and nothing beside it.
  WriteBytes(file, "old");
  EXPECT_THROW(WriteBytesWith(file,
                              [&](const PieceWriter &put) {
                                make(put);
                                throw std::runtime_error("refused");
                              }),
               std::runtime_error);
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 1);
  // A file that takes no more is told as WriteBytes tells it.
  EXPECT_THROW(WriteBytesWith("/dev/full", make), FileError);
}

}  // namespace
}  // namespace varnoth
