// The targets a file cannot be written to, met by the commands that write
// through the one writer: a plot (PLOT), a block written out (WBLOCK) and the
// result file watch.txt. A refused target is left exactly as it was, the
// reason is said, and no word of success follows; a link to a file is
// written through and stays a link.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/text_tools.h"
#include "cad/commands/command_line.h"
#include "common/textfile.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

enum class Made { ReadOnly, LinkToFile, LinkToFull, Dangling, Loop, MissingFolder, FullDisk };

struct Kind {
  const char *name;
  Made made;
  const char *says;  // the reason said; null where the file is written
};

constexpr Kind kKinds[] = {
    {"a read-only file", Made::ReadOnly, "只读"},
    {"a link to a file", Made::LinkToFile, nullptr},
    {"a link to /dev/full", Made::LinkToFull, "磁盘已满"},
    {"a link into a missing folder", Made::Dangling, "文件夹不存在"},
    {"links in a loop", Made::Loop, "链接绕成了一个圈"},
    {"a missing folder", Made::MissingFolder, "文件夹不存在"},
    {"a full disk over the old file", Made::FullDisk, "文件超出了允许的大小"},
};

// The host, its command line and a drawing with a line in it.
struct Host {
  test::SessionHost s{"write_targets"};
  cad::CommandInterpreter interp;
  Host() {
    s.app.commandLine = &interp;
    s.app.plotFolder = s.root / "plot";
    auto &l = s.doc->drawing().add<cad::Line>("LINE");
    l.setStart({0, 0, 0});
    l.setEnd({100, 50, 0});
    WriteBytes(s.root / "lines.txt",
               "控制点 1 3512345.678 512345.678\r\n桩1 2 3512346.000 512346.000\r\n");
  }
  std::string Said() const {
    std::string out;
    for (const std::string &t : interp.transcript) out += t + "\n";
    for (const auto &m : s.ui.messages) out += m.text + "\n";
    return out;
  }
};

struct Command {
  const char *name;
  // The file the command writes, before the kind has made it.
  std::function<fs::path(Host &)> file;
  // Runs the command; `asks` whether something is at the name already.
  std::function<void(Host &, const fs::path &, bool asks)> run;
  const char *written;  // how the file written begins
  const char *success;  // what it says of a file written, else null
};

const Command kCommands[] = {
    {"PLOT", [](Host &h) { return h.s.root / "out" / "plan.pdf"; },
     [](Host &h, const fs::path &p, bool) {
       h.s.doc->SendCommand("-plot\rN\r\r\r\rY\r" + p.string() + "\r\r\r");
     },
     "%PDF-", "打印已写入文件"},
    {"WBLOCK", [](Host &h) { return h.s.root / "out" / "part.dxf"; },
     [](Host &h, const fs::path &p, bool asks) {
       h.s.doc->SendCommand("WBLOCK\r" + p.string() + "\r" + (asks ? "Y\r" : "") + "*\r");
     },
     "  0\r\nSECTION", nullptr},
    {"watch.txt", [](Host &h) { return h.s.paths.resultFile(); },
     [](Host &h, const fs::path &, bool) {
       h.s.ui.fileAnswers = {{(h.s.root / "lines.txt").string()}};
       setnumber_Click(h.s.session);
     },
     "1       ", nullptr},
};

// Makes the target of the kind at `p`; the path the command is given.
fs::path Make(const Kind &k, const fs::path &p, const fs::path &root) {
  fs::create_directories(p.parent_path());
  switch (k.made) {
    case Made::ReadOnly:
    case Made::FullDisk:
      WriteBytes(p, "old");
      if (k.made == Made::ReadOnly)
        fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      return p;
    case Made::LinkToFile:
      WriteBytes(root / "real", "old");
      fs::create_symlink(root / "real", p);
      return p;
    case Made::LinkToFull:
      fs::create_symlink("/dev/full", p);
      return p;
    case Made::Dangling:
      fs::create_symlink(root / "nowhere" / "x", p);
      return p;
    case Made::Loop:
      fs::create_symlink(p.filename().string() + ".2", p);
      fs::create_symlink(p.filename(), p.string() + ".2");
      return p;
    case Made::MissingFolder:
      return root / "nowhere" / p.filename();
  }
  return p;
}

// Whether the target is as Make left it.
bool AsMade(const Kind &k, const fs::path &p, const fs::path &root) {
  std::error_code ec;
  struct stat st {};
  switch (k.made) {
    case Made::ReadOnly:
      return ReadBytes(p) == "old" && ::stat(p.c_str(), &st) == 0 && (st.st_mode & 0777) == 0444;
    case Made::FullDisk:
      return ReadBytes(p) == "old";
    case Made::LinkToFile:
      return fs::is_symlink(p, ec) && ReadBytes(root / "real") == "old";
    case Made::LinkToFull:
      return fs::read_symlink(p, ec) == "/dev/full";
    case Made::Dangling:
      return fs::is_symlink(p, ec) && !fs::exists(root / "nowhere", ec);
    case Made::Loop:
      return fs::read_symlink(p, ec) == p.filename().string() + ".2" &&
             fs::read_symlink(p.string() + ".2", ec) == p.filename();
    case Made::MissingFolder:
      return !fs::exists(root / "nowhere", ec);
  }
  return false;
}

std::size_t Entries(const fs::path &dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

TEST(WriteTargets, EachCommandRefusesWithTheReasonOrWritesThroughTheLink) {
  for (const Command &c : kCommands)
    for (const Kind &k : kKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + k.name);
      // The work folder is made again wherever the result file is asked for.
      if (k.made == Made::MissingFolder && std::string(c.name) == "watch.txt") continue;
      Host h;
      const fs::path target = Make(k, c.file(h), h.s.root);
      const bool asks = k.made != Made::Dangling && k.made != Made::MissingFolder;
      const std::size_t before = Entries(target.parent_path());
      {
        std::optional<test::FileSizeLimit> full;
        if (k.made == Made::FullDisk) {
          full.emplace(64);
          if (!full->set()) continue;
        }
        c.run(h, target, asks);
      }
      const std::string said = h.Said();
      if (!k.says) {
        // Written through the link, which stays a link.
        EXPECT_TRUE(fs::is_symlink(target));
        EXPECT_EQ(ReadBytes(h.s.root / "real").rfind(c.written, 0), 0u) << said;
        if (c.success) {
          EXPECT_NE(said.find(c.success), std::string::npos) << said;
        }
        continue;
      }
      EXPECT_TRUE(AsMade(k, target, h.s.root));
      EXPECT_NE(said.find(k.says), std::string::npos) << said;
      EXPECT_NE(said.find(target.filename().string()), std::string::npos) << said;
      if (c.success) {
        EXPECT_EQ(said.find(c.success), std::string::npos) << said;
      }
      EXPECT_TRUE(h.s.ui.opened.empty());
      // No temporary file is left beside the target.
      EXPECT_EQ(Entries(target.parent_path()), before);
    }
}

}  // namespace
}  // namespace varnoth
