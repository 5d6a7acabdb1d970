#include "cad/geometry/pick.h"

namespace varnoth::cad {

long ChoosePick(std::span<const PickHit> hits, double tol) {
  long edge = -1, inside = -1;
  double nearest = tol;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const PickHit &h = hits[i];
    // Later hits are drawn over earlier ones: an equal one replaces.
    if (h.distance <= nearest) {
      nearest = h.distance;
      edge = static_cast<long>(i);
    }
    if (h.inside) inside = static_cast<long>(i);
  }
  return edge >= 0 ? edge : inside;
}

}  // namespace varnoth::cad
