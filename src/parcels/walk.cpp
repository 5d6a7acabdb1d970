#include "parcels/walk.h"

#include "cad/automation/acad_link.h"
#include "common/command_write.h"
#include "common/file_replace.h"
#include "common/textfile.h"

namespace varnoth::parcels {

cad::Filter ParcelFilter(const std::string &layer) {
  return {{0, std::string("POLYLINE,LWPOLYLINE")}, {8, layer}};
}

void Front(Session &s) {
  cad::ShowAcad(s);
  if (s.hostWindow) s.hostWindow->bringHostToFront(true);
}

std::optional<Walk> SelectParcels(Session &s, bool attach, const cad::Filter &filter) {
  if (attach && !cad::AttachAcad(s)) return std::nullopt;
  Walk walk;
  walk.doc = cad::ActiveDocument(s);
  if (!walk.doc) return std::nullopt;
  Front(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(walk.doc, "text");
  if (!ss) return std::nullopt;
  ss->SelectOnScreen(filter);
  walk.items = ss->Items();
  return walk;
}

std::optional<cad::EntityRef> PickText(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return std::nullopt;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return std::nullopt;
  Front(s);
  auto pick = doc->GetUtility().GetEntity("选择名称");
  if (!pick) return std::nullopt;
  auto name = pick.value.first.EntityName();
  if (!name || name.value != "TEXT") return std::nullopt;
  return pick.value.first;
}

void ZoomTo(Session &s, const cad::EntityRef &e, double margin) {
  auto box = e.GetBoundingBox();
  if (!box) return;
  const auto &[lo, hi] = box.value;
  cad::ZoomWindow(s, {lo.x - margin, lo.y - margin, 0}, {hi.x + margin, hi.y + margin, 0});
}

std::vector<std::pair<double, double>> Vertices(const cad::EntityRef &e) {
  std::vector<std::pair<double, double>> out;
  auto c = e.Coordinates();
  if (!c) return out;
  auto name = e.EntityName();
  const std::size_t stride = name && name.value == "LWPOLYLINE" ? 2 : 3;
  for (std::size_t i = 0; i + stride <= c.value.size(); i += stride)
    out.emplace_back(c.value[i], c.value[i + 1]);
  return out;
}

void ReportUnwritten(const cad::EntityRef &e, const std::string &missingApp) {
  cad::Document *doc = e.document();
  if (!doc) return;
  if (!missingApp.empty())
    doc->GetUtility().Prompt("宗地 " + e.Handle() + " 未写入：图中未注册应用程序 " + missingApp);
  else
    doc->GetUtility().Prompt("宗地 " + e.Handle() + " 未写入");
}

GbkFile::GbkFile(Session &s, const std::string &windowsPath)
    : s_(&s), path_(s.paths.MapWindowsPath(windowsPath)), shown_(windowsPath) {
  try {
    s.paths.workDir();  // made on first use
  } catch (const std::exception &) {
    // The file then cannot be written, which commit() tells.
  }
}

GbkFile::GbkFile(Session &s, std::filesystem::path path)
    : s_(&s), path_(std::move(path)), shown_(path_.string()) {}

void GbkFile::line(std::string text, const std::string &parcelNumber) {
  try {
    bytes_ += Utf8ToGbk(text);
    bytes_ += "\r\n";
  } catch (const ConversionError &) {
    unconvertible_.push_back(parcelNumber);
  }
}

bool GbkFile::commit(bool sync) {
  if (!unconvertible_.empty()) {
    std::string numbers;
    for (const std::string &n : unconvertible_) numbers += (numbers.empty() ? "" : "、") + n;
    s_->ui.messageBox("宗地 " + numbers + " 的数据含有GBK无法表示的字符，未写入文件 " + shown_ +
                          "（其余行已写入）",
                      "提示", MsgIcon::Exclamation);
    unconvertible_.clear();
  }
  const FileReplace r = ReplaceFile(path_, bytes_, sync);
  failure_ = r.ok() ? std::string() : ReplaceFailureReason(r);
  return r.ok();
}

void OpenOrName(Session &s, GbkFile &file) {
  if (file.commit())
    s.ui.openInEditor(file.path().string());
  else
    s.ui.messageBox(
        WriteFailureText("无法写入文件：" + file.shownPath(), file.path(), file.failure()), "提示",
        MsgIcon::Stop);
}

}  // namespace varnoth::parcels
