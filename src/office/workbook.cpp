#include "office/workbook.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "office/cell_format.h"
#include "office/formula.h"
#include "office/xlsx.h"

namespace varnoth::office {

// ---- addresses -----------------------------------------------------------------

std::string ColumnName(int col) {
  std::string s;
  while (col > 0) {
    const int r = (col - 1) % 26;
    s.insert(s.begin(), char('A' + r));
    col = (col - 1) / 26;
  }
  return s;
}

std::string CellName(int row, int col) { return ColumnName(col) + std::to_string(row); }

std::string AreaName(const Area &a) {
  std::string s = CellName(a.row1, a.col1);
  if (a.row2 != a.row1 || a.col2 != a.col1) s.append(":").append(CellName(a.row2, a.col2));
  return s;
}

std::optional<CellRef> ParseCellRef(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '$') ++i;
  long col = 0;
  size_t letters = 0;
  while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
    ++i, ++letters;
    if (letters > 3) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  if (i < t.size() && t[i] == '$') ++i;
  long row = 0;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
    row = row * 10 + (t[i] - '0');
    ++i, ++digits;
    if (digits > 7) return std::nullopt;
  }
  if (digits == 0 || i != t.size() || row < 1 || row > kMaxRows || col > kMaxCols)
    return std::nullopt;
  return CellRef{int(row), int(col)};
}

std::optional<Area> ParseArea(std::string_view t) {
  const size_t colon = t.find(':');
  auto a = ParseCellRef(t.substr(0, colon));
  if (!a) return std::nullopt;
  CellRef b = *a;
  if (colon != std::string_view::npos) {
    auto bb = ParseCellRef(t.substr(colon + 1));
    if (!bb) return std::nullopt;
    b = *bb;
  }
  return Area{std::min(a->row, b.row), std::min(a->col, b.col), std::max(a->row, b.row),
              std::max(a->col, b.col)};
}

// ---- range ---------------------------------------------------------------------

namespace {

bool Inside(const Area &a) {
  return a.row1 >= 1 && a.col1 >= 1 && a.row2 <= kMaxRows && a.col2 <= kMaxCols &&
         a.row1 <= a.row2 && a.col1 <= a.col2;
}

Range Make(Worksheet *s, const Area &a) { return Inside(a) ? Range(s, a) : Range(); }

const Status kNoRange = Failed("区域无效");

}  // namespace

Range Range::Rows(int i) const {
  if (!sheet_) return {};
  return Make(sheet_, {area_.row1 + i - 1, area_.col1, area_.row1 + i - 1, area_.col2});
}

Range Range::Columns(int i) const {
  if (!sheet_) return {};
  return Make(sheet_, {area_.row1, area_.col1 + i - 1, area_.row2, area_.col1 + i - 1});
}

Range Range::Item(long i) const {
  if (!sheet_ || i < 1) return {};
  const int cols = ColumnsCount();
  const int r = area_.row1 + int((i - 1) / cols), c = area_.col1 + int((i - 1) % cols);
  return Make(sheet_, {r, c, r, c});
}

Range Range::Cells(int r, int c) const {
  if (!sheet_) return {};
  const int rr = area_.row1 + r - 1, cc = area_.col1 + c - 1;
  return Make(sheet_, {rr, cc, rr, cc});
}

std::vector<Range> Range::CellsInOrder() const {
  std::vector<Range> out;
  if (!sheet_) return out;
  if (Count() <= Worksheet::kWalkWhole) {
    out.reserve(size_t(Count()));
    for (int r = area_.row1; r <= area_.row2; ++r)
      for (int c = area_.col1; c <= area_.col2; ++c) out.emplace_back(sheet_, Area{r, c, r, c});
    return out;
  }
  std::vector<CellRef> at;
  const auto near = [&](int r, int c) {
    static constexpr int kSteps[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto &step : kSteps)
      if (area_.contains(r + step[0], c + step[1])) at.push_back({r + step[0], c + step[1]});
  };
  sheet_->cells().forEach([&](CellRef ref, const Cell &) { near(ref.row, ref.col); });
  for (const Area &m : sheet_->merges()) near(m.row1, m.col1);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  out.reserve(at.size());
  for (const CellRef &c : at) out.emplace_back(sheet_, Area{c.row, c.col, c.row, c.col});
  return out;
}

Range Range::Offset(int rows, int cols) const {
  if (!sheet_) return {};
  return Make(sheet_, {area_.row1 + rows, area_.col1 + cols, area_.row2 + rows, area_.col2 + cols});
}

Range Range::Resize(int rows, int cols) const {
  if (!sheet_ || rows < 1 || cols < 1) return {};
  return Make(sheet_, {area_.row1, area_.col1, area_.row1 + rows - 1, area_.col1 + cols - 1});
}

Range Range::MergeArea() const {
  if (!sheet_) return {};
  if (auto m = sheet_->mergeAt(area_.row1, area_.col1)) return Range(sheet_, *m);
  return Range(sheet_, {area_.row1, area_.col1, area_.row1, area_.col1});
}

CellValue Range::Value() const {
  if (!sheet_) return {};
  const std::optional<Cell> c = sheet_->cell(area_.row1, area_.col1);
  return c ? c->value : CellValue{};
}

Status Range::SetValue(const CellValue &v) const {
  if (!sheet_) return kNoRange;
  if (v.kind == CellValue::Kind::Number && !std::isfinite(v.number))
    return Failed("数值超出范围，不能写入单元格“" + Address() + "”");
  if (Count() > Worksheet::kWalkWhole) {
    if (!v.isEmpty()) return Failed("区域“" + Address() + "”过大，无法逐个填写单元格");
    // Emptying: the cells held are all there is to empty.
    std::vector<CellRef> held;
    sheet_->cells().forEach([&](const CellRef &ref, const Cell &c) {
      if (area_.contains(ref.row, ref.col) && !c.value.isEmpty()) held.push_back(ref);
    });
    for (const CellRef &ref : held) sheet_->setValue(ref.row, ref.col, v);
    return {};
  }
  for (int r = area_.row1; r <= area_.row2; ++r)
    for (int c = area_.col1; c <= area_.col2; ++c) sheet_->setValue(r, c, v);
  return {};
}

Status Range::Enter(const std::string &typed) const {
  if (!sheet_) return kNoRange;
  CellValue v;
  double number = 0;
  if (typed.empty()) {
    v = {};
  } else if (typed[0] == '\'') {
    v = CellValue::Text(typed.substr(1));
  } else if (typed == "TRUE" || typed == "FALSE" || typed == "true" || typed == "false") {
    v = CellValue::Boolean(typed[0] == 'T' || typed[0] == 't');
  } else if (typed == "#N/A" || typed == "#DIV/0!" || typed == "#VALUE!" || typed == "#REF!" ||
             typed == "#NAME?" || typed == "#NUM!" || typed == "#NULL!") {
    v = CellValue::Error(typed);
  } else if (std::string dateFormat; ReadsAsDateTime(typed, &number, &dateFormat)) {
    v = CellValue::Number(number);
    if (NumberFormat() == "General") SetNumberFormat(dateFormat);
  } else if (ReadsAsNumber(typed, &number)) {
    v = CellValue::Number(number);
    if (typed.find('%') != std::string::npos && NumberFormat() == "General") SetNumberFormat("0%");
  } else {
    v = CellValue::Text(typed);
  }
  return SetValue(v);
}

std::string Range::Text() const {
  if (!sheet_) return {};
  const std::optional<Cell> c = sheet_->cell(area_.row1, area_.col1);
  if (!c) return {};
  // A formula without a stored result shows its computed value.
  const std::optional<CellValue> shown = ShownValue(*sheet_, area_.row1, area_.col1);
  if (!shown) return {};
  return DisplayText(*shown, sheet_->workbook().look(c->style).numberFormat);
}

std::string Range::Formula() const {
  if (!sheet_) return {};
  const std::optional<Cell> c = sheet_->cell(area_.row1, area_.col1);
  // " " stands for a member of a shared formula, whose text the first cell holds.
  return c && !c->formula.empty() && c->formula != " " ? "=" + c->formula : std::string();
}

std::string Range::NumberFormat() const {
  return sheet_ ? sheet_->look(area_.row1, area_.col1).numberFormat : std::string();
}

namespace {

template <class F>
Status ChangeLooks(Worksheet *sheet, const Area &a, F change) {
  if (!sheet) return kNoRange;
  const std::optional<Area> walk = sheet->walkArea(a);
  if (!walk) return {};
  for (int r = walk->row1; r <= walk->row2; ++r)
    for (int c = walk->col1; c <= walk->col2; ++c) {
      CellLook look = sheet->look(r, c);
      change(look, r, c);
      sheet->setLook(r, c, look);
    }
  return {};
}

}  // namespace

Status Range::SetNumberFormat(const std::string &code) const {
  return ChangeLooks(sheet_, area_, [&](CellLook &l, int, int) { l.numberFormat = code; });
}

double Range::FontSize() const {
  return sheet_ ? sheet_->look(area_.row1, area_.col1).fontSize : 0;
}

Status Range::SetFontSize(double size) const {
  if (!(size >= 1 && size <= 409)) return Failed("字号无效");
  return ChangeLooks(sheet_, area_, [&](CellLook &l, int, int) { l.fontSize = size; });
}

int Range::HorizontalAlignment() const {
  return sheet_ ? sheet_->look(area_.row1, area_.col1).horizontalAlignment : kAlignGeneral;
}

Status Range::SetHorizontalAlignment(int a) const {
  return ChangeLooks(sheet_, area_, [&](CellLook &l, int, int) { l.horizontalAlignment = a; });
}

int Range::BorderLineStyle(int index) const {
  if (!sheet_ || index < kEdgeLeft || index > kEdgeRight) return kLineNone;
  // An edge as the cell shows it: its own border, else the neighbour's
  // border on the same edge.
  auto edgeOf = [&](int r, int c) {
    const int own = sheet_->look(r, c).borders[index - kEdgeLeft];
    if (own != kLineNone) return own;
    int nr = r, nc = c, other = 0;
    switch (index) {
      case kEdgeLeft:
        nc = c - 1, other = kEdgeRight;
        break;
      case kEdgeRight:
        nc = c + 1, other = kEdgeLeft;
        break;
      case kEdgeTop:
        nr = r - 1, other = kEdgeBottom;
        break;
      default:
        nr = r + 1, other = kEdgeTop;
        break;
    }
    if (nr < 1 || nc < 1 || nr > kMaxRows || nc > kMaxCols) return kLineNone;
    return sheet_->look(nr, nc).borders[other - kEdgeLeft];
  };
  int result = 0;
  bool first = true;
  auto combine = [&](int v) {
    if (first)
      result = v, first = false;
    else if (v != result)
      result = kLineNone;
  };
  Area edge = area_;
  if (index == kEdgeLeft || index == kEdgeRight)
    edge.col1 = edge.col2 = index == kEdgeLeft ? area_.col1 : area_.col2;
  else
    edge.row1 = edge.row2 = index == kEdgeTop ? area_.row1 : area_.row2;
  // The cells of a long edge beyond the sheet's reach show no line.
  const std::optional<Area> walk = sheet_->walkArea(edge);
  if (walk != edge) combine(kLineNone);
  if (walk)
    for (int r = walk->row1; r <= walk->row2; ++r)
      for (int c = walk->col1; c <= walk->col2; ++c) combine(edgeOf(r, c));
  return result;
}

Status Range::SetBorderLineStyle(int index, int style) const {
  if (!sheet_) return kNoRange;
  if (index < kEdgeLeft || index > kEdgeRight) return Failed("边框序号无效");
  Area edge = area_;
  if (index == kEdgeLeft) edge.col2 = edge.col1;
  if (index == kEdgeRight) edge.col1 = edge.col2;
  if (index == kEdgeTop) edge.row2 = edge.row1;
  if (index == kEdgeBottom) edge.row1 = edge.row2;
  return ChangeLooks(sheet_, edge,
                     [&](CellLook &l, int, int) { l.borders[index - kEdgeLeft] = style; });
}

double Range::Left() const { return sheet_ ? sheet_->columnLeft(area_.col1) : 0; }
double Range::Top() const { return sheet_ ? sheet_->rowTop(area_.row1) : 0; }

double Range::Width() const {
  if (!sheet_) return 0;
  double w = 0;
  for (int c = area_.col1; c <= area_.col2; ++c) w += sheet_->columnWidthPoints(c);
  return w;
}

double Range::Height() const {
  if (!sheet_) return 0;
  double h = 0;
  for (int r = area_.row1; r <= area_.row2; ++r) h += sheet_->rowHeightPoints(r);
  return h;
}

Status Range::Select() const {
  if (!sheet_) return kNoRange;
  sheet_->setSelection({area_}, {area_.row1, area_.col1});
  return {};
}

Status Range::Activate() const {
  if (!sheet_) return kNoRange;
  sheet_->setActiveCell({area_.row1, area_.col1});
  return {};
}

Status Range::Merge() const {
  if (!sheet_) return kNoRange;
  return sheet_->merge(area_);
}

// ---- worksheet -----------------------------------------------------------------

Worksheet::Worksheet(Workbook *book, std::string name)
    : book_(book), name_(std::move(name)), stored_(NewSheetStored()) {}
Worksheet::~Worksheet() = default;

void Worksheet::markChanged() {
  changed_ = true;
  book_->markChanged();
}

void Worksheet::clearChanges() {
  changed_ = viewChanged_ = mergesChanged = formulaDropped = false;
  changedCells_.clear();
  changedCols_.clear();
  changedRows_.clear();
}

Range Worksheet::GetRange(const std::string &address) {
  auto a = ParseArea(address);
  return a ? Range(this, *a) : Range();
}

Range Worksheet::UsedRange() { return Range(this, cells_.bounds().value_or(Area{})); }

std::optional<Area> Worksheet::walkArea(const Area &a) const {
  if (long(a.row2 - a.row1 + 1) * (a.col2 - a.col1 + 1) <= kWalkWhole) return a;
  if (cells_.empty() && merges_.empty()) return std::nullopt;
  Area reach{kMaxRows, kMaxCols, 1, 1};
  auto cover = [&](int r1, int c1, int r2, int c2) {
    reach.row1 = std::min(reach.row1, r1), reach.col1 = std::min(reach.col1, c1);
    reach.row2 = std::max(reach.row2, r2), reach.col2 = std::max(reach.col2, c2);
  };
  if (auto held = cells_.bounds()) cover(held->row1, held->col1, held->row2, held->col2);
  for (const Area &m : merges_) cover(m.row1, m.col1, m.row1, m.col1);
  const Area walk{std::max(a.row1, reach.row1 - 1), std::max(a.col1, reach.col1 - 1),
                  std::min({a.row2, reach.row2 + 1, kMaxRows}),
                  std::min({a.col2, reach.col2 + 1, kMaxCols})};
  if (walk.row1 > walk.row2 || walk.col1 > walk.col2) return std::nullopt;
  return walk;
}

void Worksheet::setValue(int row, int col, const CellValue &v) {
  if (cells_.hasFormula(row, col)) formulaDropped = true;
  cells_.setFormula(row, col, {});
  cells_.setValue(row, col, v);
  changedCells_.insert({row, col});
  markChanged();
  if (auto &told = book_->application().cellWritten) told(*this, row, col);
}

const CellLook &Worksheet::look(int row, int col) const {
  return book_->look(cells_.style(row, col));
}

void Worksheet::setLook(int row, int col, const CellLook &look) {
  const int style = cells_.style(row, col);
  const int index = book_->lookIndex(look, style);
  cells_.setStyle(row, col, index);  // held from now on, changed or not
  if (index == style) return;
  changedCells_.insert({row, col});
  markChanged();
}

double Worksheet::columnWidthChars(int col) const {
  auto it = colWidths_.find(col);
  if (it != colWidths_.end()) return it->second;
  if (defaultColumnWidthChars > 0) return defaultColumnWidthChars;
  return ColumnCharsFromPixels(DefaultColumnPixels(baseColumnWidth, book_->maxDigitWidth()),
                               book_->maxDigitWidth());
}

void Worksheet::setColumnWidthChars(int col, double chars) {
  colWidths_[col] = std::clamp(chars, 0.0, 255.0);
  colStarts_.reset();
  changedCols_.insert(col);
  markChanged();
}

double Worksheet::columnWidthPoints(int col) const {
  const int mdw = book_->maxDigitWidth();
  auto it = colWidths_.find(col);
  if (it == colWidths_.end() && defaultColumnWidthChars <= 0)
    return PixelsToPoints(DefaultColumnPixels(baseColumnWidth, mdw));
  return PixelsToPoints(ColumnWidthPixels(columnWidthChars(col), mdw));
}

void Worksheet::setColumnWidthPoints(int col, double pt) {
  setColumnWidthChars(col, ColumnCharsFromPixels(int(pt / 0.75 + 0.5), book_->maxDigitWidth()));
}

double Worksheet::rowHeightPoints(int row) const {
  auto it = rowHeights_.find(row);
  return it == rowHeights_.end() ? defaultRowHeight : it->second;
}

void Worksheet::setRowHeightPoints(int row, double pt) {
  rowHeights_[row] = std::clamp(pt, 0.0, 409.0);
  rowStarts_.reset();
  changedRows_.insert(row);
  markChanged();
}

double Worksheet::offsetOf(int index, std::optional<Starts> &starts,
                           const std::map<int, double> &sizes, double (Worksheet::*size)(int) const,
                           double plain) const {
  if (!starts) {
    starts.emplace();
    starts->at.reserve(sizes.size());
    starts->upTo.reserve(sizes.size());
    double sum = 0;
    for (const auto &[i, ignored] : sizes) {
      sum += (this->*size)(i);
      starts->at.push_back(i);
      starts->upTo.push_back(sum);
    }
  }
  // The set ones before `index`, then those of the plain size between them.
  const size_t n =
      size_t(std::lower_bound(starts->at.begin(), starts->at.end(), index) - starts->at.begin());
  const double set = n ? starts->upTo[n - 1] : 0;
  return set + double(long(index) - 1 - long(n)) * plain;
}

double Worksheet::columnLeft(int col) const {
  return offsetOf(col, colStarts_, colWidths_, &Worksheet::columnWidthPoints,
                  columnWidthPoints(0x7fffffff));
}

double Worksheet::rowTop(int row) const {
  return offsetOf(row, rowStarts_, rowHeights_, &Worksheet::rowHeightPoints, defaultRowHeight);
}

Status Worksheet::merge(const Area &a) {
  for (const Area &m : merges_) {
    const bool overlap =
        !(a.row2 < m.row1 || m.row2 < a.row1 || a.col2 < m.col1 || m.col2 < a.col1);
    if (overlap) return Failed("合并区域与已合并的单元格重叠");
  }
  if (a.row1 == a.row2 && a.col1 == a.col2) return {};
  merges_.push_back(a);
  mergesChanged = true;
  markChanged();
  return {};
}

std::optional<Area> Worksheet::mergeAt(int row, int col) const {
  for (const Area &m : merges_)
    if (m.contains(row, col)) return m;
  return std::nullopt;
}

void Worksheet::setActiveCell(CellRef c) {
  active_ = c;
  bool inside = false;
  for (const Area &a : selection_) inside = inside || a.contains(c.row, c.col);
  if (!inside) selection_ = {Area{c.row, c.col, c.row, c.col}};
  viewChanged_ = true;
}

void Worksheet::setSelection(std::vector<Area> areas, CellRef active) {
  if (areas.empty()) areas.push_back({active.row, active.col, active.row, active.col});
  selection_ = std::move(areas);
  active_ = active;
  viewChanged_ = true;
}

// ---- workbook ------------------------------------------------------------------

Workbook::Workbook(Application *app) : app_(app), looks_{CellLook{}}, stored_(NewBookStored()) {}
Workbook::~Workbook() = default;

std::string Workbook::Name() const {
  if (path_.empty()) return newName_;
  const size_t slash = path_.find_last_of('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

const CellLook &Workbook::look(int index) const {
  if (index < 0 || size_t(index) >= looks_.size()) return looks_.front();
  return looks_[size_t(index)];
}

int Workbook::lookIndex(const CellLook &look, int base) {
  if (base >= 0 && size_t(base) < looks_.size() && looks_[size_t(base)] == look) return base;
  for (size_t i = 0; i < looks_.size(); ++i)
    if (looks_[i] == look && StyleCompatible(*this, int(i), base)) return int(i);
  looks_.push_back(look);
  AddStoredLook(*this, int(looks_.size()) - 1, base);
  return int(looks_.size()) - 1;
}

Worksheet *Workbook::Sheet(int index) {
  if (index < 1 || index > SheetCount()) return nullptr;
  return sheets_[size_t(index - 1)].get();
}

Worksheet *Workbook::Sheet(const std::string &name) {
  for (auto &s : sheets_)
    if (s->Name() == name) return s.get();
  return nullptr;
}

void Workbook::Activate(Worksheet *sheet) {
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].get() == sheet && active_ != int(i)) {
      active_ = int(i);
      activeChanged = true;
      changed_ = true;
    }
}

Status Workbook::Save() {
  if (path_.empty()) return Failed("新工作簿尚无文件名，请用另存为");
  return SaveAs(path_);
}

Status Workbook::SaveAs(const std::string &path) {
  Status s = SaveXlsx(*this, path);
  if (!s) return s;
  path_ = path;
  changed_ = false;
  activeChanged = false;
  for (auto &sheet : sheets_) sheet->clearChanges();
  return {};
}

Status Workbook::Close(CloseMode mode) { return app_->CloseWorkbook(this, mode); }

// ---- application ---------------------------------------------------------------

Application::Application() = default;
Application::~Application() = default;

Workbook *Application::AddWorkbook() {
  auto book = std::make_unique<Workbook>(this);
  InitNewWorkbook(*book);
  book->setNewName("工作簿" + std::to_string(++newCount_));
  // A new workbook with nothing typed in it has nothing to lose: it is not
  // marked as changed and closes without asking, as a new one does in a
  // spreadsheet program.
  book->clearChanged();
  books_.push_back(std::move(book));
  active_ = books_.back().get();
  return active_;
}

Result<Workbook *> Application::OpenWorkbook(const std::string &path) {
  for (auto &b : books_)
    if (b->FullName() == path) {
      active_ = b.get();
      return active_;
    }
  auto book = std::make_unique<Workbook>(this);
  Status s = LoadXlsx(*book, path);
  if (!s) return s;
  book->setPath(path);
  books_.push_back(std::move(book));
  active_ = books_.back().get();
  return active_;
}

Workbook *Application::WorkbookAt(int index) {
  if (index < 1 || index > WorkbookCount()) return nullptr;
  return books_[size_t(index - 1)].get();
}

Status Application::CloseWorkbook(Workbook *book, Workbook::CloseMode mode) {
  auto it = std::find_if(books_.begin(), books_.end(), [&](auto &b) { return b.get() == book; });
  if (it == books_.end()) return Failed("工作簿未打开");
  if (!book->Saved()) {
    if (mode == Workbook::CloseMode::RefuseUnsaved)
      return Failed("工作簿“" + book->Name() + "”尚未保存");
    if (mode == Workbook::CloseMode::SaveChanges) {
      Status s = book->Save();
      if (!s) return s;
    }
  }
  books_.erase(it);
  if (active_ == book) active_ = books_.empty() ? nullptr : books_.back().get();
  return {};
}

Range Application::ActiveCell() const {
  Worksheet *s = ActiveSheet();
  if (!s) return {};
  const CellRef c = s->activeCell();
  return Range(s, {c.row, c.col, c.row, c.col});
}

Range Application::Selection() const {
  Worksheet *s = ActiveSheet();
  if (!s || s->selection().empty()) return {};
  return Range(s, s->selection().front());
}

}  // namespace varnoth::office
