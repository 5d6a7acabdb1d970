// libFuzzer entry point for the DXF reader: any input either reads or gives
// a DxfError, and the text walk of the zone change and the exchange files
// takes or refuses it alike; what reads is written, read back the same, and
// every typed view is walked (block references through their shape as well).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_text_points.h"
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

// What a reader makes of the input: taken, or refused on a line with words.
struct Verdict {
  bool taken = true;
  long line = 0;
  std::string words;
};

// The verdict of the text walk of the zone change and the exchange files,
// its code lines and numbers held or each read in pieces (held 0). What it
// takes it gives on byte for byte.
Verdict walkVerdict(std::string_view text, std::size_t held) {
  using namespace varnoth::cad;
  std::string out;
  try {
    DxfLineStream in(text, "fuzz.dxf");
    WalkDxfTextPoints(
        in, DxfPointScope::kFromEntities, {}, [&](std::string_view b) { out.append(b); }, held);
  } catch (const DxfError &e) {
    return {false, e.line(), e.what()};
  }
  if (out != text) {
    std::fprintf(stderr, "the walk did not give the text on as it stands\n");
    __builtin_trap();
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace varnoth::cad;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::unique_ptr<Drawing> d;
  Verdict read;
  try {
    d = Drawing::readFromMemory(text, "fuzz.dxf");
  } catch (const DxfError &e) {
    read = {false, e.line(), e.what()};
  }
  // The walk takes and refuses what the reader does, on the same line; read
  // in pieces, in the same words as held.
  const Verdict walked = walkVerdict(text, kDxfHeldLineBytes), pieces = walkVerdict(text, 0);
  if (walked.taken != read.taken || walked.line != read.line || pieces.words != walked.words) {
    std::fprintf(stderr, "the reader says \"%s\", the walk \"%s\", in pieces \"%s\"\n",
                 read.words.c_str(), walked.words.c_str(), pieces.words.c_str());
    __builtin_trap();
  }
  if (!d) return 0;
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
