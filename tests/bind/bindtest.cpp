// kinetra_bindtest: a test-only module with one probe per feature of the binding layer, plus small
// probes of the shared number texts and the JSON writer. Never installed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <variant>

#include "bind/bind.hpp"
#include "engine/common/cancel.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"

namespace bt {

using Vec3 = std::array<double, 3>;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

enum class Color : int { Red, Green, Blue };
enum class Shade : int { Dark, Light };

// Attributes whose values are copies: an own-class object, an enumeration, vectors, optionals.
struct Holder {
  Point point;
  Color color = Color::Green;
  Vec3 vec{1.0, 2.0, 3.0};
  double gain = 0.5;
  std::vector<double> values;
  std::optional<double> limit;
  std::vector<Point> pts;
};

// The borrow probe.
struct Cell {
  uint64_t value = 0;
};

// Docstrings, text signatures and attribute rules.
struct Doc {
  double a = 0.0;
  double b = 1.0;
  Vec3 v{0.0, 0.0, -1.0};
  uint32_t id = 7;
};

struct NoCtor {
  uint32_t n = 0;
};

// Its definition is wrong (the signature names a parameter the callable lacks): its class
// object cannot be created.
struct Broken {};

// Thread-bound.
struct Bus {
  uint32_t count = 0;
};

// A data-carrying enumeration: three variants in one payload.
struct AlphaV {
  Point a, b;
};
struct BetaV {
  Point p;
};
struct GammaV {
  double c, d;
};
struct Model {
  std::variant<AlphaV, BetaV, GammaV> v;
};

}  // namespace bt

KINETRA_BIND_DECLARE(bt::Point)
KINETRA_BIND_DECLARE(bt::Color)
KINETRA_BIND_DECLARE(bt::Shade)
KINETRA_BIND_DECLARE(bt::Holder)
KINETRA_BIND_DECLARE(bt::Cell)
KINETRA_BIND_DECLARE(bt::Doc)
KINETRA_BIND_DECLARE(bt::NoCtor)
KINETRA_BIND_DECLARE(bt::Broken)
KINETRA_BIND_DECLARE(bt::Bus)
KINETRA_BIND_DECLARE(bt::Model)

namespace bind = kinetra::bind;
using bt::Vec3;
using kinetra::text::format;

BIND_ENUM(bt::Color, "Color", "A simple enumeration.", "Red", "Green", "Blue")
BIND_ENUM(bt::Shade, "Shade", "Another enumeration.", "Dark", "Light")

BIND_CLASS(bt::Point, "Point") {
  using bt::Point;
  c.doc("A plain record of two floats.");
  c.ctor(
      "Point(x=0.0, y=0.0)",
      [](double x, double y) {
        return Point{x, y};
      },
      bind::defaults(0.0, 0.0));
  c.field("x", &Point::x, "The x coordinate.");
  c.field("y", &Point::y, "The y coordinate.");
  c.repr([](const Point& p) { return format("Point(x={}, y={})", p.x, p.y); });
}

BIND_CLASS(bt::Holder, "Holder") {
  using bt::Holder;
  c.doc("Holds values of every attribute kind.");
  c.ctor("Holder()", [] { return Holder{}; });
  c.prop(
      "point", "A Point (a copy).", [](const Holder& h) { return h.point; },
      bind::setter("point", [](Holder& h, bt::Point p) { h.point = p; }));
  c.prop(
      "color", "An enumeration value.", [](const Holder& h) { return h.color; },
      bind::setter("color", [](Holder& h, bt::Color v) { h.color = v; }));
  c.field("vec", &Holder::vec, "A fixed-length vector (a list).");
  c.field("gain", &Holder::gain, "A float whose setter parameter is v.", bind::set_name("v"));
  c.field("values", &Holder::values, "A list of floats.");
  c.field("limit", &Holder::limit, "An optional float; None clears it.");
  c.field("pts", &Holder::pts, "A list of Points (copies both ways).");
  c.method("points($self, n)", "n copies of the point.", [](const Holder& h, size_t n) {
    return std::vector<bt::Point>(std::min<size_t>(n, 8), h.point);
  });
}

BIND_CLASS(bt::Cell, "Cell") {
  using bt::Cell;
  c.doc("The borrow probe: shared and exclusive receivers and arguments.");
  c.ctor(
      "Cell(value=0)", [](uint64_t v) { return Cell{v}; }, bind::defaults(uint64_t{0}));
  c.field("value", &Cell::value, "The value.");
  c.method("get($self)", "Reads the value (shared).", [](const Cell& k) { return k.value; });
  c.method("read($self, x)", "Adds a float to the value (shared receiver).",
           [](const Cell& k, double x) { return static_cast<double>(k.value) + x; });
  c.method("write($self, x)", "Stores x (exclusive receiver).",
           [](Cell& k, uint64_t x) { k.value = x; });
  c.method("write_two($self, x, y)", "Stores x + y.",
           [](Cell& k, uint64_t x, uint64_t y) { k.value = x + y; });
  c.method("merge($self, other)", "Adds the other's value (held shared).",
           [](Cell& k, const Cell& o) { k.value += o.value; });
  c.method("swap($self, other)", "Swaps the values (held exclusive).",
           [](Cell& k, Cell& o) { std::swap(k.value, o.value); });
  c.method("same($self, other)", "Compares the values (both shared).",
           [](const Cell& k, const Cell& o) { return k.value == o.value; });
  c.method("absorb($self, other)", "Adds a copy of the other's value.",
           [](Cell& k, Cell o) { k.value += o.value; });
  c.method("fail($self)", "Changes the value, then fails.", [](Cell& k) {
    k.value += 1;
    throw kinetra::ValueError("cell refused");
  });
  c.prop(
      "limited", "The value; reading 13 panics, storing above 100 is refused.",
      [](const Cell& k) {
        if (k.value == 13) throw kinetra::Panic("unlucky");
        return k.value;
      },
      bind::setter("v", [](Cell& k, uint64_t v) {
        if (v > 100) throw kinetra::ValueError("too large");
        k.value = v;
      }));
  c.static_method("bump(cell, by)", "Adds `by`; the cell is borrowed before `by` is converted.",
                  [](Cell& k, uint64_t by) { k.value += by; });
}

BIND_CLASS(bt::Doc, "Doc") {
  using bt::Doc;
  c.doc("A probe for docstrings and attributes.");
  c.ctor(
      "Doc(a, b=1.0, v=...)",
      [](double a, double b, Vec3 v) {
        if (a != a) throw kinetra::ValueError("a must be a number");
        return Doc{a, b, v, 7};
      },
      bind::defaults(1.0, Vec3{0.0, 0.0, -1.0}));
  c.method("step($self, dt)", "Advance a by dt.", [](Doc& d, double dt) { d.a += dt; });
  c.method("total($self)", "", [](const Doc& d) { return d.a + d.b; });
  c.static_method("make(n)", "Make one from an int.", [](uint32_t n) {
    return Doc{static_cast<double>(n), 0.0, {}, n};
  });
  c.prop("sum", "The sum of a and b.", [](const Doc& d) { return d.a + d.b; });
  c.field("a", &Doc::a, "The a.");
  c.field("v", &Doc::v, "A vector.");
  c.field("id", &Doc::id, "An id.", bind::readonly);
  c.prop(
      "b", "The b.", [](const Doc& d) { return d.b; },
      bind::setter("v", [](Doc& d, double v) { d.b = v; }));
}

BIND_CLASS(bt::NoCtor, "NoCtor") {
  using bt::NoCtor;
  c.doc("Made only by its static method.");
  c.static_method("make(n)", "Make one.", [](uint32_t n) { return NoCtor{n}; });
  c.field("n", &NoCtor::n, "The n.", bind::readonly);
}

BIND_CLASS(bt::Broken, "Broken") {
  c.doc("Never created.");
  c.method("f($self, a)", "", [](const bt::Broken&) {});
}

BIND_CLASS(bt::Bus, "Bus") {
  using bt::Bus;
  c.doc("A thread-bound probe.");
  c.unsendable("kinetra::bindtest::Bus");
  c.ctor("Bus()", [] { return Bus{}; });
  c.method("ping($self)", "Counts one call.", [](Bus& b) { return ++b.count; });
  c.prop("count", "Calls so far.", [](const Bus& b) { return b.count; });
  c.repr([](const Bus& b) { return format("Bus(count={})", b.count); });
}

BIND_CLASS(bt::Model, "Model") {
  using bt::Model;
  using bt::Point;
  using C = bind::Class<Model>;
  c.doc("A data-carrying enumeration probe.");
  c.base_type();
  c.variant(
      "Alpha", "Alpha(a, b)",
      [](Point a, Point b) {
        return Model{bt::AlphaV{a, b}};
      },
      [](C& v) {
        v.prop("a", "The first point.", [](const Model& m) { return std::get<bt::AlphaV>(m.v).a; });
        v.prop("b", "The second point.",
               [](const Model& m) { return std::get<bt::AlphaV>(m.v).b; });
      },
      {"a", "b"});
  c.variant(
      "Beta", "Beta(_0)", [](Point p) { return Model{bt::BetaV{p}}; },
      [](C& v) {
        v.prop("_0", "The point.", [](const Model& m) { return std::get<bt::BetaV>(m.v).p; });
        v.sequence_like([](const Model&) { return size_t{1}; },
                        [](const Model& m, size_t i) {
                          if (i >= 1) throw kinetra::IndexError("tuple index out of range");
                          return std::get<bt::BetaV>(m.v).p;
                        });
      },
      {"_0"});
  c.variant(
      "Gamma", "Gamma(c, d)",
      [](double x, double y) {
        return Model{bt::GammaV{x, y}};
      },
      [](C& v) {
        v.prop("c", "The c.", [](const Model& m) { return std::get<bt::GammaV>(m.v).c; });
        v.prop("d", "The d.", [](const Model& m) { return std::get<bt::GammaV>(m.v).d; });
      },
      {"c", "d"});
}

namespace {

using bind::Bytes;
using bind::Module;
using bind::NdF64;
using bind::Tuple;

// One echo function per parameter kind; every parameter is named x.
void add_conversions(Module& m) {
  m.add_function("f64(x)", "", [](double x) { return x; });
  m.add_function("f32(x)", "", [](float x) { return x; });
  m.add_function("boolean(x)", "", [](bool x) { return x; });
  m.add_function("u8(x)", "", [](uint8_t x) { return x; });
  m.add_function("u32(x)", "", [](uint32_t x) { return x; });
  m.add_function("u64(x)", "", [](uint64_t x) { return x; });
  m.add_function("usize(x)", "", [](size_t x) { return x; });
  m.add_function("i32(x)", "", [](int32_t x) { return x; });
  m.add_function("i64(x)", "", [](int64_t x) { return x; });
  m.add_function("string(x)", "", [](std::string x) { return x; });
  m.add_function("vec_f64(x)", "", [](std::vector<double> x) { return x; });
  m.add_function("vec_u32(x)", "", [](std::vector<uint32_t> x) { return x; });
  m.add_function("vec_usize(x)", "", [](std::vector<size_t> x) { return x; });
  m.add_function("vec_u64(x)", "", [](std::vector<uint64_t> x) { return x; });
  m.add_function("vec_str(x)", "", [](std::vector<std::string> x) { return x; });
  m.add_function("vec_vec(x)", "", [](std::vector<std::vector<double>> x) { return x; });
  m.add_function("vec_arr3(x)", "", [](std::vector<Vec3> x) { return x; });
  m.add_function("vec_tri(x)", "", [](std::vector<std::array<uint32_t, 3>> x) { return x; });
  m.add_function("arr2(x)", "", [](std::array<double, 2> x) { return x; });
  m.add_function("arr3(x)", "", [](Vec3 x) { return x; });
  m.add_function("arr4(x)", "", [](std::array<double, 4> x) { return x; });
  m.add_function("arr6(x)", "", [](std::array<double, 6> x) { return x; });
  m.add_function("arr9(x)", "", [](std::array<double, 9> x) { return x; });
  m.add_function("arr4_f32(x)", "", [](std::array<float, 4> x) { return x; });
  m.add_function("arr3_u32(x)", "", [](std::array<uint32_t, 3> x) { return x; });
  m.add_function("arr4_u8(x)", "", [](std::array<uint8_t, 4> x) { return x; });
  m.add_function("arr3_usize(x)", "", [](std::array<size_t, 3> x) { return x; });
  m.add_function("tup3(x)", "",
                 [](Tuple<double, double, double> x) { return bind::as_tuple(x.array()); });
  m.add_function("tup_u32_pair(x)", "", [](Tuple<uint32_t, uint32_t> x) {
    return std::make_pair(x.get<0>(), x.get<1>());
  });
  m.add_function("tup_usize3(x)", "", [](Tuple<size_t, size_t, size_t> x) { return x.items; });
  m.add_function("tup_mixed(x)", "", [](Tuple<uint32_t, Vec3, double, bool> x) { return x.items; });
  m.add_function("vec_tup(x)", "", [](std::vector<Tuple<Vec3, Vec3, Vec3, double>> x) {
    std::vector<std::tuple<Vec3, Vec3, Vec3, double>> out;
    for (const auto& t : x) out.push_back(t.items);
    return out;
  });
  m.add_function("opt_f64(x)", "", [](std::optional<double> x) { return x; });
  m.add_function("opt_str(x)", "", [](std::optional<std::string> x) { return x; });
  m.add_function(
      "opt_arr3(x=None)", "", [](std::optional<Vec3> x) { return x; },
      bind::defaults(std::optional<Vec3>{}));
  m.add_function("opt_vec(x)", "", [](std::optional<std::vector<double>> x) { return x; });
  m.add_function("opt_arr4_f32(x)", "", [](std::optional<std::array<float, 4>> x) { return x; });
  m.add_function("opt_tup(x)", "", [](std::optional<Tuple<uint32_t, uint32_t>> x) {
    return x ? std::optional<std::pair<uint32_t, uint32_t>>({x->get<0>(), x->get<1>()})
             : std::nullopt;
  });
  m.add_function("opt_point(x)", "", [](std::optional<bt::Point> x) { return x; });
  m.add_function("bytes_in(x)", "", [](std::vector<uint8_t> x) { return Bytes{std::move(x)}; });
  m.add_function("dict_in(x)", "", [](std::unordered_map<uint64_t, std::vector<uint8_t>> x) {
    std::vector<std::pair<uint64_t, Bytes>> out;
    for (auto& kv : x) out.push_back({kv.first, Bytes{kv.second}});
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  });
  m.add_function("point_ref(x)", "", [](const bt::Point& p) { return p.x; });
  m.add_function("point_mut(x)", "", [](bt::Point& p) {
    p.x += 1.0;
    return p.x;
  });
  m.add_function("point_copy(x)", "", [](bt::Point p) {
    p.x += 100.0;
    return p;
  });
  m.add_function("points(x)", "", [](std::vector<bt::Point> x) {
    double s = 0.0;
    for (const auto& p : x) s += p.x;
    return s;
  });
  m.add_function("color(x)", "", [](bt::Color x) { return x; });
}

void add_results(Module& m) {
  m.add_function("r_list()", "", [] { return std::vector<double>{1.5, -2.0}; });
  m.add_function("r_bools()", "", [] { return std::vector<bool>{true, false}; });
  m.add_function("r_arr3()", "", [] { return Vec3{1.0, 2.0, 3.0}; });
  m.add_function("r_as_tuple()", "", [] { return bind::as_tuple(Vec3{1.0, 2.0, 3.0}); });
  m.add_function("r_pair()", "", [] { return std::make_pair(uint32_t{7}, 0.25); });
  m.add_function("r_triple()", "", [] { return std::make_tuple(uint32_t{1}, uint32_t{2}, 0.5); });
  m.add_function("r_lists()", "", [] {
    return std::make_pair(std::vector<double>{1.0}, std::vector<uint32_t>{2, 3});
  });
  m.add_function("r_tuples()", "", [] {
    return std::vector<std::pair<size_t, double>>{{0, 1.5}, {3, -1.0}};
  });
  m.add_function("r_f64_list()", "", [] { return std::make_pair(0.5, std::vector<double>{1, 2}); });
  m.add_function("r_mesh()", "", [] {
    return std::make_tuple(std::vector<double>{0, 1}, std::vector<double>{},
                           std::vector<size_t>{2});
  });
  m.add_function("r_rows()", "", [] {
    std::vector<std::tuple<double, double, double, double, double, double, double, double, double>>
        rows;
    rows.emplace_back(1, 2, 3, 4, 5, 6, 7, 8, 9);
    return rows;
  });
  m.add_function("r_u64_f64()", "", [] { return std::make_pair(UINT64_MAX, -0.0); });
  m.add_function("r_opt(x)", "",
                 [](bool x) { return x ? std::optional<double>(2.5) : std::nullopt; });
  m.add_function("r_opt_tuple(x)", "", [](bool x) {
    return bind::as_tuple_opt(x ? std::optional<Vec3>(Vec3{1.0, 2.0, 3.0}) : std::nullopt);
  });
  m.add_function("r_bytes(n)", "", [](uint8_t n) {
    Bytes b;
    for (uint8_t i = 0; i < n; ++i) b.data.push_back(i);
    return b;
  });
  m.add_function("r_u64_max()", "", [] { return UINT64_MAX; });
  m.add_function("r_i64_min()", "", [] { return INT64_MIN; });
  m.add_function("r_str()", "",
                 [] { return std::string("h\xC3\xA9llo \xE2\x80\x94 \xE2\x9C\x93"); });
  m.add_function("r_point(x, y)", "", [](double x, double y) { return bt::Point{x, y}; });
  m.add_function("r_points(n)", "", [](uint8_t n) {
    std::vector<bt::Point> v;
    for (uint8_t i = 0; i < n; ++i) v.push_back({static_cast<double>(i), 0.0});
    return v;
  });
  m.add_function("r_opt_point(x)", "", [](bool x) {
    return x ? std::optional<bt::Point>(bt::Point{1.0, 2.0}) : std::nullopt;
  });
  m.add_function("r_color(i)", "", [](uint32_t i) { return static_cast<bt::Color>(i); });
  m.add_function("r_colors()", "", [] {
    return std::vector<bt::Color>{bt::Color::Blue, bt::Color::Red};
  });
  m.add_function("nd(data, shape)", "", [](std::vector<double> data, std::vector<size_t> shape) {
    NdF64 a{std::move(data), {}};
    for (size_t s : shape) {
      if (s > static_cast<size_t>(PY_SSIZE_T_MAX)) throw kinetra::ValueError("shape too large");
      a.shape.push_back(static_cast<Py_ssize_t>(s));
    }
    return a;
  });
}

// Each exception kind the layer translates.
void add_errors(Module& m) {
  m.add_function("raise_kind(kind)", "Throws the C++ exception named by kind.", [](std::string k) {
    if (k == "value") throw kinetra::ValueError("bad value");
    if (k == "key") throw kinetra::KeyError("Unknown field: x. Valid fields: a, b");
    if (k == "index") throw kinetra::IndexError("tuple index out of range");
    if (k == "overflow") throw kinetra::OverflowError("too big");
    if (k == "os") throw kinetra::OsError::from_errno(ENOENT);
    if (k == "runtime") throw kinetra::RuntimeError("builder already consumed");
    if (k == "error") throw kinetra::Error::wrong_array_length(3, 2);
    if (k == "panic") throw kinetra::Panic("cell_size must be positive");
    if (k == "bad_alloc") throw std::bad_alloc();
    if (k == "out_of_range") return std::vector<int>{}.at(3);
    if (k == "unknown") throw 42;
    if (k == "interrupted") throw kinetra::Interrupted{};  // with no Python error set
    return 0;
  });
  m.add_function("raise_os(err)", "Throws the engine's OsError for an error number.",
                 [](int err) { throw kinetra::OsError::from_errno(err); });
  m.add_function("shared_error(kind)", "Throws the shared Error of the named kind.",
                 [](std::string k) {
                   using E = kinetra::Error;
                   if (k == "InvalidHandle") throw E::invalid_handle(4294967295u);
                   if (k == "BodyNotFound") throw E::body_not_found(3);
                   if (k == "ColliderNotFound") throw E::collider_not_found(0);
                   if (k == "InvalidParameter") throw E::invalid_parameter("dt", "must be finite");
                   if (k == "InvalidMass") throw E::invalid_mass(-1.0);
                   if (k == "InvalidMassHalf") throw E::invalid_mass(0.5);
                   if (k == "InvalidTimeStep") throw E::invalid_time_step(1e-7);
                   if (k == "InvalidDimension") throw E::invalid_dimension(-0.0);
                   if (k == "InvalidDimensionNaN") throw E::invalid_dimension(std::nan(""));
                   if (k == "WorldAtCapacity") throw E::world_at_capacity(10000);
                   if (k == "SimulationDiverged") throw E::simulation_diverged(UINT64_MAX);
                   if (k == "SolverNotConverged") throw E::solver_not_converged(8);
                   if (k == "BodySleeping") throw E::body_sleeping(2);
                   if (k == "SerializationFailed") throw E::serialization_failed("eof");
                   if (k == "SnapshotInvalid") throw E::snapshot_invalid("no bodies");
                   if (k == "TypeMismatch") throw E::type_mismatch("float", "str");
                   if (k == "MissingArgument") throw E::missing_argument("dt");
                   if (k == "WrongArrayLength") throw E::wrong_array_length(3, 2);
                   if (k == "Message") throw E::message("");
                   throw kinetra::ValueError("unknown kind");
                 });
  m.add_function("write_text(path, text)", "Writes text to a new file at path.",
                 [](std::string path, std::string text) {
                   if (path.find('\0') != std::string::npos)
                     throw kinetra::OsError("file name contained an unexpected NUL byte");
                   std::FILE* f = std::fopen(path.c_str(), "wb");
                   if (!f) throw kinetra::OsError::from_errno(errno);
                   size_t n = std::fwrite(text.data(), 1, text.size(), f);
                   int err = n == text.size() ? 0 : errno;
                   if (std::fclose(f) != 0 && !err) err = errno;
                   if (err) throw kinetra::OsError::from_errno(err);
                   return n;
                 });
  m.add_function(
      "args3(a, b, c=3)", "Argument matching.",
      [](int64_t a, int64_t b, int64_t c) { return std::make_tuple(a, b, c); },
      bind::defaults(int64_t{3}));
}

// The shared number texts and the JSON writer.
void add_texts(Module& m) {
  namespace text = kinetra::text;
  m.add_function("t_display(x)", "", [](double x) { return text::display(x); });
  m.add_function("t_display_f32(x)", "", [](float x) { return text::display(x); });
  m.add_function("t_fixed(x, n)", "", [](double x, uint8_t n) { return text::fixed(x, n); });
  m.add_function("t_debug(x)", "", [](double x) { return text::debug(x); });
  m.add_function("t_list(x)", "", [](std::vector<double> x) { return text::list(x); });
  m.add_function("t_format(fmt, x)", "", [](std::string f, double x) { return format(f, x); });
  m.add_function("t_format_f32(fmt, x)", "", [](std::string f, float x) { return format(f, x); });
  m.add_function("t_format_all(fmt, f, i, u, b, s, v)", "",
                 [](std::string fmt, double f, int64_t i, uint64_t u, bool b, std::string s,
                    std::vector<double> v) { return format(fmt, f, i, u, b, s, v); });
  m.add_function("t_pad(s, width, align)", "", [](std::string s, size_t w, std::string a) {
    text::Align al = a == "<"   ? text::Align::Left
                     : a == ">" ? text::Align::Right
                                : text::Align::Center;
    return text::pad(s, w, al);
  });
  m.add_function("j_number(x)", "", [](double x) { return text::json_number(x); });
  m.add_function("j_number_f32(x)", "", [](float x) { return text::json_number(x); });
  m.add_function("j_quote(s)", "", [](std::string s) { return kinetra::json::quote(s); });
  m.add_function("j_array(values, pretty)", "", [](std::vector<double> v, bool pretty) {
    kinetra::json::Writer w(pretty);
    w.array(v);
    return w.take();
  });
  // One document with every kind of value, nesting and empty containers.
  m.add_function("j_doc(pretty)", "", [](bool pretty) {
    kinetra::json::Writer w(pretty);
    w.begin_object();
    w.key("name").value("a \"b\"\n");
    w.key("n").value(uint64_t{18446744073709551615u});
    w.key("i").value(int64_t{-3});
    w.key("x").value(0.5);
    w.key("f").value_f32(0.1f);
    w.key("ok").value(true);
    w.key("none").null();
    w.key("empty").begin_array().end_array();
    w.key("obj").begin_object().end_object();
    w.key("rows").begin_array();
    w.begin_array().value(1.0).value(1e16).end_array();
    w.begin_object().key("k").value(std::nan("")).end_object();
    w.end_array();
    w.key("raw").raw("[1,2]");
    w.end_object();
    return w.take();
  });
}

void module_body(Module& m) {
  m.add_class<bt::Point>();
  m.add_class<bt::Color>();
  m.add_class<bt::Shade>();
  m.add_class<bt::Holder>();
  m.add_class<bt::Cell>();
  m.add_class<bt::Doc>();
  m.add_class<bt::NoCtor>();
  m.add_class<bt::Bus>();
  m.add_class<bt::Model>();
  add_conversions(m);
  add_results(m);
  add_errors(m);
  add_texts(m);
  m.add_function("broken_class()", "The class object of a class whose definition is wrong.",
                 [] { return bind::Obj{bind::class_object(bind::info_of<bt::Broken>())}; });
  Module inner = Module::create("inner");
  inner.add_class<bt::Shade>();  // the same class object as at the top level
  inner.add_function("hello()", "", [] { return std::string("hi"); });
  m.add_submodule(inner);
}

int exec_module(PyObject* m) {
  try {
    Module mod(m);
    module_body(mod);
    return 0;
  } catch (...) {
    bind::translate_current();
    return -1;
  }
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef kDef = {
    PyModuleDef_HEAD_INIT,
    "kinetra_bindtest",
    "Probes of the binding layer (tests only).",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_kinetra_bindtest(void) {
  return PyModuleDef_Init(&kDef);
}
