/*
 * Tests Paths, which holds a data, a work and a config folder and maps Windows-style paths onto
 * them. The cases cover the mapping of drives and separators, folders chosen from the environment,
 * folders made only when an accessor is first used, and resolving a path against the names on disk
 * whatever their ASCII case. TempRoot gives each test its own temporary folder and removes it
 * afterwards.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "common/textfile.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

TEST(Paths, MapWindowsPath) {
  const Paths paths("/data/Varnoth", "/home/u/Varnoth", "/cfg/Varnoth");
  // Drive D maps to the work folder itself and every other drive to a subfolder named by its
  // upper-case letter; backslashes become slashes, doubled or trailing separators vanish, and
  // paths without a drive, relative or from the root, land in the work folder. An absolute POSIX
  // path is kept as given, backslash included, and an empty path stays empty.
  const struct {
    const char *windows;
    const char *here;
  } cases[] = {
      {"d:\\watch.txt", "/home/u/Varnoth/watch.txt"},
      {"D:\\TempDwg.dwg", "/home/u/Varnoth/TempDwg.dwg"},
      {"d:\\yzdcg.txt", "/home/u/Varnoth/yzdcg.txt"},
      {"d:\\", "/home/u/Varnoth"},
      {"d:", "/home/u/Varnoth"},
      {"d:x.txt", "/home/u/Varnoth/x.txt"},
      {"D:/数据/成果.txt", "/home/u/Varnoth/数据/成果.txt"},
      {"d:\\data\\\\sub\\", "/home/u/Varnoth/data/sub"},
      {"c:\\foo\\bar.txt", "/home/u/Varnoth/C/foo/bar.txt"},
      {"C:\\Program Files\\CASS60", "/home/u/Varnoth/C/Program Files/CASS60"},
      {"e:\\", "/home/u/Varnoth/E"},
      {"\\root.txt", "/home/u/Varnoth/root.txt"},
      {"foo.txt", "/home/u/Varnoth/foo.txt"},
      {"sub\\Foo.TXT", "/home/u/Varnoth/sub/Foo.TXT"},
      {".\\a.scr", "/home/u/Varnoth/a.scr"},
      {"/home/u/data/a.txt", "/home/u/data/a.txt"},
      {"/home/u/odd\\name.txt", "/home/u/odd\\name.txt"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(paths.MapWindowsPath(c.windows), fs::path(c.here)) << c.windows;
}

class TempRoot {
 public:
  TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "varnoth-paths-XXXXXX").string();
    // mkdtemp replaces the X's with a unique name and creates the folder in place.
    root_ = mkdtemp(tmpl.data());
  }
  ~TempRoot() { fs::remove_all(root_); }
  const fs::path &path() const { return root_; }
  // "@" stands for the root.
  std::string expand(std::string s) const {
    if (auto at = s.find('@'); at != std::string::npos) s.replace(at, 1, root_.string());
    return s;
  }

 private:
  fs::path root_;
};

TEST(Paths, FromEnvironment) {
  const struct {
    std::map<std::string, std::string> env;
    const char *data, *work, *config;
  } cases[] = {
      {{{"HOME", "@/u"}}, "@/u/.local/share/Varnoth", "@/u/Varnoth", "@/u/.config/Varnoth"},
      {{{"HOME", "@/u"}, {"XDG_DATA_HOME", "@/d"}, {"XDG_CONFIG_HOME", "@/c"}},
       "@/d/Varnoth",
       "@/u/Varnoth",
       "@/c/Varnoth"},
      // Relative or empty XDG folders are ignored.
      {{{"HOME", "@/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CONFIG_HOME", ""}},
       "@/u/.local/share/Varnoth",
       "@/u/Varnoth",
       "@/u/.config/Varnoth"},
  };
  for (const auto &c : cases) {
    TempRoot root;
    // The lookup is a function passed in, so each case sets its own variables without touching the
    // process environment.
    Paths p = Paths::FromEnvironment([&](const std::string &name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return root.expand(it->second);
    });
    EXPECT_EQ(p.dataDir(), fs::path(root.expand(c.data)));
    EXPECT_EQ(p.workDir(), fs::path(root.expand(c.work)));
    EXPECT_EQ(p.configDir(), fs::path(root.expand(c.config)));
  }
}

TEST(Paths, FoldersAreCreatedOnFirstUse) {
  TempRoot tempRoot;
  const fs::path &root = tempRoot.path();
  const Paths p(root / "share" / "Varnoth", root / "Varnoth", root / "config" / "Varnoth");
  EXPECT_FALSE(fs::exists(root / "share"));
  EXPECT_EQ(p.MapWindowsPath("d:\\watch.txt"), root / "Varnoth" / "watch.txt");
  EXPECT_FALSE(fs::exists(root / "Varnoth"));  // mapping creates nothing

  // GetWinDir returns the data folder and creates it on that call.
  EXPECT_EQ(p.GetWinDir(), (root / "share" / "Varnoth").string());
  EXPECT_TRUE(fs::is_directory(root / "share" / "Varnoth"));
  // One result file: the tools' "d:\\watch.txt" and WinDir's are the same.
  EXPECT_EQ(p.resultFile(), p.MapWindowsPath("d:\\watch.txt"));
  EXPECT_EQ(p.settingsFile(), root / "config" / "Varnoth" / "Varnoth.ini");
  EXPECT_TRUE(fs::is_directory(root / "config" / "Varnoth"));
  EXPECT_EQ(p.workDir(), root / "Varnoth");
  EXPECT_TRUE(fs::is_directory(root / "Varnoth"));

  // A file where the folder should be is reported, naming it.
  WriteBytes(root / "blocked", "x");
  // Here the data folder would lie under a plain file, so creating it fails, and the FileError
  // must name the path.
  const Paths blocked(root / "blocked" / "Varnoth", root, root);
  try {
    blocked.dataDir();
    ADD_FAILURE() << "no error";
  } catch (const FileError &e) {
    EXPECT_NE(std::string(e.what()).find("blocked"), std::string::npos) << e.what();
  }
}

TEST(Paths, ResolveExistingIgnoresAsciiCase) {
  TempRoot tempRoot;
  const fs::path &root = tempRoot.path();
  for (const char *file : {"yzdcg.txt", "Data/Sub/File.TXT", "界址点坐标成果表.dwg", "dup/AB.TXT",
                           "dup/Ab.txt", "dup/ab.txt", "Ä.txt"}) {
    fs::create_directories((root / file).parent_path());
    WriteBytes(root / file, "x");
  }
  // Each component is matched against the names on disk ignoring ASCII case; when several match,
  // the exact spelling wins, else the first, and ".." is kept as written. If any component has no
  // match, the whole path comes back as asked, so "ä" does not find "Ä".
  const struct {
    const char *asked, *found;  // "@" stands for the root
  } cases[] = {
      {"@/yzdcg.txt", "@/yzdcg.txt"},
      {"@/YZDCG.TXT", "@/yzdcg.txt"},
      {"@/data/sub/file.txt", "@/Data/Sub/File.TXT"},
      {"@/DATA/SUB", "@/Data/Sub"},
      {"@/界址点坐标成果表.DWG", "@/界址点坐标成果表.dwg"},
      // Several names that differ only by case: the exact one, else the first.
      {"@/dup/Ab.txt", "@/dup/Ab.txt"},
      {"@/DUP/ab.txt", "@/dup/ab.txt"},
      {"@/dup/aB.tXt", "@/dup/AB.TXT"},
      {"@/Data/../YZDCG.txt", "@/Data/../yzdcg.txt"},
      // Nothing to find: the path comes back unchanged.
      {"@/data/sub/missing.txt", "@/data/sub/missing.txt"},
      {"@/nowhere/yzdcg.txt", "@/nowhere/yzdcg.txt"},
      {"@/YZDCG.TXT/x", "@/YZDCG.TXT/x"},
      {"@/ä.txt", "@/ä.txt"},  // only ASCII letters fold
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Paths::ResolveExisting(tempRoot.expand(c.asked)), fs::path(tempRoot.expand(c.found)))
        << c.asked;

  // A setting written the Windows way, as read back upper-cased.
  const Paths paths(root / "share", root, root / "config");
  // MapExistingPath maps the Windows path and then resolves it on disk; NEW.TXT has no file and
  // keeps its mapped spelling.
  EXPECT_EQ(paths.MapExistingPath("D:\\YZDCG.TXT"), root / "yzdcg.txt");
  EXPECT_EQ(paths.MapExistingPath("d:\\界址点坐标成果表.DWG"), root / "界址点坐标成果表.dwg");
  EXPECT_EQ(paths.MapExistingPath("D:\\NEW.TXT"), root / "NEW.TXT");
}

}  // namespace
}  // namespace varnoth
