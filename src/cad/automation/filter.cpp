/*
 * Matches text against comma lists of wildcard patterns, and entities against selection filters of
 * (group code, value) pairs. WcMatch decodes text and pattern from UTF-8 into code points. Parse
 * splits the pattern at commas into Patterns made of Elems, and MatchAt tests each Pattern against
 * the whole text. MatchesFilter walks the filter items in order and picks a test by group code:
 * names by wildcard, colour by rounded number, points by three coordinates within 1e-10, and other
 * groups by text pattern or by number. An entity is rejected at the first item it fails.
 */
#include "cad/automation/filter.h"

#include <cmath>
#include <cstdint>

#include "cad/model/drawing.h"
#include "cad/model/name_fold.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::cad {
namespace {

// The lead byte sets how many continuation bytes follow, and their low six bits are shifted in.
// Nothing is validated, and a stray continuation byte is kept as its own byte value. For example,
// C3 A9 gives 0x03, then (0x03<<6)|0x29 = 0xE9.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    }
    ++i;
    // Stops at the end of the string, so a sequence cut short yields a partial code point rather
    // than an error.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    out.push_back(cp);
  }
  return out;
}

// Only ASCII letters fold, so case is ignored for them alone.
char32_t Fold(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// Every code point from 0x80 up counts as a letter, so '@' matches such characters and '.' never
// does.
bool IsLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

// One pattern element.
struct Elem {
  enum Kind { Literal, Star, Any, Digit, Letter, NonAlnum, Set } kind = Literal;
  char32_t ch = 0;
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  bool Matches(char32_t c) const {
    switch (kind) {
      case Literal:
        return Fold(c) == Fold(ch);
      case Any:
        return true;
      case Digit:
        return IsDigit(c);
      case Letter:
        return IsLetter(c);
      case NonAlnum:
        return !IsDigit(c) && !IsLetter(c);
      case Set: {
        bool in = false;
        for (auto [lo, hi] : ranges) {
          char32_t f = Fold(c);
          // Both the raw and the folded bounds are tested, so [a-z] takes 'Q': Fold gives 'Q', and
          // the folded range runs from 'A' to 'Z'.
          if ((c >= lo && c <= hi) || (f >= Fold(lo) && f <= Fold(hi))) in = true;
        }
        // Comparing with negate flips the result for a [~...] set.
        return in != negate;
      }
      case Star:
        return true;
    }
    return false;
  }
};

struct Pattern {
  bool negate = false;
  std::vector<Elem> elems;
};

std::vector<Pattern> Parse(const std::u32string &p) {
  // The list starts with one empty pattern, so an empty pattern string gives a single pattern with
  // no elements, which matches only empty text.
  std::vector<Pattern> out(1);
  size_t i = 0;
  bool atStart = true;
  while (i < p.size()) {
    char32_t c = p[i];
    Pattern &cur = out.back();
    if (c == ',') {
      out.emplace_back();
      atStart = true;
      ++i;
      continue;
    }
    // '~' negates only as the first character of an alternative; anywhere else it falls through to
    // a literal.
    if (c == '~' && atStart) {
      cur.negate = true;
      atStart = false;
      ++i;
      continue;
    }
    atStart = false;
    Elem e;
    // A backtick as the last character has nothing to escape and becomes a literal backtick.
    if (c == '`' && i + 1 < p.size()) {
      e.ch = p[i + 1];
      i += 2;
    } else if (c == '*') {
      e.kind = Elem::Star;
      ++i;
    } else if (c == '?') {
      e.kind = Elem::Any;
      ++i;
    } else if (c == '#') {
      e.kind = Elem::Digit;
      ++i;
    } else if (c == '@') {
      e.kind = Elem::Letter;
      ++i;
    } else if (c == '.') {
      e.kind = Elem::NonAlnum;
      ++i;
    } else if (c == '[') {
      size_t j = i + 1;
      Elem set;
      set.kind = Elem::Set;
      if (j < p.size() && p[j] == '~') {
        set.negate = true;
        ++j;
      }
      bool closed = false;
      bool first = true;
      while (j < p.size()) {
        char32_t d = p[j];
        // A ']' right after '[' or '[~' is a member of the set, not its end.
        if (d == ']' && !first) {
          closed = true;
          ++j;
          break;
        }
        first = false;
        if (d == '`' && j + 1 < p.size()) d = p[++j];
        // A range needs a character other than ']' after the '-', so "[a-]" holds 'a' and '-' as
        // single members.
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          set.ranges.push_back({d, p[j + 2]});
          j += 3;
        } else {
          set.ranges.push_back({d, d});
          ++j;
        }
      }
      if (closed) {
        e = set;
        i = j;
      } else {  // an unclosed bracket is taken literally
        e.ch = '[';
        // Only the '[' is consumed here; the characters after it are parsed again as ordinary
        // pattern characters.
        ++i;
      }
    } else {
      e.ch = c;
      ++i;
    }
    cur.elems.push_back(e);
  }
  return out;
}

// A Star tries every split point from ti to the end of the text, backtracking through recursion.
// Other elements must each take exactly one character.
bool MatchAt(const std::vector<Elem> &els, size_t ei, const std::u32string &t, size_t ti) {
  while (ei < els.size()) {
    if (els[ei].kind == Elem::Star) {
      for (size_t k = ti; k <= t.size(); ++k) {
        if (MatchAt(els, ei + 1, t, k)) return true;
      }
      return false;
    }
    if (ti >= t.size() || !els[ei].Matches(t[ti])) return false;
    ++ei;
    ++ti;
  }
  // All elements are used up, so the match holds only if the whole text was consumed.
  return ti == t.size();
}

// Group codes in these ranges are compared as wildcard text in the default branch of
// MatchesFilter. All other codes are compared by number.
bool IsTextCode(int code) {
  return (code >= 1 && code <= 9) || code == 100 || code == 102 || code == 105 ||
         (code >= 300 && code <= 369) || (code >= 390 && code <= 399) ||
         (code >= 410 && code <= 419) || (code >= 430 && code <= 439) ||
         (code >= 470 && code <= 481) || code == 999 || (code >= 1000 && code <= 1009);
}

}  // namespace

// An empty variant gives "", and a point is joined as "x,y,z".
std::string VariantText(const Variant &v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto l = std::get_if<long>(&v)) return std::to_string(*l);
  if (auto d = std::get_if<double>(&v)) return PlainNumber(*d);
  if (auto p = std::get_if<Point3>(&v)) {
    return PlainNumber(p->x) + "," + PlainNumber(p->y) + "," + PlainNumber(p->z);
  }
  return {};
}

// Points and empty values give nullopt.
std::optional<double> VariantNumber(const Variant &v) {
  if (auto l = std::get_if<long>(&v)) return static_cast<double>(*l);
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto s = std::get_if<std::string>(&v)) return TryReadNumber(*s);
  return std::nullopt;
}

bool WcMatch(std::string_view text, std::string_view pattern) {
  // A pattern without pattern characters is a name: compared byte by byte,
  // ASCII letters without case (a selection by layer tests it on every entity).
  if (pattern.find_first_of(",~`*?#@.[") == std::string_view::npos)
    return equalsNoCase(text, pattern);
  std::u32string t = Decode(text);
  for (const Pattern &p : Parse(Decode(pattern))) {
    // Alternatives are tried in order, and the first success wins. A negated alternative succeeds
    // when its elements fail, so "~A*" matches "B".
    if (MatchAt(p.elems, 0, t, 0) != p.negate) return true;
  }
  return false;
}

bool WcMatch(const Drawing &d, std::string_view text, std::string_view pattern) {
  // Both sides are folded by the drawing's rules before the wildcard match.
  return WcMatch(FoldedName(d, text), FoldedName(d, pattern));
}

Filter MakeFilter(const std::vector<int> &types, const std::vector<Variant> &data) {
  Filter f;
  // On a size mismatch the filter is empty, and MatchesFilter then accepts every entity.
  if (types.size() != data.size()) return f;
  for (size_t i = 0; i < types.size(); ++i) f.push_back({types[i], data[i]});
  return f;
}

bool MatchesFilter(const Entity &e, const Filter &filter) {
  for (const FilterItem &item : filter) {
    // Text values are used in place: the filter is tested on every entity.
    const std::string *text = std::get_if<std::string>(&item.value);
    // A copy is built only for values that are not text.
    const std::string converted = text ? std::string() : VariantText(item.value);
    const std::string &pattern = text ? *text : converted;
    switch (item.code) {
      case 0:
        if (!WcMatch(e.type(), pattern)) return false;
        break;
      case 8:
        if (!WcMatch(e.layer(), pattern)) return false;
        break;
      case 6:
        if (!WcMatch(e.linetype(), pattern)) return false;
        break;
      case 62: {
        auto n = VariantNumber(item.value);
        // The value is rounded to the nearest integer first, so 1.6 matches colour 2. Text such as
        // "3" is read as a number, and unreadable text fails.
        if (!n || std::lround(*n) != e.color()) return false;
        break;
      }
      case 1001: {
        bool any = false;
        // The item is met if any one application name on the entity matches.
        for (const XDataApp &app : e.xdata()) any = any || WcMatch(app.app, pattern);
        if (!any) return false;
        break;
      }
      case 7:
        // A text names a style whether or not it holds the group.
        if (dynamic_cast<const TextBase *>(&e) || dynamic_cast<const MText *>(&e)) {
          if (!WcMatch(textStyleName(e), pattern)) return false;
          break;
        }
        // An entity that is not text handles group 7 like any other group.
        [[fallthrough]];
      default: {
        // An entity without the group fails the item.
        if (!e.has(item.code)) return false;
        // A point compares the groups code, code+10 and code+20; for code 10 these are 10, 20 and
        // 30.
        if (const Point3 *p = std::get_if<Point3>(&item.value)) {
          if (std::abs(e.real(item.code) - p->x) > 1e-10 ||
              std::abs(e.real(item.code + 10) - p->y) > 1e-10 ||
              std::abs(e.real(item.code + 20) - p->z) > 1e-10) {
            return false;
          }
        } else if (IsTextCode(item.code)) {
          if (!WcMatch(e.str(item.code), pattern)) return false;
        } else {
          auto n = VariantNumber(item.value);
          // Text that does not read as a number fails the item.
          if (!n || std::abs(e.real(item.code) - *n) > 1e-10) return false;
        }
      }
    }
  }
  // Reached only when every item passed, including when the filter is empty.
  return true;
}

}  // namespace varnoth::cad
