/*
 * Builds the global stiffness matrix of a 2D mesh of three-node triangles in compressed sparse row
 * form, with two degrees of freedom per node. Assembly first fixes the sparsity pattern from node
 * neighbourhoods, then adds each element's 6x6 matrix into the reserved slots. Indices are used
 * there unchecked, so validate_indices() has to run first. Degenerate elements are left out of
 * both pattern and values, and constraints affect only which diagonal slots exist.
 */
#include "engine/solids/fem/assembly.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::solids::fem {

// The limit is absolute, in squared mesh units, so very small coordinates can make a well-shaped
// triangle count as degenerate. The sign is ignored, since clockwise elements have negative area.
bool ElementGeometry::degenerate() const { return std::fabs(area) < 1e-15; }

ElementGeometry element_geometry(const PyFemMesh& mesh, const PyFemElement& el) {
  const auto& p0 = mesh.nodes[el.n0];
  const auto& p1 = mesh.nodes[el.n1];
  const auto& p2 = mesh.nodes[el.n2];
  const double x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
  ElementGeometry g;
  // Signed area: the triangle (0,0), (1,0), (0,1) gives 0.5, b = {-1, 1, 0} and c = {-1, 0, 1}.
  // Divided by twice the area, b and c are the x and y gradients of the shape functions.
  g.area = 0.5 * ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
  g.b[0] = y1 - y2;
  g.b[1] = y2 - y0;
  g.b[2] = y0 - y1;
  g.c[0] = x2 - x1;
  g.c[1] = x0 - x2;
  g.c[2] = x1 - x0;
  return g;
}

const PyFemMaterial& element_material(const PyFemMesh& mesh, const PyFemElement& el) {
  // An id past the end falls back to the first material, so the mesh needs at least one.
  return el.material_id < mesh.materials.size() ? mesh.materials[el.material_id]
                                                : mesh.materials[0];
}

std::array<double, 36> element_stiffness(const ElementGeometry& g, const PyFemMaterial& m,
                                         double thickness) {
  // Needs a non-degenerate element. The signed area is right here: reversing the node order flips
  // b, c and the area together, so B keeps its sign.
  const double inv = 1.0 / (2.0 * g.area);
  // The rows are the x strain, y strain and shear strain; the columns run x0, y0, x1, y1, x2, y2.
  const double raw[3][6] = {{g.b[0], 0.0, g.b[1], 0.0, g.b[2], 0.0},
                            {0.0, g.c[0], 0.0, g.c[1], 0.0, g.c[2]},
                            {g.c[0], g.b[0], g.c[1], g.b[1], g.c[2], g.b[2]}};
  double B[3][6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) B[i][j] = inv * raw[i][j];
  const std::array<double, 9> D = m.plane_stress_d();
  double DB[3][6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += D[3 * i + k] * B[k][j];
      DB[i][j] = s;
    }
  // The volume takes the absolute area, so clockwise elements do not yield a negated matrix. The
  // result is B^T D B times this factor, stored by rows.
  const double factor = thickness * std::fabs(g.area);
  std::array<double, 36> ke;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += B[k][i] * DB[k][j];
      ke[6 * i + j] = factor * s;
    }
  return ke;
}

void validate_indices(const PyFemMesh& mesh) {
  for (size_t e = 0; e < mesh.elements.size(); ++e) mesh.check_element_nodes(e);
  const size_t n = mesh.nodes.size();
  for (size_t i = 0; i < mesh.constraints.size(); ++i) {
    // With 4 nodes, node 3 and dof 2 is refused because 2 >= 2 * (4 - 3). Node 2 with dof 3 passes
    // and means index 7. A condition on a node past the mesh is passed over here and again during
    // assembly.
    const PyFemDirichletBC& bc = mesh.constraints[i];
    // 2 * node + dof must stay below 2 * n; written so that nothing can overflow.
    if (bc.node < n && bc.dof >= 2 * (n - bc.node))
      throw Panic(text::format(
          "dirichlet condition {} (node {}, dof {}) names a degree of freedom past the last of "
          "the mesh's {}",
          i, bc.node, bc.dof, 2 * n));
  }
}

CsrMatrix assemble_stiffness(const PyFemMesh& mesh) {
  const size_t nn = mesh.nodes.size();
  const size_t n = 2 * nn;
  const size_t ne = mesh.elements.size();

  std::vector<ElementGeometry> geom(ne);
  std::vector<char> active(ne, 0);
  for (size_t e = 0; e < ne; ++e) {
    geom[e] = element_geometry(mesh, mesh.elements[e]);
    active[e] = !geom[e].degenerate();  // a degenerate element adds nothing
  }

  // Node -> active elements.
  std::vector<size_t> inc_start(nn + 1, 0);
  // Counts are stored one place ahead, so the running sum below turns them into start offsets.
  for (size_t e = 0; e < ne; ++e) {
    if (!active[e]) continue;
    const PyFemElement& el = mesh.elements[e];
    for (size_t v : {el.n0, el.n1, el.n2}) ++inc_start[v + 1];
  }
  for (size_t a = 0; a < nn; ++a) inc_start[a + 1] += inc_start[a];
  std::vector<size_t> inc(inc_start[nn]);
  {
    // A copy, because these positions advance as elements are filled in while inc_start must keep
    // the starts.
    std::vector<size_t> fill(inc_start.begin(), inc_start.end() - 1);
    for (size_t e = 0; e < ne; ++e) {
      if (!active[e]) continue;
      const PyFemElement& el = mesh.elements[e];
      for (size_t v : {el.n0, el.n1, el.n2}) inc[fill[v]++] = e;
    }
  }

  std::vector<char> diag(n, 0);
  for (const PyFemDirichletBC& bc : mesh.constraints)
    if (bc.node < nn) diag[2 * bc.node + bc.dof] = 1;  // validated beforehand

  // Column indices are 32-bit; a mesh past that many degrees of freedom could not be held anyway.
  if (n > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  // Each node's neighbours (itself among them, when it has an active element), ascending.
  std::vector<size_t> nb_start(nn + 1, 0);
  std::vector<uint32_t> nb;
  nb.reserve(inc_start[nn]);
  {
    std::vector<uint32_t> nbrs;
    for (size_t a = 0; a < nn; ++a) {
      nbrs.clear();
      for (size_t k = inc_start[a]; k < inc_start[a + 1]; ++k) {
        const PyFemElement& el = mesh.elements[inc[k]];
        for (size_t v : {el.n0, el.n1, el.n2}) nbrs.push_back(static_cast<uint32_t>(v));
      }
      // Elements sharing an edge list its nodes twice. For triangles (0,1,2) and (0,2,3), node 0
      // collects 0,1,2,0,2,3, reduced to 0,1,2,3, so each of its rows holds 8 columns.
      std::sort(nbrs.begin(), nbrs.end());
      nb.insert(nb.end(), nbrs.begin(), std::unique(nbrs.begin(), nbrs.end()));
      nb_start[a + 1] = nb.size();
    }
  }
  // Rows 2a and 2a+1 hold columns 2m and 2m+1 of every neighbour m. A node without active
  // elements has no neighbours; a constrained row of it holds its diagonal alone.
  CsrMatrix K;
  K.n = n;
  K.row_start.assign(n + 1, 0);
  for (size_t r = 0; r < n; ++r) {
    const size_t a = r / 2, len = 2 * (nb_start[a + 1] - nb_start[a]);
    K.row_start[r + 1] = K.row_start[r] + (len == 0 ? diag[r] : len);
  }
  K.cols.resize(K.row_start[n]);
  for (size_t r = 0; r < n; ++r) {
    uint32_t* c = K.cols.data() + K.row_start[r];  // an empty row may sit at the end
    const size_t a = r / 2;
    if (nb_start[a] == nb_start[a + 1] && diag[r]) c[0] = static_cast<uint32_t>(r);
    // Ascending neighbours give ascending columns within a row, and the offsets computed below
    // rely on this layout.
    for (size_t k = nb_start[a]; k < nb_start[a + 1]; ++k) {
      *c++ = 2 * nb[k];
      *c++ = 2 * nb[k] + 1;
    }
  }
  // Starts at zero because elements sharing a node add into the same slots. A lone constrained
  // diagonal remains 0.0 on return.
  K.vals.assign(K.cols.size(), 0.0);

  for (size_t e = 0; e < ne; ++e) {
    if (!active[e]) continue;
    const PyFemElement& el = mesh.elements[e];
    const std::array<double, 36> ke =
        element_stiffness(geom[e], element_material(mesh, el), el.thickness);
    const size_t node[3] = {el.n0, el.n1, el.n2};
    // at[i][j]: where node j sits among node i's neighbours, as a column offset in its rows
    size_t at[3][3];
    // The search finds every node, since an active element put its three nodes into each one's
    // list. Node 2 among neighbours 0,1,2,3 sits at position 2, hence column offset 4.
    for (int i = 0; i < 3; ++i) {
      const uint32_t* b = nb.data() + nb_start[node[i]];
      const uint32_t* end = nb.data() + nb_start[node[i] + 1];
      for (int j = 0; j < 3; ++j)
        at[i][j] = 2 * static_cast<size_t>(std::lower_bound(b, end, node[j]) - b);
    }
    for (int i = 0; i < 6; ++i) {
      // Local row i belongs to node i / 2 and direction i % 2. Both rows of a node share one
      // layout, so the same offsets serve both.
      double* row = &K.vals[K.row_start[2 * node[i / 2] + i % 2]];
      const size_t* c = at[i / 2];
      const double* k = &ke[6 * i];
      row[c[0]] += k[0];
      row[c[0] + 1] += k[1];
      row[c[1]] += k[2];
      row[c[1] + 1] += k[3];
      row[c[2]] += k[4];
      row[c[2] + 1] += k[5];
    }
  }
  return K;
}

}  // namespace kinetra::solids::fem
