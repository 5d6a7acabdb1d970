#pragma once

// The CASS code tables as the map checks read them: the code table
// work.def (field 1 the code, field 2 its layer, field 6 its description)
// and the code index index.ini (field 1 the code, field 4 the kind of
// feature). Both are GBK text, one row a line, fields separated by commas;
// every line is kept, none skipped as a heading. The lookups are built once
// per table and give the same answers as a scan of the rows from the first.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnoth {
class CsSet;
class Paths;
}  // namespace varnoth

namespace varnoth::qc {

// The tables' place: the setting "CASSPATH=" followed by "\system\work.def"
// (or "\system\index.ini"), mapped to a path here. The setting may be a
// Windows path (mapped under the work folder) or a path of this system.
std::filesystem::path CassTablePath(const CsSet &settings, const Paths &paths,
                                    std::string_view fileName);

inline constexpr std::string_view kWorkDef = "work.def";
inline constexpr std::string_view kIndexIni = "index.ini";

inline constexpr std::string_view kNoWorkDefText =
    "无法找到:Work.def文件，请检查文件是否设定CASS安装目录！";
inline constexpr std::string_view kNoIndexIniText =
    "无法找到:Index.ini，请检查文件是否设定CASS安装目录！";
inline constexpr std::string_view kTablePathTitle = "设定路径";

// The code-layer table of the attribute data check.
class LayerTable {
 public:
  explicit LayerTable(const std::vector<std::string> &workDefLines);
  // Whether an entity of `code` on `layer` lies off the layers the table
  // gives its code: false for a code no row lists (letter case ignored),
  // and false when any row of the code names the entity's layer.
  bool Misplaced(std::string_view code, std::string_view layer) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> layers_;  // upper-case
};

// The repair layer of an entity found off its layer: "JMD" -> "JMD_1".
std::string RepairLayer(std::string_view layer);

// The skeleton-layer audit: what one run finds, and its report.
class SkeletonAudit {
 public:
  explicit SkeletonAudit(const std::vector<std::string> &indexLines);
  // One entity; its code, or nullopt for none. Returns whether the index
  // knows it (it stays); otherwise it belongs on layer "0".
  bool Take(const std::optional<std::string> &code);

  struct Kind {
    std::string text;  // field 4 of the index row, trimmed
    std::string code;  // field 1
  };
  const std::vector<Kind> &kinds() const { return kinds_; }
  const std::vector<std::string> &unlisted() const { return unlisted_; }
  int withoutCode() const { return withoutCode_; }

  // The report's lines (without line ends), with the rows of work.def for
  // each kind found.
  std::vector<std::string> Report(const std::vector<std::string> &workDefLines) const;

 private:
  std::unordered_map<std::string, std::string> index_;  // trimmed code -> field 4 of its first row
  std::vector<Kind> kinds_;
  std::unordered_map<std::string, bool> kindSeen_;  // upper-case field 4
  std::vector<std::string> unlisted_;
  std::unordered_map<std::string, bool> unlistedSeen_;
  int withoutCode_ = 0;
};

}  // namespace varnoth::qc
