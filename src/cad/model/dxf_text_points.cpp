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

  // The group read last: its code line is given on at once, or held in
  // `held` when the value before it may still change; its value line is
  // given on by the caller.
  int code = 0;
  std::string_view value, valueEnd;
  DxfFraming framing(name);
  long valueLine = 0;
  const auto readGroup = [&](std::string *held) {
    std::string_view c;
    std::size_t b = 0, e = 0;
    if (!readDxfCodeLine(in, name, code, c, b, e)) return false;
    if (held)
      held->assign(in.raw());
    else
      put(in.raw());
    value = in.line();
    valueEnd = in.raw().substr(value.size());
    valueLine = in.lineNumber();
    checkDxfNumber(code, value, name, valueLine);
    framing.note(code, value, valueLine);
    return true;
  };

  DxfTextScan scan;
  bool inScope = false, sectionStart = false;
  std::string type;
  std::size_t record = 0;
  std::string x, xEnd, yCode;
  bool have = readGroup(nullptr);
  while (have) {
    if (code == 0) {
      // The reader ends at the EOF record (the frame took no other); whatever
      // follows it is kept.
      if (value == "EOF") {
        put(in.raw());
        in.rest(put);
        return scan;
      }
      type = NameOf(value);
      ++record;
      sectionStart = value == "SECTION";
      if (value == "ENDSEC" && scope == DxfPointScope::kEntities) inScope = false;
    } else if (code == 2 && sectionStart) {
      sectionStart = false;
      if (value == "ENTITIES") inScope = scan.entitiesFound = true;
    }
    if (!inScope || (code != 10 && code != 11)) {
      put(in.raw());
      have = readGroup(nullptr);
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
    have = readGroup(&yCode);
    if (!have) break;
    p.x = x;
    if (code != 20 && code != 21) {
      // The group after it is taken as any other.
      p.paired = false;
      if (visit) visit(p);
      put(x), put(xEnd), put(yCode);
      continue;
    }
    p.y = value;
    const std::optional<DxfPointValues> v = visit ? visit(p) : std::nullopt;
    put(v ? std::string_view(v->x) : std::string_view(x));
    put(xEnd), put(yCode);
    put(v ? std::string_view(v->y) : value);
    put(valueEnd);
    have = readGroup(nullptr);
  }
  framing.ended(in.lineNumber());
}

long CountDxfLines(std::string_view bytes) {
  DxfLineStream in(bytes, std::string());
  in.skipMark();
  while (!in.atEnd()) in.line();
  return in.lineNumber();
}

void RewriteDxfTextLines(DxfLineStream &in, const std::vector<std::pair<long, std::string>> &lines,
                         const DxfTextSink &out) {
  out(in.skipMark());
  for (const auto &[number, text] : lines) {
    while (!in.atEnd() && in.lineNumber() + 1 < number) {
      in.line();
      out(in.raw());
    }
    if (in.atEnd()) break;
    const std::string_view old = in.line();
    out(text);
    out(in.raw().substr(old.size()));
  }
  in.rest(out);
}

}  // namespace varnoth::cad
