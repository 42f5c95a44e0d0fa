/*
 * Builds up the mesh's lists and answers geometric questions about them. Adding a node, triangle
 * or material returns its index for use in later calls. Indices go in uncompared, so the area and
 * centroid queries call check_element_nodes before they read a coordinate. The grid builder
 * settles its sizes and reserves storage before the first append, so a refused build leaves the
 * stored items as they were.
 */
#include "engine/solids/fem/mesh.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "engine/solids/grow.hpp"
#include "engine/solids/selection.hpp"

namespace kinetra::solids::fem {

double signed_area(const std::array<double, 2>& p0, const std::array<double, 2>& p1,
                   const std::array<double, 2>& p2) {
  // Half the cross product of the edges leaving p0: (0,0), (1,0), (0,1) gives 0.5, and swapping
  // the last two points gives -0.5.
  return 0.5 * ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]));
}

size_t PyFemMesh::add_node(double x, double y) {
  nodes.push_back({x, y});
  return nodes.size() - 1;
}

size_t PyFemMesh::add_element(size_t n0, size_t n1, size_t n2) {
  return add_element_with_material(n0, n1, n2, 0, 1.0);
}

size_t PyFemMesh::add_element_with_material(size_t n0, size_t n1, size_t n2, size_t material_id,
                                            double thickness) {
  elements.push_back({n0, n1, n2, material_id, thickness});
  return elements.size() - 1;
}

size_t PyFemMesh::add_material(const PyFemMaterial& m) {
  materials.push_back(m);
  return materials.size() - 1;
}

// Pinning a node twice stores duplicate entries; the static solver adds them up without changing
// the prescribed zero.
void PyFemMesh::pin_node(size_t node) {
  make_room(constraints, 2);
  constraints.push_back({node, 0, 0.0});
  constraints.push_back({node, 1, 0.0});
}

void PyFemMesh::pin_left_boundary(double tol) {
  const std::vector<size_t> left = left_boundary_nodes(tol);
  make_room(constraints, 2 * left.size());
  for (size_t n : left) pin_node(n);
}

// domain holds origin x, origin y, width and height; grid holds the cells per direction. A list
// that is too short is replaced whole, by the unit square or a single cell. Returns the number of
// nodes added, not an index, and does not merge them with existing nodes.
size_t PyFemMesh::build_rectangle(const std::vector<double>& domain,
                                  const std::vector<size_t>& grid, size_t material_id,
                                  double thickness) {
  double ox = 0.0, oy = 0.0, lx = 1.0, ly = 1.0;
  if (domain.size() >= 4) {
    ox = domain[0];
    oy = domain[1];
    lx = domain[2];
    ly = domain[3];
  }
  size_t nx = 1, ny = 1;
  if (grid.size() >= 2) {
    nx = grid[0];
    ny = grid[1];
  }
  // The counts come from the caller: check that they fit before anything is appended.
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  // nx + 1 would wrap to 0 here, and zero rows would make the next division undefined.
  if (nx == kMax || ny == kMax) throw std::bad_alloc();
  const size_t cols = nx + 1, rows = ny + 1;
  if (cols > kMax / rows) throw std::bad_alloc();
  const size_t count = cols * rows;
  size_t cells = 0;
  // The zero test also guards the division by ny. Each cell gives two triangles, hence the limit
  // kMax / 2.
  if (nx != 0 && ny != 0) {
    if (nx > kMax / ny || nx * ny > kMax / 2) throw std::bad_alloc();
    cells = nx * ny;
  }
  const size_t base = nodes.size();
  if (count > kMax - base || 2 * cells > kMax - elements.size()) throw std::bad_alloc();
  if (exceeds_memory(base + count, sizeof(nodes[0])) ||
      exceeds_memory(elements.size() + 2 * cells, sizeof(PyFemElement)))
    throw std::bad_alloc();
  // reserve reports a size past max_size as length_error, while callers are promised bad_alloc.
  try {
    nodes.reserve(base + count);
    elements.reserve(elements.size() + 2 * cells);
  } catch (const std::length_error&) {
    throw std::bad_alloc();
  }
  const double dx = lx / static_cast<double>(nx);
  const double dy = ly / static_cast<double>(ny);
  for (size_t i = 0; i <= ny; ++i)
    for (size_t k = 0; k <= nx; ++k)
      nodes.push_back({static_cast<double>(k) * dx + ox, static_cast<double>(i) * dy + oy});
  if (cells != 0) {
    for (size_t i = 0; i < ny; ++i) {
      for (size_t m = 0; m < nx; ++m) {
        // Relies on the row-by-row node order above. The cell is split along its diagonal a-d,
        // counter-clockwise for positive lengths: with base 0, nx = 2, i = 0, m = 1 the corners
        // are 1, 2, 4, 5 and the triangles (1,2,5) and (1,5,4).
        const size_t a = base + i * (nx + 1) + m, b = a + 1, c = a + nx + 1, d = a + nx + 2;
        elements.push_back({a, b, d, material_id, thickness});
        elements.push_back({a, d, c, material_id, thickness});
      }
    }
  }
  return count;
}

// e itself must already be a valid element index.
void PyFemMesh::check_element_nodes(size_t e) const {
  const PyFemElement& el = elements[e];
  const size_t n = nodes.size();
  for (size_t node : {el.n0, el.n1, el.n2})
    if (node >= n)
      throw Panic(text::format("element {} names node {}, but the mesh has {} nodes", e, node, n));
}

double PyFemMesh::element_area(size_t e) const {
  if (e >= elements.size())
    throw Panic(text::format("element index {} out of range: the mesh has {} elements", e,
                             elements.size()));
  check_element_nodes(e);
  const PyFemElement& el = elements[e];
  return signed_area(nodes[el.n0], nodes[el.n1], nodes[el.n2]);
}

// A bad element index gives nullopt here, unlike in element_area, but a bad node index still
// panics.
std::optional<std::array<double, 2>> PyFemMesh::element_centroid(size_t e) const {
  if (e >= elements.size()) return std::nullopt;
  check_element_nodes(e);
  const PyFemElement& el = elements[e];
  const auto &p0 = nodes[el.n0], &p1 = nodes[el.n1], &p2 = nodes[el.n2];
  return std::array<double, 2>{(p0[0] + p1[0] + p2[0]) / 3.0, (p0[1] + p1[1] + p2[1]) / 3.0};
}

double PyFemMesh::total_area() const {
  // Negative zero is the exact identity of addition; a mesh without elements returns it unchanged.
  // Absolute values keep clockwise triangles from cancelling others.
  double sum = -0.0;
  for (size_t e = 0; e < elements.size(); ++e) {
    check_element_nodes(e);
    const PyFemElement& el = elements[e];
    sum += std::fabs(signed_area(nodes[el.n0], nodes[el.n1], nodes[el.n2]));
  }
  return sum;
}

std::optional<std::array<double, 4>> PyFemMesh::bounding_box() const {
  if (nodes.empty()) return std::nullopt;
  return node_extremes(nodes);
}

std::optional<size_t> PyFemMesh::closest_node(double px, double py) const {
  if (nodes.empty()) return std::nullopt;
  // Node 0 and its squared distance seed the search, so the list must not be empty.
  const double dy = nodes[0][1] - py, dx = nodes[0][0] - px;
  return solids::closest_node(nodes, {0, dy * dy + dx * dx}, px, py).first;
}

std::vector<size_t> PyFemMesh::left_boundary_nodes(double tol) const {
  return solids::left_boundary_nodes(nodes, node_extremes(nodes), tol);
}

std::vector<size_t> PyFemMesh::right_boundary_nodes(double tol) const {
  return solids::right_boundary_nodes(nodes, node_extremes(nodes), tol);
}

}  // namespace kinetra::solids::fem
