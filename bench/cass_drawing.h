/*
 * Builds a benchmark drawing: registers the SOUTH application, four layers and a block "gc200"
 * holding one circle, then adds entities that cycle through closed polylines, texts and references
 * to that block. Each entity carries SOUTH extended data and sits on a grid whose rows hold 500
 * cells.
 */
#pragma once

// The generated CASS-like drawing of the benchmarks: 200 000 entities by default
// (parcel polylines with SOUTH extended data, texts, block references) on a
// 500 x 400 grid of 20 m cells from (500000, 3000000).

#include <memory>
#include <vector>

#include "cad/model/drawing.h"

namespace varnoth::bench {

using namespace varnoth::cad;

inline constexpr int kEntities = 200000;

inline std::unique_ptr<Drawing> makeCassDrawing(int entities = kEntities) {
  auto d = std::make_unique<Drawing>();
  d->registerApp("SOUTH");
  d->addLayer("JMD");
  d->addLayer("DLSS");
  d->addLayer("GCD");
  d->addLayer("宗地");
  Block &b = d->addBlock("gc200");
  d->add<Circle>("CIRCLE", &b.entities).setRadius(0.5);
  for (int i = 0; i < entities; ++i) {
    // Grid cell from the index: i = 1234 gives x = 500000 + 234·20 = 504680 and y = 3000000 + 2·20
    // = 3000040.
    const double x = 500000 + (i % 500) * 20.0, y = 3000000 + (i / 500) * 20.0;
    // The kind cycles with i % 3, so the default 200000 entities give 66667 polylines.
    switch (i % 3) {
      case 0: {
        auto &p = d->add<LwPolyline>("LWPOLYLINE");
        p.setLayer(i % 2 ? "JMD" : "宗地");
        std::vector<LwVertex> v;
        // Six vertices in two rows of three, 5.125 apart across and 7.375 apart up; only vertex 2
        // gets a nonzero last field, 0.25.
        for (int k = 0; k < 6; ++k)
          v.push_back({x + (k % 3) * 5.125, y + (k / 3) * 7.375, 0, 0, k == 2 ? 0.25 : 0});
        p.setVertices(v);
        p.setClosed(true);
        p.setXData("SOUTH", {{1000, "141101"}});
        break;
      }
      case 1: {
        auto &t = d->add<Text>("TEXT");
        t.setLayer("DLSS");
        t.setText(i % 2 ? "砼4" : "1234.56");
        t.setPosition({x + 1.5, y + 2.25, 0});
        t.setHeight(2);
        t.setXData("SOUTH", {{1000, "141161"}});
        break;
      }
      default: {
        auto &r = d->add<Insert>("INSERT");
        r.setLayer("GCD");
        r.setBlockName("gc200");
        r.setPosition({x + 3.5, y + 4.75, 35.125});
        r.setXData("SOUTH", {{1000, "202101"}});
        break;
      }
    }
  }
  return d;
}

}  // namespace varnoth::bench
