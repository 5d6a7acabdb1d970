// The text tools, masking, the note walk, temporary blocks, image tools and
// the command-alias file, as procedures over the session.

#include <filesystem>
#include <system_error>

#include "cad/automation/acad_link.h"
#include "common/command_write.h"
#include "common/fields.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "mapedit/support.h"
#include "mapedit/text_commands.h"
#include "mapedit/text_tools.h"

namespace varnoth::mapedit {

namespace fs = std::filesystem;

namespace {

// The single-line texts the person selects into the scratch set "text".
cad::SelectionSet *SelectTexts(Document &doc) {
  cad::SelectionSet *ss = cad::ScratchSelectionSet(&doc, "text");
  if (ss) ss->SelectOnScreen({{0, std::string("text")}});
  return ss;
}

// The loop's view of the selection and the host's prompts.
class HostTextPort : public TextEditPort {
 public:
  HostTextPort(Document &doc, std::vector<EntityRef> texts) : doc_(doc), texts_(std::move(texts)) {}
  std::optional<std::string> AskOption() override {
    auto &u = doc_.GetUtility();
    u.InitializeUserInput(0, kTextOptionKeywords);
    auto r = u.GetKeyword(kTextOptionPrompt);
    if (!r.ok() || r.outcome == cad::InputOutcome::Esc) return std::nullopt;
    return r.value;
  }
  std::optional<double> AskReal(const std::string &prompt) override {
    auto r = doc_.GetUtility().GetReal(prompt);
    if (!r.ok() || r.outcome != cad::InputOutcome::Value) return std::nullopt;
    return r.value;
  }
  std::optional<std::string> AskString(const std::string &prompt) override {
    auto r = doc_.GetUtility().GetString(true, prompt);
    if (!r.ok() || r.outcome == cad::InputOutcome::Esc) return std::nullopt;
    return r.value;
  }
  std::size_t Count() const override { return texts_.size(); }
  std::string Style(std::size_t i) const override { return texts_[i].StyleName().value; }
  std::string Text(std::size_t i) const override { return texts_[i].TextString().value; }
  bool Set(std::size_t i, TextProperty p, double n, const std::string &s) override {
    EntityRef &t = texts_[i];
    switch (p) {
      case TextProperty::Height:
        return t.SetHeight(n).ok();
      case TextProperty::Width:
        return t.SetScaleFactor(n).ok();
      case TextProperty::Style:
        return t.SetStyleName(s).ok();
      case TextProperty::Rotation:
        return t.SetRotation(n).ok();
      case TextProperty::Oblique:
        return t.SetObliqueAngle(n).ok();
      case TextProperty::String:
        return t.SetTextString(s).ok();
      case TextProperty::Alignment: {
        // The text stays where it stands: its new alignment point is where
        // its middle centre was.
        auto box = t.GetBoundingBox();
        if (!t.SetAlignment(static_cast<int>(n)).ok()) return false;
        if (box.ok()) {
          const Point3 c{(box.value.first.x + box.value.second.x) / 2,
                         (box.value.first.y + box.value.second.y) / 2, box.value.first.z};
          t.SetTextAlignmentPoint(c);
        }
        return true;
      }
    }
    return false;
  }
  void Say(const std::string &text) override { mapedit::Say(doc_, text); }
  void StyleRefused(const std::string &style) override {
    CheckCassObjects(doc_, {{"style", style}});
  }

 private:
  Document &doc_;
  std::vector<EntityRef> texts_;
};

bool FileExists(const fs::path &p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

void texttools_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = SelectTexts(*doc);
  if (!ss || ss->Count() == 0) {
    Say(*doc, "没有选择的文字");
    return;
  }
  HostTextPort port(*doc, ss->Items());
  RunTextEditLoop(port);
  doc->GetSelectionSets().Delete("text");
}

void deletetextspace_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = SelectTexts(*doc);
  if (!ss) return;
  for (EntityRef t : ss->Items()) {
    auto text = t.TextString();
    if (text.ok()) t.SetTextString(RemoveBlanks(text.value));
  }
}

void DWGtextoutput_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = SelectTexts(*doc);
  if (!ss) return;
  std::vector<std::string> lines;
  for (const EntityRef &t : ss->Items()) {
    auto text = t.TextString();
    if (text.ok()) lines.push_back(TrimBlanks(text.value));
  }
  const fs::path out = s.paths.resultFile();
  if (WriteFileLines(s, out, lines)) s.ui.openInEditor(out.string());
}

void Textorder_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  if (!doc) return;
  auto &u = doc->GetUtility();
  auto pick = u.GetEntity("请选择文字:");
  if (!pick.ok() || pick.outcome != cad::InputOutcome::Value) return;
  EntityRef text = pick.value.first;
  if (text.ObjectName().value != "AcDbText") return;
  auto tip = u.GetPoint(std::nullopt, "指向位置:");
  if (!tip.ok() || tip.outcome != cad::InputOutcome::Value) return;
  auto box = text.GetBoundingBox();
  if (!box.ok()) return;
  auto outline = CalloutOutline(box.value.first, box.value.second, tip.value);
  if (!outline) return;
  cad::ModelSpace ms = doc->GetModelSpace();
  const long before = ms.Count();
  doc->SendCommand(WipeoutCommand(*outline));
  if (ms.Count() <= before) return;
  // The text is kept; the new wipeout goes directly under it.
  const EntityRef wipeout = ms.Item(ms.Count() - 1).value;
  doc->SendCommand("_draworder " + cad::axEnt2lspEnt(wipeout) + "\r\rU\r" +
                   cad::axEnt2lspEnt(text) + "\r\r");
}

void shougongzhenshigaocheng_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  auto &u = doc->GetUtility();
  auto pick = u.GetEntity("请选择注记所在图层:");
  const std::string layer = pick.ok() && pick.outcome == cad::InputOutcome::Value
                                ? TrimBlanks(pick.value.first.Layer().value)
                                : std::string();
  cad::SelectionSet *notes = cad::ScratchSelectionSet(doc, "text");
  if (!notes) return;
  notes->SelectOnScreen({{0, std::string("TEXT")}, {8, layer}});
  cad::SelectionSet *near = cad::CreateSelectionSet(s, "text1");
  if (!near) return;
  const double k = cad::MapScaleFactor(*doc);
  for (const EntityRef &note : notes->Items()) {
    if (KeyIsDown(s, 27)) return;
    near->Clear();
    auto box = note.GetBoundingBox();
    if (!box.ok()) continue;
    const auto [lo, hi] = box.value;
    const auto window = NoteZoomWindow(lo, k);
    cad::ZoomWindow(s, window.first, window.second);
    near->SelectByPolygon(cad::SelectMode::CrossingPolygon,
                          {lo.x, lo.y, 0, hi.x, lo.y, 0, hi.x, hi.y, 0, lo.x, hi.y, 0});
    if (NoteOverlaps(static_cast<std::size_t>(near->Count())))
      doc->SendCommand("move\r" + cad::axEnt2lspEnt(note) + "\r\r");
  }
  Say(*doc, "程序已完成！");
}

void shengchenglinshikuai_Click(Session &s, int index) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  const fs::path file = s.paths.MapExistingPath(cad::DrawingPath(kTempBlockFile).string());
  const bool exists = FileExists(file);
  if (index == 0) {
    doc->SetVariable("filedia", 0L);
    cad::ModelSpace ms = doc->GetModelSpace();
    const long before = ms.Count();
    doc->SendCommand(TempBlockMakeCommand(exists));
    const bool removed = ms.Count() < before;
    doc->SetVariable("filedia", 1L);
    auto answer = doc->GetUtility().GetString(true, "是否还原<Y/N>/[Y]:");
    std::string a = answer.ok() && answer.outcome != cad::InputOutcome::Esc
                        ? TrimBlanks(answer.value)
                        : std::string();
    if (a.empty()) a = std::string("Y");
    if ((a == "Y" || a == "y") && removed) doc->SendCommand("oops ");
  } else {
    doc->SetVariable("filedia", 0L);
    if (!exists) {
      doc->SetVariable("filedia", 1L);
      return;
    }
    doc->SendCommand(TempBlockInsertCommand());
    doc->SetVariable("filedia", 1L);
    doc->SendCommand("lasttocenter ");
  }
  doc->SetVariable("filedia", 1L);
  Say(*doc, "操作完成！");
}

void generaterblock_Click(Session &s) { shengchenglinshikuai_Click(s, 0); }
void charnblock_Click(Session &s) { shengchenglinshikuai_Click(s, 1); }

void tuxiangcaijian_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  auto &u = doc->GetUtility();
  auto image = u.GetEntity("请选择图片：");
  if (!image.ok() || image.outcome != cad::InputOutcome::Value) return;
  auto boundary = u.GetEntity("请选择范围线：");
  if (!boundary.ok() || boundary.outcome != cad::InputOutcome::Value) return;
  const std::string kind = boundary.value.first.ObjectName().value;
  const bool lw = kind == "AcDbPolyline";
  if (!lw && kind != "AcDb2dPolyline" && kind != "AcDb3dPolyline") {
    Say(*doc, "\r\n范围线不是多段线，图像未裁剪。\r\n");
    return;
  }
  const std::string text = ClipBoundaryText(boundary.value.first.WorldCoordinates().value, lw);
  doc->SendCommand(ImageClipCommand(cad::axEnt2lspEnt(image.value.first), text));
}

void tuxiangkuangjia_Click(Session &s) {
  if (Document *doc = Attach(s, true)) doc->SendCommand("_imageframe\r");
}

void tuxiangtaomingtu_Click(Session &s) {
  if (Document *doc = Attach(s, true)) doc->SendCommand("_transparency\r");
}

void updataacadpgp_Click(Session &s) {
  const fs::path path = AcadPgpPath(s);
  if (!FileExists(path)) {
    s.ui.messageBox("无法找到:Acad.pgp文件，请检查文件是否设定CASS安装目录！", "设定路径",
                    MsgIcon::Stop);
    return;
  }
  if (!WriteOrSay(s.ui, path, JoinLines(AcadPgpLines()))) return;
  s.ui.messageBox("成功更改简写命令定义文件！", "提示", MsgIcon::Exclamation);
}

}  // namespace varnoth::mapedit
