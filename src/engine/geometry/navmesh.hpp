// Navigation mesh: triangles are the nodes of an A* search, shared edges the ways between them,
// circular obstacles close the edges whose midpoints they cover, and a funnel pass pulls the
// corridor of triangles into a short polyline. The horizontal plane is XZ; y is carried along.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/common/cell_lists.hpp"

namespace kinetra::geometry::navmesh {

using Point = std::array<double, 3>;
using Triangle = std::array<uint32_t, 3>;
/// Triangle across each edge slot; any negative value means no neighbour.
using Neighbours = std::array<int32_t, 3>;
/// Circle in the XZ plane: centre x, centre z, radius.
using Obstacle = std::array<double, 3>;
/// The two endpoints of the edge through which the corridor leaves a triangle.
using Portal = std::pair<Point, Point>;

struct Path {
  std::vector<Point> waypoints;
  double length = 0.0;

  /// {"waypoints":[[x,y,z],...],"length":L}, compact.
  std::string to_json() const;
};

enum class NavError { NoPath, StartOutside, GoalOutside, NoTriangles };
const char* display(NavError e);

/// Point-location index over the XZ plane. It hands out candidate triangles in index order, so
/// the first candidate that passes the containment test is the one a full scan would find.
class LocateGrid {
 public:
  struct Prepared {  // per-triangle terms of the containment test that do not depend on the point
    double ax, az, e0x, e0z, e1x, e1z, d00, d01, d11, den;
  };

  void build(const std::vector<Point>& vertices, const std::vector<Triangle>& triangles);
  /// First triangle containing `p`, or nothing; throws Panic at the first out-of-range triangle
  /// that a scan in index order would reach.
  std::optional<uint32_t> locate(const std::vector<Point>& vertices,
                                 const std::vector<Triangle>& triangles, const Point& p) const;

 private:
  struct Box {  // a triangle's XZ bounds, widened by the test's tolerance
    uint32_t tri;
    double x0, z0, x1, z1;
  };
  std::vector<Box> prepare(const std::vector<Point>& vertices,
                           const std::vector<Triangle>& triangles);
  void size_grid(const std::vector<Box>& boxes);
  void bin(const std::vector<Box>& boxes);
  uint32_t cell_x(double x) const;
  uint32_t cell_z(double z) const;

  std::vector<Prepared> prep_;    // one per triangle; unused for skipped or bad ones
  std::vector<uint32_t> always_;  // triangles tested for every point (ill-conditioned, non-finite)
  CellLists cells_;               // triangles by grid cell, nx_ * nz_ cells
  uint32_t first_bad_ = UINT32_MAX;  // lowest triangle index with a vertex index out of range
  bool has_bad_ = false;
  double minx_ = 0, minz_ = 0, maxx_ = -1, maxz_ = -1, invx_ = 0, invz_ = 0;
  uint32_t nx_ = 0, nz_ = 0;

  bool test(uint32_t t, double px, double pz) const;
};

class NavMesh {
 public:
  std::vector<Point> vertices;
  std::vector<Triangle> triangles;
  std::vector<Neighbours> neighbours;

  /// Builds the adjacency; accepts any input (indices are checked where they are read).
  static NavMesh from_triangles(std::vector<Point> vertices, std::vector<Triangle> triangles);

  /// Index of the first triangle, in list order, containing `point` in the XZ plane.
  std::optional<uint32_t> find_triangle(const Point& point) const;
  /// The same answer by a plain scan over every triangle.
  std::optional<uint32_t> find_triangle_scan(const Point& point) const;

  std::variant<Path, NavError> find_path(const Point& start, const Point& goal,
                                         const std::vector<Obstacle>& obstacles,
                                         double agent_radius) const;

 private:
  // Per-triangle terms of the search that depend only on the mesh, computed once with the same
  // operations the search would use. Expanding a triangle and relaxing an edge each read one
  // cache line; the edge midpoints, needed only with obstacles, live apart. Bit 0 of `flags`:
  // vertices in range (centroid and midpoints valid); bit 1 + k: the centroid distance across
  // slot k is known.
  struct alignas(64) TriData {
    Neighbours nb;
    uint8_t flags;
    double cost[3];  // distance between the centroids across each edge
    Point centroid;
  };
  std::vector<TriData> data_;
  std::vector<std::array<double, 6>> midpoints_;  // x, z of the midpoint of each edge slot
  LocateGrid grid_;

  const Point& vertex(uint32_t tri, int k) const;  // checked
  const Point& centroid(uint32_t tri) const;       // checked
};

/// Waypoints through a list of portals, from `start`.
std::vector<Point> funnel_smooth(const Point& start, const std::vector<Portal>& portals);
/// Sum of the 3-D distances between consecutive points.
double compute_path_length(const std::vector<Point>& points);

}  // namespace kinetra::geometry::navmesh
