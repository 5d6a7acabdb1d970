#pragma once

// The CASS feature code of an entity: the text kept in its extended data
// right after the first application name ("South" is the application CASS
// registers). Read from all applications' data; written as exactly the two
// items 1001 "South" and 1000 the code, replacing that application's data.

#include <optional>
#include <string>

#include "cad/automation/host.h"

namespace varnoth::cad {

inline constexpr std::string_view kCassApplication = "South";

// The code: the second item of the entity's extended data read for every
// application. nullopt when the entity has no extended data or nothing
// after the application name.
std::optional<std::string> ReadCassCode(const EntityRef &e);

// Writes the code under "South". A drawing that lacks the application gets
// it registered (as "SOUTH") first, so the code is never lost for want of
// the registration.
Status WriteCassCode(EntityRef &e, const std::string &code);

}  // namespace varnoth::cad
