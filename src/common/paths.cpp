#include "common/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/textfile.h"

namespace varnoth {

namespace fs = std::filesystem;

namespace {

constexpr const char *kAppFolder = "Varnoth";

fs::path Ensure(const fs::path &dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    throw FileError(FileError::Kind::Unwritable, dir,
                    "cannot create folder (" + (ec ? ec.message() : "not a folder") + ")");
  }
  return dir;
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under home.
fs::path XdgBase(const Paths::EnvLookup &env, const char *var, const fs::path &fallback) {
  if (auto v = env(var); v && !v->empty() && fs::path(*v).is_absolute()) return *v;
  return fallback;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The entry of `dir` named `name` ignoring ASCII case: the first such name in
// byte order; nullopt when there is none or the folder cannot be read.
std::optional<std::string> FindIgnoringCase(const fs::path &dir, const std::string &name) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> best;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::string candidate = it->path().filename().string();
    if (EqualsIgnoringAsciiCase(candidate, name) && (!best || candidate < *best))
      best = std::move(candidate);
  }
  return best;
}

}  // namespace

Paths::Paths(fs::path dataDir, fs::path workDir, fs::path configDir)
    : data_(std::move(dataDir)), work_(std::move(workDir)), config_(std::move(configDir)) {}

Paths Paths::FromEnvironment() {
  return FromEnvironment([](const std::string &name) -> std::optional<std::string> {
    const char *v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  });
}

Paths Paths::FromEnvironment(const EnvLookup &env) {
  fs::path home;
  if (auto h = env("HOME"); h && !h->empty()) {
    home = *h;
  } else {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
      home = found->pw_dir;
    }
  }
  if (home.empty()) throw std::runtime_error("no home folder: HOME is not set");
  return Paths(XdgBase(env, "XDG_DATA_HOME", home / ".local" / "share") / kAppFolder,
               home / kAppFolder, XdgBase(env, "XDG_CONFIG_HOME", home / ".config") / kAppFolder);
}

fs::path Paths::dataDir() const { return Ensure(data_); }
fs::path Paths::workDir() const { return Ensure(work_); }
fs::path Paths::configDir() const { return Ensure(config_); }

std::string Paths::GetWinDir() const {
  std::string s = dataDir().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

fs::path Paths::resultFile() const { return workDir() / "watch.txt"; }
fs::path Paths::settingsFile() const { return configDir() / "Varnoth.ini"; }

fs::path Paths::MapWindowsPath(std::string_view windowsPath) const {
  std::string s(windowsPath);
  if (s.empty()) return {};
  if (s.front() == '/') return s;  // already a path of this system

  fs::path base = work_;
  const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (s.size() >= 2 && isAlpha(s[0]) && s[1] == ':') {
    char drive = static_cast<char>(s[0] & ~0x20);  // upper case
    if (drive != 'D') base /= std::string(1, drive);
    s.erase(0, 2);
  }
  // Split at both kinds of separator; empty parts (doubled, leading or
  // trailing separators) and "." drop out.
  fs::path out = base;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != '\\' && s[i] != '/') continue;
    std::string part = s.substr(start, i - start);
    if (!part.empty() && part != ".") out /= part;
    start = i + 1;
  }
  return out.lexically_normal();
}

fs::path Paths::ResolveExisting(const fs::path &path) {
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return path;
  fs::path out = path.root_path();
  for (const fs::path &part : path.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      out /= part;
      continue;
    }
    if (fs::exists(out.empty() ? part : out / part, ec)) {
      out /= part;  // the exact name wins
      continue;
    }
    auto found = FindIgnoringCase(out.empty() ? fs::path(".") : out, name);
    if (!found) return path;
    out /= *found;
  }
  return fs::exists(out, ec) ? out : path;
}

fs::path Paths::MapExistingPath(std::string_view windowsPath) const {
  return ResolveExisting(MapWindowsPath(windowsPath));
}

std::string CassSystemFile(std::string_view cassFolder, std::string_view fileName) {
  // A folder of this system takes the rest of the path with its own separator.
  const char *sep = !cassFolder.empty() && cassFolder.front() == '/' ? "/" : "\\";
  return std::string(cassFolder) + sep + "system" + sep + std::string(fileName);
}

}  // namespace varnoth
