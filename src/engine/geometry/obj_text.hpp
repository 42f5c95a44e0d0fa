// The OBJ subset for triangle meshes (v and f lines), and the bounding box of a point list.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/geometry/triangle_mesh.hpp"

namespace kinetra::geometry {

std::pair<Vec3, Vec3> compute_aabb(const std::vector<Vec3>& points);
std::string mesh_to_obj_string(const PyTriangleMesh& mesh);
/// Never fails: lines and tokens that do not read are skipped.
PyTriangleMesh obj_string_to_mesh(std::string_view obj);

}  // namespace kinetra::geometry
