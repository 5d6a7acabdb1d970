#include "cad/model/dxf_text_points.h"

#include "common/fields.h"

namespace varnoth::cad {

namespace {

std::string NameOf(std::string_view value) { return UpperAscii(std::string(numberText(value))); }

bool DirectionKind(const std::string &type) {
  return type == "ELLIPSE" || type == "MTEXT" || type == "XLINE" || type == "RAY";
}

}  // namespace

DxfTextScan WalkDxfTextPoints(DxfLineStream &in, DxfPointScope scope, const DxfPointVisit &visit,
                              const DxfTextSink &out) {
  const std::string &name = in.name();
  refuseOtherDxfFormats(in.head(), name);
  const auto put = [&](std::string_view bytes) {
    if (out && !bytes.empty()) out(bytes);
  };
  put(in.skipMark());

  // The frame reads its words as the drawing reader reads the file's names.
  DxfFraming framing(name, *in.codec());
  // The group being read: its code line is in.raw() until its value is read.
  int code = 0;
  std::string_view value, valueEnd;
  long valueLine = 0;
  const auto readCode = [&] {
    std::string_view c;
    std::size_t b = 0, e = 0;
    return readDxfCodeLine(in, name, code, c, b, e);
  };
  // Reads the value whole; true at the EOF record.
  const auto readValue = [&] {
    value = in.line();
    valueEnd = in.raw().substr(value.size());
    valueLine = in.lineNumber();
    checkDxfNumber(code, value, name, valueLine, in.codec());
    return framing.note(code, value, valueLine);
  };

  DxfTextScan scan;
  std::string type, x, xEnd, yCode;
  std::size_t record = 0;
  bool have = readCode();
  while (have) {
    put(in.raw());
    // A value no one here looks at (a comment, a text) is given on as it is
    // read, however long it is.
    if (!DxfFraming::looksAt(code) && !numberCode(code)) {
      in.passLine(put);
      framing.note(code, {}, in.lineNumber());
      have = readCode();
      continue;
    }
    if (readValue()) {
      // The reader ends at the EOF record; whatever follows it is kept.
      put(in.raw());
      in.rest(put);
      return scan;
    }
    if (code == 0) {
      type = NameOf(framing.word());
      ++record;
    }
    const bool entities = framing.section() == "ENTITIES";
    scan.entitiesFound = scan.entitiesFound || entities;
    const bool inScope = scope == DxfPointScope::kEntities ? entities : scan.entitiesFound;
    if (!inScope || (code != 10 && code != 11)) {
      put(in.raw());
      have = readCode();
      continue;
    }
    // An x value, held until the group after it tells whether it is a point.
    DxfTextPoint p;
    p.xLine = valueLine;
    p.code = code;
    p.record = record;
    p.direction = code == 11 && DirectionKind(type);
    x.assign(value);
    xEnd.assign(valueEnd);
    have = readCode();
    if (!have) break;
    p.x = x;
    if (code != 20 && code != 21) {
      // The group after it is taken as any other, its code line given on
      // after the x value.
      p.paired = false;
      if (visit) visit(p);
      put(x), put(xEnd);
      continue;
    }
    yCode.assign(in.raw());
    readValue();
    p.y = value;
    const std::optional<DxfPointValues> v = visit ? visit(p) : std::nullopt;
    put(v ? std::string_view(v->x) : std::string_view(x));
    put(xEnd), put(yCode);
    put(v ? std::string_view(v->y) : value);
    put(valueEnd);
    have = readCode();
  }
  framing.ended(in.lineNumber());
}

long CountDxfLines(std::string_view bytes) {
  DxfLineStream in(bytes, std::string());
  in.skipMark();
  while (!in.atEnd()) in.passLine([](std::string_view) {});
  return in.lineNumber();
}

void RewriteDxfTextLines(DxfLineStream &in, const std::vector<std::pair<long, std::string>> &lines,
                         const DxfTextSink &out) {
  out(in.skipMark());
  for (const auto &[number, text] : lines) {
    while (!in.atEnd() && in.lineNumber() + 1 < number) in.passLine(out);
    if (in.atEnd()) break;
    const std::string_view old = in.line();
    out(text);
    out(in.raw().substr(old.size()));
  }
  in.rest(out);
}

}  // namespace varnoth::cad
