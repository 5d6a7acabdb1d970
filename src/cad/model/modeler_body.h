#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnoth::cad {

// Whether a record of this type may keep its body in the solid modeller's
// section (ACDSDATA, R2013 and later): a solid, a region, a body, a surface.
inline bool KeepsModelerBody(std::string_view type) {
  return type == "3DSOLID" || type == "REGION" || type == "BODY" || type.ends_with("SURFACE");
}

class Drawing;

// The body (SAB bytes) the solid modeller's section keeps for the entity of the handle; empty
// when it keeps none.
std::string ModelerBody(const Drawing &d, std::uint64_t subject);
// Puts `bytes` in the place of that body (its size and chunks written anew); undone with the
// step. False when the section keeps no body for the entity.
bool SetModelerBody(Drawing &d, std::uint64_t subject, std::string_view bytes);

}  // namespace varnoth::cad
