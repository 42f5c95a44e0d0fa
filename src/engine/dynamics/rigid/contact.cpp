/*
 * Formats contact and ray-hit records as short text, leaving out their points and normals.
 */
#include "engine/dynamics/rigid/contact.hpp"

#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

std::string Contact::repr() const {
  return text::format("PyContact(a={}, b={}, depth={:.4})", body_a, body_b, depth);
}

std::string RayResult::repr() const {
  return text::format("PyRayResult(handle={}, distance={:.4})", handle, distance);
}

}  // namespace kinetra::dynamics::rigid
