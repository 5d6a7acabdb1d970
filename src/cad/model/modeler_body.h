#pragma once

#include <string_view>

namespace varnoth::cad {

// Whether a record of this type may keep its body in the solid modeller's
// section (ACDSDATA, R2013 and later): a solid, a region, a body, a surface.
inline bool KeepsModelerBody(std::string_view type) {
  return type == "3DSOLID" || type == "REGION" || type == "BODY" || type.ends_with("SURFACE");
}

}  // namespace varnoth::cad
