#include "parcels/walk.h"

#include <algorithm>

#include "cad/automation/acad_link.h"
#include "cad/automation/drawn_points.h"
#include "cad/automation/xdata.h"
#include "common/command_write.h"
#include "common/fields.h"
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
  for (const cad::Point3 &p : cad::DrawnVertices(e)) out.emplace_back(p.x, p.y);
  return out;
}

std::string ParcelName(const cad::EntityRef &e, const ParcelXData &record) {
  std::string number = record.trimmed(kItemNumber);
  return number.empty() ? e.Handle() : number;
}

void ReportUnwritten(const cad::EntityRef &e, const std::string &missingApp) {
  cad::Document *doc = e.document();
  if (!doc) return;
  const std::string name = "宗地 " + ParcelName(e, ReadParcelXData(e));
  if (!missingApp.empty())
    doc->GetUtility().Prompt(name + " 未写入：图中未注册应用程序 " + missingApp);
  else
    doc->GetUtility().Prompt(name + " 未写入");
}

GbkFile::GbkFile(Session &s, const std::string &windowsPath)
    : path_(s.paths.MapWindowsPath(windowsPath)), shown_(windowsPath) {
  try {
    s.paths.workDir();  // made on first use
  } catch (const std::exception &) {
    // The file then cannot be written, which commit() tells.
  }
}

GbkFile::GbkFile(std::filesystem::path path) : path_(std::move(path)), shown_(path_.string()) {}

namespace {

// The bytes of the control character at text[i] that a line cannot hold,
// 0 when there is none: one would end the line early or put a NUL or the
// like into the file. C0 but tab (written as it is), DEL, and the C1
// controls (U+0080 to U+009F, NEL the line break among them).
std::size_t ControlAt(std::string_view text, std::size_t i) {
  const auto u = static_cast<unsigned char>(text[i]);
  if ((u < 0x20 && u != '\t') || u == 0x7F) return 1;
  return C1ControlAt(text, i) ? 2 : 0;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Whether the text holds a control character that its line cannot hold:
// any but the line breaks of a note, when `note`.
bool HoldsControl(std::string_view text, bool note) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ControlAt(text, i) > 0 && !(note && IsLineBreak(text[i]))) return true;
  return false;
}

// The line with each control character as "?", but the line breaks of the
// note's values that the line holds; the count of them in `*count`.
std::string WithoutControls(std::string_view text, const std::optional<ParcelNote> &note,
                            std::size_t *count) {
  std::vector<bool> noteBreak(text.size(), false);
  if (note)
    for (const std::string &value : *note) {
      if (value.find_first_of("\r\n") == std::string::npos) continue;
      for (std::size_t at = text.find(value); at != std::string_view::npos;
           at = text.find(value, at + value.size()))
        std::fill_n(noteBreak.begin() + static_cast<std::ptrdiff_t>(at), value.size(), true);
    }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = ControlAt(text, i);
    if (n == 0 || (IsLineBreak(text[i]) && noteBreak[i])) {
      out += text[i++];
      continue;
    }
    out += '?';
    ++*count;
    i += n;
  }
  return out;
}

}  // namespace

void GbkFile::line(std::string_view text, const ParcelXData &record,
                   const std::optional<ParcelNote> &note) {
  std::size_t questionMarks = 0, controls = 0;
  const bool anyControl = HoldsControl(text, false);
  bytes_ += Utf8ToGbkOrQuestion(anyControl ? WithoutControls(text, note, &controls) : text,
                                &questionMarks);
  bytes_ += "\r\n";
  if (questionMarks == 0 && controls == 0) return;
  // The values the line was made of that hold such a character, each told
  // once for its parcel however many lines hold it.
  const std::string parcel = record.trimmed(kItemNumber);
  bool found = false;
  auto mark = [&](const std::string &value, bool ofNote) {
    const std::string trimmed = TrimBlanks(value);
    if (trimmed.empty() || text.find(trimmed) == std::string_view::npos) return;
    const bool control = controls > 0 && HoldsControl(trimmed, ofNote);
    bool lacking = false;
    if (questionMarks > 0 &&
        !std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; })) {
      // Control characters are told as such, never as characters GBK lacks.
      std::size_t n = 0, controlsInValue = 0;
      Utf8ToGbkOrQuestion(WithoutControls(value, std::nullopt, &controlsInValue), &n);
      lacking = n > 0;
    }
    if (!control && !lacking) return;
    found = true;
    if (told_.insert({parcel, value}).second)
      marks_.push_back({path_.string(), parcel, value, lacking, control});
  };
  for (const cad::XItem &item : record.items) mark(cad::VariantText(item.value), false);
  if (note)
    for (const std::string &value : *note) mark(value, true);
  // A line of no value the parcel holds (none is written so): the line itself.
  if (!found && told_.insert({parcel, std::string(text)}).second)
    marks_.push_back({path_.string(), parcel, std::string(text), questionMarks > 0, controls > 0});
}

bool GbkFile::commit(bool sync) {
  const FileReplace r = ReplaceFile(path_, bytes_, sync);
  failure_ = r.ok() ? std::string() : ReplaceFailureReason(r);
  return r.ok();
}

namespace {

// A value as the notice shows it: on one line, cut after kShownValueChars
// characters.
std::string ShownValue(std::string_view value) {
  const std::string shown = ShownOnOneLine(value);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if ((static_cast<unsigned char>(shown[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kShownValueChars) return shown.substr(0, i) + "…";
  }
  return shown;
}

}  // namespace

void SayQuestionMarks(Session &s, const std::vector<QuestionMark> &marks) {
  if (marks.empty()) return;
  const bool lacking = std::any_of(marks.begin(), marks.end(), [](auto &m) { return m.lacking; });
  const bool control = std::any_of(marks.begin(), marks.end(), [](auto &m) { return m.control; });
  std::string text = !control ? "以下宗地的值含有GBK编码中没有的字，这些字在文件中写作“?”："
                     : !lacking
                         ? "以下宗地的值含有控制字符（换行、空字符等），这些字符在文件中写作“?”："
                         : "以下宗地的值含有GBK编码中没有的字或控制字符（换行、空字符等），"
                           "这些字符在文件中写作“?”：";
  // Enough to find them by; the count says how many there are in all.
  std::string file;
  for (std::size_t k = 0; k < marks.size() && k < kShownQuestionMarks; ++k) {
    const QuestionMark &m = marks[k];
    if (k == 0 || m.file != file) text += "\n" + (file = m.file);
    text += "\n  " + (m.parcel.empty() ? std::string("（无宗地号）") : m.parcel) + "：" +
            ShownValue(m.value);
  }
  if (marks.size() > kShownQuestionMarks)
    text += "\n……共 " + std::to_string(marks.size()) + " 个值";
  s.ui.messageBox(text, "提示", MsgIcon::Exclamation);
}

void OpenOrName(Session &s, GbkFile &file) {
  if (file.commit()) {
    SayQuestionMarks(s, file.questionMarks());
    s.ui.openInEditor(file.path().string());
  } else {
    s.ui.messageBox(
        WriteFailureText("无法写入文件：" + file.shownPath(), file.path(), file.failure()), "提示",
        MsgIcon::Stop);
  }
}

}  // namespace varnoth::parcels
