#include "cad/model/dxf_text_points.h"

#include <charconv>
#include <optional>

#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_reader.h"
#include "common/fields.h"

namespace varnoth::cad {

DxfTextLines::DxfTextLines(std::string bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {
  const std::string_view b(bytes_);
  std::size_t start = 0;
  while (start < b.size()) {
    const std::size_t end = b.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.push_back({start, b.size() - start, 0});
      break;
    }
    std::size_t next = end + 1;
    if (b[end] == '\r') {
      // CRs right before an LF are one line end with it; a CR without an
      // LF after it ends a line by itself.
      std::size_t crs = end;
      while (crs < b.size() && b[crs] == '\r') ++crs;
      if (crs < b.size() && b[crs] == '\n') next = crs + 1;
    }
    lines_.push_back({start, end - start, next - end});
    start = next;
  }
}

namespace {

// A code line's group code as the drawing reader reads it.
std::optional<int> CodeOf(std::string_view line) {
  const std::string_view c = numberText(line);
  int code = 0;
  const auto r = std::from_chars(c.data(), c.data() + c.size(), code);
  if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size() || code < -5 || code > 1071)
    return std::nullopt;
  return code;
}

std::string NameOf(std::string_view value) { return UpperAscii(std::string(numberText(value))); }

bool DirectionKind(const std::string &type) {
  return type == "ELLIPSE" || type == "MTEXT" || type == "XLINE" || type == "RAY";
}

}  // namespace

DxfTextScan ScanDxfTextPoints(const DxfTextLines &lines, DxfPointScope scope) {
  DxfTextScan scan;
  bool inScope = false, sectionStart = false;
  bool ended = false;  // the EOF record was met
  std::string type;
  std::size_t record = 0;
  const std::size_t n = lines.size();
  // A blank last line ends the pairs, as it ends them for the drawing reader.
  const auto blankEnd = [&](std::size_t i) {
    return i + 1 == n && numberText(lines.text(i)).empty();
  };
  for (std::size_t i = 0; i < n;) {
    const std::optional<int> code = CodeOf(lines.text(i));
    if (!code) {
      if (ended || blankEnd(i)) break;
      throw damagedDxf(lines.name(), static_cast<long>(i + 1), notAGroupCode(lines.text(i)));
    }
    // A code on the last line has no value: only a point cut short counts.
    const std::string_view value = i + 1 < n ? lines.text(i + 1) : std::string_view();
    if (i + 1 >= n && !(inScope && (*code == 10 || *code == 11))) break;
    if (*code == 0) {
      type = NameOf(value);
      ++record;
      sectionStart = type == "SECTION";
      if (type == "ENDSEC" && scope == DxfPointScope::kEntities) inScope = false;
      ended = ended || type == "EOF";
      i += 2;
      continue;
    }
    if (*code == 2 && sectionStart) {
      sectionStart = false;
      if (NameOf(value) == "ENTITIES") {
        inScope = true;
        scan.entitiesFound = true;
      }
      i += 2;
      continue;
    }
    if (!inScope || (*code != 10 && *code != 11)) {
      i += 2;
      continue;
    }
    DxfTextPoint p;
    p.xLine = i + 1;
    p.code = *code;
    p.record = record;
    p.direction = *code == 11 && DirectionKind(type);
    if (i + 2 < n && !blankEnd(i + 2)) {
      const std::optional<int> yCode = CodeOf(lines.text(i + 2));
      if (!yCode || (*yCode != 20 && *yCode != 21)) {
        p.paired = false;
        p.x = value;
        scan.points.push_back(p);
        i += 2;
        continue;
      }
    }
    if (i + 3 >= n) {
      p.complete = false;
      scan.points.push_back(p);
      break;
    }
    p.x = value;
    p.y = lines.text(i + 3);
    scan.points.push_back(p);
    i += 4;
  }
  return scan;
}

std::string RewriteDxfTextPoints(const DxfTextLines &lines,
                                 const std::vector<DxfPointValues> &values) {
  const std::string_view bytes(lines.bytes());
  std::string out;
  std::size_t extra = 0;
  for (const DxfPointValues &v : values) extra += v.x.size() + v.y.size();
  out.reserve(bytes.size() + extra);
  // The bytes from `copied` on are not yet written.
  std::size_t copied = 0;
  const auto replace = [&](std::size_t line, std::string_view text) {
    const std::size_t start = lines.text(line).data() - bytes.data();
    out.append(bytes.substr(copied, start - copied));
    out.append(text);
    copied = start + lines.text(line).size();
  };
  for (const DxfPointValues &v : values) {
    replace(v.xLine, v.x);
    replace(v.xLine + 2, v.y);
  }
  out.append(bytes.substr(copied));
  return out;
}

}  // namespace varnoth::cad
