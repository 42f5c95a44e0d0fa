// Conversion probes: one echo function per parameter kind, and one function per result kind.
#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/common/errors.hpp"
#include "probes.hpp"

namespace bt {

namespace bind = kinetra::bind;
using bind::Bytes;
using bind::Module;
using bind::NdF64;
using bind::Tuple;

// One echo function per parameter kind; every parameter is named x.
void add_conversions(Module& m) {
  // An echo makes a round trip: the argument is converted to the parameter type, and the deduced
  // return type, often the same one, selects the conversion back. A difference between input and
  // output therefore comes from the conversions.
  m.add_function("f64(x)", "", [](double x) { return x; });
  // The value is rounded to 32 bits on the way in, so 0.1 is held as about 0.1000000015 before it
  // is returned.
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
  // A std::array result becomes a list, so as_tuple is needed here to give back a tuple like the
  // argument.
  m.add_function("tup3(x)", "",
                 [](Tuple<double, double, double> x) { return bind::as_tuple(x.array()); });
  // Rebuilt as a std::pair, so this covers pair results as well, while tup_usize3 and tup_mixed
  // return the stored items directly.
  m.add_function("tup_u32_pair(x)", "", [](Tuple<uint32_t, uint32_t> x) {
    return std::make_pair(x.get<0>(), x.get<1>());
  });
  m.add_function("tup_usize3(x)", "", [](Tuple<size_t, size_t, size_t> x) { return x.items; });
  m.add_function("tup_mixed(x)", "", [](Tuple<uint32_t, Vec3, double, bool> x) { return x.items; });
  // The parameter type is unwrapped one element at a time into std::tuple, keeping the order. An
  // empty list gives an empty list.
  m.add_function("vec_tup(x)", "", [](std::vector<Tuple<Vec3, Vec3, Vec3, double>> x) {
    std::vector<std::tuple<Vec3, Vec3, Vec3, double>> out;
    for (const auto& t : x) out.push_back(t.items);
    return out;
  });
  m.add_function("opt_f64(x)", "", [](std::optional<double> x) { return x; });
  m.add_function("opt_str(x)", "", [](std::optional<std::string> x) { return x; });
  // The default is an empty optional, so x may be left out. The other opt_ functions declare no
  // default, which makes x a required argument even when it is None.
  m.add_function(
      "opt_arr3(x=None)", "", [](std::optional<Vec3> x) { return x; },
      bind::defaults(std::optional<Vec3>{}));
  m.add_function("opt_vec(x)", "", [](std::optional<std::vector<double>> x) { return x; });
  m.add_function("opt_arr4_f32(x)", "", [](std::optional<std::array<float, 4>> x) { return x; });
  m.add_function("opt_tup(x)", "", [](std::optional<Tuple<uint32_t, uint32_t>> x) {
    // Both branches of the conditional need a common type, so the optional pair is spelled out in
    // full for std::nullopt to convert to it.
    return x ? std::optional<std::pair<uint32_t, uint32_t>>({x->get<0>(), x->get<1>()})
             : std::nullopt;
  });
  m.add_function("opt_point(x)", "", [](std::optional<bt::Point> x) { return x; });
  // Moving x hands its buffer to the result, so the lambda itself copies no bytes.
  m.add_function("bytes_in(x)", "", [](std::vector<uint8_t> x) { return Bytes{std::move(x)}; });
  m.add_function("dict_in(x)", "", [](std::unordered_map<uint64_t, std::vector<uint8_t>> x) {
    std::vector<std::pair<uint64_t, Bytes>> out;
    for (auto& kv : x) out.push_back({kv.first, Bytes{kv.second}});
    // An unordered_map has no specified iteration order, so the pairs are sorted by key to make
    // the result repeatable. Keys 9 and 2 come back as 2, then 9, and since keys are unique there
    // are no ties to settle.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  });
  m.add_function("point_ref(x)", "", [](const bt::Point& p) { return p.x; });
  // The reference reaches the record inside the caller's object, so the change outlasts the call:
  // an x of 1.5 returns 2.5, and a second call on the same object returns 3.5.
  m.add_function("point_mut(x)", "", [](bt::Point& p) {
    p.x += 1.0;
    return p.x;
  });
  // By value, the addition touches a copy. A point with x = 1 yields a new one with x = 101, and
  // the argument still has 1.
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
// These functions return values known in advance, so the caller can compare them exactly. The C++
// type of each literal selects the conversion: turning uint32_t{7} into a plain 7 would probe int
// instead.
void add_results(Module& m) {
  m.add_function("r_list()", "", [] { return std::vector<double>{1.5, -2.0}; });
  // std::vector<bool> packs its bits and hands out proxy objects, not bool references, so a
  // conversion written for ordinary vectors may not fit it.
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
    // Braces select the initializer-list constructor, so the last vector holds the single element
    // 2, not two zeros. The middle one is empty on purpose of covering an empty list inside a
    // tuple.
    return std::make_tuple(std::vector<double>{0, 1}, std::vector<double>{},
                           std::vector<size_t>{2});
  });
  m.add_function("r_rows()", "", [] {
    std::vector<std::tuple<double, double, double, double, double, double, double, double, double>>
        rows;
    rows.emplace_back(1, 2, 3, 4, 5, 6, 7, 8, 9);
    return rows;
  });
  // UINT64_MAX would come out as -1 through a signed 64-bit conversion, and -0.0 keeps its sign
  // only if the double is passed on unchanged.
  m.add_function("r_u64_f64()", "", [] { return std::make_pair(UINT64_MAX, -0.0); });
  m.add_function("r_opt(x)", "",
                 [](bool x) { return x ? std::optional<double>(2.5) : std::nullopt; });
  m.add_function("r_opt_tuple(x)", "", [](bool x) {
    return bind::as_tuple_opt(x ? std::optional<Vec3>(Vec3{1.0, 2.0, 3.0}) : std::nullopt);
  });
  m.add_function("r_bytes(n)", "", [](uint8_t n) {
    Bytes b;
    // The counter has the same 8-bit type as n, and the loop still ends because n is at most 255.
    // For n = 3 the bytes are 0, 1, 2.
    for (uint8_t i = 0; i < n; ++i) b.data.push_back(i);
    return b;
  });
  m.add_function("r_u64_max()", "", [] { return UINT64_MAX; });
  m.add_function("r_i64_min()", "", [] { return INT64_MIN; });
  // The escapes are UTF-8 sequences of two and three bytes: 14 bytes in all, but 9 characters. A
  // hex escape swallows every hex digit after it, so the character following one must not be a
  // digit or a letter from a to f.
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
  // The cast accepts numbers that have no enumerator: 2 is Blue, while 3 goes on to the result
  // conversion as an unnamed value.
  m.add_function("r_color(i)", "", [](uint32_t i) { return static_cast<bt::Color>(i); });
  m.add_function("r_colors()", "", [] {
    return std::vector<bt::Color>{bt::Color::Blue, bt::Color::Red};
  });
  // The lambda does not compare the shape with the data length. Six values with shape [2, 3] and
  // six with [2, 2] both reach the conversion of NdF64.
  m.add_function("nd(data, shape)", "", [](std::vector<double> data, std::vector<size_t> shape) {
    NdF64 a{std::move(data), {}};
    for (size_t s : shape) {
      // Py_ssize_t is signed, so a larger size would not survive the cast below. The check has to
      // come before it, and a size of zero passes.
      if (s > static_cast<size_t>(PY_SSIZE_T_MAX)) throw kinetra::ValueError("shape too large");
      a.shape.push_back(static_cast<Py_ssize_t>(s));
    }
    return a;
  });
}
}  // namespace bt
