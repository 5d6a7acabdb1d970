#include "office/xlsx.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <type_traits>

#include "common/pages.h"
#include "common/textfile.h"
#include "office/cell_format.h"
#include "office/package.h"

namespace varnoth::office {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kParse = kPackageParse;

const char *const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// ---- numbers -------------------------------------------------------------------

std::string NumberXml(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double XmlNumber(const char *s) {
  double v = 0;
  const char *end = s + std::strlen(s);
  while (s < end && *s == ' ') ++s;
  // A magnitude beyond the double range is infinite (never a silent 0).
  if (std::from_chars(s, end, v).ec == std::errc::result_out_of_range) v = std::strtod(s, nullptr);
  return v;
}

// ---- what a reading holds ---------------------------------------------------------

// The room a text takes besides its string: none when the string holds it.
std::uint64_t TextRoom(const std::string &text) {
  return text.capacity() > 15 ? text.capacity() + 17 : 0;
}

// Counts what reading a package holds (the workbook's `held`), refusing the
// package, naming the file and the part read, once that passes its bound.
class Holder {
 public:
  Holder(Workbook::Stored &st, const std::string &path) : st_(st), path_(path) {}
  // `bytes` more held, read from `part`: false, holding nothing more, when
  // they pass the bound.
  bool hold(std::uint64_t bytes, const std::string &part) {
    if (bytes > st_.heldBound - std::min(st_.held, st_.heldBound)) {
      if (refused_.ok())
        refused_ = Failed("不能读取“" + path_ + "”：" + TooMuchHeld(part, st_.heldBound));
      return false;
    }
    st_.held += bytes;
    st_.heldPeak = std::max(st_.heldPeak, st_.held);
    return true;
  }
  void letGo(std::uint64_t bytes) { st_.held -= std::min(bytes, st_.held); }
  // What a store holds `now`, against `*counted` when it was counted last.
  bool follow(std::uint64_t now, std::uint64_t *counted, const std::string &part) {
    if (now < *counted)
      letGo(*counted - now);
    else if (!hold(now - *counted, part))
      return false;
    *counted = now;
    return true;
  }
  const Status &refused() const { return refused_; }

 private:
  Workbook::Stored &st_;
  const std::string &path_;
  Status refused_;
};

// ---- styles ----------------------------------------------------------------------

int LineStyleOf(std::string_view name) {
  if (name.empty() || name == "none") return kLineNone;
  if (name == "dashed" || name == "mediumDashed") return kLineDash;
  if (name == "dotted" || name == "hair") return kLineDot;
  if (name == "double") return kLineDouble;
  if (name == "dashDot" || name == "mediumDashDot") return 4;
  if (name == "dashDotDot" || name == "mediumDashDotDot") return 5;
  if (name == "slantDashDot") return 13;
  return kLineContinuous;  // thin, medium, thick
}

const char *LineStyleName(int style) {
  switch (style) {
    case kLineContinuous:
      return "thin";
    case kLineDash:
      return "dashed";
    case kLineDot:
      return "dotted";
    case kLineDouble:
      return "double";
    case 4:
      return "dashDot";
    case 5:
      return "dashDotDot";
    case 13:
      return "slantDashDot";
    default:
      return nullptr;
  }
}

int AlignmentOf(std::string_view h) {
  if (h == "left") return kAlignLeft;
  if (h == "center") return kAlignCenter;
  if (h == "right") return kAlignRight;
  if (h == "fill") return 5;
  if (h == "justify") return -4130;
  if (h == "centerContinuous") return 7;
  if (h == "distributed") return -4117;
  return kAlignGeneral;
}

const char *AlignmentName(int a) {
  switch (a) {
    case kAlignLeft:
      return "left";
    case kAlignCenter:
      return "center";
    case kAlignRight:
      return "right";
    case 5:
      return "fill";
    case -4130:
      return "justify";
    case 7:
      return "centerContinuous";
    case -4117:
      return "distributed";
    default:
      return nullptr;
  }
}

const char *const kEdgeNames[4] = {"left", "top", "bottom", "right"};
const char *const kBorderOrder[] = {"start",  "left",     "end",      "right",     "top",
                                    "bottom", "diagonal", "vertical", "horizontal"};

struct StyleTables {
  std::map<int, std::string> numFmts;
  std::vector<std::pair<double, std::string>> fonts;
  std::vector<std::array<int, 4>> borders;
};

StyleTables ReadStyleTables(const pugi::xml_node &ss) {
  StyleTables t;
  const auto fonts = ss.child("fonts").children("font");
  const auto borders = ss.child("borders").children("border");
  t.fonts.reserve(size_t(std::distance(fonts.begin(), fonts.end())));
  t.borders.reserve(size_t(std::distance(borders.begin(), borders.end())));
  for (pugi::xml_node n : ss.child("numFmts").children("numFmt"))
    t.numFmts[n.attribute("numFmtId").as_int()] = n.attribute("formatCode").value();
  for (pugi::xml_node f : ss.child("fonts").children("font"))
    t.fonts.emplace_back(f.child("sz").attribute("val").as_double(11),
                         f.child("name").attribute("val").value());
  for (pugi::xml_node b : ss.child("borders").children("border")) {
    std::array<int, 4> e{};
    for (int i = 0; i < 4; ++i) {
      pugi::xml_node side = b.child(kEdgeNames[i]);
      if (!side && i == 0) side = b.child("start");
      if (!side && i == 3) side = b.child("end");
      e[size_t(i)] = LineStyleOf(side.attribute("style").value());
    }
    t.borders.push_back(e);
  }
  return t;
}

CellLook LookOfXf(const pugi::xml_node &xf, const StyleTables &t) {
  CellLook l;
  const int fmt = xf.attribute("numFmtId").as_int();
  auto it = t.numFmts.find(fmt);
  l.numberFormat = it != t.numFmts.end() ? it->second : BuiltinFormatCode(fmt);
  const size_t font = xf.attribute("fontId").as_uint();
  if (font < t.fonts.size()) l.fontSize = t.fonts[font].first, l.fontName = t.fonts[font].second;
  const size_t border = xf.attribute("borderId").as_uint();
  if (border < t.borders.size())
    for (int i = 0; i < 4; ++i) l.borders[i] = t.borders[border][size_t(i)];
  l.horizontalAlignment = AlignmentOf(xf.child("alignment").attribute("horizontal").value());
  return l;
}

// The looks of the styles' cell formats; with `holder`, the tables and looks
// are counted as held as they are made (false once past the bound).
bool ReadLooks(Workbook &book, Holder *holder = nullptr) {
  Workbook::Stored &st = book.stored();
  std::vector<CellLook> &looks = book.lookList();
  looks.clear();
  st.lookBase.clear();
  st.lookFill.clear();
  pugi::xml_node ss = st.styles.child("styleSheet");
  const auto count = [&ss](const char *list, const char *item) {
    const auto items = ss.child(list).children(item);
    return std::uint64_t(std::distance(items.begin(), items.end()));
  };
  const std::uint64_t xfs = count("cellXfs", "xf");
  if (holder) {
    // The tables before they are made: a map node a number format, a font
    // and its name, four edges a border; the looks without their texts.
    std::uint64_t tables = count("borders", "border") * sizeof(std::array<int, 4>) +
                           xfs * (sizeof(CellLook) + 2 * sizeof(int));
    for (pugi::xml_node n : ss.child("numFmts").children("numFmt"))
      tables += 96 + 2 * std::strlen(n.attribute("formatCode").value());
    for (pugi::xml_node f : ss.child("fonts").children("font"))
      tables += sizeof(std::pair<double, std::string>) +
                2 * std::strlen(f.child("name").attribute("val").value());
    if (!holder->hold(tables, st.stylesPart)) return false;
  }
  const StyleTables t = ReadStyleTables(ss);
  looks.reserve(size_t(xfs));
  st.lookBase.reserve(size_t(xfs));
  st.lookFill.reserve(size_t(xfs));
  for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
    CellLook look = LookOfXf(xf, t);
    // A look's texts are its own copies of its format's and font's.
    if (holder &&
        !holder->hold(TextRoom(look.numberFormat) + TextRoom(look.fontName), st.stylesPart))
      return false;
    looks.push_back(std::move(look));
    st.lookBase.push_back(-1);
    st.lookFill.push_back(xf.attribute("fillId").as_int());
  }
  if (looks.empty()) {
    CellLook l;
    if (!t.fonts.empty()) l.fontSize = t.fonts[0].first, l.fontName = t.fonts[0].second;
    looks.push_back(l);
    st.lookBase.push_back(-1);
    st.lookFill.push_back(0);
  }
  return true;
}

pugi::xml_node Child(pugi::xml_node parent, const char *name,
                     const std::vector<const char *> &before) {
  pugi::xml_node n = parent.child(name);
  if (n) return n;
  for (const char *b : before)
    if (pugi::xml_node next = parent.child(b)) return parent.insert_child_before(name, next);
  return parent.append_child(name);
}

void SetCount(pugi::xml_node list, const char *item) {
  size_t n = 0;
  for (pugi::xml_node c = list.child(item); c; c = c.next_sibling(item)) ++n;
  if (list.attribute("count"))
    list.attribute("count").set_value(n);
  else
    list.append_attribute("count") = n;
}

void Set(pugi::xml_node n, const char *name, const char *value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a.set_value(value);
}

void Set(pugi::xml_node n, const char *name, long value) {
  Set(n, name, std::to_string(value).c_str());
}

// The index of a font like font `model` but of the look's size and name,
// added as a copy of the model when the style sheet has none.
int FontIndex(pugi::xml_node ss, const CellLook &l, int model) {
  pugi::xml_node fonts = Child(ss, "fonts", {"fills", "borders", "cellStyleXfs", "cellXfs"});
  std::vector<pugi::xml_node> list;
  for (pugi::xml_node f : fonts.children("font")) list.push_back(f);
  pugi::xml_node modelNode = size_t(model) < list.size() ? list[size_t(model)] : pugi::xml_node();
  auto shaped = [&](pugi::xml_document &d, pugi::xml_node from) {
    pugi::xml_node f = from ? d.append_copy(from) : d.append_child("font");
    pugi::xml_node sz = f.child("sz");
    if (!sz) sz = f.prepend_child("sz");
    Set(sz, "val", NumberXml(l.fontSize).c_str());
    if (!l.fontName.empty()) {
      pugi::xml_node name = f.child("name");
      if (!name) name = f.append_child("name");
      Set(name, "val", l.fontName.c_str());
    }
    return f;
  };
  pugi::xml_document want;
  shaped(want, modelNode);
  const std::string key = Serialize(want);
  for (size_t i = 0; i < list.size(); ++i) {
    pugi::xml_document d;
    d.append_copy(list[i]);
    if (Serialize(d) == key) return int(i);
  }
  fonts.append_copy(want.first_child());
  SetCount(fonts, "font");
  return int(list.size());
}

int BorderIndex(pugi::xml_node ss, const CellLook &l, int model) {
  pugi::xml_node borders = Child(ss, "borders", {"cellStyleXfs", "cellXfs"});
  const StyleTables t = ReadStyleTables(ss);
  std::array<int, 4> want{l.borders[0], l.borders[1], l.borders[2], l.borders[3]};
  for (size_t i = 0; i < t.borders.size(); ++i)
    if (t.borders[i] == want) return int(i);
  pugi::xml_node modelNode;
  int i = 0;
  for (pugi::xml_node b : borders.children("border")) {
    if (i++ == model) modelNode = b;
  }
  pugi::xml_node added = borders.append_child("border");
  for (const char *name : kBorderOrder) {
    int edge = -1;
    for (int k = 0; k < 4; ++k)
      if (std::strcmp(kEdgeNames[k], name) == 0) edge = k;
    if (edge >= 0) {
      pugi::xml_node side = added.append_child(name);
      if (const char *style = LineStyleName(want[size_t(edge)])) {
        Set(side, "style", style);
        pugi::xml_node colour = side.append_child("color");
        Set(colour, "auto", "1");
      }
    } else if (modelNode && modelNode.child(name)) {
      added.append_copy(modelNode.child(name));
    } else if (std::strcmp(name, "diagonal") == 0) {
      added.append_child(name);
    }
  }
  SetCount(borders, "border");
  return int(t.borders.size());
}

int NumFmtIndex(pugi::xml_node ss, const std::string &code) {
  const int builtin = BuiltinFormatId(code);
  if (builtin >= 0) return builtin;
  pugi::xml_node fmts = ss.child("numFmts");
  int maxId = 163;
  for (pugi::xml_node n : fmts.children("numFmt")) {
    if (code == n.attribute("formatCode").value()) return n.attribute("numFmtId").as_int();
    maxId = std::max(maxId, n.attribute("numFmtId").as_int());
  }
  if (!fmts) fmts = ss.prepend_child("numFmts");
  pugi::xml_node n = fmts.append_child("numFmt");
  Set(n, "numFmtId", maxId + 1);
  Set(n, "formatCode", code.c_str());
  SetCount(fmts, "numFmt");
  return maxId + 1;
}

// ---- shared strings -----------------------------------------------------------------

std::string ItemText(pugi::xml_node si) {
  std::string s;
  if (pugi::xml_node t = si.child("t")) s += t.text().get();
  for (pugi::xml_node r : si.children("r")) s += r.child("t").text().get();
  return s;
}

int StringIndex(Workbook::Stored &st, const std::string &text) {
  // The index of the texts read is made at the first text written.
  if (st.stringIndex.empty())
    for (size_t i = 0; i < st.strings.size(); ++i) st.stringIndex.emplace(st.strings[i], int(i));
  auto it = st.stringIndex.find(text);
  if (it != st.stringIndex.end()) return it->second;
  pugi::xml_node root = st.sst.child("sst");
  if (!root) {
    st.sst.append_child(pugi::node_declaration);
    pugi::xml_node decl = st.sst.first_child();
    Set(decl, "version", "1.0");
    Set(decl, "encoding", "UTF-8");
    Set(decl, "standalone", "yes");
    root = st.sst.append_child("sst");
    Set(root, "xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
  }
  pugi::xml_node t = root.append_child("si").append_child("t");
  if (!text.empty() &&
      (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string::npos))
    Set(t, "xml:space", "preserve");
  t.text().set(text.c_str());
  const int index = int(st.strings.size());
  st.strings.push_back(text);
  st.stringIndex.emplace(text, index);
  st.sstChanged = true;
  return index;
}

// ---- parsing -------------------------------------------------------------------------

// The refusal of a damaged part: the file, the part and the line of `offset`.
Status Damaged(const std::string &path, const std::string &part, const std::string &data,
               ptrdiff_t offset, const std::string &what) {
  return Failed("工作簿“" + path + "”已损坏：" + part + " 第 " +
                std::to_string(LineOf(data, offset)) + " 行：" + what);
}

// The bytes of a tree of `nodes` nodes parsed from `text`, which the parser
// copies.
std::uint64_t TreeBytes(std::uint64_t nodes, size_t text) { return nodes * kXmlNodeBytes + text; }

// Parses `part` into `doc`, its nodes added to `*nodes` (those of the parts
// held so far): a part taking them past kMaxXmlNodes is refused unparsed. With
// `holder`, so is a part whose tree takes what the reading holds past its
// bound; the tree's bytes are then added to `*tree` when given.
Status ParsePart(pugi::xml_document &doc, const std::string &data, const std::string &part,
                 const std::string &path, std::uint64_t *nodes, Holder *holder = nullptr,
                 std::uint64_t *tree = nullptr) {
  const std::uint64_t before = *nodes;
  if (!CountXmlNodes(data, nodes))
    return Failed("不能读取“" + path + "”：" + TooManyXmlNodes(part));
  if (holder) {
    const std::uint64_t bytes = TreeBytes(*nodes - before, data.size());
    if (!holder->hold(bytes, part)) return holder->refused();
    if (tree) *tree += bytes;
  }
  const std::string why = ParseXml(doc, data, kParse);
  if (why.empty()) return {};
  return Failed("工作簿“" + path + "”已损坏：部件 " + part + " " + why);
}

// Makes a part's bytes the text the parser reads (XmlText), refusing one
// that is no such text by the part and line. With `holder`, what the text
// grows or shrinks by is counted.
Status PartText(std::string *data, const std::string &part, const std::string &path,
                Holder *holder = nullptr) {
  const size_t before = data->size();
  if (std::string why = XmlText(data); !why.empty())
    return Failed("工作簿“" + path + "”已损坏：部件 " + part + " " + why);
  std::uint64_t counted = before;
  if (holder && !holder->follow(data->size(), &counted, part)) return holder->refused();
  return {};
}

CellValue ValueOf(pugi::xml_node c, const Workbook::Stored &st) {
  const std::string_view t = c.attribute("t").value();
  pugi::xml_node v = c.child("v");
  if (t == "inlineStr") return CellValue::Text(ItemText(c.child("is")));
  const char *text = v.text().get();
  // No result, or an empty one ("<v></v>", as programs that leave the
  // calculation to the spreadsheet write it): the cell has no value.
  if (!v || (*text == '\0' && t != "str" && t != "inlineStr")) return {};
  if (t == "s") {
    const size_t i = size_t(v.text().as_int(-1));
    return i < st.strings.size() ? CellValue::Text(st.strings[i]) : CellValue{};
  }
  if (t == "str" || t == "d") return CellValue::Text(text);
  if (t == "b") return CellValue::Boolean(v.text().as_int() != 0);
  if (t == "e") return CellValue::Error(text);
  return CellValue::Number(XmlNumber(text));
}

// Rows and cells stored without their "r" get it: the writer finds them by it.
// `rowNo` is the number of the row before the first of `rows`.
void NumberRowsAndCells(pugi::xml_node rows, int &rowNo) {
  for (pugi::xml_node row : rows.children("row")) {
    rowNo = row.attribute("r") ? row.attribute("r").as_int() : rowNo + 1;
    if (!row.attribute("r")) Set(row, "r", rowNo);
    int colNo = 0;
    for (pugi::xml_node c : row.children("c")) {
      if (c.attribute("r")) {
        if (auto ref = ParseCellRef(c.attribute("r").value())) colNo = ref->col;
      } else {
        Set(c, "r", CellName(rowNo, ++colNo).c_str());
      }
    }
  }
}

// ---- a sheet's rows in pieces ----------------------------------------------------
//
// The rows are nearly all of a sheet's XML, and as a tree they take ten times
// its text. They are read and written a piece at a time: the sheet without
// its rows is one tree, its sheetData holding a mark where the rows go, and
// the rows are cut after a row's end about every kPieceBytes. A sheet that
// cannot be cut so (no sheetData with rows, or a piece that is not XML of its
// own) is taken whole, as a damaged one is, for the message naming the line.

constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr std::string_view kRowsMark = "<?varnoth-rows?>";

// The piece holding each row, by row number: the last piece when a number
// comes twice.
class RowOwners {
 public:
  // Notes row `row` in piece `piece`, in the order of the text.
  void add(int row, size_t piece) { rows_.emplace_back(row, piece); }
  // Orders what was noted (rows mostly come in order already).
  void finish() {
    const auto byRow = [](const auto &a, const auto &b) { return a.first < b.first; };
    if (!std::is_sorted(rows_.begin(), rows_.end(), byRow))
      std::stable_sort(rows_.begin(), rows_.end(), byRow);
    // Of a number noted twice, the last (stable: the later piece) stays.
    size_t kept = 0;
    for (size_t k = 0; k < rows_.size(); ++k)
      if (k + 1 == rows_.size() || rows_[k + 1].first != rows_[k].first) rows_[kept++] = rows_[k];
    rows_.resize(kept);
  }
  // The piece of `row`; a row not there goes into the piece of the row it
  // comes before, or into `last` after every row.
  size_t of(int row, size_t last) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const auto &a, int r) { return a.first < r; });
    return it == rows_.end() ? last : it->second;
  }

 private:
  std::vector<std::pair<int, size_t>> rows_;
};

struct SheetPieces {
  const std::string *data = nullptr;
  std::vector<size_t> cuts;  // where each piece begins, and where the last ends
  // Whether every piece was seen to parse, with the piece holding each row
  // in `owner` (when saving).
  bool checked = false;
  RowOwners owner;
  // The most bytes the tree of a piece and its text take.
  std::uint64_t pieceBytes = 0;
  size_t count() const { return cuts.empty() ? 0 : cuts.size() - 1; }
};

// Where `what` is in `data` from `from` on (npos when nowhere). The C
// library's search for a text goes many times faster through a sheet than
// std::string::find, which stops at each of its first character ('<' comes
// every few bytes).
size_t FindText(std::string_view data, std::string_view what, size_t from = 0) {
  if (from > data.size()) return std::string::npos;
  const void *at = memmem(data.data() + from, data.size() - from, what.data(), what.size());
  return at ? size_t(static_cast<const char *>(at) - data.data()) : std::string::npos;
}

// Cuts `data` into `skeleton` (the sheet without its rows) and the pieces of
// its rows. Returns false when the sheet is to be taken whole: also when the
// skeleton, or a piece of a row far longer than a piece, would take the
// nodes held (`nodes`) past kMaxXmlNodes, or the skeleton's tree would take
// what `holder` counts past its bound, for the whole to be refused. The
// skeleton's bytes held are added to `*tree`.
bool CutSheet(const std::string &data, pugi::xml_document &skeleton, SheetPieces *pieces,
              std::uint64_t nodes, Holder *holder = nullptr, const std::string &part = {},
              std::uint64_t *tree = nullptr) {
  const size_t open = data.find("<sheetData");
  const size_t gt = open == std::string::npos ? open : data.find('>', open);
  const size_t close = data.rfind("</sheetData>");
  if (gt == std::string::npos || close == std::string::npos || close < gt || data[gt - 1] == '/' ||
      FindText(data, "<sheetData", open + 1) != std::string::npos ||
      FindText(data, "</sheetData>") != close ||
      FindText(data, kRowsMark.substr(2, 12)) != std::string::npos)
    return false;
  std::string text = data.substr(0, gt + 1);
  text += kRowsMark;
  text.append(data, close);
  pugi::xml_node rows;
  const std::uint64_t before = nodes;
  if (!CountXmlNodes(text, &nodes)) return false;
  // The skeleton's text is held while it is parsed, and its copy in the tree.
  const std::uint64_t bytes = TreeBytes(nodes - before, text.size());
  if (holder && !holder->hold(bytes + text.size(), part)) return false;
  if (holder) holder->letGo(text.size());
  if (tree) *tree += bytes;
  if (!ParseXml(skeleton, text, kParse).empty() ||
      !(rows = skeleton.child("worksheet").child("sheetData")) ||
      rows.first_child().type() != pugi::node_pi || rows.first_child() != rows.last_child()) {
    skeleton.reset();
    return false;
  }
  KeepHeapForPieces();
  pieces->data = &data;
  pieces->cuts = {gt + 1};
  for (size_t at = gt + 1; close - at > kPieceBytes;) {
    const size_t end = FindText(data, "</row>", at + kPieceBytes);
    if (end == std::string::npos || end + 6 >= close) break;
    at = end + 6;
    pieces->cuts.push_back(at);
  }
  pieces->cuts.push_back(close);
  // A piece is about kPieceBytes long, but one row may be far longer: its
  // nodes are counted before it is parsed. A piece has no more nodes than
  // half its bytes; its text is copied to be parsed in place.
  for (size_t i = 0; i < pieces->count(); ++i) {
    std::uint64_t held = nodes;
    const std::string_view text(data.data() + pieces->cuts[i],
                                pieces->cuts[i + 1] - pieces->cuts[i]);
    if (text.size() > 2 * kPieceBytes && !CountXmlNodes(text, &held)) {
      *pieces = {};
      skeleton.reset();
      return false;
    }
    const std::uint64_t most = text.size() > 2 * kPieceBytes ? held - nodes : text.size() / 2 + 1;
    pieces->pieceBytes = std::max(pieces->pieceBytes, TreeBytes(most, text.size()));
  }
  return true;
}

// Parses piece `i` into `doc`, in place in `scratch`; false when it is not
// XML of its own.
bool ParsePiece(const SheetPieces &pieces, size_t i, pugi::xml_document &doc,
                std::string *scratch) {
  const std::string_view text(pieces.data->data() + pieces.cuts[i],
                              pieces.cuts[i + 1] - pieces.cuts[i]);
  return ParseXml(doc, text, kParse | pugi::parse_fragment, 2, scratch).empty();
}

// Whether every piece parses on its own (a cut inside a comment or a
// CDATA section does not), noting the piece holding each row in `owner`
// (its last, when a number comes twice).
bool PiecesParse(const SheetPieces &pieces, RowOwners *owner) {
  int numbered = 0;
  std::string scratch;
  for (size_t i = 0; i < pieces.count(); ++i) {
    pugi::xml_document doc;
    if (!ParsePiece(pieces, i, doc, &scratch)) return false;
    NumberRowsAndCells(doc, numbered);
    for (pugi::xml_node r : doc.children("row")) owner->add(r.attribute("r").as_int(), i);
  }
  owner->finish();
  return true;
}

// Calls `visit(rows, offset)` for the rows of the sheet `ws`, a piece at a
// time when `pieces` has any (`offset`: where the piece begins in the text).
// False, at the first piece that is not XML of its own, when one is not.
template <typename Visit>
bool ForEachPiece(pugi::xml_node ws, const SheetPieces &pieces, Visit visit) {
  if (pieces.count() == 0) {
    visit(ws.child("sheetData"), size_t(0));
    return true;
  }
  std::string scratch;
  for (size_t i = 0; i < pieces.count(); ++i) {
    pugi::xml_document doc;
    if (!ParsePiece(pieces, i, doc, &scratch)) return false;
    visit(pugi::xml_node(doc), pieces.cuts[i]);
  }
  return true;
}

// A number of a sheet's layout (a row's height or number, a column's width
// or numbers): from `lo` to `hi`, whole when `whole`; nothing for text, a
// value beyond the double range, or one outside.
std::optional<double> LayoutNumber(std::string_view text, double lo, double hi, bool whole) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !(v >= lo && v <= hi) ||
      (whole && v != std::floor(v)))
    return std::nullopt;
  return v;
}

// The bytes a sheet's map of row heights or column widths takes (a node each).
std::uint64_t SizesBytes(const std::map<int, double> &sizes) { return sizes.size() * 48; }

// The cells of `rows` into the sheet's cells; `base`: where the rows' text
// begins in the part's `data`. What the cells and row heights take is
// counted by `holder`, as of `*counted` before.
Status ReadCells(Worksheet &sheet, pugi::xml_node rows, const std::string &data, size_t base,
                 const std::string &path, Holder &holder, std::uint64_t *counted) {
  const Worksheet::Stored &ss = sheet.stored();
  const Workbook::Stored &st = sheet.workbook().stored();
  auto &cells = sheet.cellMap();
  const auto held = [&] { return cells.bytes() + SizesBytes(sheet.rowHeights()); };
  for (pugi::xml_node row : rows.children("row")) {
    const int rowNo = row.attribute("r").as_int();
    if (row.attribute("ht"))
      sheet.rowHeights()[rowNo] =
          row.attribute("hidden").as_bool() ? 0 : row.attribute("ht").as_double();
    // The row's cells are made room for at once, as many as it holds.
    const auto rowCells = row.children("c");
    if (const auto n = std::distance(rowCells.begin(), rowCells.end()); n > 0)
      cells.reserve(rowNo, size_t(n));
    if (!holder.follow(held(), counted, ss.part)) return holder.refused();
    for (pugi::xml_node c : rowCells) {
      auto ref = ParseCellRef(c.attribute("r").value());
      if (!ref)
        return Failed("工作簿“" + path + "”已损坏：" + ss.part + " 的单元格地址 " +
                      c.attribute("r").value());
      const int colNo = ref->col;
      const ptrdiff_t at = ptrdiff_t(base) + c.offset_debug();
      // Indexes past the shared strings or the cell formats: other programs
      // refuse such a file, so it is refused here too rather than saved back.
      if (std::string_view(c.attribute("t").value()) == "s" && *c.child("v").text().get()) {
        const long i = c.child("v").text().as_llong(-1);
        if (i < 0 || size_t(i) >= st.strings.size())
          return Damaged(path, ss.part, data, at,
                         "单元格 " + CellName(rowNo, colNo) + " 的共享字符串序号 " +
                             c.child("v").text().get() + " 超出共享字符串表（" +
                             std::to_string(st.strings.size()) + " 项）");
      }
      const long style = c.attribute("s").as_llong(0);
      if (style < 0 || size_t(style) >= sheet.workbook().looks().size())
        return Damaged(path, ss.part, data, at,
                       "单元格 " + CellName(rowNo, colNo) + " 的格式序号 " +
                           c.attribute("s").value() + " 超出单元格格式表（" +
                           std::to_string(sheet.workbook().looks().size()) + " 项）");
      Cell cell;
      cell.value = ValueOf(c, st);
      cell.style = int(style);
      if (pugi::xml_node f = c.child("f")) cell.formula = f.text().get();
      if (cell.formula.empty() && c.child("f")) cell.formula = " ";  // a shared formula's member
      // A place stored twice (a row number repeated, a cell named twice)
      // holds what comes last, as the saving writes a change into the last.
      cells.put(rowNo, colNo, cell);
      if (!holder.follow(held(), counted, ss.part)) return holder.refused();
    }
  }
  return {};
}

// The areas of a selection's `sqref`, each kept once in the order it first
// comes (a list naming one block over and over selects it once), counted by
// `holder` as they are kept.
bool ReadSelection(std::string_view sqref, std::vector<Area> *areas, Holder &holder,
                   const std::string &part) {
  // The areas kept are found again by a table of their numbers (from 1; 0
  // for none), open addressing, at most half full. An area kept takes 16
  // bytes in the list and 8 to 16 in the table; while both grow, at most 56.
  constexpr std::uint64_t kAreaBytes = 64;
  std::vector<std::uint32_t> table(64);
  // The rows, the width and the far column but its last three bits mixed
  // together, so that blocks differing in any of these (all sharing their
  // top-left corner and their column, say) spread over every slot; those
  // three bits kept as they are, so that the blocks of a run along a row
  // take neighbouring slots, as they come in the list. The mixing starts
  // from a key drawn for each process: a workbook cannot be made whose
  // blocks fall into a few slots, making its opening take quadratic time.
  const auto mix = [](std::uint64_t k) {
    k = (k ^ k >> 30) * 0xbf58476d1ce4e5b9u;
    k = (k ^ k >> 27) * 0x94d049bb133111ebu;
    return k ^ k >> 31;
  };
  static const std::array<std::uint64_t, 2> key = [] {
    std::array<std::uint64_t, 2> k{};
    if (::getentropy(k.data(), sizeof k) != 0)
      k = {std::uint64_t(::getpid()) << 32 ^ std::uint64_t(std::time(nullptr)),
           std::uint64_t(reinterpret_cast<std::uintptr_t>(&k))};
    return k;
  }();
  const auto hash = [&mix](const Area &a) {
    const std::uint64_t k =
        mix(mix((std::uint64_t(a.row1) << 32 | std::uint32_t(a.row2)) ^ key[0]) ^
            (std::uint64_t(a.col2 - a.col1) << 32 | std::uint32_t(a.col2 >> 3)) ^ key[1]);
    return size_t((k & ~std::uint64_t(7)) | std::uint64_t(a.col2 & 7));
  };
  // The slot of `a` in `t`: where it is, or the empty one where it goes.
  const auto slotOf = [&](const std::vector<std::uint32_t> &t, const Area &a) {
    size_t i = hash(a) & (t.size() - 1);
    while (t[i] && (*areas)[t[i] - 1] != a) i = (i + 1) & (t.size() - 1);
    return i;
  };
  constexpr std::string_view kSpaces = " \t\n\r\f\v";
  for (size_t at = sqref.find_first_not_of(kSpaces); at != std::string_view::npos;) {
    const size_t end = std::min(sqref.find_first_of(kSpaces, at), sqref.size());
    if (const auto a = ParseArea(sqref.substr(at, end - at))) {
      const size_t i = slotOf(table, *a);
      if (!table[i]) {
        if (!holder.hold(kAreaBytes, part)) return false;
        areas->push_back(*a);
        table[i] = std::uint32_t(areas->size());
        if (2 * areas->size() > table.size()) {
          std::vector<std::uint32_t> wider(2 * table.size());
          for (std::uint32_t k = 1; k <= areas->size(); ++k)
            wider[slotOf(wider, (*areas)[k - 1])] = k;
          table = std::move(wider);
        }
      }
    }
    at = sqref.find_first_not_of(kSpaces, end);
  }
  // The table let go, the list is kept at its size.
  std::vector<std::uint32_t>().swap(table);
  areas->shrink_to_fit();
  holder.letGo(areas->size() * (kAreaBytes - sizeof(Area)));
  return true;
}

// Reads the sheet of `data`, its rows a piece at a time, parsing each piece
// once as its rows are read; a sheet one of whose pieces is not XML of its
// own is read again whole, as it is with `whole`. What is read is counted by
// `holder` as it is read; the sheet's tree, held only while it is read, is
// let go of at the end.
Status LoadSheet(Worksheet &sheet, const std::string &data, const std::string &path, Holder &holder,
                 bool whole = false) {
  Worksheet::Stored &ss = sheet.stored();
  SheetPieces pieces;
  const Workbook::Stored &st = sheet.workbook().stored();
  std::uint64_t tree = 0;
  if (whole || !CutSheet(data, ss.doc, &pieces, st.nodes, &holder, ss.part, &tree)) {
    pieces = {};
    holder.letGo(tree);
    tree = 0;
    std::uint64_t nodes = st.nodes;  // the sheet's tree is let go once read
    Status s = ParsePart(ss.doc, data, ss.part, path, &nodes, &holder, &tree);
    if (!s) return s;
  }
  // What the sheet keeps: its cells, row heights and column widths.
  std::uint64_t counted = 0;
  const auto letGoAll = [&] { holder.letGo(tree + counted + SizesBytes(sheet.columnWidths())); };
  ss.loaded = true;
  pugi::xml_node ws = ss.doc.child("worksheet");
  if (!ws) return Failed("工作簿“" + path + "”已损坏：" + ss.part + " 不是工作表");
  // Sizes and row and column numbers beyond what a sheet holds (text, nan,
  // 1e999, a row past the last) are refused, naming the part and line: the
  // sheet could be neither drawn nor saved as it is.
  Status refused;
  size_t base = 0;  // where the nodes' text begins in `data`
  const auto layout = [&](pugi::xml_node n, const char *name, double lo, double hi, bool whole,
                          auto *out) {
    const pugi::xml_attribute a = n.attribute(name);
    if (!a) return true;
    if (const auto v = LayoutNumber(a.value(), lo, hi, whole)) {
      *out = static_cast<std::remove_pointer_t<decltype(out)>>(*v);
      return true;
    }
    refused =
        Damaged(path, ss.part, data, ptrdiff_t(base) + n.offset_debug(),
                std::string(n.name()) + " 的 " + name + "=\"" + a.value() + "\" 不是 " +
                    NumberXml(lo) + " 到 " + NumberXml(hi) + " 之间的" + (whole ? "整数" : "数"));
    return false;
  };
  pugi::xml_node fmt = ws.child("sheetFormatPr");
  if (!layout(fmt, "defaultRowHeight", 0, 409, false, &sheet.defaultRowHeight) ||
      !layout(fmt, "defaultColWidth", 0, 255, false, &sheet.defaultColumnWidthChars) ||
      !layout(fmt, "baseColWidth", 0, 255, true, &sheet.baseColumnWidth))
    return refused;
  for (pugi::xml_node col : ws.child("cols").children("col")) {
    int lo = 1;
    double w = 0;
    if (!layout(col, "min", 1, kMaxCols, true, &lo)) return refused;
    int hi = lo;
    if (!layout(col, "max", 1, kMaxCols, true, &hi) || !layout(col, "width", 0, 255, false, &w))
      return refused;
    if (!col.attribute("width")) continue;
    if (col.attribute("hidden").as_bool()) w = 0;
    for (int c = lo; c <= hi; ++c) sheet.columnWidths()[c] = w;
  }
  // At most a node a column.
  if (!holder.hold(SizesBytes(sheet.columnWidths()), ss.part)) return holder.refused();
  // A piece's tree at a time.
  if (!holder.hold(pieces.pieceBytes, ss.part)) return holder.refused();
  // A row refused anywhere is told before a cell refused (the rows are
  // checked first): a cell's fault waits until every row is read.
  int lastRow = 0, numbered = 0;
  Status cellFault;
  auto &cells = sheet.cellMap();
  const bool inPieces = ForEachPiece(ws, pieces, [&](pugi::xml_node rows, size_t offset) {
    base = offset;
    if (!refused.ok()) return;
    for (pugi::xml_node row : rows.children("row")) {
      int rowNo = lastRow + 1;
      double ht = 0;
      if (!layout(row, "r", 1, kMaxRows, true, &rowNo) || !layout(row, "ht", 0, 409, false, &ht))
        return;
      if (rowNo > kMaxRows) {
        refused = Damaged(path, ss.part, data, ptrdiff_t(base) + row.offset_debug(),
                          "行超出工作表的最后一行");
        return;
      }
      lastRow = rowNo;
    }
    NumberRowsAndCells(rows, numbered);
    if (!cellFault.ok()) return;
    cellFault = ReadCells(sheet, rows, data, base, path, holder, &counted);
  });
  holder.letGo(pieces.pieceBytes);
  if (!inPieces) {
    letGoAll();
    cells = CellStore();
    sheet.rowHeights().clear();
    sheet.columnWidths().clear();
    ss.doc.reset();
    return LoadSheet(sheet, data, path, holder, true);
  }
  if (!refused.ok()) return refused;
  if (!cellFault.ok()) return cellFault;
  cells.shrinkToFit();
  if (!holder.follow(cells.bytes() + SizesBytes(sheet.rowHeights()), &counted, ss.part))
    return holder.refused();
  const auto merges = ws.child("mergeCells").children("mergeCell");
  const auto mergeCount = std::uint64_t(std::distance(merges.begin(), merges.end()));
  if (!holder.hold(mergeCount * sizeof(Area), ss.part)) return holder.refused();
  sheet.mergeList().reserve(size_t(mergeCount));
  for (pugi::xml_node m : merges)
    if (auto a = ParseArea(m.attribute("ref").value())) sheet.mergeList().push_back(*a);
  pugi::xml_node view = ws.child("sheetViews").child("sheetView");
  pugi::xml_node sel = view.child("selection");
  const char *activePane = view.child("pane").attribute("activePane").value();
  for (pugi::xml_node s2 : view.children("selection"))
    if (*activePane && std::strcmp(s2.attribute("pane").value(), activePane) == 0) sel = s2;
  if (sel) {
    CellRef active{1, 1};
    if (auto a = ParseCellRef(sel.attribute("activeCell").value())) active = *a;
    std::vector<Area> areas;
    if (!ReadSelection(sel.attribute("sqref").value(), &areas, holder, ss.part))
      return holder.refused();
    if (areas.empty()) areas.push_back({active.row, active.col, active.row, active.col});
    sheet.setViewState(active, std::move(areas));
  }
  holder.letGo(tree);
  return {};
}

// ---- writing a sheet ---------------------------------------------------------------

const std::vector<const char *> kAfterSheetData = {
    "sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios",
    "autoFilter",  "sortState",       "dataConsolidate", "customSheetViews"};

void WriteCell(pugi::xml_node c, const Cell &cell, Workbook::Stored &st) {
  if (cell.style != 0)
    Set(c, "s", cell.style);
  else
    c.remove_attribute("s");
  if (!cell.formula.empty()) return;  // a formula cell keeps its formula and result
  // A number beyond the range read from the file keeps its text as stored:
  // no file gets "inf" or "nan" from this program.
  if (cell.value.kind == CellValue::Kind::Number && !std::isfinite(cell.value.number)) return;
  c.remove_child("f");
  c.remove_child("v");
  c.remove_child("is");
  c.remove_attribute("t");
  const CellValue &v = cell.value;
  pugi::xml_node vn;
  auto value = [&]() {
    pugi::xml_node before = c.child("extLst");
    return before ? c.insert_child_before("v", before) : c.append_child("v");
  };
  switch (v.kind) {
    case CellValue::Kind::Empty:
      break;
    case CellValue::Kind::Number:
      vn = value();
      vn.text().set(NumberXml(v.number).c_str());
      break;
    case CellValue::Kind::Text:
      Set(c, "t", "s");
      vn = value();
      vn.text().set(StringIndex(st, v.text));
      break;
    case CellValue::Kind::Boolean:
      Set(c, "t", "b");
      vn = value();
      vn.text().set(v.boolean ? "1" : "0");
      break;
    case CellValue::Kind::Error:
      Set(c, "t", "e");
      vn = value();
      vn.text().set(v.text.c_str());
      break;
  }
}

// The rows of the cells and row heights changed: the node of each, made
// before the next row when the sheet has none (or after the last).
template <typename Row>
void ForEachChange(Worksheet &sheet, Row row) {
  for (const CellRef &ref : sheet.changedCells())
    if (sheet.cell(ref.row, ref.col)) row(ref.row);
  for (int r : sheet.changedRows()) row(r);
}

// Writes the changes of the rows that are `mine(row)` into `data`, the rows
// of a piece or of the whole sheet.
template <typename Mine>
void WriteCells(Worksheet &sheet, pugi::xml_node data, Mine mine, Workbook::Stored &st) {
  std::map<int, pugi::xml_node> rows;
  for (pugi::xml_node r : data.children("row"))
    if (const int n = r.attribute("r").as_int(); mine(n)) rows[n] = r;
  auto rowNode = [&](int row) {
    auto it = rows.find(row);
    if (it != rows.end()) return it->second;
    auto next = rows.upper_bound(row);
    pugi::xml_node n = next == rows.end() ? data.append_child("row")
                                          : data.insert_child_before("row", next->second);
    Set(n, "r", row);
    rows[row] = n;
    return n;
  };
  std::map<int, std::map<int, pugi::xml_node>> cellsOfRow;
  auto cellsIn = [&](int row, pugi::xml_node r) -> std::map<int, pugi::xml_node> & {
    auto it = cellsOfRow.find(row);
    if (it != cellsOfRow.end()) return it->second;
    auto &m = cellsOfRow[row];
    for (pugi::xml_node c : r.children("c"))
      if (auto ref = ParseCellRef(c.attribute("r").value())) m[ref->col] = c;
    return m;
  };
  for (const CellRef &ref : sheet.changedCells()) {
    const std::optional<Cell> cell = sheet.cell(ref.row, ref.col);
    if (!cell || !mine(ref.row)) continue;
    pugi::xml_node r = rowNode(ref.row);
    auto &m = cellsIn(ref.row, r);
    pugi::xml_node c;
    if (auto it = m.find(ref.col); it != m.end()) {
      c = it->second;
    } else {
      auto next = m.upper_bound(ref.col);
      c = next == m.end() ? r.append_child("c") : r.insert_child_before("c", next->second);
      Set(c, "r", CellName(ref.row, ref.col).c_str());
      m[ref.col] = c;
    }
    WriteCell(c, *cell, st);
    r.remove_attribute("spans");
  }
  for (int row : sheet.changedRows()) {
    if (!mine(row)) continue;
    pugi::xml_node r = rowNode(row);
    Set(r, "ht", NumberXml(sheet.rowHeightPoints(row)).c_str());
    Set(r, "customHeight", "1");
  }
}

void WriteColumns(Worksheet &sheet, pugi::xml_node ws) {
  if (sheet.changedColumns().empty()) return;
  pugi::xml_node cols = ws.child("cols");
  if (!cols) cols = ws.insert_child_before("cols", Child(ws, "sheetData", kAfterSheetData));
  for (int c : sheet.changedColumns()) {
    const std::string width = NumberXml(sheet.columnWidthChars(c));
    pugi::xml_node hit, next;
    for (pugi::xml_node col : cols.children("col")) {
      const int lo = col.attribute("min").as_int(), hi = col.attribute("max").as_int();
      if (lo <= c && c <= hi) hit = col;
      if (!next && lo > c) next = col;
    }
    if (hit) {
      // Split the run so that only this column changes.
      const int lo = hit.attribute("min").as_int(), hi = hit.attribute("max").as_int();
      if (lo < c) {
        pugi::xml_node before = cols.insert_copy_before(hit, hit);
        Set(before, "max", c - 1);
      }
      if (hi > c) {
        pugi::xml_node after = cols.insert_copy_after(hit, hit);
        Set(after, "min", c + 1);
      }
      Set(hit, "min", c);
      Set(hit, "max", c);
    } else {
      hit = next ? cols.insert_child_before("col", next) : cols.append_child("col");
      Set(hit, "min", c);
      Set(hit, "max", c);
    }
    Set(hit, "width", width.c_str());
    Set(hit, "customWidth", "1");
  }
}

void WriteMerges(Worksheet &sheet, pugi::xml_node ws) {
  if (!sheet.mergesChanged) return;
  pugi::xml_node mc = ws.child("mergeCells");
  if (!mc) {
    pugi::xml_node after = ws.child("sheetData");
    for (const char *name : kAfterSheetData)
      if (ws.child(name)) after = ws.child(name);
    mc = ws.insert_child_after("mergeCells", after);
  }
  while (mc.first_child()) mc.remove_child(mc.first_child());
  for (const Area &a : sheet.merges())
    Set(mc.append_child("mergeCell"), "ref", AreaName(a).c_str());
  SetCount(mc, "mergeCell");
}

void WriteView(Worksheet &sheet, pugi::xml_node ws) {
  pugi::xml_node views = ws.child("sheetViews");
  if (!views) {
    pugi::xml_node before = ws.child("sheetFormatPr");
    if (!before) before = ws.child("cols");
    if (!before) before = Child(ws, "sheetData", kAfterSheetData);
    views = ws.insert_child_before("sheetViews", before);
  }
  pugi::xml_node view = views.child("sheetView");
  if (!view) {
    view = views.append_child("sheetView");
    Set(view, "workbookViewId", "0");
  }
  const char *activePane = view.child("pane").attribute("activePane").value();
  pugi::xml_node sel;
  for (pugi::xml_node s : view.children("selection"))
    if (!sel || (*activePane && std::strcmp(s.attribute("pane").value(), activePane) == 0)) sel = s;
  if (!sel) {
    pugi::xml_node after = view.child("pane");
    sel = after ? view.insert_child_after("selection", after) : view.prepend_child("selection");
  }
  const CellRef a = sheet.activeCell();
  Set(sel, "activeCell", CellName(a.row, a.col).c_str());
  std::string sq;
  for (const Area &area : sheet.selection())
    sq.append(sq.empty() ? "" : " ").append(AreaName(area));
  Set(sel, "sqref", sq.c_str());
}

// The sheet's XML read again from the package it came from, as it was read
// (its XML is not held between saves, only its cells are): into `data`, and the sheet without its
// rows into the sheet's tree when its rows are taken in `pieces`. With
// `check`, every piece is parsed first for the piece holding each row;
// without, the pieces are parsed once, as they are written.
Status ReloadSheet(Worksheet &sheet, Workbook::Stored &st, std::string *data, SheetPieces *pieces,
                   bool check) {
  Worksheet::Stored &ss = sheet.stored();
  if (ss.loaded) return {};
  ZipReader zr(st.package);
  auto read = ReadEntry(zr, ss.part);
  if (!read) return Failed("原文件“" + st.source + "”的部件 " + ss.part + " 无法读取");
  *data = std::move(*read);
  if (Status s = PartText(data, ss.part, st.source); !s) return s;
  if (!CutSheet(*data, ss.doc, pieces, st.nodes) ||
      (check && !PiecesParse(*pieces, &pieces->owner))) {
    *pieces = {};
    std::uint64_t nodes = st.nodes;
    if (Status s = ParsePart(ss.doc, *data, ss.part, st.source, &nodes); !s) return s;
    int numbered = 0;
    NumberRowsAndCells(ss.doc.child("worksheet").child("sheetData"), numbered);
  }
  pieces->checked = check;
  ss.loaded = true;
  return {};
}

// Lets go of a sheet's XML that the package at `source` holds.
void ReleaseSheet(Worksheet &sheet) {
  sheet.stored().doc.reset();
  sheet.stored().loaded = false;
}

// Writes the sheet into the package's parts. Pieces not checked are written
// in one pass as they are parsed, each row's changes into the piece holding
// it, when the rows come in order of their numbers: false, with nothing
// written, when they do not (or a piece is not XML of its own), for the sheet
// to be read again with its pieces checked.
bool WriteSheet(Worksheet &sheet, Workbook::Stored &st, const SheetPieces &pieces) {
  Worksheet::Stored &ss = sheet.stored();
  pugi::xml_node ws = ss.doc.child("worksheet");
  // The rows changed, in order.
  std::vector<int> changed;
  if (sheet.changed()) {
    ForEachChange(sheet, [&](int row) { changed.push_back(row); });
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // New shared strings are numbered in the order of the cells.
    for (const CellRef &ref : sheet.changedCells())
      if (const std::optional<Cell> cell = sheet.cell(ref.row, ref.col);
          cell && cell->formula.empty() && cell->value.kind == CellValue::Kind::Text)
        StringIndex(st, cell->value.text);
    if (pieces.count() == 0)
      WriteCells(
          sheet, Child(ws, "sheetData", kAfterSheetData), [](int) { return true; }, st);
    WriteColumns(sheet, ws);
    WriteMerges(sheet, ws);
    if (pugi::xml_node dim = ws.child("dimension")) {
      Range used = sheet.UsedRange();
      Set(dim, "ref", AreaName(used.area()).c_str());
    }
  }
  if (sheet.viewChanged()) WriteView(sheet, ws);
  std::string text;
  // The sheet written is about as long as the one read: one allocation.
  if (pieces.data) text.reserve(pieces.data->size() + pieces.data->size() / 16);
  // A document that kept its own declaration writes it itself.
  if (ss.doc.first_child().type() != pugi::node_declaration)
    text = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\r\n";
  AppendXml(ss.doc, &text);
  if (pieces.count()) {
    // The rows go where the mark is, a piece at a time. A row belongs to the
    // piece holding it (its last, when a number comes twice); a row made anew
    // to the piece of the row it is put before, or to the last.
    const size_t mark = text.find(kRowsMark);
    const std::string tail = text.substr(mark + kRowsMark.size());
    text.resize(mark);
    const size_t last = pieces.count() - 1;
    int numbered = 0, lastRow = 0;
    std::string scratch;
    for (size_t i = 0; i < pieces.count(); ++i) {
      pugi::xml_document doc;
      const bool parsed = ParsePiece(pieces, i, doc, &scratch);
      NumberRowsAndCells(doc, numbered);
      // Unchecked, the piece holds the rows after the last one before it,
      // up to its own last (or on, for the last piece).
      const int after = lastRow;
      if (!pieces.checked) {
        if (!parsed) {
          ReleaseSheet(sheet);
          return false;
        }
        for (pugi::xml_node r : doc.children("row")) {
          if (const int n = r.attribute("r").as_int(); n > lastRow) {
            lastRow = n;
          } else {
            ReleaseSheet(sheet);
            return false;
          }
        }
      }
      const auto mine = [&](int row) {
        if (pieces.checked) return pieces.owner.of(row, last) == i;
        return row > after && (row <= lastRow || i == last);
      };
      const auto next = std::lower_bound(changed.begin(), changed.end(), after + 1);
      if (pieces.checked ? std::any_of(changed.begin(), changed.end(), mine)
                         : next != changed.end() && mine(*next))
        WriteCells(sheet, doc, mine, st);
      AppendXml(doc, &text);
    }
    text += tail;
    ReleaseSheet(sheet);  // the tree without the rows is of no use again
  }
  st.bytes[ss.part] = std::move(text);
  return true;
}

// Adds a part to the package: its relationship from the workbook and its
// content type.
void AddPart(Workbook::Stored &st, const std::string &part, const char *relType,
             const char *contentType) {
  pugi::xml_node rels = st.rels.child("Relationships");
  int n = 1;
  for (bool taken = true; taken; ++n) {
    taken = false;
    for (pugi::xml_node r : rels.children("Relationship"))
      if (std::string(r.attribute("Id").value()) == "rId" + std::to_string(n + 100)) taken = true;
    if (!taken) break;
  }
  pugi::xml_node r = rels.append_child("Relationship");
  Set(r, "Id", ("rId" + std::to_string(n + 100)).c_str());
  Set(r, "Type", relType);
  Set(r, "Target", part.substr(DirOf(st.workbookPart).size()).c_str());
  pugi::xml_node o = st.contentTypes.child("Types").append_child("Override");
  Set(o, "PartName", ("/" + part).c_str());
  Set(o, "ContentType", contentType);
  st.bytes[RelsOf(st.workbookPart)] = WithDeclaration(st.rels);
  st.bytes["[Content_Types].xml"] = WithDeclaration(st.contentTypes);
  if (std::find(st.entries.begin(), st.entries.end(), part) == st.entries.end())
    st.entries.push_back(part);
}

void DropCalcChain(Workbook::Stored &st) {
  pugi::xml_node rels = st.rels.child("Relationships");
  for (pugi::xml_node r = rels.child("Relationship"); r;) {
    pugi::xml_node next = r.next_sibling("Relationship");
    if (EndsWith(r.attribute("Type").value(), "/calcChain")) {
      const std::string part = ResolvePart(DirOf(st.workbookPart), r.attribute("Target").value());
      rels.remove_child(r);
      pugi::xml_node types = st.contentTypes.child("Types");
      for (pugi::xml_node o = types.child("Override"); o;) {
        pugi::xml_node on = o.next_sibling("Override");
        if (std::string(o.attribute("PartName").value()) == "/" + part) types.remove_child(o);
        o = on;
      }
      st.entries.erase(std::remove(st.entries.begin(), st.entries.end(), part), st.entries.end());
      st.bytes.erase(part);
      st.bytes[RelsOf(st.workbookPart)] = WithDeclaration(st.rels);
      st.bytes["[Content_Types].xml"] = WithDeclaration(st.contentTypes);
    }
    r = next;
  }
}

Status WriteZip(Workbook::Stored &st, const std::string &path) {
  const std::string why =
      WritePackage(st.package, st.entries, st.bytes, path, &st.package, st.source);
  if (why.empty()) return {};
  return Failed("无法保存工作簿“" + path + "”：" + why);
}

const char *const kNewContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)";
const char *const kNewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char *const kNewWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>)";
const char *const kNewWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
const char *const kNewSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref="A1"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"><selection activeCell="A1" sqref="A1"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="13.5"/><sheetData/><pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/></worksheet>)";
const char *const kNewStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="宋体"/><charset val="134"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";
const char *const kNewSst =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="0" uniqueCount="0"/>)";

}  // namespace

std::unique_ptr<Worksheet::Stored> NewSheetStored() {
  return std::make_unique<Worksheet::Stored>();
}
std::unique_ptr<Workbook::Stored> NewBookStored() { return std::make_unique<Workbook::Stored>(); }

void InitNewWorkbook(Workbook &book) {
  Workbook::Stored &st = book.stored();
  st.entries = {"[Content_Types].xml",      "_rels/.rels",
                "xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                "xl/worksheets/sheet1.xml", "xl/styles.xml",
                "xl/sharedStrings.xml"};
  st.bytes = {
      {"[Content_Types].xml", kNewContentTypes}, {"_rels/.rels", kNewRootRels},
      {"xl/workbook.xml", kNewWorkbook},         {"xl/_rels/workbook.xml.rels", kNewWorkbookRels},
      {"xl/worksheets/sheet1.xml", kNewSheet},   {"xl/styles.xml", kNewStyles},
      {"xl/sharedStrings.xml", kNewSst}};
  st.stylesPart = "xl/styles.xml";
  st.sstPart = "xl/sharedStrings.xml";
  st.contentTypes.load_string(kNewContentTypes, kParse);
  st.workbook.load_string(kNewWorkbook, kParse);
  st.rels.load_string(kNewWorkbookRels, kParse);
  st.styles.load_string(kNewStyles, kParse);
  st.sst.load_string(kNewSst, kParse);
  ReadLooks(book);
  auto sheet = std::make_unique<Worksheet>(&book, "Sheet1");
  sheet->stored().part = "xl/worksheets/sheet1.xml";
  sheet->stored().doc.load_string(kNewSheet, kParse);
  sheet->stored().loaded = true;
  book.sheetList().push_back(std::move(sheet));
  book.markChanged();
}

// A cell format naming a font, fill, border or number format the styles do
// not hold is refused (other programs do not open such a file).
Status CheckStyles(const pugi::xml_document &styles, const std::string &data,
                   const std::string &part, const std::string &path) {
  pugi::xml_node ss = styles.child("styleSheet");
  auto count = [&](const char *list, const char *item) {
    size_t n = 0;
    for (pugi::xml_node x = ss.child(list).child(item); x; x = x.next_sibling(item)) ++n;
    return n;
  };
  const struct {
    const char *attribute, *list, *item;
  } refs[] = {
      {"fontId", "fonts", "font"}, {"fillId", "fills", "fill"}, {"borderId", "borders", "border"}};
  // Each list counted once, not once a format.
  const size_t counts[] = {count("fonts", "font"), count("fills", "fill"),
                           count("borders", "border")};
  for (const char *xfs : {"cellXfs", "cellStyleXfs"})
    for (pugi::xml_node xf : ss.child(xfs).children("xf"))
      for (size_t k = 0; k < std::size(refs); ++k) {
        const auto &r = refs[k];
        pugi::xml_attribute a = xf.attribute(r.attribute);
        if (!a) continue;
        const long i = a.as_llong(-1);
        const size_t n = counts[k];
        if (i < 0 || (size_t(i) >= n && !(i == 0 && n == 0)))
          return Damaged(path, part, data, xf.offset_debug(),
                         std::string(xfs) + " 的 " + r.attribute + " " + a.value() + " 超出 " +
                             r.list + "（" + std::to_string(n) + " 项）");
      }
  return {};
}

Status LoadXlsx(Workbook &book, const std::string &path, std::uint64_t most) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return Failed("找不到工作簿文件“" + path + "”");
  std::string ext = fs::path(path).extension().string();
  for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".xls" || ext == ".et")
    return Failed("不能读取“" + path + "”：只能读取 .xlsx 工作簿，请先在表格程序中另存为 .xlsx");
  // The package is held as read: a save copies from it, whatever becomes
  // of the file meanwhile.
  PackageBytes package;
  try {
    package = ReadPackage(path);
  } catch (const FileError &e) {
    return Failed("不能读取“" + path + "”：" + e.detail());
  }
  ZipReader zr(package);
  if (!zr.z) {
    if (std::string why = UnopenablePart(package); !why.empty())
      return Failed("不能读取“" + path + "”：" + why);
    return Failed("不能读取“" + path + "”：不是 .xlsx 工作簿（可能是 .xls、已加密或已损坏）");
  }
  Workbook::Stored &st = book.stored();
  st.entries = EntryNames(zr.z);
  if (std::string twice = PartNamedTwice(st.entries); !twice.empty())
    return Failed("工作簿“" + path + "”已损坏：" + twice);
  if (std::string why = EncryptedPart(zr.z); !why.empty())
    return Failed("不能读取“" + path + "”：" + why);
  st.heldBound = most;
  Holder holder(st, path);
  const auto tooLarge = [&] { return Failed("不能读取“" + path + "”：" + InflatedTooMuch()); };
  // A part the package holds that the program reads but cannot inflate
  // refuses the workbook as it opens, saying why: nothing is read without
  // it, and nothing is saved in its place.
  const auto held = [&](const std::string &part) {
    return !part.empty() && zip_name_locate(zr.z, part.c_str(), 0) >= 0;
  };
  const auto unreadable = [&](const std::string &part) {
    std::string why = UnreadablePart(zr.z, part);
    return Failed("不能读取“" + path + "”：" + (why.empty() ? "部件 " + part + " 读不出" : why));
  };
  // Reads and parses a part once; a part that is not there is refused with
  // `missing` when given (the file is no workbook), else as damage. The
  // part's text is held while it is parsed (or on, in `kept`), its tree on.
  auto read = [&](const std::string &part, pugi::xml_document &doc, std::string *kept = nullptr,
                  const char *missing = nullptr) -> Status {
    auto data = part.empty() ? std::nullopt : ReadEntry(zr, part);
    if (!data && zr.tooLarge) return tooLarge();
    if (!data && held(part)) return unreadable(part);
    if (!data && missing)
      return Failed("不能读取“" + path + "”：不是 .xlsx 工作簿（" + missing + "）");
    if (!data) return Failed("工作簿“" + path + "”已损坏：无法读取 " + part);
    if (!holder.hold(data->size(), part)) return holder.refused();
    if (Status s = PartText(&*data, part, path, &holder); !s) return s;
    Status s = ParsePart(doc, *data, part, path, &st.nodes, &holder);
    if (kept)
      *kept = std::move(*data);
    else
      holder.letGo(data->size());
    return s;
  };
  // The package is held as long as the workbook.
  if (!holder.hold(package->size(), "[Content_Types].xml")) return holder.refused();
  if (Status s = read("[Content_Types].xml", st.contentTypes, nullptr, "可能是 .ods 或其他文件");
      !s)
    return s;
  pugi::xml_document root;
  if (Status s = read("_rels/.rels", root); !s) return s;
  st.workbookPart.clear();
  for (pugi::xml_node r : root.child("Relationships").children("Relationship"))
    if (EndsWith(r.attribute("Type").value(), "/officeDocument"))
      st.workbookPart = ResolvePart("", r.attribute("Target").value());
  std::string workbookData;
  if (Status s = read(st.workbookPart, st.workbook, &workbookData, "没有工作簿部分"); !s) return s;
  if (Status s = read(RelsOf(st.workbookPart), st.rels); !s) return s;
  std::map<std::string, std::string> targets;
  const std::string dir = DirOf(st.workbookPart);
  for (pugi::xml_node r : st.rels.child("Relationships").children("Relationship")) {
    const std::string part = ResolvePart(dir, r.attribute("Target").value());
    targets[r.attribute("Id").value()] = part;
    if (EndsWith(r.attribute("Type").value(), "/styles")) st.stylesPart = part;
    if (EndsWith(r.attribute("Type").value(), "/sharedStrings")) st.sstPart = part;
  }
  if (!st.stylesPart.empty()) {
    std::string data;
    if (Status s = read(st.stylesPart, st.styles, &data); !s) return s;
    if (!st.styles.child("styleSheet"))
      return Failed("工作簿“" + path + "”已损坏：" + st.stylesPart + " 不是样式表");
    if (Status s = CheckStyles(st.styles, data, st.stylesPart, path); !s) return s;
    holder.letGo(data.size());
  }
  if (!st.sstPart.empty()) {
    if (Status s = read(st.sstPart, st.sst); !s) return s;
    if (!st.sst.child("sst"))
      return Failed("工作簿“" + path + "”已损坏：" + st.sstPart + " 不是共享字符串表");
    const auto items = st.sst.child("sst").children("si");
    const auto count = size_t(std::distance(items.begin(), items.end()));
    if (!holder.hold(count * sizeof(std::string), st.sstPart)) return holder.refused();
    st.strings.reserve(count);
    for (pugi::xml_node si : items) {
      std::string text = ItemText(si);
      if (!holder.hold(TextRoom(text), st.sstPart)) return holder.refused();
      st.strings.push_back(std::move(text));
    }
  }
  if (!ReadLooks(book, &holder)) return holder.refused();
  pugi::xml_node wb = st.workbook.child("workbook");
  // Why the first sheet left out was (for a workbook left without any).
  std::string leftOut;
  const auto leaveOut = [&](pugi::xml_node sheet, const std::string &why) {
    if (leftOut.empty())
      leftOut = st.workbookPart + " 第 " +
                std::to_string(LineOf(workbookData, sheet.offset_debug())) + " 行：工作表“" +
                sheet.attribute("name").value() + "”" + why;
  };
  // The sheet of each part: a part is one sheet's, or a save would write
  // one sheet over the other.
  std::map<std::string, pugi::xml_node> sheetOf;
  for (pugi::xml_node s : wb.child("sheets").children("sheet")) {
    const char *rid = nullptr;
    for (pugi::xml_attribute a : s.attributes())
      if (EndsWith(a.name(), ":id") || std::strcmp(a.name(), "id") == 0) rid = a.value();
    auto it = rid ? targets.find(rid) : targets.end();
    if (it == targets.end()) {
      leaveOut(s, std::string("的关系 ") + (rid ? rid : "（无）") + " 不在 " +
                      RelsOf(st.workbookPart) + " 中");
      continue;
    }
    if (const auto [first, one] = sheetOf.emplace(it->second, s); !one)
      return Damaged(path, st.workbookPart, workbookData, s.offset_debug(),
                     std::string("工作表“") + s.attribute("name").value() + "”与工作表“" +
                         first->second.attribute("name").value() + "”是同一部件 " + it->second);
    auto data = ReadEntry(zr, it->second);
    if (!data && zr.tooLarge) return tooLarge();
    if (!data && held(it->second)) return unreadable(it->second);
    if (!data) {  // a missing part: left as stored
      leaveOut(s, "的部件 " + it->second + " 不在文件中");
      continue;
    }
    auto sheet = std::make_unique<Worksheet>(&book, s.attribute("name").value());
    sheet->stored().part = it->second;
    if (!holder.hold(data->size(), it->second)) return holder.refused();
    if (Status ts = PartText(&*data, it->second, path, &holder); !ts) return ts;
    if (Status ls = LoadSheet(*sheet, *data, path, holder); !ls) return ls;
    holder.letGo(data->size());
    sheet->clearChanges();
    ReleaseSheet(*sheet);  // read again from the file when it is saved changed
    book.sheetList().push_back(std::move(sheet));
  }
  if (book.SheetCount() == 0)
    return Failed("不能读取“" + path + "”：工作簿中没有工作表（" +
                  (leftOut.empty() ? st.workbookPart + " 中没有 sheet 元素" : leftOut) + "）");
  const int tab = wb.child("bookViews").child("workbookView").attribute("activeTab").as_int();
  book.setActiveIndex(std::clamp(tab, 0, book.SheetCount() - 1));
  st.source = path;
  st.package = std::move(package);
  book.clearChanged();
  (void)kRelNs;
  return {};
}

bool StyleCompatible(Workbook &book, int index, int base) {
  // A look made from the same format, or a stored one of the same fill.
  Workbook::Stored &st = book.stored();
  if (size_t(index) >= st.lookBase.size() || size_t(base) >= st.lookBase.size()) return false;
  if (index == base || st.lookBase[size_t(index)] == base) return true;
  return st.lookBase[size_t(index)] == -1 &&
         st.lookFill[size_t(index)] == st.lookFill[size_t(base)];
}

void AddStoredLook(Workbook &book, int index, int base) {
  Workbook::Stored &st = book.stored();
  if (!st.styles.child("styleSheet")) st.styles.load_string(kNewStyles, kParse);
  pugi::xml_node ss = st.styles.child("styleSheet");
  pugi::xml_node xfs =
      Child(ss, "cellXfs", {"cellStyles", "dxfs", "tableStyles", "colors", "extLst"});
  // Every look before this one has its format: a styles part without any
  // gets the default one the reader assumed for look 0.
  int have = 0;
  for (pugi::xml_node x = xfs.child("xf"); x; x = x.next_sibling("xf")) ++have;
  for (; have < index; ++have) {
    pugi::xml_node d = xfs.append_child("xf");
    for (const char *a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) Set(d, a, "0");
  }
  pugi::xml_node baseXf;
  int i = 0;
  for (pugi::xml_node xf : xfs.children("xf"))
    if (i++ == base) baseXf = xf;
  pugi::xml_node xf = baseXf ? xfs.append_copy(baseXf) : xfs.append_child("xf");
  if (!baseXf) Set(xf, "xfId", "0");
  const CellLook &l = book.look(index);
  Set(xf, "numFmtId", NumFmtIndex(ss, l.numberFormat));
  Set(xf, "fontId", FontIndex(ss, l, xf.attribute("fontId").as_int()));
  Set(xf, "borderId", BorderIndex(ss, l, xf.attribute("borderId").as_int()));
  if (!xf.attribute("fillId")) Set(xf, "fillId", "0");
  Set(xf, "applyNumberFormat", "1");
  Set(xf, "applyFont", "1");
  Set(xf, "applyBorder", "1");
  pugi::xml_node al = xf.child("alignment");
  if (const char *h = AlignmentName(l.horizontalAlignment)) {
    if (!al) al = xf.prepend_child("alignment");
    Set(al, "horizontal", h);
    Set(xf, "applyAlignment", "1");
  } else if (al) {
    al.remove_attribute("horizontal");
  }
  SetCount(xfs, "xf");
  st.lookBase.resize(size_t(index) + 1, -1);
  st.lookFill.resize(size_t(index) + 1, 0);
  st.lookBase[size_t(index)] = base;
  st.lookFill[size_t(index)] = xf.attribute("fillId").as_int();
  st.stylesChanged = true;
  if (st.stylesPart.empty()) {
    st.stylesPart = DirOf(st.workbookPart) + "styles.xml";
    AddPart(st, st.stylesPart,
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  }
}

Status SaveXlsx(Workbook &book, const std::string &path) {
  Workbook::Stored &st = book.stored();
  bool formulaDropped = false, anyChange = book.activeChanged;
  for (auto &sheet : book.sheetList()) {
    if (!sheet->changed() && !sheet->viewChanged()) continue;
    // A sheet's pieces are parsed once as they are written; when they
    // cannot be so, they are checked first.
    for (const bool check : {false, true}) {
      std::string data;
      SheetPieces pieces;
      if (Status s = ReloadSheet(*sheet, st, &data, &pieces, check); !s)
        return Failed("无法保存工作簿“" + path + "”：" + s.error);
      if (WriteSheet(*sheet, st, pieces)) break;
    }
    formulaDropped = formulaDropped || sheet->formulaDropped;
    anyChange = anyChange || sheet->changed();
  }
  if (st.sstChanged) {
    if (st.sstPart.empty()) {
      st.sstPart = DirOf(st.workbookPart) + "sharedStrings.xml";
      AddPart(st, st.sstPart,
              "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    }
    pugi::xml_node sst = st.sst.child("sst");
    Set(sst, "uniqueCount", long(st.strings.size()));
    long count = std::max<long>(sst.attribute("count").as_llong(), long(st.strings.size()));
    Set(sst, "count", count);
    st.bytes[st.sstPart] = WithDeclaration(st.sst);
  }
  if (st.stylesChanged) st.bytes[st.stylesPart] = WithDeclaration(st.styles);
  if (anyChange || st.source.empty()) {
    pugi::xml_node wb = st.workbook.child("workbook");
    pugi::xml_node calc =
        Child(wb, "calcPr",
              {"oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
               "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"});
    if (anyChange) Set(calc, "fullCalcOnLoad", "1");
    pugi::xml_node view = wb.child("bookViews").child("workbookView");
    if (view) Set(view, "activeTab", book.activeSheetIndex());
    st.bytes[st.workbookPart] = WithDeclaration(st.workbook);
  } else if (book.activeChanged) {
    Set(st.workbook.child("workbook").child("bookViews").child("workbookView"), "activeTab",
        book.activeSheetIndex());
    st.bytes[st.workbookPart] = WithDeclaration(st.workbook);
  }
  if (formulaDropped) DropCalcChain(st);
  Status s = WriteZip(st, path);
  if (!s) return s;
  st.source = path;
  for (auto &sheet : book.sheetList()) ReleaseSheet(*sheet);
  st.bytes.clear();
  st.sstChanged = st.stylesChanged = false;
  return {};
}

}  // namespace varnoth::office
