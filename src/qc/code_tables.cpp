#include "qc/code_tables.h"

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/vberror.h"

namespace varnoth::qc {

namespace fs = std::filesystem;

fs::path CassTablePath(const CsSet &settings, const Paths &paths, std::string_view fileName) {
  return paths.MapExistingPath(CassSystemFile(settings.GetCsSet("CASSPATH="), fileName));
}

namespace {

std::string Field(std::string_view line, int n) { return TryGetField(line, n).value_or(""); }

// The leading number of a code, 0 for a text without one (or beyond range).
double CodeNumber(std::string_view text) { return LeadingNumberOr0(text); }

}  // namespace

LayerTable::LayerTable(const std::vector<std::string> &workDefLines) {
  for (const std::string &line : workDefLines) {
    const auto code = TryGetField(line, 1);
    const auto layer = TryGetField(line, 2);
    // An empty line, or a code without a layer, places nothing.
    if (!code || code->empty() || !layer) continue;
    layers_[UpperAscii(*code)].push_back(UpperAscii(*layer));
  }
}

bool LayerTable::Misplaced(std::string_view code, std::string_view layer) const {
  auto it = layers_.find(UpperAscii(TrimBlanks(code)));
  if (it == layers_.end()) return false;
  const std::string own = UpperAscii(layer);
  for (const std::string &l : it->second)
    if (l == own) return false;
  return true;
}

std::string RepairLayer(std::string_view layer) { return UpperAscii(layer) + "_1"; }

SkeletonAudit::SkeletonAudit(const std::vector<std::string> &indexLines) {
  for (const std::string &line : indexLines) {
    const auto code = TryGetField(line, 1);
    if (!code || code->empty()) continue;
    index_.emplace(*code, Field(line, 4));  // the first row of a code wins
  }
}

bool SkeletonAudit::Take(const std::optional<std::string> &code) {
  if (!code) {
    ++withoutCode_;
    return false;
  }
  const std::string c = TrimBlanks(*code);
  if (!c.empty()) {
    if (auto it = index_.find(c); it != index_.end()) {
      if (kindSeen_.emplace(UpperAscii(it->second), true).second)
        kinds_.push_back({it->second, it->first});
      return true;
    }
    if (unlistedSeen_.emplace(c, true).second) unlisted_.push_back(c);
  }
  return false;
}

std::vector<std::string> SkeletonAudit::Report(const std::vector<std::string> &workDefLines) const {
  std::vector<std::string> out;
  out.push_back("1.文档的Assist图层中存在如下属性的地物（如下出现异常代码，请检查图形）：");
  for (const Kind &k : kinds_) out.push_back("----" + k.text + k.code);
  if (!unlisted_.empty()) {
    out.push_back("2.文档中存在如下不符合CASS属性要求的地物：");
    for (const std::string &c : unlisted_) out.push_back("----" + c);
  }
  if (withoutCode_ > 0)
    out.push_back("3.*********图形中存在无属性地物个数：" + PlainNumber(withoutCode_));
  out.push_back("*********图形属性与图层不匹配(实际情况可不处理)：");
  if (!kinds_.empty()) {
    // work.def rows by the number their code begins with, in file order.
    std::map<double, std::vector<std::string>> rows;
    for (const std::string &line : workDefLines) {
      const auto code = TryGetField(line, 1);
      if (!code) continue;  // an empty line matches nothing
      rows[CodeNumber(*code)].push_back(*code + "  " + Field(line, 6));
    }
    for (const Kind &k : kinds_) {
      auto it = rows.find(CodeNumber(k.code));
      if (it == rows.end()) continue;
      out.insert(out.end(), it->second.begin(), it->second.end());
    }
  }
  out.push_back("*********异常地物存放入0图层中。");
  return out;
}

}  // namespace varnoth::qc
