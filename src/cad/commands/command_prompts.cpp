// The prompts the host's commands share: points one after another, a
// positive number, a base point or displacement, and the columns of the
// command line.

#include "cad/commands/command_prompts.h"

#include <algorithm>
#include <cmath>

namespace varnoth::cad {

int TextColumns(std::string_view text) {
  int columns = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t u = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
      u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                      (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                      (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6) || u >= 0x20000;
    columns += wide ? 2 : 1;
    i += n;
  }
  return columns;
}

std::string Column(const std::string &text, int width) {
  return text + std::string(std::max(1, width - TextColumns(text)), ' ');
}

std::optional<std::vector<Point3>> AskPoints(CommandContext &ctx, const std::string &first,
                                             const std::string &next, bool *close, bool keptAtEsc) {
  std::vector<Point3> pts;
  if (close) *close = false;
  std::vector<std::string> keywords{"Undo"};
  if (close) keywords.push_back("Close");
  while (true) {
    CmdPrompt asked{InputKind::Point, pts.empty() ? first : next, false,
                    pts.empty() ? std::nullopt : std::optional(pts.back()),
                    pts.empty() ? std::vector<std::string>{} : keywords};
    asked.placed = pts;
    CmdAnswer a = ctx.Ask(asked);
    if (a.isEsc()) {
      if (keptAtEsc) return pts;
      return std::nullopt;
    }
    if (a.isEnter()) break;
    if (close && pts.size() >= 2 && a.isText() && IsKeyword(a.text, "Close")) {
      *close = true;
      break;
    }
    // 放弃(U): the last point is taken back; the first stays.
    if (!pts.empty() && a.isText() && IsKeyword(a.text, "Undo")) {
      if (pts.size() > 1) {
        pts.pop_back();
        ctx.doc().lastPoint = pts.back();
      } else {
        ctx.Message("所有线段已被放弃。");
      }
      continue;
    }
    if (auto p = ctx.PointOf(a, pts.empty() ? std::nullopt : std::optional(pts.back()))) {
      pts.push_back(*p);
      continue;
    }
    ctx.Message("需要点。");
  }
  return pts;
}

std::optional<double> AskPositive(CommandContext &ctx, const std::string &prompt,
                                  std::optional<double> def, Measure m,
                                  std::optional<Point3> base) {
  while (true) {
    const std::optional<double> v = ctx.GetReal(prompt, def, m, base);
    if (!v || (*v > 0 && std::isfinite(*v))) return v;
    ctx.Message("需要非零正值。");
  }
}

std::optional<Point3> AskBaseOrDisplacement(CommandContext &ctx, bool &displacement) {
  displacement = false;
  const std::string prompt = "指定基点或 [位移(D)] <位移>:";
  CmdAnswer a = ctx.Ask(CmdPrompt{InputKind::Point, prompt, false, std::nullopt, {}});
  if (a.isEsc()) return std::nullopt;
  if (a.isEnter() || (a.isText() && IsKeyword(a.text, "Displacement"))) {
    displacement = true;
    return ctx.GetPoint("指定位移 <0,0,0>:", Point3{});
  }
  ctx.PushBack(a);  // a point: read as such
  return ctx.GetPoint(prompt);
}

}  // namespace varnoth::cad
