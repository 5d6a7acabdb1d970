#pragma once

// Where the program keeps its files:
//   data folder    $XDG_DATA_HOME/Varnoth (or ~/.local/share/Varnoth): the
//                  folder known as WinDir;
//   work folder    ~/Varnoth: stands for drive D:, the fixed "d:\..." paths,
//                  and holds the one result file watch.txt (both the
//                  "WinDir\watch.txt" and the "d:\watch.txt" of the tools);
//   config folder  $XDG_CONFIG_HOME/Varnoth (or ~/.config/Varnoth): the
//                  settings file Varnoth.ini.
// Each folder is created the first time it is asked for.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnoth {

class Paths {
 public:
  // Looks up an environment variable; nullopt when unset.
  using EnvLookup = std::function<std::optional<std::string>(const std::string &)>;

  Paths(std::filesystem::path dataDir, std::filesystem::path workDir,
        std::filesystem::path configDir);

  // Roots from the process environment (XDG_DATA_HOME, XDG_CONFIG_HOME,
  // HOME; the password database when HOME is unset).
  static Paths FromEnvironment();
  // Same, from the given lookup (tests). Throws std::runtime_error when no
  // home folder can be found.
  static Paths FromEnvironment(const EnvLookup &env);

  // The folders, created on first use (FileError when that fails).
  std::filesystem::path dataDir() const;
  std::filesystem::path workDir() const;
  std::filesystem::path configDir() const;

  // WinDir: the data folder as text, without a trailing separator.
  std::string GetWinDir() const;
  // ProgramFolder: where the program keeps the scripts it writes for the
  // drawing host (zd.scr, jzd.scr, 插图.SCR). The program's own folder is not
  // writable here, so it is the data folder.
  std::filesystem::path ProgramFolder() const { return dataDir(); }
  // The result file watch.txt, in the work folder where the person finds it.
  std::filesystem::path resultFile() const;
  // The settings file.
  std::filesystem::path settingsFile() const;

  // Maps a path written the Windows way (from a setting, a data file or a
  // fixed name) to a path here:
  //   "d:\watch.txt", "D:/a/b.txt", "d:x.txt"  -> <work>/watch.txt, <work>/a/b.txt, <work>/x.txt
  //   "c:\foo\bar.txt" (any other drive)       -> <work>/C/foo/bar.txt
  //   "\foo\bar.txt" (root of the current drive) -> <work>/foo/bar.txt
  //   "foo.txt", "sub\foo.txt" (relative)      -> <work>/foo.txt, <work>/sub/foo.txt
  //   "/home/me/x.txt" (already a path here)   -> unchanged
  //   ""                                        -> empty path
  // Backslashes become separators; names, letter case and extensions stay as
  // given. Does not create anything.
  std::filesystem::path MapWindowsPath(std::string_view windowsPath) const;

  // For reading a file (or using a folder) that should already exist: Windows
  // names ignore letter case, names here do not, so "D:\YZDCG.TXT" must still
  // find yzdcg.txt. When `path` exists it is returned as is. Otherwise each
  // component is looked up in its folder ignoring the case of ASCII letters
  // (other characters compare exactly); an exact name wins, else the first
  // matching name in byte order. Returns the path of the existing entry as
  // named on disk, or `path` unchanged when some component has no match.
  // Never use it for a file about to be written: that keeps the name given.
  static std::filesystem::path ResolveExisting(const std::filesystem::path &path);
  // ResolveExisting(MapWindowsPath(windowsPath)).
  std::filesystem::path MapExistingPath(std::string_view windowsPath) const;

 private:
  std::filesystem::path data_, work_, config_;
};

// A file of CASS's system folder under the install folder `cassFolder` as
// typed or set: "C:\CASS60" gives "C:\CASS60\system\jcode.def", a folder of
// this system "/opt/cass" gives "/opt/cass/system/jcode.def". The folder is
// kept as given (blanks too); the text is for the path mapping above.
std::string CassSystemFile(std::string_view cassFolder, std::string_view fileName);

}  // namespace varnoth
