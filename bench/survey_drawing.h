#pragma once

// The large survey drawing of the benchmarks: parcel and house outlines,
// roads with width, notes in Chinese and point symbols as block references,
// spread over 3 km × 3 km. In the CASS style the boundary, fence and contour
// layers draw in dashed linetypes, some roads are contours, and one note in a
// hundred is a paddy field hatched with a pattern.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

#include "../tests/cad/view/linetype_entry.h"
#include "cad/model/drawing.h"

namespace varnoth::bench {

using namespace varnoth::cad;

constexpr double kOriginX = 500000, kOriginY = 3000000, kSpan = 3000;

// A paddy field: a square hatched with dashed lines at 0° and 90°.
inline void AddPaddy(Drawing &d, double x, double y, double side) {
  auto &h = d.add<Hatch>("HATCH");
  HatchLoop l;
  l.flags = 1;
  l.isPolyline = true;
  l.vertices = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  h.setPolylineLoops({l});
  h.initPattern("PADDY", false);
  h.setLayer("ZBTZ");
  for (Pair p : Pairs{{78, "2"},
                      {53, "0"},
                      {43, "0"},
                      {44, "0"},
                      {45, "0"},
                      {46, "2"},
                      {79, "2"},
                      {49, "1"},
                      {49, "-1"},
                      {53, "90"},
                      {43, "0"},
                      {44, "0"},
                      {45, "-2"},
                      {46, "0"},
                      {79, "2"},
                      {49, "1"},
                      {49, "-1"}})
    h.pairs().push_back(p);
}

inline std::unique_ptr<Drawing> SurveyDrawing(int entities, bool cassStyle = false) {
  auto d = std::make_unique<Drawing>();
  if (cassStyle) {
    varnoth::test::addLinetype(*d, "X4", {2, -0.5, 0, -0.5});  // boundary: dash dot
    varnoth::test::addLinetype(*d, "X9", {1, -1});             // fence
    varnoth::test::addLinetype(*d, "X0", {4, -1});             // contour (intermediate)
  }
  const char *layers[][3] = {{"JMD", "7", "X4"},  {"JZD", "1", ""},   {"DLSS", "3", "X9"},
                             {"ZJ", "2", ""},     {"GCD", "4", ""},   {"DMTZ", "6", ""},
                             {"ASSIST", "8", ""}, {"DGX", "5", "X0"}, {"ZBTZ", "3", ""}};
  for (auto &l : layers) {
    const bool cassOnly = std::string_view(l[0]) == "DGX" || std::string_view(l[0]) == "ZBTZ";
    if (cassOnly && !cassStyle) continue;
    Layer &layer = d->addLayer(l[0]);
    layer.setColor(std::atoi(l[1]));
    if (cassStyle && *l[2]) layer.setLinetype(l[2]);
  }
  // Two symbol blocks: a tree (circle and stem) and an elevation point (dot and ring).
  Block &tree = d->addBlock("gc113");
  auto &c = d->add<Circle>("CIRCLE", &tree.entities);
  c.setRadius(0.6);
  auto &stem = d->add<Line>("LINE", &tree.entities);
  stem.setStart({0, -0.6, 0});
  stem.setEnd({0, -1.4, 0});
  Block &gcd = d->addBlock("GC200");
  auto &ring = d->add<Circle>("CIRCLE", &gcd.entities);
  ring.setRadius(0.3);
  d->add<PointEntity>("POINT", &gcd.entities);

  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0, kSpan), size(4, 30), unit(0, 1);
  const char *notes[] = {"宗地12-3", "砼4", "混3", "张家村", "1032.45", "建设路", "耕地"};
  for (int i = 0; i < entities; ++i) {
    double x = kOriginX + pos(rng), y = kOriginY + pos(rng);
    switch (i % 5) {
      case 0:
      case 1: {  // a house or parcel outline of 4 to 8 vertices
        auto &p = d->add<LwPolyline>("LWPOLYLINE");
        int n = 4 + static_cast<int>(unit(rng) * 5);
        double r = size(rng) / 2;
        std::vector<LwVertex> v;
        for (int k = 0; k < n; ++k) {
          double a = 2 * 3.141592653589793 * k / n;
          v.push_back(
              {x + r * std::cos(a), y + r * std::sin(a), 0, 0, k == 0 && i % 10 == 0 ? 0.3 : 0.0});
        }
        p.setVertices(v);
        p.setClosed(true);
        p.setLayer(i % 2 ? "JMD" : "ZJ");
        break;
      }
      case 2: {  // a road edge with width
        auto &p = d->add<LwPolyline>("LWPOLYLINE");
        std::vector<LwVertex> v;
        double a = unit(rng) * 6.28;
        for (int k = 0; k < 5; ++k)
          v.push_back({x + k * 12 * std::cos(a), y + k * 12 * std::sin(a) + (k % 2) * 2, 0, 0, 0});
        p.setVertices(v);
        p.setConstantWidth(i % 3 == 0 ? 0.3 : 0);
        p.setLayer(cassStyle && i % 4 == 2 ? "DGX" : "DLSS");
        break;
      }
      case 3: {  // a note, or in the CASS style now and then a paddy field
        if (cassStyle && i % 100 == 3) {
          AddPaddy(*d, x, y, size(rng) * 2);
          break;
        }
        auto &t = d->add<Text>("TEXT");
        t.setText(notes[i % 7]);
        t.setPosition({x, y, 0});
        t.setHeight(1.5 + unit(rng));
        if (i % 4 == 0) t.setRotation(unit(rng) * 3.14);
        t.setLayer("DMTZ");
        break;
      }
      default: {  // a symbol
        auto &in = d->add<Insert>("INSERT");
        in.setBlockName(i % 2 ? "gc113" : "GC200");
        in.setPosition({x, y, 0});
        in.setLayer(i % 2 ? "DLSS" : "GCD");
        break;
      }
    }
  }
  return d;
}

}  // namespace varnoth::bench
