#include <algorithm>

#include "cad/automation/xdata.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "parcels/parcels.h"

namespace varnoth::parcels {

const std::array<std::string_view, 32> &ParcelKeys() {
  static const std::array<std::string_view, 32> keys = {
      "QHDM",  "SJZGBM",  "FRDBXM",  "FRDBZMS", "FRDBDH", "DLRXM",  "DLRSFZ", "DLRDH",
      "TXDZ",  "TDZL",    "DONGZHI", "NANZHI",  "XIZHI",  "BEIZHI", "QSLYZM", "PZTDYT",
      "TDSYZ", "SBJZWQS", "YBDJH",   "TDZH",    "SHRQ",   "DJRQ",   "ZZRQ",   "DWXZ",
      "QSXZ",  "SYQLX",   "TDDJ",    "MPH",     "TUFU",   "JZMJ",   "BDDJ",   "SBDJ"};
  return keys;
}

const std::vector<std::string> &LandUseClassList() {
  static const std::vector<std::string> list = {"011水田",
                                                "012水浇地",
                                                "013旱地",
                                                "021果园",
                                                "022茶园",
                                                "023其他园地",
                                                "031有林地",
                                                "032灌木林地",
                                                "033其他林地",
                                                "041天然牧草地",
                                                "042人工牧草地",
                                                "043其他草地",
                                                "051批发零售用地",
                                                "052住宿餐饮用地",
                                                "053商务金融用地",
                                                "054其他商服用地",
                                                "061工业用地",
                                                "062采矿用地",
                                                "063仓储用地",
                                                "071城镇住宅用地",
                                                "072农村宅基地",
                                                "081机关团体用地",
                                                "082新闻出版用地",
                                                "083科教用地",
                                                "084医卫慈善用地",
                                                "085文体娱乐用地",
                                                "086公共设施用地",
                                                "087公园与绿地",
                                                "088风景名胜设施用地",
                                                "091军事设施用地",
                                                "092使领馆用地",
                                                "093监教场所用地",
                                                "094宗教用地",
                                                "095殡葬用地",
                                                "101铁路用地",
                                                "102公路用地",
                                                "103街巷用地",
                                                "104农村道路",
                                                "105机场用地",
                                                "106港口码头用地",
                                                "107管道运输用地",
                                                "111河流水面",
                                                "112湖泊水面",
                                                "113水库水面",
                                                "114坑塘水面",
                                                "115沿海滩涂",
                                                "116内陆滩涂",
                                                "117沟渠",
                                                "118水工建筑用地",
                                                "119冰川及永久积雪",
                                                "121空闲地",
                                                "122设施农用地",
                                                "123田坎",
                                                "124盐碱地",
                                                "125沼泽地",
                                                "126沙地",
                                                "127裸地"};
  return list;
}

std::size_t RecordStart(const cad::XItems &items) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].code == 1001 && UpperAscii(cad::VariantText(items[i].value)) == "SOUTH") return i;
  return 0;
}

std::string ParcelXData::text(int i) const {
  if (!has(i)) return {};
  return cad::VariantText(items[start + static_cast<std::size_t>(i)].value);
}

std::string ParcelXData::trimmed(int i) const { return TrimBlanks(text(i)); }

void ParcelXData::setText(int i, const std::string &value) {
  if (has(i)) items[start + static_cast<std::size_t>(i)].value = value;
}

cad::XItems ParcelXData::record() const {
  return cad::XItems(items.begin() + static_cast<std::ptrdiff_t>(std::min(start, items.size())),
                     items.end());
}

std::string CassCodeOf(const cad::XItems &items) {
  const std::size_t at = RecordStart(items) + 1;
  return at < items.size() ? cad::VariantText(items[at].value) : std::string();
}

std::string GetCassCode(const cad::EntityRef &e) {
  auto x = e.GetXData();
  return x ? CassCodeOf(x.value) : std::string();
}

ParcelXData ReadParcelXData(const cad::EntityRef &boundary) {
  ParcelXData out;
  if (auto x = boundary.GetXData()) out.items = std::move(x.value);
  out.start = RecordStart(out.items);
  return out;
}

std::vector<std::string> UnregisteredApplications(cad::Document &doc, const cad::XItems &items) {
  std::vector<std::string> out;
  cad::NamedTable apps = doc.RegisteredApplications();
  for (const cad::XItem &it : items) {
    if (it.code != 1001) continue;
    const std::string name = cad::VariantText(it.value);
    if (!apps.Item(name) && std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
  }
  return out;
}

cad::Status WriteParcelXData(cad::EntityRef &boundary, const ParcelXData &record,
                             std::string *missing) {
  const cad::XItems items = record.record();
  if (missing && boundary.document()) {
    const auto names = UnregisteredApplications(*boundary.document(), items);
    if (!names.empty()) {
      *missing = names.front();
      return cad::Fail(cad::kHrKeyNotFound);
    }
  }
  return boundary.SetXData(items);
}

std::optional<ParcelNote> ReadParcelNote(const cad::EntityRef &boundary) {
  if (!boundary.HasExtensionDictionary() || !boundary.document()) return std::nullopt;
  cad::EntityRef e = boundary;
  auto dict = e.GetExtensionDictionary();
  if (!dict) return std::nullopt;
  cad::Dictionaries dicts = boundary.document()->GetDictionaries();
  auto xr = dicts.GetObject(dict.value, std::string(kNoteKey));
  if (!xr) return std::nullopt;
  auto data = dicts.GetXRecordData(xr.value);
  if (!data) return std::nullopt;
  ParcelNote note;
  std::size_t k = 0;
  for (const cad::Pair &p : data.value)
    if (p.code == 1 && k < note.size()) note[k++] = p.value;
  return note;
}

cad::Status WriteParcelNote(cad::EntityRef &boundary, const ParcelNote &note) {
  if (!boundary.document()) return cad::Fail(cad::kHrDeleted);
  auto dict = boundary.GetExtensionDictionary();
  if (!dict) return dict;
  cad::Dictionaries dicts = boundary.document()->GetDictionaries();
  auto xr = dicts.AddXRecord(dict.value, std::string(kNoteKey));
  if (!xr) return xr;
  return dicts.SetXRecordData(xr.value, {{1, note[0]}, {1, note[1]}, {1, note[2]}});
}

cad::XItems BuildParcelXData(const std::array<std::string, kParcelItems> &values) {
  cad::XItems items;
  items.reserve(kParcelItems);
  items.push_back({1001, std::string("SOUTH")});
  items.push_back({1000, std::string(kBoundaryCode)});
  for (int i = kItemNumber; i <= kItemLandUse; ++i) items.push_back({1000, values[i]});
  for (int k = 0; k < 32; ++k) {
    const int at = 6 + 2 * k;
    items.push_back({1001, std::string(ParcelKeys()[k])});
    if (at >= 64) {
      // Made in place: GCC takes the move of a variant holding a number for
      // a read of the string it might hold.
      cad::XItem &number = items.emplace_back();
      number.code = 1040;
      number.value = LeadingNumber(values[at]);
    } else if (at == kItemGrade) {
      items.push_back({1000, UpperAscii(values[at])});
    } else {
      items.push_back({1000, values[at]});
    }
  }
  return items;
}

std::string NumberNoteText(std::string_view number) {
  if (number.empty()) return {};
  const std::string tail = CharRight(number, 5);
  if (tail.find_first_not_of("0123456789") != std::string::npos) return std::string(number);
  const std::size_t nz = tail.find_first_not_of('0');
  return nz == std::string::npos ? "0" : tail.substr(nz);
}

std::string LandUseNoteText(std::string_view landUse) {
  if (TextLength(landUse) > 3) return CharLeft(landUse, 3);
  return NumberPattern(landUse, "000");
}

ParcelMembers FindParcelMembers(const std::vector<cad::EntityRef> &selected) {
  ParcelMembers m;
  for (const cad::EntityRef &e : selected) {
    const std::string code = GetCassCode(e);
    if (code == kBoundaryCode)
      m.boundary = e;
    else if (code == kNumberNoteCode)
      m.numberNote = e;
    else if (code == kLandUseNoteCode)
      m.landUseNote = e;
    else if (code == kOwnerNoteCode)
      m.ownerNote = e;
  }
  return m;
}

}  // namespace varnoth::parcels
