// Utility: the prompts of the automation interface (points, entities,
// strings, numbers, keywords, angles) with their input flags and keywords,
// and its small geometric helpers.

#include "cad/automation/host.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "cad/automation/host_internal.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/entity_geometry.h"
#include "common/fields.h"
#include "common/vberror.h"

namespace varnoth::cad {
namespace {

// The full turn that angles are folded into, giving the range [0, 2π).
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// The bits and keywords hold only until the next prompt ends, because each Get* resets them. The
// appended blank flushes the last word, and runs of blanks give no empty keyword: "Yes No  eXit"
// becomes Yes, No, eXit.
void Utility::InitializeUserInput(int bits, const std::string &keywords) {
  bits_ = bits;
  keywords_.clear();
  std::string cur;
  for (char c : keywords + " ") {
    if (c == ' ') {
      if (!cur.empty()) keywords_.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
}

// With no input attached, every prompt ends as Esc. The snap override waiting is passed only to
// point, entity and angle prompts.
InputAnswer Utility::Ask(InputKind kind, const std::string &prompt, std::optional<Point3> base,
                         bool blanks) {
  UserInput *in = doc_->application().input;
  if (!in) return InputAnswer::Esc();
  InputRequest req{kind, prompt, base, blanks, keywords_, false, {}, false, {}};
  if (kind == InputKind::Point || kind == InputKind::Entity || kind == InputKind::Angle)
    req.snapOverride = override_;
  while (true) {
    InputAnswer a = in->Ask(req);
    // A number beyond the range of numbers is refused at once and the
    // prompt asked again, as the command line refuses it.
    if (a.kind != InputAnswer::Kind::Value || a.point || !ReadsNumbers(kind) ||
        MatchKeyword(a.text) || !AnswerBeyondRange(a.text))
      return a;
    Prompt(kNumberBeyondRangeText);
  }
}

// Matching ignores letter case. A keyword matches its whole spelling, its capital letters alone,
// or a prefix at least as long as its leading capitals (at least one letter). "LTscale" takes
// "LT", "lts" or "ltscale" but not "L". "eXit" takes "e", "ex" or "x". The first keyword in the
// list that matches wins, and it is returned as stored.
std::optional<std::string> Utility::MatchKeyword(const std::string &text) const {
  const std::string t = UpperAscii(text);
  if (t.empty()) return std::nullopt;
  for (const std::string &k : keywords_) {
    const std::string u = UpperAscii(k);
    size_t caps = 0;
    while (caps < k.size() && std::isupper(static_cast<unsigned char>(k[caps]))) ++caps;
    std::string allCaps;
    for (char c : k) {
      if (std::isupper(static_cast<unsigned char>(c))) allCaps += c;
    }
    if (t == u || t == allCaps ||
        (t.size() >= std::max<size_t>(caps, 1) && u.compare(0, t.size(), t) == 0)) {
      return k;
    }
  }
  return std::nullopt;
}

namespace {

// A result with no value, carrying the outcome and its error code.
template <class T>
InputResult<T> Ended(InputOutcome o, long hr) {
  InputResult<T> r;
  r.outcome = o;
  r.hr = hr;
  return r;
}

template <class T>
InputResult<T> Got(T v) {
  InputResult<T> r;
  r.value = std::move(v);
  r.outcome = InputOutcome::Value;
  return r;
}

}  // namespace

// Every prompt below loops until it has an answer the prompt takes; the
// flags and keywords of InitializeUserInput, and a snap override typed,
// hold for that one prompt.
#define VARNOTH_RESET_INPUT_AT_END \
  struct Reset {                   \
    Utility *u;                    \
    ~Reset() {                     \
      u->InitializeUserInput(0);   \
      u->DropOverride();           \
    }                              \
  } reset_ {                       \
    this                           \
  }

// With bit 1 set, Enter is refused and the prompt asked again. Esc gives kHrDispException, Enter
// gives kHrEFail, and a keyword gives kHrKeyword. Keywords are tried before snap-override words
// and point text.
InputResult<Point3> Utility::GetPoint(const std::optional<Point3> &base,
                                      const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Point, prompt, base);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<Point3>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<Point3>(InputOutcome::Enter, kHrEFail);
    }
    if (a.point) {
      // A pick that PointOf cannot use (an override that found nothing) asks again. Every point
      // taken becomes the document's lastPoint, which relative input and the next prompt start
      // from.
      if (const auto p = PointOf(a, base)) return Got(doc_->lastPoint = *p);
      continue;
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Ended<Point3>(InputOutcome::Keyword, kHrKeyword);
    }
    if (TakeOverride(a.text)) continue;
    // Typed text is read relative to the base, or to lastPoint when there is no base.
    if (auto p = ParsePointInput(a.text, base ? *base : doc_->lastPoint)) {
      return Got(doc_->lastPoint = *p);
    }
    Prompt("点无效。");
  }
}

InputResult<std::pair<EntityRef, Point3>> Utility::GetEntity(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  using R = std::pair<EntityRef, Point3>;
  while (true) {
    InputAnswer a = Ask(InputKind::Entity, prompt);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<R>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<R>(InputOutcome::Enter, kHrEFail);
    }
    if (!a.text.empty()) {
      if (auto k = MatchKeyword(a.text)) {
        lastKeyword_ = *k;
        return Ended<R>(InputOutcome::Keyword, kHrKeyword);
      }
      if (TakeOverride(a.text)) continue;
    }
    EntityRef r(doc_, a.handle);
    Entity *e = r.get();
    // Only entities of model space count. Anything else, or a handle of 0, ends the prompt as
    // Missed.
    if (!e || doc_->drawing().listOf(*e) != &doc_->drawing().modelSpace()) {
      return Ended<R>(InputOutcome::Missed, kHrDispException);
    }
    Point3 at;
    if (a.point) {
      at = a.snapped ? *a.point : PointOn(*e, *a.point);
    } else if (auto box = boundingBox(*e)) {
      geom::Point2 mid{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2};
      auto n = nearestPoint(*e, mid);
      at = n ? C(*n) : C(box->min);
    }
    return Got(R{r, at});
  }
}

InputResult<std::string> Utility::GetString(bool allowBlanks, const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::String, prompt, {}, allowBlanks);
    if (a.kind == InputAnswer::Kind::Esc) {
      return Ended<std::string>(InputOutcome::Esc, kHrDispException);
    }
    // Empty text counts as Enter. This Enter result sets no error code.
    if (a.kind == InputAnswer::Kind::Enter || a.text.empty()) {
      if (bits_ & 1) continue;
      InputResult<std::string> r;
      r.outcome = InputOutcome::Enter;
      return r;
    }
    std::string t = a.text;
    // Without blanks, the text is cut at its first blank: "ab cd" becomes "ab".
    if (!allowBlanks) t = t.substr(0, t.find(' '));
    return Got(t);
  }
}

InputResult<double> Utility::GetReal(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Real, prompt);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<double>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<double>(InputOutcome::Enter, kHrEFail);
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Ended<double>(InputOutcome::Keyword, kHrKeyword);
    }
    auto n = TryReadNumber(a.text);
    if (!n) {
      Prompt("需要数值。");
    } else if ((bits_ & 2) && *n == 0) {
      Prompt("值必须非零。");
    } else if ((bits_ & 4) && *n < 0) {
      Prompt("值必须为正。");
    } else {
      return Got(*n);
    }
  }
}

InputResult<long> Utility::GetInteger(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Integer, prompt);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<long>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<long>(InputOutcome::Enter, kHrEFail);
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      return Ended<long>(InputOutcome::Keyword, kHrKeyword);
    }
    auto n = TryReadNumber(a.text);
    // Only whole numbers with a magnitude of at most 32767 are taken: 2.5 and 40000 are refused.
    if (!n || *n != std::floor(*n) || std::abs(*n) > 32767) {
      Prompt("需要 -32768 和 32767 之间的整数。");
    } else if ((bits_ & 2) && *n == 0) {
      Prompt("值必须非零。");
    } else if ((bits_ & 4) && *n < 0) {
      Prompt("值必须为正。");
    } else {
      return Got(static_cast<long>(*n));
    }
  }
}

InputResult<std::string> Utility::GetKeyword(const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Keyword, prompt);
    if (a.kind == InputAnswer::Kind::Esc) {
      return Ended<std::string>(InputOutcome::Esc, kHrDispException);
    }
    if (a.kind == InputAnswer::Kind::Enter || a.text.empty()) {
      if (bits_ & 1) continue;
      InputResult<std::string> r;
      r.outcome = InputOutcome::Enter;
      return r;
    }
    if (auto k = MatchKeyword(a.text)) {
      lastKeyword_ = *k;
      // The keyword is returned as the value, spelled as InitializeUserInput stored it.
      return Got(*k);
    }
    Prompt("无效选项关键字。");
  }
}

InputResult<double> Utility::GetAngle(const std::optional<Point3> &base,
                                      const std::string &prompt) {
  VARNOTH_RESET_INPUT_AT_END;
  while (true) {
    InputAnswer a = Ask(InputKind::Angle, prompt, base);
    if (a.kind == InputAnswer::Kind::Esc) return Ended<double>(InputOutcome::Esc, kHrDispException);
    if (a.kind == InputAnswer::Kind::Enter) {
      if (bits_ & 1) continue;
      return Ended<double>(InputOutcome::Enter, kHrEFail);
    }
    // A point answer gives an angle only when there is a base; otherwise its text is read.
    if (a.point && base) {
      if (const auto p = PointOf(a, base)) return Got(AngleFromXAxis(*base, *p));
      continue;
    }
    if (TakeOverride(a.text)) continue;
    if (auto n = TryReadNumber(a.text)) {
      // Typed angles are degrees, turned into radians and folded into [0, 2π). -90 gives 3π/2, and
      // 450 gives π/2.
      double r = std::fmod(*n * geom::kPi / 180.0, kTwoPi);
      return Got(r < 0 ? r + kTwoPi : r);
    }
    Prompt("需要数值距离、两点或选项关键字。");
  }
}

#undef VARNOTH_RESET_INPUT_AT_END

// A recognised override word is kept for the next pick, and true makes the caller ask again.
bool Utility::TakeOverride(const std::string &text) {
  const int mode = SnapOverride(text);
  if (mode) override_ = mode;
  return mode != 0;
}

std::optional<Point3> Utility::PointOf(const InputAnswer &a, const std::optional<Point3> &base) {
  // Any waiting override is used up here, whatever the outcome.
  const int pending = std::exchange(override_, 0);
  const Point3 p = a.point.value_or(doc_->lastPoint);
  if (a.typed || a.snapped) return p;
  // The running snaps, as the window snaps with them.
  const int mode = pending ? pending : doc_->drawing().runningSnaps();
  // The default aperture is a hundredth of the view height: a view 500 units high gives 5.
  const double aperture = a.aperture > 0 ? a.aperture : (doc_->view.max.y - doc_->view.min.y) / 100;
  const Drawing &d = doc_->drawing();
  // An override snaps on the object under the aperture, wherever it is hit.
  std::optional<geom::Point2> from;
  if (base) from = geom::Point2{base->x, base->y};
  if (auto s = findSnap(d, doc_->ModelSpaceIndex(), {p.x, p.y}, aperture, mode, pending != 0, from))
    return C(s->p);
  // With no override, or the override kSnapOff, an unsnapped pick is taken as it is.
  if (pending == 0 || pending == kSnapOff) return p;
  // The point asked for is none the pick found: asked again, the override waiting.
  override_ = pending;
  Prompt("在拾取位置找不到" + snapModeNames(pending) + "。");
  return std::nullopt;
}

// The override is used up, and only this one entity is searched. When nothing is found, the picked
// point stands.
Point3 Utility::PointOn(const Entity &e, const Point3 &at) {
  const int pending = std::exchange(override_, 0);
  if (auto s = snapOnEntity(e, {at.x, at.y}, pending)) return C(*s);
  return at;
}

// Text is dropped when no input is attached.
void Utility::Prompt(const std::string &text) {
  if (UserInput *in = doc_->application().input) in->CommandLine(text);
}

// atan2 gives (-π, π]; negatives are moved up by a full turn, and a value that reaches 2π is
// returned as 0. From (0,0) to (0,-1) the result is 3π/2.
double Utility::AngleFromXAxis(const Point3 &a, const Point3 &b) {
  double r = std::atan2(b.y - a.y, b.x - a.x);
  if (r < 0) r += kTwoPi;
  return r >= kTwoPi ? 0 : r;
}

// The angle is in radians from the X axis, and z is kept from p.
Point3 Utility::PolarPoint(const Point3 &p, double angle, double distance) {
  return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}

}  // namespace varnoth::cad
