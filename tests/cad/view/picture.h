#pragma once
// A drawing painted at 8 pixels a unit with the world origin at pixel
// (20, 200) (or at the scale and centre given), on black, and read back by
// pixel.
#include <QImage>

#include <optional>
#include <utility>
#include <vector>

#include "cad/model/drawing.h"
#include "cad/view/drawing_view.h"

namespace varnoth::test {

constexpr std::uint32_t kBackground = 0x000000;

// A SOLID hatch filling the polygon `outer`, less the polygon `island` when
// one is given.
inline cad::Hatch &addSolidFill(cad::Drawing &d, std::vector<cad::LwVertex> outer,
                                std::vector<cad::LwVertex> island = {}) {
  auto &h = d.add<cad::Hatch>("HATCH");
  h.initPattern("SOLID", true);
  std::vector<cad::HatchLoop> loops(island.empty() ? 1 : 2);
  loops[0].flags = 1 | 2;
  loops[0].vertices = std::move(outer);
  if (!island.empty()) {
    loops[1].flags = 2;
    loops[1].vertices = std::move(island);
  }
  for (cad::HatchLoop &l : loops) l.isPolyline = true;
  h.setPolylineLoops(loops);
  return h;
}

struct Picture {
  cad::DrawingScene scene;
  QImage image{400, 300, QImage::Format_RGB32};
  cad::ViewTransform view;
  explicit Picture(const cad::Drawing &d, cad::RenderOptions o = {},
                   std::optional<Paths> paths = {}, double scale = 8,
                   std::optional<std::pair<double, double>> centre = {}) {
    scene.setPathMapping(std::move(paths));
    scene.build(&d);
    view.width = 400;
    view.height = 300;
    view.scale = scale;
    view.cx = centre ? centre->first : (200 - 20) / 8.0;
    view.cy = centre ? centre->second : (200 - 150) / 8.0;
    o.background = kBackground;
    cad::renderScene(image, scene, view, o);
  }
  bool lit(double x, double y) const {
    QPoint p = view.toScreen(x, y).toPoint();
    // A line may fall on either pixel row next to its true place.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((image.pixel(p.x() + dx, p.y() + dy) & 0xFFFFFF) != kBackground) return true;
    return false;
  }
  // The lit pixels in the world box.
  int ink(double x0, double y0, double x1, double y1) const {
    const QPoint a = view.toScreen(x0, y1).toPoint(), b = view.toScreen(x1, y0).toPoint();
    int n = 0;
    for (int y = a.y(); y <= b.y(); ++y)
      for (int x = a.x(); x <= b.x(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != kBackground) ++n;
    return n;
  }
};

}  // namespace varnoth::test
