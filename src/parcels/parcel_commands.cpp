/*
 * Procedures behind the parcel menu commands and the buttons of the parcel-check and
 * four-boundaries windows. Most pick parcels with SelectParcels, zoom to each and colour it while
 * walking, read its record with ReadParcelXData, and then report a count or write lines into
 * d:\watch.txt through WatchWalk, which opens the file at the end. RunCheckButton looks a button
 * up in the table of record checks first, then among the named commands. The four-boundaries walk
 * keeps its progress in BoundaryWalkState: Command1 fills the handle list and loads the first
 * parcel, Command2 writes the boxes into the loaded parcel and loads the next, and Changed tells
 * the window.
 */
#include "parcels/parcel_commands.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "cad/automation/acad_link.h"
#include "common/chosen_path.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "parcels/parcel_logic.h"
#include "parcels/parcels.h"
#include "parcels/walk.h"

namespace varnoth::parcels {

namespace {

using cad::EntityRef;
using cad::Point3;

const std::string kWatch = "d:\\watch.txt";

std::string Count(long n) { return PlainNumber(static_cast<double>(n)); }

// ---- the checks

void CommonCheck(Session &s, const ParcelCheck &check) {
  // Every parcel turns red when reached and green when its record fails, so after the walk green
  // marks exactly the failures found.
  auto walk = SelectParcels(s);
  if (!walk) return;
  long failed = 0;
  for (EntityRef &e : walk->items) {
    ZoomTo(s, e, 30);
    e.SetColor(cad::kMarkRed);
    if (check.fails(ReadParcelXData(e))) {
      e.SetColor(cad::kMarkGreen);
      // Only check 2 (wrong item count) also gives the failing polyline width 1.
      if (check.number == 2) e.SetConstantWidth(1);
      ++failed;
    }
  }
  s.ui.messageBox("共发现" + Count(failed) + "个！", "提示", MsgIcon::Exclamation);
}

// Check 1: open polylines on any layer.
void Command18(Session &s) {
  if (!cad::AttachAcad(s)) return;
  Front(s);
  cad::Document *doc = cad::ActiveDocument(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen({{0, std::string("LWPOLYLINE,polyline")}});
  long open = 0;
  for (EntityRef &e : ss->Items()) {
    auto closed = e.Closed();
    // A polyline whose closed state cannot be read is skipped, not counted.
    if (!closed || closed.value) continue;
    e.SetConstantWidth(10);
    e.SetColor(cad::kMarkGreen);
    ++open;
  }
  if (open == 0)
    s.ui.messageBox("没发现不封闭的线！", "", MsgIcon::Exclamation);
  else
    s.ui.messageBox("共发现: " + Count(open) + "条不封闭的线！", "", MsgIcon::Stop);
}

// Check 3: street and block.
void Command16(Session &s) {
  if (!cad::AttachAcad(s)) return;
  Front(s);
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  auto street = doc->GetUtility().GetString(false, "输入街道号:");
  auto block = doc->GetUtility().GetString(false, "输入街坊号:");
  // Each answer is kept as typed and joined, e.g. street "01" and block "05" give key "0105"; a
  // cancelled prompt adds nothing.
  const std::string key = (street ? street.value : "") + (block ? block.value : "");
  // attach is false because AttachAcad already ran above.
  auto walk = SelectParcels(s, /*attach=*/false);
  if (!walk) return;
  long failed = 0;
  for (EntityRef &e : walk->items) {
    if (!FailsStreetBlock(ReadParcelXData(e), key)) continue;
    e.SetColor(cad::kMarkCyan);
    e.Update();
    ++failed;
  }
  s.ui.messageBox("共发现" + Count(failed) + "个！", "提示", MsgIcon::Exclamation);
}

// Walks the selected parcels into d:\watch.txt: the line that `lineOf` gives
// for each (none: nothing written; `note` set when the line holds the
// parcel's notes), then the file opened in the editor.
using WatchLine = std::function<std::optional<std::string>(const EntityRef &, const ParcelXData &,
                                                           std::optional<ParcelNote> &note)>;

void WatchWalk(Session &s, bool red, const WatchLine &lineOf) {
  auto walk = SelectParcels(s);
  if (!walk) return;
  // The output is built in out and handed to OpenOrName only after the walk.
  GbkFile out(s, kWatch);
  for (EntityRef &e : walk->items) {
    ZoomTo(s, e, 30);
    if (red) e.SetColor(cad::kMarkRed);
    const ParcelXData r = ReadParcelXData(e);
    std::optional<ParcelNote> note;
    if (auto line = lineOf(e, r, note)) out.line(*line, r, note);
  }
  OpenOrName(s, out);
}

// Check 13: the boundary-point grades.
void Command17(Session &s) {
  WatchWalk(s, false, [](const EntityRef &, const ParcelXData &r, std::optional<ParcelNote> &) {
    return r.trimmed(kItemGrade);
  });
}

// ---- outputs

void Command22(Session &s) {
  WatchWalk(s, false,
            [](const EntityRef &e, const ParcelXData &r,
               std::optional<ParcelNote> &note) -> std::optional<std::string> {
              // Only parcels with an extension dictionary give a line; the note's first entry is
              // what NoteListLine measures and appends.
              if (!e.HasExtensionDictionary()) return std::nullopt;
              note = ReadParcelNote(e);
              return NoteListLine(r, note ? (*note)[0] : std::string());
            });
}

void Command23(Session &s) {
  WatchWalk(s, false, [](const EntityRef &, const ParcelXData &r, std::optional<ParcelNote> &) {
    return InfoListLine(r);
  });
}

void Command25(Session &s, const CheckWindowState &state) {
  // Keeps the option within the 24 rows of AttributeOptions, e.g. an Option1 of 30 reads row 23.
  const int option = std::clamp(state.Option1, 0, 23);
  const AttributeRow &row = AttributeOptions()[static_cast<std::size_t>(option)];
  WatchWalk(s, true, [&row](const EntityRef &, const ParcelXData &r, std::optional<ParcelNote> &) {
    return AttributeLine(r, row, kOptionMarker);
  });
}

void Command3(Session &s) {
  auto walk = SelectParcels(s);
  if (!walk) return;
  std::vector<GbkFile> files;
  // One output per row of AttributeFiles, all open during the walk, so files[k] always matches
  // AttributeFiles()[k].
  files.reserve(AttributeFiles().size());
  for (const AttributeRow &row : AttributeFiles()) files.emplace_back(s, std::string(row.caption));
  for (EntityRef &e : walk->items) {
    ZoomTo(s, e, 30);
    e.SetColor(cad::kMarkRed);
    const ParcelXData r = ReadParcelXData(e);
    for (std::size_t k = 0; k < files.size(); ++k)
      if (auto line = AttributeLine(r, AttributeFiles()[k], kFileMarker)) files[k].line(*line, r);
  }
  std::vector<std::string> failed;
  std::vector<QuestionMark> marks;
  // A file that commits adds its question marks to one list reported at the end; one that fails is
  // listed with its path and reason.
  for (GbkFile &f : files) {
    if (f.commit())
      marks.insert(marks.end(), f.questionMarks().begin(), f.questionMarks().end());
    else
      failed.push_back(f.shownPath() + "（" + f.failure() + "）");
  }
  if (failed.empty()) {
    s.ui.messageBox("已成功输出文件到d:\\", "提示", MsgIcon::Exclamation);
  } else {
    std::string text = "以下文件未能写出：";
    for (const std::string &p : failed) text += "\n" + p;
    s.ui.messageBox(text, "提示", MsgIcon::Stop);
  }
  SayQuestionMarks(s, marks);
}

// ---- normalisation, list, find, grades

void Command10(Session &s) {
  auto walk = SelectParcels(s);
  if (!walk) return;
  long done = 0, left = 0;
  for (EntityRef &e : walk->items) {
    ZoomTo(s, e, 30);
    e.SetColor(cad::kMarkRed);
    ParcelXData r = ReadParcelXData(e);
    // A parcel turns cyan and counts as left when it has no land-use item, when the value still
    // needs a person after normalising, or when its write failed; the rest stay red.
    if (!r.has(kItemLandUse)) {
      // No record to rewrite: left for the person.
      e.SetColor(cad::kMarkCyan);
      ++left;
      continue;
    }
    const LandUseFix fix = NormaliseLandUse(r.trimmed(kItemLandUse));
    // E.g. a value "5" is rewritten and, once written, counts as done; a value longer than three
    // characters is only marked.
    bool marked = fix.marked;
    if (fix.rewritten) {
      r.setText(kItemLandUse, fix.value);
      std::string missing;
      if (WriteParcelXData(e, r, &missing)) {
        ++done;
      } else {
        ReportUnwritten(e, missing);
        marked = true;
      }
    }
    if (marked) {
      e.SetColor(cad::kMarkCyan);
      ++left;
    }
  }
  s.ui.messageBox("已处理" + Count(done) + "个；未处理" + Count(left) + "个", "", MsgIcon::None);
}

void Command11(Session &s) {
  WatchWalk(s, true, [](const EntityRef &, const ParcelXData &r, std::optional<ParcelNote> &) {
    return r.trimmed(kItemLandUse);
  });
}

void Command14(Session &s, const CheckWindowState &state) {
  if (!cad::AttachAcad(s)) return;
  Front(s);
  cad::Document *doc = cad::ActiveDocument(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  doc->GetUtility().Prompt("查找中...");
  ss->Select(cad::SelectMode::All, {}, {}, ParcelFilter("JZD"));
  // The wanted text is trimmed, but each record item is compared untrimmed by RecordHolds.
  const std::string wanted = TrimBlanks(state.Text1);
  for (EntityRef &e : ss->Items()) {
    // A key press stops the search; otherwise it stops at the first parcel holding the text,
    // zoomed closer and turned cyan.
    if (KeyIsDown(s)) return;
    if (RecordHolds(ReadParcelXData(e), wanted)) {
      ZoomTo(s, e, 10);
      e.SetColor(cad::kMarkCyan);
      return;
    }
  }
}

void Command24(Session &s) {
  auto walk = SelectParcels(s);
  if (!walk) return;
  cad::Utility &u = walk->doc->GetUtility();
  auto grade = u.GetString(false, "请输入等级:");
  auto colour = u.GetInteger("请输入颜色号:");
  // The typed grade is uppercased and compared with the grade item as stored; no colour typed
  // gives colour 0.
  const std::string wanted = UpperAscii(grade ? grade.value : "");
  const int aci = colour ? static_cast<int>(colour.value) : 0;
  for (EntityRef &e : walk->items) {
    ZoomTo(s, e, 30);
    const ParcelXData r = ReadParcelXData(e);
    if (r.text(kItemGrade) == wanted) e.SetColor(aci);
  }
}

// ---- renumbering and notes

// The picked text's string, without blanks around it, when it is a text.
std::optional<std::string> PickedNumber(const EntityRef &picked) {
  auto name = picked.EntityName();
  // Only TEXT and MTEXT qualify; a blank string also gives no number.
  if (!name || (name.value != "TEXT" && name.value != "MTEXT")) return std::nullopt;
  auto str = picked.TextString();
  if (!str) return std::nullopt;
  std::string number = TrimBlanks(str.value);
  if (number.empty()) return std::nullopt;
  return number;
}

void Command12(Session &s) {
  if (!cad::AttachAcad(s)) return;
  s.ui.messageBox("第一次使用，请将界址线全部该为1号(红色)颜色", "", MsgIcon::Exclamation);
  Front(s);
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  doc->GetUtility().Prompt("按ESC可退出");
  cad::Filter filter = ParcelFilter("jzd");
  // DXF group 62 is the colour, so only parcels still in colour 1 are walked, the colour the
  // message above asks for and the colour a numbered parcel leaves.
  filter.push_back({62, 1L});
  auto walk = SelectParcels(s, /*attach=*/false, filter);
  if (!walk) return;
  cad::Utility &u = doc->GetUtility();
  for (EntityRef &parcel : walk->items) {
    // Escape is checked before each pick and again after it; either way the current parcel returns
    // to red and the walk ends.
    if (KeyIsDown(s)) {
      parcel.SetColor(cad::kMarkRed);
      return;
    }
    ZoomTo(s, parcel, 10);
    // The parcel being numbered turns white until it is numbered or skipped.
    parcel.SetColor(cad::kMarkWhite);
    cad::InputResult<std::pair<EntityRef, Point3>> pick;
    do {
      pick = u.GetEntity("选择宗地号:");
    } while (pick.outcome == cad::InputOutcome::Missed);
    std::optional<std::string> number;
    if (pick.ok()) number = PickedNumber(pick.value.first);
    if (!number) {
      parcel.SetColor(cad::kMarkRed);
      return;
    }
    ParcelXData r = ReadParcelXData(parcel);
    if (KeyIsDown(s)) {
      parcel.SetColor(cad::kMarkRed);
      return;
    }
    if (!r.has(kItemNumber)) {
      // Nothing can take the number: the parcel stays red, the text stays.
      parcel.SetColor(cad::kMarkRed);
      u.Prompt("宗地 " + parcel.Handle() + " 没有宗地属性，未编号");
      continue;
    }
    r.setText(kItemNumber, *number);
    std::string missing;
    if (!WriteParcelXData(parcel, r, &missing)) {
      parcel.SetColor(cad::kMarkRed);
      ReportUnwritten(parcel, missing);
      continue;
    }
    // The number is stored: the number text has served, unless it is a
    // note of some parcel.
    EntityRef picked = pick.value.first;
    // GetCassCode being empty marks a plain text; a coded text is kept.
    if (GetCassCode(picked).empty()) picked.Delete();
    // Orange marks a numbered parcel, which the colour filter above leaves out of the next run.
    parcel.SetColor(cad::kMarkOrange);
    parcel.Update();
    u.Prompt("已更改为:" + *number);
  }
}

void Command13(Session &s) {
  if (!cad::AttachAcad(s)) return;
  Front(s);
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  doc->GetUtility().Prompt("按ESC可退出");
  auto walk = SelectParcels(s, false, {{0, std::string("text")}, {8, std::string("jzd")}});
  if (!walk) return;
  for (EntityRef &e : walk->items) {
    if (KeyIsDown(s)) {
      e.SetColor(cad::kMarkRed);
      return;
    }
    ZoomTo(s, e, 10);
    // Only number notes are rewritten, through NumberPattern with pattern "0"; other texts on the
    // layer are only zoomed to.
    if (GetCassCode(e) != kNumberNoteCode) continue;
    auto str = e.TextString();
    if (!str) continue;
    e.SetTextString(NumberPattern(str.value, "0"));
    e.Update();
  }
}

void Command20(Session &s) {
  auto walk = SelectParcels(s, true, {{0, std::string("text")}, {8, std::string("jzd")}});
  if (!walk) return;
  for (EntityRef &e : walk->items) {
    ZoomTo(s, e, 30);
    e.SetColor(cad::kMarkRed);
    const std::string code = GetCassCode(e);
    // Owner notes are moved by (-1, -0.9), set to height 1.2 and turned green; number notes turn
    // white; any other text stays red.
    if (code == kOwnerNoteCode) {
      e.Move({0, 0, 0}, {-1.0, -0.9, 0});
      e.SetHeight(1.2);
      e.SetColor(cad::kMarkGreen);
    } else if (code == kNumberNoteCode) {
      e.SetColor(cad::kMarkWhite);
    }
  }
  s.ui.messageBox("已经处理完成", "提示", MsgIcon::Exclamation);
}

// ---- the four boundaries

const int kSideItems[4] = {kItemEast, kItemSouth, kItemWest, kItemNorth};
const char *const kSideNames[4] = {"东至", "南至", "西至", "北至"};

// The sides a record lacks, named as the window names them ("西至、北至"),
// "四至" when it lacks all four; "" when it has them all.
std::string LackingSides(const ParcelXData &r) {
  std::string out;
  int lacking = 0;
  for (int k = 0; k < 4; ++k) {
    if (r.has(kSideItems[k])) continue;
    // E.g. a record with only east and south gives "西至、北至".
    out += (out.empty() ? "" : "、") + std::string(kSideNames[k]);
    ++lacking;
  }
  // A record lacking all four sides gives "四至" rather than all four names.
  return lacking == 4 ? "四至" : out;
}

void Changed(BoundaryWalkState &state) {
  if (state.changed) state.changed();
}

// The entity of a handle, or an empty reference with a line saying so.
std::optional<EntityRef> Resolve(cad::Document &doc, const std::string &handle) {
  auto e = doc.HandleToObject(handle);
  if (e) return e.value;
  // The walk goes on past a handle that no longer resolves; only the prompt line records it.
  doc.GetUtility().Prompt("宗地 " + handle + " 已不在图中，跳过");
  return std::nullopt;
}

void LoadBoundaries(Session &s, cad::Document &doc, BoundaryWalkState &state,
                    const std::string &handle) {
  auto e = Resolve(doc, handle);
  if (!e) return;
  ZoomTo(s, *e, 30);
  const ParcelXData r = ReadParcelXData(*e);
  // A side the record lacks is not shown: its box keeps its text.
  for (int k = 0; k < 4; ++k)
    if (r.has(kSideItems[k])) state.boxes[k] = r.text(kSideItems[k]);
  // Cyan marks the parcel now loaded; Command2 turns it red once confirmed.
  e->SetColor(cad::kMarkCyan);
  e->Update();
}

}  // namespace

// ---- menu commands

void CASSZDBAK_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  // An empty choice or a folder that FolderOrSay rejects ends the command before anything is
  // selected.
  const std::string folder = getpath(s, "请选择要备份的目录");
  if (folder.empty() || !FolderOrSay(s.ui, folder)) return;
  s.ui.messageBox("输出目录:" + folder, "数据保存目录", MsgIcon::Exclamation);
  Front(s);
  cad::Document *doc = cad::ActiveDocument(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  // Both kinds of polyline: old-style parcels are parcels too.
  ss->Select(cad::SelectMode::All, {}, {}, ParcelFilter("JZD"));
  cad::Utility &u = doc->GetUtility();
  std::vector<std::string> failed;
  std::vector<QuestionMark> marks;
  long n = 0;
  for (EntityRef &e : ss->Items()) {
    ++n;
    // Files are numbered from 1 in the selection set's order, so a rerun overwrites the files of
    // the same numbers.
    const std::string name = "宗地备份-" + Count(n) + ".txt";
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    u.Prompt("输出文件:" + path.string());
    const ParcelXData r = ReadParcelXData(e);
    const std::optional<ParcelNote> note = ReadParcelNote(e);
    // One file per parcel: its record items, its vertices, EOF, then its note lines.
    GbkFile out(path);
    for (const std::string &line : BackupLines(r.items, Vertices(e), note)) out.line(line, r, note);
    // One flush for the whole folder at the end, not one per file.
    if (out.commit(false))
      marks.insert(marks.end(), out.questionMarks().begin(), out.questionMarks().end());
    else
      failed.push_back(path.string());
  }
  // The one flush for the folder, after every file has been written.
  SyncFileSystem(folder);
  if (failed.empty()) {
    u.Prompt("已完成备份！");
  } else {
    for (const std::string &p : failed) u.Prompt("未能写出文件:" + p);
  }
  SayQuestionMarks(s, marks);
}

void CASSZDYBH_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::ShowAcad(s);
  cad::SelectionSets sets = doc->GetSelectionSets();
  // A set named "text" already in the drawing is removed first, so Add below can create it afresh.
  if (sets.Item("text")) sets.Delete("text");
  Front(s);
  cad::Utility &u = doc->GetUtility();
  auto whole = [&](const std::string &prompt) -> long {
    auto v = u.GetInteger(prompt);
    return v ? v.value : 0;
  };
  // A cancelled or zero answer takes the default shown in the prompt: 1, 1 and 0.5.
  long street = whole("请输入街道号:<01>/:");
  if (street == 0) street = 1;
  long block = whole("请输入街坊号:<01>/:");
  if (block == 0) block = 1;
  // The size is read as a whole number, so a fraction cannot be typed; only the 0.5 default gives
  // one.
  double size = static_cast<double>(whole("宗地编号大小:<0.5>/:"));
  if (size == 0) size = 0.5;
  auto added = sets.Add("text");
  if (!added) return;
  cad::SelectionSet *ss = added.value;
  ss->SelectOnScreen({{0, std::string("text")}, {8, std::string("JMD,laf")}});
  std::vector<std::pair<double, double>> positions;
  for (const EntityRef &e : ss->Items()) {
    auto p = e.InsertionPoint();
    // A text without a readable insertion point counts at (0, 0).
    positions.emplace_back(p ? p.value.x : 0, p ? p.value.y : 0);
  }
  if (positions.empty()) {
    u.Prompt("无选择到文字位置！程序结束。");
    return;
  }
  u.Prompt("程序正在处理...");
  cad::ModelSpace ms = doc->GetModelSpace();
  int last = 0;
  for (const NumberedText &t : PreNumberBands(positions)) {
    last = t.serial;
    // Each number is placed 0.8 right of and 0.7 below the rounded text position, and the same
    // point is set as the alignment point.
    const Point3 at{t.x + 0.8, t.y - 0.7, 0};
    auto text = ms.AddText(PreNumberText(street, block, t.serial), at, size);
    if (!text) continue;
    text.value.SetAlignment(10);  // middle centre
    text.value.SetTextAlignmentPoint(at);
    text.value.Update();
    text.value.SetColor(cad::kMarkBlue);
  }
  // The bands hand out serials in increasing order, so the last one is the largest.
  u.Prompt("程序结束!最大号:" + Count(last));
}

// ---- the parcel-check window

const std::vector<std::string> &CheckButtons() {
  // Names in the window's order; the table checks and the named commands of RunCheckButton
  // together cover every entry.
  static const std::vector<std::string> buttons = {
      "Command18", "Command19", "Command16", "Command4",  "Command5",  "Command6",
      "Command7",  "Command8",  "Command2",  "Command9",  "Command1",  "Command15",
      "Command17", "Command10", "Command13", "Command20", "Command22", "Command23",
      "Command12", "Command24", "Command11", "Command14", "Command25", "Command3"};
  return buttons;
}

void RunCheckButton(Session &s, CheckWindowState &state, const std::string &button) {
  // A button found in the check table runs the common check; a name known to neither does nothing.
  if (const ParcelCheck *check = FindParcelCheck(button)) return CommonCheck(s, *check);
  if (button == "Command18") return Command18(s);
  if (button == "Command16") return Command16(s);
  if (button == "Command17") return Command17(s);
  if (button == "Command22") return Command22(s);
  if (button == "Command23") return Command23(s);
  if (button == "Command25") return Command25(s, state);
  if (button == "Command3") return Command3(s);
  if (button == "Command10") return Command10(s);
  if (button == "Command11") return Command11(s);
  if (button == "Command14") return Command14(s, state);
  if (button == "Command24") return Command24(s);
  if (button == "Command12") return Command12(s);
  if (button == "Command13") return Command13(s);
  if (button == "Command20") return Command20(s);
}

// ---- the four-boundaries window

void Ment_sz_Command1_Click(Session &s, BoundaryWalkState &state) {
  if (!cad::AttachAcad(s)) return;
  auto walk = SelectParcels(s, false);
  if (!walk) return;
  state.list.clear();
  // Handles are stored in reverse selection order, and the walk follows that order.
  for (auto it = walk->items.rbegin(); it != walk->items.rend(); ++it)
    state.list.push_back(it->Handle());
  state.count = static_cast<int>(walk->items.size());
  // Position 1 while the first parcel loads; position 2 afterwards means parcel 1 is shown and the
  // next press confirms it.
  state.position = 1;
  // The title shows how many parcels were selected.
  state.title = Count(state.count);
  state.topmost = true;
  Front(s);
  if (!state.list.empty()) LoadBoundaries(s, *walk->doc, state, state.list.front());
  state.position = 2;
  Changed(state);
  if (state.focusEast) state.focusEast();
}

void Ment_sz_Command2_Click(Session &s, BoundaryWalkState &state) {
  if (!cad::AttachAcad(s)) return;
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  // k is the parcel on screen, one behind position. With three parcels: position 2 writes list[0]
  // and loads list[1]; position 4 writes list[2] and, as 4 > count, ends with the message.
  const int k = state.position - 1;
  if (k >= 1 && k <= static_cast<int>(state.list.size())) {
    const std::string &handle = state.list[static_cast<std::size_t>(k - 1)];
    if (auto e = Resolve(*doc, handle)) {
      ParcelXData r = ReadParcelXData(*e);
      const std::string lacking = LackingSides(r);
      const std::string name = "宗地 " + ParcelName(*e, r);
      // The sides the record has are written and the parcel is marked as
      // confirmed; a side it lacks (all four where it has no record) is
      // named as not written. A write that fails leaves it unmarked.
      bool confirmed = true;
      // The sides are written only when the record holds an east item; then all four boxes go in.
      if (r.has(kItemEast)) {
        for (int side = 0; side < 4; ++side) r.setText(kSideItems[side], state.boxes[side]);
        std::string missing;
        confirmed = WriteParcelXData(*e, r, &missing).ok();
        if (!confirmed) ReportUnwritten(*e, missing);
      }
      // A parcel with no east item is still marked red, and the prompts below name what went
      // unwritten.
      if (confirmed) {
        e->SetColor(cad::kMarkRed);
        e->Update();
        cad::Utility &u = doc->GetUtility();
        if (r.empty())
          u.Prompt(name + " 没有宗地属性记录，四至未写入");
        else if (!lacking.empty())
          u.Prompt(name + " 的宗地属性记录没有" + lacking + "，" + lacking + "未写入");
      }
    }
  }
  // n is the next parcel to load; past count the walk ends and position stays where it is.
  const int n = state.position;
  if (n > state.count) {
    s.ui.messageBox("已完成处理", "", MsgIcon::Exclamation);
    return;
  }
  // Before any selection there is no parcel n; the position moves on all the
  // same, so that the next press reports the end.
  state.position = n + 1;
  Front(s);
  if (n >= 1 && n <= static_cast<int>(state.list.size()))
    LoadBoundaries(s, *doc, state, state.list[static_cast<std::size_t>(n - 1)]);
  Changed(state);
  if (state.focusEast) state.focusEast();
}

void Ment_sz_Label_Click(Session &s, BoundaryWalkState &state, int side) {
  // A side outside 0 … 3 is ignored.
  if (side < 0 || side > 3) return;
  auto text = PickText(s);
  if (!text) return;
  // The picked text goes into the box only when its string can be read, and the window is told.
  if (auto str = text->TextString()) {
    state.boxes[static_cast<std::size_t>(side)] = str.value;
    Changed(state);
  }
}

}  // namespace varnoth::parcels
