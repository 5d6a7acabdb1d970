/*
 * Evaluates a formula's text to a cell value by recursive descent: expression handles + and -,
 * term handles * and /, unary handles signs, and primary handles numbers, parentheses, functions
 * and cell references, all advancing one shared position `i_`. Anything the grammar does not
 * accept throws NotComputed, which EvaluateFormula turns into nullopt. Cells are read through the
 * CellLookup callback. ShownValue's callback computes formula cells without a stored result in
 * turn, and tracks the cells in progress in a Visit so that cycles and over-long chains stop the
 * computation.
 */
#include "office/formula.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace varnoth::office {

namespace {

// Thrown inside the parser for a formula it does not compute.
struct NotComputed {};

bool IsError(const CellValue &v) { return v.kind == CellValue::Kind::Error; }

class Parser {
 public:
  Parser(std::string_view text, const CellLookup &cell) : t_(text), cell_(cell) {}

  // All of the text must be consumed: "1 2" parses "1", then finds "2" left over and is not
  // computed.
  CellValue parse() {
    CellValue v = expression();
    skip();
    if (i_ != t_.size()) throw NotComputed{};
    return v;
  }

 private:
  void skip() {
    while (i_ < t_.size() && t_[i_] == ' ') ++i_;
  }
  bool eat(char c) {
    skip();
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  // A value in arithmetic: empty is 0, TRUE 1, a text that reads as a
  // number that number, other texts #VALUE!.
  static CellValue Arithmetic(const CellValue &v) {
    switch (v.kind) {
      case CellValue::Kind::Empty:
        return CellValue::Number(0);
      case CellValue::Kind::Boolean:
        return CellValue::Number(v.boolean ? 1 : 0);
      case CellValue::Kind::Text: {
        char *end = nullptr;
        const std::string s(v.text);
        const double d = std::strtod(s.c_str(), &end);
        // strtod skips leading blanks and may stop early, so these checks make " 5", "5x" and ""
        // give #VALUE!.
        if (!s.empty() && end && *end == '\0' && !std::isspace(static_cast<unsigned char>(s[0])))
          return CellValue::Number(d);
        return CellValue::Error("#VALUE!");
      }
      default:
        return v;
    }
  }

  // Any op other than + - * divides. An error in the left operand wins over one in the right.
  static CellValue Apply(char op, const CellValue &a0, const CellValue &b0) {
    const CellValue a = Arithmetic(a0), b = Arithmetic(b0);
    if (IsError(a)) return a;
    if (IsError(b)) return b;
    double r = 0;
    switch (op) {
      case '+':
        r = a.number + b.number;
        break;
      case '-':
        r = a.number - b.number;
        break;
      case '*':
        r = a.number * b.number;
        break;
      default:
        if (b.number == 0) return CellValue::Error("#DIV/0!");
        r = a.number / b.number;
    }
    // Overflow to infinity, such as 1e308*10, gives #NUM!.
    return std::isfinite(r) ? CellValue::Number(r) : CellValue::Error("#NUM!");
  }

  CellValue expression() {
    // The loop makes operators left-associative: "8-2-1" computes (8-2)-1 = 5.
    CellValue v = term();
    for (;;) {
      if (eat('+'))
        v = Apply('+', v, term());
      else if (eat('-'))
        v = Apply('-', v, term());
      else
        return v;
    }
  }

  CellValue term() {
    CellValue v = unary();
    for (;;) {
      if (eat('*'))
        v = Apply('*', v, unary());
      else if (eat('/'))
        v = Apply('/', v, unary());
      else
        return v;
    }
  }

  CellValue unary() {
    // Minus is computed as 0 - x, so a text cell that does not read as a number gives #VALUE!;
    // unary binds tighter than * and /.
    if (eat('-')) return Apply('-', CellValue::Number(0), unary());
    if (eat('+')) return Arithmetic(unary());
    return primary();
  }

  // A reference "A1", "$A$1" at the current place; advances past it.
  std::optional<CellRef> reference() {
    size_t j = i_;
    while (j < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[j])) || t_[j] == '$')) ++j;
    // ParseCellRef decides what the scanned run of letters, digits and '$' is; on failure `i_`
    // stays put.
    auto ref = ParseCellRef(t_.substr(i_, j - i_));
    if (ref) i_ = j;
    return ref;
  }

  CellValue primary() {
    skip();
    if (i_ >= t_.size()) throw NotComputed{};
    const char c = t_[i_];
    if (c == '(') {
      ++i_;
      CellValue v = expression();
      if (!eat(')')) throw NotComputed{};
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const std::string rest(t_.substr(i_));
      char *end = nullptr;
      const double d = std::strtod(rest.c_str(), &end);
      // strtod also takes exponents ("1e3"); a lone "." reads nothing and is not computed.
      if (end == rest.c_str()) throw NotComputed{};
      i_ += size_t(end - rest.c_str());
      return CellValue::Number(d);
    }
    // A function name: letters followed by "(".
    size_t j = i_;
    while (j < t_.size() && std::isalpha(static_cast<unsigned char>(t_[j]))) ++j;
    size_t k = j;
    while (k < t_.size() && t_[k] == ' ') ++k;
    // The name may be followed by blanks before "(" and is upper-cased, so "sum (A1)" works.
    if (j > i_ && k < t_.size() && t_[k] == '(') {
      std::string name(t_.substr(i_, j - i_));
      for (char &ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      i_ = k + 1;
      if (name == "SUM") return sum();
      if (name == "ROUND") return round();
      throw NotComputed{};
    }
    if (auto ref = reference()) {
      skip();
      if (i_ < t_.size() && t_[i_] == ':') throw NotComputed{};  // a range outside SUM
      return cell_(ref->row, ref->col);
    }
    throw NotComputed{};
  }

  // SUM(a, b, …): ranges and cells add their numbers (texts and booleans in
  // cells left out), other arguments count as in arithmetic.
  CellValue sum() {
    double total = 0;
    std::optional<CellValue> error;  // the first error met; the rest is read on
    // An empty SUM() is 0.
    if (eat(')')) return CellValue::Number(0);
    do {
      skip();
      const size_t start = i_;
      if (auto a = reference()) {
        std::optional<CellRef> b = a;
        skip();
        if (i_ < t_.size() && t_[i_] == ':') {
          ++i_;
          skip();
          b = reference();
          if (!b) throw NotComputed{};
        }
        skip();
        if (i_ < t_.size() && t_[i_] != ',' && t_[i_] != ')') {
          i_ = start;  // a reference that begins a longer argument (A1*2)
        } else {
          // The bounds are ordered, so B3:A1 covers the same cells as A1:B3. Only Number cells
          // add; the first error seen is kept.
          for (int r = std::min(a->row, b->row); r <= std::max(a->row, b->row); ++r)
            for (int c = std::min(a->col, b->col); c <= std::max(a->col, b->col); ++c) {
              const CellValue v = cell_(r, c);
              if (IsError(v) && !error) error = v;
              if (v.kind == CellValue::Kind::Number) total += v.number;
            }
          // `continue` in a do-while goes to the `eat(',')` test, which moves on to the next
          // argument.
          continue;
        }
      }
      const CellValue v = Arithmetic(expression());
      if (IsError(v) && !error) error = v;
      // An error's number is added too, but the error is what gets returned.
      total += v.number;
    } while (eat(','));
    if (!eat(')')) throw NotComputed{};
    // The error is returned only after the closing ")" is checked, so a malformed later argument
    // still makes the formula not computed.
    if (error) return *error;
    return std::isfinite(total) ? CellValue::Number(total) : CellValue::Error("#NUM!");
  }

  // ROUND(x, digits): halves away from zero, as the spreadsheet rounds.
  CellValue round() {
    const CellValue x = Arithmetic(expression());
    if (!eat(',')) throw NotComputed{};
    const CellValue d = Arithmetic(expression());
    if (!eat(')')) throw NotComputed{};
    if (IsError(x)) return x;
    if (IsError(d)) return d;
    // Digits are truncated: 1.9 counts as 1.
    const int digits = int(std::trunc(d.number));
    if (digits > 15 || digits < -15) return x;
    const double scale = std::pow(10.0, std::abs(digits));
    // The decimal the number shows (15 significant digits) decides a half:
    // 2.675 rounds to 2.68 although its double lies just below.
    auto shown = [](double v) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v);
      return std::strtod(buf, nullptr);
    };
    const double x15 = shown(x.number);
    // ROUND(2.675, 2): x15 = 2.675, times 100 gives 267.49999999999997, shown reads it as 267.5,
    // and std::round gives 268, so the result is 2.68. ROUND(1250, -2): 12.5 rounds to 13, giving
    // 1300.
    double r = std::round(shown(digits >= 0 ? x15 * scale : x15 / scale));
    r = digits >= 0 ? r / scale : r * scale;
    return CellValue::Number(r);
  }

  std::string_view t_;
  const CellLookup &cell_;
  size_t i_ = 0;
};

// Cells being computed, for the cycles of ShownValue.
struct Visit {
  std::set<std::pair<const Worksheet *, CellRef>> on;
  bool cycle = false;
};

std::optional<CellValue> Shown(const Worksheet &sheet, int row, int col, Visit &visit) {
  const std::optional<Cell> c = sheet.cell(row, col);
  if (!c) return CellValue{};
  // A missing cell is Empty. A cell without a formula, with the formula " ", or with a stored
  // value returns that value as is.
  if (c->formula.empty() || c->formula == " " || !c->value.isEmpty()) return c->value;
  // A cycle, or a chain too long to follow, is not computed.
  if (visit.on.size() > 500 || !visit.on.insert({&sheet, {row, col}}).second) {
    visit.cycle = true;
    return std::nullopt;
  }
  bool unknown = false;
  // An uncomputable cell reads as empty here, but `unknown` then makes the whole result nullopt.
  auto r = EvaluateFormula(c->formula, [&](int rr, int cc) {
    auto v = Shown(sheet, rr, cc, visit);
    if (!v) unknown = true;
    return v.value_or(CellValue{});
  });
  // The cell is erased so that reaching it again on another path, as in "A1+A1", is not taken for
  // a cycle.
  visit.on.erase({&sheet, {row, col}});
  // `cycle` is never cleared, so every formula enclosing a cycle also gives nullopt.
  if (unknown || visit.cycle) return std::nullopt;
  return r;
}

}  // namespace

std::optional<CellValue> EvaluateFormula(std::string_view formula, const CellLookup &cell) {
  try {
    return Parser(formula, cell).parse();
  } catch (const NotComputed &) {
    return std::nullopt;
  }
}

std::optional<CellValue> ShownValue(const Worksheet &sheet, int row, int col) {
  Visit visit;
  return Shown(sheet, row, col, visit);
}

}  // namespace varnoth::office
