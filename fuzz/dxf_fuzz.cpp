// libFuzzer entry point for the DXF reader: any input either reads or gives
// a DxfError; what reads is written, read back the same, and every typed view
// is walked (block references through their shape as well).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"

namespace {

void walk(const varnoth::cad::Entity &e) {
  using namespace varnoth::cad;
  (void)e.objectName();
  (void)e.layer();
  (void)e.color();
  (void)e.xdata();
  (void)e.extensionDictionary();
  if (auto *p = as<LwPolyline>(&e)) (void)p->vertices();
  if (auto *p = as<Polyline>(&e)) (void)p->vertices();
  if (auto *t = as<TextBase>(&e)) (void)t->alignment(), (void)t->alignmentPoint();
  if (auto *m = as<MText>(&e)) (void)m->text(), (void)m->rotation();
  if (auto *i = as<Insert>(&e)) (void)i->attribs(), (void)i->scale();
  if (auto *h = as<Hatch>(&e)) (void)h->loops();
  if (auto *s = as<Spline>(&e)) (void)s->controlPoints(), (void)s->knots();
  if (auto *s = as<Solid>(&e)) (void)s->corners();
  for (const auto &c : e.children()) walk(*c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace varnoth::cad;
  std::unique_ptr<Drawing> d;
  try {
    d = Drawing::readFromMemory(std::string_view(reinterpret_cast<const char *>(data), size),
                                "fuzz.dxf");
  } catch (const DxfError &) {
    return 0;
  }
  for (const auto &e : d->modelSpace()) {
    walk(*e);
    // Block references that nest deep or insert themselves expand into a
    // bounded number of pieces.
    if (as<Insert>(e.get())) (void)boundingBox(*e);
  }
  for (const auto &e : d->paperSpace()) walk(*e);
  for (const auto &b : d->blocks())
    for (const auto &e : b->entities) walk(*e);
  for (auto *l : d->layers()) (void)l->isOn(), (void)l->color();
  (void)d->groups();
  for (const auto &o : d->objects())
    if (auto *x = dynamic_cast<const XRecord *>(o.get())) (void)x->data();
  std::string once;
  try {
    once = writeDxf(*d);
  } catch (const DxfError &) {
    return 0;  // refused whole, saying why (an R12 drawing holding what R12 cannot)
  }
  std::unique_ptr<Drawing> again;
  try {
    again = Drawing::readFromMemory(once, "again.dxf");
  } catch (const DxfError &e) {
    std::fprintf(stderr, "what was written does not read back: %s\n", e.what());
    __builtin_trap();  // what we write must read back
  }
  if (const std::string twice = writeDxf(*again); twice != once) {
    size_t at = 0;
    while (at < once.size() && at < twice.size() && once[at] == twice[at]) ++at;
    const size_t from = at > 200 ? at - 200 : 0;
    std::fprintf(stderr,
                 "written twice, the texts part at byte %zu:\n--- once\n%s\n--- twice\n%s\n", at,
                 once.substr(from, 300).c_str(), twice.substr(from, 300).c_str());
    __builtin_trap();
  }
  return 0;
}
