/*
 * Holds the parcel entry form's logic apart from its widgets: a fixed table of 39 fields maps each
 * tab position to an item of the parcel's extended-data record, a slot of its note record, or
 * neither. CassdjLoad fills an EntryState from the parcel picked in the drawing, its record, its
 * note and a document-number file. CassdjPick and CassdjCopyDate edit single values. CassdjConfirm
 * checks everything, then writes the record, the note and three texts back. The state's four
 * handles are set only by loading and are what confirming writes to, so a load must come first.
 */
#include "parcels/entry.h"

#include "cad/automation/acad_link.h"
#include "cad/model/undo.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "parcels/parcel_logic.h"
#include "parcels/parcels.h"
#include "parcels/walk.h"

namespace varnoth::parcels {

const std::vector<EntryField> &EntryFields() {
  using K = FieldKind;
  // Built once on first call and shared by every caller, so field indices stay fixed; kFieldArea
  // (38) and kSheetField (37) depend on this order, and inserting a row shifts them. Each row
  // gives caption, kind, record item, note slot, initial value and list choices. The trailing true
  // marks the six fields whose caption picks a text: number, owner and the four boundaries.
  static const std::vector<EntryField> fields = {
      {"宗地号：", K::Text, 2, -1, "", {}, true},
      {"权利人：", K::Text, 3, -1, "", {}, true},
      {"土地利用类别：", K::List, 4, -1, "", {}},
      {"界址点等级", K::Text, 6, -1, "", {}},
      {"原宗地编号：", K::Text, 42, -1, "", {}},
      {"土地证号：", K::Text, 44, -1, "", {}},
      {"门牌号：", K::Text, 60, -1, "", {}},
      {"法人代表：", K::Text, 10, -1, "", {}},
      {"身份证：", K::Text, 12, -1, "", {}},
      {"电话：", K::Text, 14, -1, "", {}},
      {"土地座落：", K::Text, 24, -1, "", {}},
      {"终止日期：", K::Text, 50, -1, "", {}},
      {"权属性质：", K::List, 54, -1, "", {"国有土地使用权", "集体土地所有权", "集体土地使用权"}},
      {"使用权类型：", K::List, 56, -1, "", {"划拨", "出让", "入股"}},
      {"批准用途：", K::Text, 36, -1, "住宅", {}},
      {"使用权面积：", K::Text, -1, 2, "", {}},
      {"登记日期：", K::Text, 48, -1, "", {}},
      {"审核日期：", K::Text, 46, -1, "", {}},
      {"单位性质：", K::List, 52, -1, "", {"国有", "集体", "私营"}},
      {"", K::Memo, -1, 0, "附记\r\n", {}},
      {"", K::Memo, -1, 1, "界址线类别：界址线\r\n位置：\r\n", {}},
      {"东至：", K::Text, 26, -1, "", {}, true},
      {"南至：", K::Text, 28, -1, "", {}, true},
      {"西至：", K::Text, 30, -1, "", {}, true},
      {"北至：", K::Text, 32, -1, "", {}, true},
      {"主管部门：", K::Text, 8, -1, "", {}},
      {"申报建筑物权属：", K::Text, 40, -1, "", {}},
      {"代理人：", K::Text, 16, -1, "", {}},
      {"身份证：", K::Text, 18, -1, "", {}},
      {"电话：", K::Text, 20, -1, "", {}},
      {"通讯地址：", K::Text, 22, -1, "", {}},
      {"权属来源：", K::Text, 34, -1, "", {}},
      {"土地所有者：", K::Text, 38, -1, "", {}},
      {"申报地价：", K::Text, 68, -1, "", {}},
      {"标定地价：", K::Text, 66, -1, "", {}},
      {"土地等级：", K::List, 58, -1, "", {"一级", "二级", "三级", "四级", "五级"}},
      {"建筑面积：", K::Text, 64, -1, "", {}},
      {"所在图幅：", K::Text, 62, -1, "", {}},
      {"宗地面积：", K::ReadOnly, -1, -1, "", {}},
  };
  return fields;
}

// Linear search that returns the first field whose item matches, or -1; for example, item 54 gives
// 12 (权属性质).
int FieldOfItem(int item) {
  const auto &f = EntryFields();
  for (std::size_t i = 0; i < f.size(); ++i)
    if (f[i].item == item) return static_cast<int>(i);
  return -1;
}

// Same search over note slots: 0 and 1 give the two memo boxes (19, 20), and 2 gives 使用权面积 (15).
int FieldOfNote(int note) {
  const auto &f = EntryFields();
  for (std::size_t i = 0; i < f.size(); ++i)
    if (f[i].note == note) return static_cast<int>(i);
  return -1;
}

int RegisterDateField() { return FieldOfItem(kItemRegisterDate); }
int ReviewDateField() { return FieldOfItem(kItemReviewDate); }
int UseAreaField() { return FieldOfNote(2); }

EntryState::EntryState() {
  // Each value starts from its row's initial text, so values holds one entry per field in table
  // order, and indexing by field number is valid.
  for (const EntryField &f : EntryFields()) values.emplace_back(f.initial);
}

void EntryState::noteChanged() {
  // Compares the use-area value with the parcel area; when DifferenceLabel yields nothing, the
  // previous label text stays.
  if (auto label = DifferenceLabel(values[UseAreaField()], values[kFieldArea])) difference = *label;
}

namespace {

// Index of 所在图幅 in the field table.
const int kSheetField = 37;

// The error path of "确定": the error's number, then why in words.
void ConfirmFailed(Session &s, long hr, const std::string &why) {
  // Shown with a stop icon and an empty caption; every caller returns false right after, so the
  // window stays open.
  s.ui.messageBox("输入错误或其它:" + PlainNumber(static_cast<double>(hr)) + "\r\n" + why, "",
                  MsgIcon::Stop);
}

// Names joined by "、".
std::string Listed(const std::vector<std::string> &names) {
  std::string text;
  // The separator goes only between names: {"界址线", "地类注记"} gives "界址线、地类注记", and an empty list
  // gives an empty string.
  for (const std::string &n : names) text += (text.empty() ? "" : "、") + n;
  return text;
}

}  // namespace

void CassdjLoad(Session &s, EntryState &state) {
  // Starts from a fresh state, so nothing from an earlier load survives, the four handles
  // included.
  state = EntryState();
  cad::Document *doc = nullptr;
  // Attaches silently: with no host or no drawing, doc stays null and the form opens with
  // defaults, with the sheet computed from (0, 0).
  if (cad::AttachAcad(s, cad::AttachReport::Silent)) {
    Front(s);
    doc = cad::ActiveDocumentIfAny(s);
  }
  double e0 = 0, n0 = 0;
  cad::EntityRef boundary;
  if (doc) {
    cad::SelectionSets sets = doc->GetSelectionSets();
    // A leftover set named "text" is deleted first so that Add can take the name again.
    if (sets.Item("text")) sets.Delete("text");
    doc->SetVariable("PICKSTYLE", 1L);
    if (auto set = sets.Add("text")) {
      set.value->SelectOnScreen();
      const ParcelMembers m = FindParcelMembers(set.value->Items());
      boundary = m.boundary;
      // Each member found is kept as a handle, empty when absent; CassdjConfirm later resolves
      // these handles and refuses to write while any is empty.
      state.boundary = m.boundary.valid() ? m.boundary.Handle() : "";
      state.numberNote = m.numberNote.valid() ? m.numberNote.Handle() : "";
      state.landUseNote = m.landUseNote.valid() ? m.landUseNote.Handle() : "";
      state.ownerNote = m.ownerNote.valid() ? m.ownerNote.Handle() : "";
    }
  }
  if (boundary.valid()) {
    const ParcelXData r = ReadParcelXData(boundary);
    for (std::size_t f = 0; f < EntryFields().size(); ++f) {
      const int item = EntryFields()[f].item;
      // Only item fields present in the record overwrite their initial value.
      if (item >= 0 && r.has(item)) state.values[f] = r.text(item);
    }
    // The area is formatted to three decimals, so 1234.5678 becomes "1234.568".
    if (auto area = boundary.Area()) state.values[kFieldArea] = NumberPattern(area.value, "0.000");
    if (auto box = boundary.GetBoundingBox()) {
      // The bounding box's first corner feeds ParcelSheet below.
      e0 = box.value.first.x;
      n0 = box.value.first.y;
    }
  }
  try {
    // Read on every load; a missing file throws, and the catch below absorbs it.
    const auto lines = ReadLines(s.paths.MapExistingPath("d:\\文号.txt"));
    const int cert = FieldOfItem(kItemCertificate);
    // The first line fills the certificate field only when that field is blank, so a number
    // already in the record wins.
    if (!lines.empty() && TrimBlanks(state.values[cert]).empty())
      state.values[cert] = lines.front();
  } catch (const std::exception &) {
    // No document-number file: nothing changes.
  }
  state.values[kSheetField] = ParcelSheet(e0, n0);
  if (boundary.valid() && boundary.HasExtensionDictionary()) {
    state.status = "扩展字典：有";
    if (auto note = ReadParcelNote(boundary)) {
      // Slots 0 to 2 fill the two memo boxes and 使用权面积.
      for (int k = 0; k < 3; ++k) state.values[FieldOfNote(k)] = (*note)[k];
      // The boxes changed: the difference label follows them.
      state.noteChanged();
    }
  }
  // Blank 权属性质 and 使用权类型 get default values after everything else has loaded, so they never open
  // empty.
  const int kind = FieldOfItem(54), right = FieldOfItem(56);
  if (TrimBlanks(state.values[kind]).empty()) state.values[kind] = " 国有土地使用权";
  if (TrimBlanks(state.values[right]).empty()) state.values[right] = " 出让";
}

bool CassdjConfirm(Session &s, EntryState &state) {
  // The parcel number must have a TextLength of exactly 9; this is checked before the host is
  // contacted.
  if (TextLength(state.values[kFieldNumber]) != 9) {
    s.ui.messageBox("宗地号不正确！", "Err", MsgIcon::Stop);
    return false;
  }
  // With the host running and no drawing open, the person is told so as by
  // every command, and nothing else happens.
  cad::AttachAcad(s, cad::AttachReport::Silent);
  cad::Document *doc = cad::ActiveDocument(s);
  if (!doc) {
    if (!cad::HostRunning(s)) ConfirmFailed(s, cad::kHrNoHost, "绘图程序没有运行。");
    return false;
  }
  Front(s);
  // Everything is resolved and checked before anything is written, so that
  // a failure leaves the parcel as it was.
  cad::EntityRef members[4];
  const std::string *handles[4] = {&state.boundary, &state.landUseNote, &state.numberNote,
                                   &state.ownerNote};
  const char *const names[4] = {"界址线", "地类注记", "宗地号注记", "权利人注记"};
  std::vector<std::string> unpicked, gone;
  // Named in the order the dialog shows them: the number before the land use.
  for (const int k : {0, 2, 1, 3}) {
    // The handles and names arrays share index k: 0 is the boundary, 1 the land-use note, 2 the
    // number note, 3 the owner note. An empty handle counts as unpicked, and one that no longer
    // resolves counts as gone.
    auto e = doc->HandleToObject(*handles[k]);
    if (handles[k]->empty())
      unpicked.push_back(names[k]);
    else if (!e)
      gone.push_back(names[k]);
    else
      members[k] = e.value;
  }
  // Both lists can be reported in one message.
  if (!unpicked.empty() || !gone.empty()) {
    std::string why;
    if (!unpicked.empty())
      why = "选取的实体中没有宗地的" + Listed(unpicked) + "（打开本窗口时选取整个宗地）。";
    if (!gone.empty()) why += "宗地的" + Listed(gone) + "已不在当前图形中。";
    ConfirmFailed(s, cad::kHrKeyNotFound, why);
    return false;
  }
  // Values are placed by record item rather than by field. Fields without an item (the memo boxes,
  // use area and area) are left out; the notes travel separately.
  std::array<std::string, kParcelItems> values;
  for (std::size_t f = 0; f < EntryFields().size(); ++f) {
    const int item = EntryFields()[f].item;
    if (item >= 0) values[static_cast<std::size_t>(item)] = state.values[f];
  }
  ParcelXData record;
  record.items = BuildParcelXData(values);
  // The write is refused before it starts when the drawing lacks a registered application the
  // record names; each missing one is also echoed on the command line.
  const auto missing = UnregisteredApplications(*doc, record.items);
  if (!missing.empty()) {
    for (const std::string &app : missing) doc->GetUtility().Prompt("图中未注册应用程序: " + app);
    ConfirmFailed(s, cad::kHrKeyNotFound, "图中未注册应用程序 " + Listed(missing) + "。");
    return false;
  }
  ParcelNote note{state.values[FieldOfNote(0)], state.values[FieldOfNote(1)],
                  state.values[FieldOfNote(2)]};
  // A box holding nothing but its caption text is written as empty.
  if (note[0] == "附记") note[0].clear();
  if (note[1] == "界址线类别：  界址线位置：") note[1].clear();
  // All or nothing: a write that fails takes back what this "确定" wrote.
  cad::UndoJournal &journal = doc->drawing().journal();
  // Journal position before the first write; rollback(mark) undoes every write made after it.
  const std::size_t mark = journal.rollbackPoint();
  const std::string landUse = LandUseNoteText(state.values[kFieldLandUse]);
  // Written in this order, each only when all earlier ones succeeded: record and note on the
  // boundary, then the land-use, owner and number texts.
  cad::Status st = WriteParcelXData(members[0], record);
  if (st) st = WriteParcelNote(members[0], note);
  if (st) st = members[1].SetTextString(landUse);
  if (st) st = members[3].SetTextString(state.values[kFieldOwner]);
  if (st) st = members[2].SetTextString(NumberNoteText(state.values[kFieldNumber]));
  if (!st) {
    journal.rollback(mark);
    ConfirmFailed(
        s, st.hr,
        "写入宗地的记录或注记失败" + (st.message.empty() ? "" : "：" + st.message) + "。");
    return false;
  }
  members[0].Update();
  doc->GetUtility().Prompt("成功录入数据!");
  // The field keeps the land-use text exactly as it was written to the drawing.
  state.values[kFieldLandUse] = landUse;
  // Resets the PICKSTYLE that loading set to 1.
  doc->SetVariable("PICKSTYLE", 0L);
  return true;
}

void CassdjCancel(Session &s) {
  // Only prompts; the state is left as it is.
  if (cad::Document *doc = cad::ActiveDocumentIfAny(s)) doc->GetUtility().Prompt("已取消操作!");
}

void CassdjPick(Session &s, EntryState &state, int field) {
  // Out-of-range fields and fields without the pick flag are ignored.
  if (field < 0 || field >= static_cast<int>(EntryFields().size()) || !EntryFields()[field].pick)
    return;
  auto picked = PickText(s);
  // No pick, or a pick with no text string, leaves everything unchanged.
  if (!picked) return;
  cad::EntityRef text = *picked;
  auto str = text.TextString();
  if (!str) return;
  // The number and the owner keep what they hold when the text is blank;
  // the four boundaries take it as it is.
  const bool mustHold = field == kFieldNumber || field == kFieldOwner;
  // A blank text picked for 东至 empties that field, while a blank one picked for 宗地号 leaves the old
  // number in place.
  if (!mustHold || !TrimBlanks(str.value).empty())
    state.values[static_cast<std::size_t>(field)] = str.value;
  // A plain text has served, a blank one too; a note of some parcel stays
  // where it is.
  if (GetCassCode(text).empty()) text.Delete();
}

bool CassdjCopyDate(Session &s, EntryState &state, bool *asked) {
  const int from = RegisterDateField(), to = ReviewDateField();
  // asked is optional; when it is given, it reports whether the question below was shown.
  if (asked) *asked = false;
  // Overwriting a non-blank 审核日期 needs a Yes; No returns false with both dates unchanged.
  if (!TrimBlanks(state.values[to]).empty()) {
    if (asked) *asked = true;
    if (s.ui.messageBox("已有数据，是否修改？", "提示", MsgIcon::Exclamation, MsgButtons::YesNo) !=
        MsgResult::Yes)
      return false;
  }
  // A blank 登记日期 is copied too.
  state.values[to] = state.values[from];
  return true;
}

}  // namespace varnoth::parcels
