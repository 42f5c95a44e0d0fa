/*
 * Finds walking routes over a triangle mesh, working mostly in the XZ plane. from_triangles links
 * triangles across shared edges, caches centroids, edge midpoints and step costs, and builds a
 * grid that answers which triangle holds a point. find_path locates both ends through that grid,
 * searches from triangle to triangle with a heap of estimated costs, turns the resulting corridor
 * into a list of portals, and has funnel_smooth pull the route tight through them. The caches are
 * filled once from the vertices and triangles, so changing those afterwards leaves the caches
 * stale.
 */
#include "engine/geometry/navmesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"

namespace kinetra::geometry::navmesh {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

[[noreturn]] void bad_index(size_t tri, uint32_t index, size_t vertex_count) {
  throw Panic(text::format("triangle {} refers to vertex {}, but the mesh has {} vertices", tri,
                           index, vertex_count));
}

// Index k of `t` that is out of range, or -1.
int bad_slot(const Triangle& t, size_t vertex_count) {
  for (int k = 0; k < 3; ++k)
    if (t[k] >= vertex_count) return k;
  return -1;
}

double dist3(const Point& a, const Point& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// The sign tells on which side of u the vector w lies: (1, 0) with (0, 1) gives +1, and swapping
// them gives -1. It is 0 when the two are parallel or either one is zero.
double cross2(double ux, double uz, double wx, double wz) { return ux * wz - uz * wx; }

// Barycentric containment in XZ; the same operations, in the same order, on both search paths.
bool contains(double d00, double d01, double d11, double den, double e0x, double e0z, double e1x,
              double e1z, double e2x, double e2z) {
  // den is the square of twice the triangle's XZ area, so a triangle that is flat or stands
  // upright is rejected before the divisions.
  if (std::fabs(den) < 1e-14) return false;
  const double d02 = e0x * e2x + e0z * e2z;
  const double d12 = e1x * e2x + e1z * e2z;
  const double u = (d11 * d02 - d01 * d12) / den;
  const double v = (d00 * d12 - d01 * d02) / den;
  // u, v and 1 - v - u are the three corner weights. The small negative allowance keeps a point on
  // a shared edge from falling between both triangles through rounding. For legs of length 1 along
  // x and z and the point (0.25, 0.25), den is 1 and the weights are 0.25, 0.25 and 0.5. A NaN
  // fails the comparisons, so it counts as outside.
  return u >= -1e-8 && v >= -1e-8 && (1.0 - v) - u >= -1e-8;
}

// Keys in the IEEE 754 total order (-0 before +0, NaNs at the ends), as signed integers.
int64_t total_key(double x) {
  int64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Raw bits of negative doubles grow as the value falls, so the 63 lower bits are flipped to
  // reverse them. -0.0 becomes -1 and +0.0 stays 0, which puts them next to each other in the
  // right order.
  if (bits < 0) bits ^= std::numeric_limits<int64_t>::max();
  return bits;
}

// Binary min-heap with a fixed sift order: equal keys leave the heap in an order that depends
// only on the sequence of pushes and pops, never on the triangle index.
class OpenSet {
 public:
  struct Entry {
    int64_t key;
    uint32_t tri;
  };
  bool empty() const { return data_.empty(); }
  void push(double key, uint32_t tri) {
    data_.push_back({total_key(key), tri});
    sift_up(data_.size() - 1);
  }
  // The heap must not be empty. The hole left by the top sinks to the bottom along the smaller
  // children, and then the former last entry is placed there and sifted up. Keys 1, 3, 2, 5 give
  // back 1: 2 moves to the root, 5 fills its place, and 2, 3, 5 remain.
  Entry pop() {
    Entry top = data_.front();
    Entry moving = data_.back();
    data_.pop_back();
    if (!data_.empty()) {
      const size_t end = data_.size();
      size_t hole = 0;
      size_t child = 1;
      while (child + 1 < end) {
        // On equal keys the right child wins. Changing this to a strict comparison would change
        // which of several equally good routes find_path returns.
        if (data_[child + 1].key <= data_[child].key) ++child;
        data_[hole] = data_[child];
        hole = child;
        child = 2 * hole + 1;
      }
      // The loop above needs two children; this handles a last parent that has just a left one.
      if (child + 1 == end) {
        data_[hole] = data_[child];
        hole = child;
      }
      data_[hole] = moving;
      sift_up(hole);
    }
    return top;
  }

 private:
  void sift_up(size_t pos) {
    Entry e = data_[pos];
    while (pos > 0) {
      const size_t parent = (pos - 1) / 2;
      // The strict comparison leaves an entry below a parent with an equal key.
      if (!(e.key < data_[parent].key)) break;
      data_[pos] = data_[parent];
      pos = parent;
    }
    data_[pos] = e;
  }
  std::vector<Entry> data_;
};

}  // namespace

const char* display(NavError e) {
  switch (e) {
    case NavError::NoPath:
      return "no path found";
    case NavError::StartOutside:
      return "start point is outside the navigation mesh";
    case NavError::GoalOutside:
      return "goal point is outside the navigation mesh";
    case NavError::NoTriangles:
      return "navigation mesh has no triangles";
  }
  return "";
}

std::string Path::to_json() const {
  json::Writer w;
  w.begin_object().key("waypoints").begin_array();
  for (const Point& p : waypoints) w.begin_array().value(p[0]).value(p[1]).value(p[2]).end_array();
  w.end_array().key("length").value(length).end_object();
  return w.take();
}

// ---- point location ------------------------------------------------------------------------

void LocateGrid::build(const std::vector<Point>& vertices, const std::vector<Triangle>& triangles) {
  const std::vector<Box> boxes = prepare(vertices, triangles);
  // A zero nx_ means there is no grid, and locate checks it before computing a cell. Triangles in
  // always_ are still tested in that case.
  nx_ = nz_ = 0;
  cells_ = CellLists();
  if (boxes.empty()) return;
  size_grid(boxes);
  bin(boxes);
}

// The point-free terms of every triangle's test, and the boxes of the triangles a grid can hold;
// the others are never found (zero area) or tested for every point (in always_).
std::vector<LocateGrid::Box> LocateGrid::prepare(const std::vector<Point>& vertices,
                                                 const std::vector<Triangle>& triangles) {
  const size_t nt = triangles.size();
  const size_t nv = vertices.size();
  // Indexed by triangle number, so skipped triangles keep a default entry to hold the numbering.
  prep_.assign(nt, Prepared{});
  always_.clear();
  std::vector<Box> boxes;
  boxes.reserve(nt);
  for (size_t t = 0; t < nt; ++t) {
    const Triangle& tr = triangles[t];
    if (bad_slot(tr, nv) >= 0) {
      // The lowest broken triangle is enough, because locate reports the one that a scan in index
      // order would reach first.
      if (!has_bad_) {
        has_bad_ = true;
        first_bad_ = static_cast<uint32_t>(t);
      }
      continue;
    }
    const Point& a = vertices[tr[0]];
    const Point& b = vertices[tr[1]];
    const Point& c = vertices[tr[2]];
    Prepared q;
    q.ax = a[0];
    q.az = a[2];
    q.e0x = c[0] - a[0];
    q.e0z = c[2] - a[2];
    q.e1x = b[0] - a[0];
    q.e1z = b[2] - a[2];
    q.d00 = q.e0x * q.e0x + q.e0z * q.e0z;
    q.d01 = q.e0x * q.e1x + q.e0z * q.e1z;
    q.d11 = q.e1x * q.e1x + q.e1z * q.e1z;
    q.den = q.d00 * q.d11 - q.d01 * q.d01;
    prep_[t] = q;
    if (std::fabs(q.den) < 1e-14) continue;  // never contains a point
    const double x0 = std::min({a[0], b[0], c[0]}), x1 = std::max({a[0], b[0], c[0]});
    const double z0 = std::min({a[2], b[2], c[2]}), z1 = std::max({a[2], b[2], c[2]});
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) &&
                        std::isfinite(z1) && std::isfinite(q.d00 * q.d11) && std::isfinite(q.den);
    // Thin slivers make the barycentric test ill-conditioned; test those for every point rather
    // than trust a bounding box.
    if (!finite || !(q.den >= 1e-6 * (q.d00 * q.d11))) {
      always_.push_back(static_cast<uint32_t>(t));
      continue;
    }
    // The tolerance of the test lets a point a little outside count; widen the box to cover it
    // and the rounding of coordinates far from the origin.
    const double ext = (x1 - x0) + (z1 - z0);
    // A triangle spanning 0 to 1 on both axes has ext = 2 and a margin of about 2e-6, well above
    // the 1e-8 slack in the containment test.
    const double margin = 1e-6 * ext +
                          1e-9 * (std::fabs(x0) + std::fabs(x1) + std::fabs(z0) + std::fabs(z1)) +
                          1e-300;
    boxes.push_back({static_cast<uint32_t>(t), x0 - margin, z0 - margin, x1 + margin, z1 + margin});
  }
  return boxes;
}

// Bounds of the boxes and about one cell per box, shaped like the bounds.
void LocateGrid::size_grid(const std::vector<Box>& boxes) {
  minx_ = minz_ = kInf;
  maxx_ = maxz_ = -kInf;
  for (const Box& b : boxes) {
    minx_ = std::min(minx_, b.x0);
    minz_ = std::min(minz_, b.z0);
    maxx_ = std::max(maxx_, b.x1);
    maxz_ = std::max(maxz_, b.z1);
  }
  const double wx = maxx_ - minx_, wz = maxz_ - minz_;
  const double n = static_cast<double>(boxes.size());
  double fx = 1, fz = 1;
  if (wx > 0 && wz > 0 && std::isfinite(wx) && std::isfinite(wz)) {
    // Chosen so that fx * fz = n and fx / fz = wx / wz. For 100 boxes over 40 by 10, this gives 20
    // columns and 5 rows.
    fx = std::sqrt(n * wx / wz);
    fz = std::sqrt(n * wz / wx);
  } else if (wx > 0 && std::isfinite(wx)) {
    fx = n;
  } else if (wz > 0 && std::isfinite(wz)) {
    fz = n;
  }
  auto dim = [](double f) {
    // The negated test also turns NaN into a single cell.
    if (!(f >= 1)) return 1u;
    return static_cast<uint32_t>(std::min(f, 2048.0));
  };
  nx_ = dim(fx);
  nz_ = dim(fz);
  invx_ = nx_ > 1 ? nx_ / wx : 0.0;
  invz_ = nz_ > 1 ? nz_ / wz : 0.0;
  // A tiny width can make the quotient overflow; a single column then avoids multiplying by
  // infinity in cell_x.
  if (!std::isfinite(invx_)) nx_ = 1, invx_ = 0;
  if (!std::isfinite(invz_)) nz_ = 1, invz_ = 0;
}

uint32_t LocateGrid::cell_x(double x) const {
  // Clamping comes before the cast, since converting an out-of-range double to an integer is
  // undefined. A point at maxx_ computes to about nx_ and lands in the last column. bin and locate
  // both go through this function, and because it never decreases as x grows, a point inside a box
  // falls in one of the cells that box was filed under.
  const double f = (x - minx_) * invx_;
  if (!(f >= 0)) return 0u;
  return f >= nx_ - 1 ? nx_ - 1 : static_cast<uint32_t>(f);
}

uint32_t LocateGrid::cell_z(double z) const {
  const double f = (z - minz_) * invz_;
  if (!(f >= 0)) return 0u;
  return f >= nz_ - 1 ? nz_ - 1 : static_cast<uint32_t>(f);
}

// Each box into the cells it overlaps; a triangle spanning too many cells is tested for every
// point instead.
void LocateGrid::bin(const std::vector<Box>& boxes) {
  const size_t kMaxCellsPerTriangle = 256;
  std::vector<uint8_t> spread(boxes.size(), 0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    // Counts the cells in the covered rectangle: 20 columns by 13 rows is 260, over the limit, so
    // that triangle goes to always_.
    const size_t span =
        static_cast<size_t>(cell_x(b.x1) - cell_x(b.x0) + 1) * (cell_z(b.z1) - cell_z(b.z0) + 1);
    if (span > kMaxCellsPerTriangle) {
      spread[i] = 1;
      always_.push_back(b.tri);
    }
  }
  cells_.build_multi(static_cast<size_t>(nx_) * nz_, boxes.size(), [&](size_t i, auto&& emit) {
    if (spread[i]) return;
    const Box& b = boxes[i];
    const uint32_t x0 = cell_x(b.x0), x1 = cell_x(b.x1), z0 = cell_z(b.z0), z1 = cell_z(b.z1);
    for (uint32_t z = z0; z <= z1; ++z)
      for (uint32_t x = x0; x <= x1; ++x) emit(static_cast<size_t>(z) * nx_ + x);
  });
  // Boxes are in triangle order, so every cell's list stays ascending.
  cells_.map_items([&](uint32_t i) { return boxes[i].tri; });
  // prepare and bin each appended an ascending run, but the two together are not in order, and the
  // merge in locate needs them to be.
  std::sort(always_.begin(), always_.end());
}

bool LocateGrid::test(uint32_t t, double px, double pz) const {
  const Prepared& q = prep_[t];
  return contains(q.d00, q.d01, q.d11, q.den, q.e0x, q.e0z, q.e1x, q.e1z, px - q.ax, pz - q.az);
}

std::optional<uint32_t> LocateGrid::locate(const std::vector<Point>& vertices,
                                           const std::vector<Triangle>& triangles,
                                           const Point& p) const {
  // Returns the lowest-numbered triangle containing the point, which settles overlaps and shared
  // edges. A point outside the grid's bounds, or with a NaN coordinate, skips the cell lookup and
  // is tried against always_ alone.
  const double px = p[0], pz = p[2];
  const uint32_t* cell = nullptr;
  const uint32_t* cell_end = nullptr;
  if (nx_ > 0 && px >= minx_ && px <= maxx_ && pz >= minz_ && pz <= maxz_) {
    const size_t c = static_cast<size_t>(cell_z(pz)) * nx_ + cell_x(px);
    cell = cells_.items() + cells_.begin(c);
    cell_end = cells_.items() + cells_.end(c);
  }
  const uint32_t* al = always_.data();
  const uint32_t* al_end = al + always_.size();
  std::optional<uint32_t> found;
  // Merge the two ascending candidate lists; nothing past the first bad triangle can win.
  while (cell != cell_end || al != al_end) {
    uint32_t t;
    if (al == al_end || (cell != cell_end && *cell < *al))
      t = *cell++;
    else
      t = *al++;
    if (has_bad_ && t > first_bad_) break;
    if (test(t, px, pz)) {
      found = t;
      break;
    }
  }
  // Mirrors a scan in index order. If triangle 5 is the first broken one, a hit in triangle 3 is
  // returned, while a hit in 7 or no hit at all throws for 5.
  if (has_bad_ && (!found || *found > first_bad_)) {
    const Triangle& tr = triangles[first_bad_];
    const int k = bad_slot(tr, vertices.size());
    bad_index(first_bad_, tr[k], vertices.size());
  }
  return found;
}

// ---- mesh ----------------------------------------------------------------------------------

NavMesh NavMesh::from_triangles(std::vector<Point> vertices, std::vector<Triangle> triangles) {
  NavMesh m;
  m.vertices = std::move(vertices);
  m.triangles = std::move(triangles);
  const size_t nt = m.triangles.size();
  m.neighbours.assign(nt, Neighbours{-1, -1, -1});
  // Every (triangle, slot) under its undirected edge key; edges used by exactly two slots connect.
  struct Use {
    uint64_t key;
    uint64_t slot;  // triangle * 3 + slot
  };
  std::vector<Use> uses;
  uses.reserve(3 * nt);
  // The smaller index goes in the high half, so edges (7, 2) and (2, 7), as two neighbours may
  // list them, get the same key.
  auto key = [](uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
  };
  for (size_t t = 0; t < nt; ++t) {
    const Triangle& tr = m.triangles[t];
    // Slot k is the edge opposite corner k. The midpoints below and the portals in find_path rely
    // on this when they take corners k + 1 and k + 2 modulo 3.
    uses.push_back({key(tr[1], tr[2]), 3 * t + 0});
    uses.push_back({key(tr[0], tr[2]), 3 * t + 1});
    uses.push_back({key(tr[0], tr[1]), 3 * t + 2});
  }
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
    return a.key != b.key ? a.key < b.key : a.slot < b.slot;
  });
  for (size_t i = 0; i < uses.size();) {
    size_t j = i + 1;
    while (j < uses.size() && uses[j].key == uses[i].key) ++j;
    // A border edge appears once and stays at -1, and so does an edge shared by three or more
    // triangles. A slot value of 7 decodes as triangle 2, slot 1.
    if (j - i == 2) {
      const uint64_t a = uses[i].slot, b = uses[i + 1].slot;
      m.neighbours[a / 3][a % 3] = static_cast<int32_t>(b / 3);
      m.neighbours[b / 3][b % 3] = static_cast<int32_t>(a / 3);
    }
    i = j;
  }
  const size_t nv = m.vertices.size();
  m.data_.assign(nt, TriData{});
  m.midpoints_.assign(nt, {});
  for (size_t t = 0; t < nt; ++t) {
    TriData& d = m.data_[t];
    d.nb = m.neighbours[t];
    const Triangle& tr = m.triangles[t];
    // A triangle with a bad index keeps flags at 0 but may still have neighbours, so readers must
    // check bit 0 before using its centroid.
    if (bad_slot(tr, nv) >= 0) continue;
    const Point& a = m.vertices[tr[0]];
    const Point& b = m.vertices[tr[1]];
    const Point& c = m.vertices[tr[2]];
    for (int k = 0; k < 3; ++k) d.centroid[k] = (a[k] + b[k] + c[k]) / 3.0;
    for (int k = 0; k < 3; ++k) {
      const Point& v1 = m.vertices[tr[(k + 1) % 3]];
      const Point& v2 = m.vertices[tr[(k + 2) % 3]];
      m.midpoints_[t][2 * k] = (v1[0] + v2[0]) * 0.5;
      m.midpoints_[t][2 * k + 1] = (v1[2] + v2[2]) * 0.5;
    }
    d.flags = 1;
  }
  // A separate pass, because a step cost needs the neighbour's centroid, which may come later in
  // the list. Bit 0 of flags marks a valid centroid, and bit k + 1 marks a cached cost for slot k,
  // so slot 1 sets the value 4.
  for (size_t t = 0; t < nt; ++t) {
    TriData& d = m.data_[t];
    if (!(d.flags & 1)) continue;
    for (int k = 0; k < 3; ++k) {
      const int32_t n = d.nb[k];
      if (n < 0 || !(m.data_[n].flags & 1)) continue;
      d.cost[k] = dist3(d.centroid, m.data_[n].centroid);
      d.flags |= static_cast<uint8_t>(2 << k);
    }
  }
  m.grid_.build(m.vertices, m.triangles);
  return m;
}

const Point& NavMesh::vertex(uint32_t tri, int k) const {
  // A triangle number out of range makes at() throw std::out_of_range, while a bad vertex index
  // throws Panic.
  const uint32_t i = triangles.at(tri)[k];
  if (i >= vertices.size()) bad_index(tri, i, vertices.size());
  return vertices[i];
}

const Point& NavMesh::centroid(uint32_t tri) const {
  if (!(data_.at(tri).flags & 1)) {
    const Triangle& tr = triangles[tri];
    bad_index(tri, tr[bad_slot(tr, vertices.size())], vertices.size());
  }
  return data_[tri].centroid;
}

std::optional<uint32_t> NavMesh::find_triangle(const Point& point) const {
  return grid_.locate(vertices, triangles, point);
}

std::optional<uint32_t> NavMesh::find_triangle_scan(const Point& p) const {
  // Does the same arithmetic as the grid path and also stops at the lowest match. vertex() throws
  // at a broken triangle only if no earlier one contained the point.
  for (size_t t = 0; t < triangles.size(); ++t) {
    const uint32_t ti = static_cast<uint32_t>(t);
    const Point& a = vertex(ti, 0);
    const Point& b = vertex(ti, 1);
    const Point& c = vertex(ti, 2);
    const double e0x = c[0] - a[0], e0z = c[2] - a[2];
    const double e1x = b[0] - a[0], e1z = b[2] - a[2];
    const double e2x = p[0] - a[0], e2z = p[2] - a[2];
    const double d00 = e0x * e0x + e0z * e0z;
    const double d01 = e0x * e1x + e0z * e1z;
    const double d11 = e1x * e1x + e1z * e1z;
    const double den = d00 * d11 - d01 * d01;
    if (contains(d00, d01, d11, den, e0x, e0z, e1x, e1z, e2x, e2z)) return ti;
  }
  return std::nullopt;
}

std::variant<Path, NavError> NavMesh::find_path(const Point& start, const Point& goal,
                                                const std::vector<Obstacle>& obstacles,
                                                double agent_radius) const {
  if (triangles.empty()) return NavError::NoTriangles;
  const std::optional<uint32_t> st = find_triangle(start);
  if (!st) return NavError::StartOutside;
  const std::optional<uint32_t> gt = find_triangle(goal);
  if (!gt) return NavError::GoalOutside;
  // A triangle is convex, so the straight segment between the two points stays inside it.
  if (*st == *gt) {
    Path path;
    path.waypoints = {start, goal};
    path.length = compute_path_length(path.waypoints);
    return path;
  }
  const Point& g = centroid(*gt);
  const size_t nt = triangles.size();
  // Best cost, cost at the last expansion and predecessor, initialised on first touch.
  struct Node {
    double best;
    double expanded;
    uint32_t pred;
  };
  std::unique_ptr<Node[]> nodes(new Node[nt]);
  std::vector<uint64_t> touched((nt + 63) / 64, 0);
  // nodes is allocated without initial values, so access must go through this function; triangle
  // 70 uses bit 6 of word 1. `expanded` starts as NaN, which equals no cost, so the first
  // expansion is not skipped.
  auto node = [&](uint32_t t) -> Node& {
    uint64_t& word = touched[t >> 6];
    const uint64_t bit = uint64_t{1} << (t & 63);
    if (!(word & bit)) {
      word |= bit;
      nodes[t] = {kInf, std::numeric_limits<double>::quiet_NaN(), kNone};
    }
    return nodes[t];
  };
  node(*st).best = 0.0;
  OpenSet open;
  open.push(0.0, *st);
  while (!open.empty()) {
    const uint32_t c = open.pop().tri;
    // The goal is accepted when popped, not when first reached, because a cheaper way in may still
    // be waiting. The straight-line estimate does not exceed the sum of centroid steps, so apart
    // from rounding the corridor is the cheapest by that measure.
    if (c == *gt) {
      std::vector<uint32_t> corridor{c};
      for (uint32_t t = c; t != *st;) {
        t = node(t).pred;
        // Costs only fall along a predecessor chain, so it cannot loop; the bound is a guard.
        if (t == kNone || corridor.size() > nt) throw Panic("corrupt predecessor chain");
        corridor.push_back(t);
      }
      std::reverse(corridor.begin(), corridor.end());
      std::vector<Portal> portals;
      portals.reserve(corridor.size());
      for (size_t i = 0; i + 1 < corridor.size(); ++i) {
        const uint32_t from = corridor[i], to = corridor[i + 1];
        int k = 0;
        while (k < 3 && neighbours[from][k] != static_cast<int32_t>(to)) ++k;
        if (k == 3) throw Panic("corridor triangles are not neighbours");
        portals.emplace_back(vertex(from, (k + 1) % 3), vertex(from, (k + 2) % 3));
      }
      // A portal of zero width at the goal closes the funnel there and makes the goal the last
      // waypoint.
      portals.emplace_back(goal, goal);
      Path path;
      path.waypoints = funnel_smooth(start, portals);
      path.length = compute_path_length(path.waypoints);
      return path;
    }
    Node& nc = node(c);
    const double gc = nc.best;
    // Expanding again with an unchanged cost cannot lower any neighbour's cost: the first
    // expansion already brought each one to at most this same tentative value.
    if (nc.expanded == gc) continue;
    nc.expanded = gc;
    const TriData& dc = data_.at(c);
    for (int i = 0; i < 3; ++i) {
      const int32_t n = dc.nb[i];
      if (n < 0) continue;
      if (!(dc.flags & 1)) vertex(c, (i + 1) % 3);  // reports the bad index
      bool closed = false;
      for (const Obstacle& o : obstacles) {
        const double dx = midpoints_[c][2 * i] - o[0], dz = midpoints_[c][2 * i + 1] - o[1];
        // An edge is closed when its midpoint lies nearer than the obstacle's radius plus the
        // agent's. With 1 and 0.5, a midpoint 1.4 away is closed and one exactly 1.5 away is open.
        if (o[2] + agent_radius > std::sqrt(dx * dx + dz * dz)) {
          closed = true;
          break;
        }
      }
      if (closed) continue;
      const uint32_t nu = static_cast<uint32_t>(n);
      if (nu >= nt) throw Panic("neighbour index out of range");
      // Without a cached cost, one of the two triangles is broken, and centroid() throws with the
      // details.
      const double step = (dc.flags & (2 << i)) ? dc.cost[i] : dist3(centroid(c), centroid(nu));
      const double tentative = gc + step;
      Node& nn = node(nu);
      if (tentative < nn.best) {
        nn.best = tentative;
        nn.pred = c;
        // The heap has no way to lower a key, so an improved triangle is pushed again. The
        // outdated entry surfaces later and is skipped by the `expanded` check.
        open.push(tentative + dist3(data_[nu].centroid, g), nu);
      }
    }
  }
  return NavError::NoPath;
}

// ---- funnel and length ---------------------------------------------------------------------

std::vector<Point> funnel_smooth(const Point& start, const std::vector<Portal>& portals) {
  // Side A follows each portal's first point and side B its second, both seen from the apex. From
  // (0, 0) with portal (1, 1)-(1, -1) and goal (2, 4), given as x and z, the goal passes beyond
  // side A, so (1, 1) becomes a corner and the route is (0, 0), (1, 1), (2, 4). With no portals,
  // just the start is returned.
  std::vector<Point> out{start};
  // Each restart at a corner continues with the portals after the one holding the corner; the
  // loop stands in for one nested call per corner, so long corridors need no stack.
  Point apex = start;
  size_t off = 0;
  const size_t n = portals.size();
  while (off < n) {
    const double ax = apex[0], az = apex[2];
    double Ax = ax, Az = az, Bx = ax, Bz = az;
    size_t a_src = n, b_src = n;  // portal whose point each side last took; n while at the apex
    bool restart = false;
    double Cx = 0, Cz = 0;
    size_t c_src = n;
    bool c_first = true;
    size_t i = off;
    for (; i < n; ++i) {
      const Point& p = portals[i].first;
      const Point& q = portals[i].second;
      // Taken before either side moves, so both tests for this portal use the funnel as the
      // previous one left it.
      const double dAx = Ax - ax, dAz = Az - az, dBx = Bx - ax, dBz = Bz - az;
      const double qx = q[0] - ax, qz = q[2] - az;
      // Side B moves when the new point does not widen the funnel; if it then passes side A, A's
      // point becomes the corner. The block for side A does the same with the signs mirrored.
      if (cross2(dBx, dBz, qx, qz) >= 0) {
        Bx = q[0];
        Bz = q[2];
        b_src = i;
        if (cross2(dAx, dAz, qx, qz) > 0) {
          restart = true;
          Cx = Ax, Cz = Az, c_src = a_src, c_first = true;
        }
      }
      if (!restart) {
        const double px = p[0] - ax, pz = p[2] - az;
        if (cross2(dAx, dAz, px, pz) <= 0) {
          Ax = p[0];
          Az = p[2];
          a_src = i;
          if (cross2(dBx, dBz, px, pz) < 0) {
            restart = true;
            Cx = Bx, Cz = Bz, c_src = b_src, c_first = false;
          }
        }
      }
      if (restart) break;
    }
    if (!restart) {
      out.push_back(portals[n - 1].first);
      return out;
    }
    // The corner's 3-D point: the first portal point, from the start of this run, matching it.
    size_t k = n;
    Point corner{};
    for (size_t j = off; j <= i && k == n; ++j) {
      for (const Point* pt : {&portals[j].first, &portals[j].second}) {
        if (std::fabs((*pt)[0] - Cx) < 1e-9 && std::fabs((*pt)[2] - Cz) < 1e-9) {
          corner = *pt;
          k = j;
          break;
        }
      }
    }
    if (k == n) {
      // Only non-finite coordinates fail to match themselves: take the point the side holds.
      k = c_src < n ? c_src : i;
      corner = c_src < n ? (c_first ? portals[k].first : portals[k].second) : apex;
    }
    out.push_back(corner);
    apex = corner;
    // k is at least `off`, so each restart moves forward and the loop ends. If the corner was in
    // the last portal, it is already the final waypoint.
    off = k + 1;
  }
  return out;
}

double compute_path_length(const std::vector<Point>& points) {
  double len = 0.0;
  // Comparing i + 1 avoids the unsigned wrap of size() - 1 on an empty list; fewer than two points
  // give 0.
  for (size_t i = 0; i + 1 < points.size(); ++i) len += dist3(points[i], points[i + 1]);
  return len;
}

}  // namespace kinetra::geometry::navmesh
