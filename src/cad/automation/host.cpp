// What the automation interface shares: the failures' Raise, the drawing
// paths of files named by commands, and which document holds a file.

#include "cad/automation/host.h"

#include <system_error>

#include "cad/automation/host_internal.h"
#include "common/fields.h"
#include "common/vberror.h"

namespace varnoth::cad {

void Status::Raise() const {
  // An ok status does nothing; a failure throws with hr as the error number.
  if (!ok()) throw VbError(static_cast<int>(hr), "Automation error");
}

std::filesystem::path DrawingPath(const std::string &path) {
  std::string p = path;
  if (p.size() >= 4) {
    std::string ext = p.substr(p.size() - 4);
    // An exact ".DWG" becomes ".DXF", and any other casing becomes ".dxf", so "a.Dwg" turns into
    // "a.dxf". Other extensions are left as they are.
    if (ext == ".DWG") {
      p.replace(p.size() - 4, 4, ".DXF");
    } else if (UpperAscii(ext) == ".DWG") {
      p.replace(p.size() - 4, 4, ".dxf");
    }
  }
  return std::filesystem::path(p);
}

std::filesystem::path WithDrawingExtension(const std::string &path) {
  std::filesystem::path p = DrawingPath(path);
  // ".dxf" is added only when there is no extension, so "plan" becomes "plan.dxf".
  if (!p.has_extension()) p += ".dxf";
  return p;
}

bool SameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
  std::error_code ec;
  // equivalent needs both files to exist. Otherwise the absolute, lexically normalised paths are
  // compared, and the path as given is used if absolute fails.
  if (std::filesystem::equivalent(a, b, ec)) return true;
  const auto full = [](const std::filesystem::path &p) {
    std::error_code e;
    std::filesystem::path abs = std::filesystem::absolute(p, e);
    return (e ? p : abs).lexically_normal();
  };
  return full(a) == full(b);
}

}  // namespace varnoth::cad
