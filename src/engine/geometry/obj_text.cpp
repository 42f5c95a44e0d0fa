/*
 * Turns a triangle mesh into OBJ text and back, and finds the bounding box of a point list.
 * Reading goes line by line: a line is trimmed, told apart by its first two characters and split
 * at white space, and its tokens are read as floats for a vertex or as indices for a face. Indices
 * are one higher in the text than in the mesh; both directions wrap, so each undoes the other.
 * Normals are written but not read back.
 */
#include "engine/geometry/obj_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/common/text.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

// Starts from the first point and widens per axis. A NaN coordinate is passed over, so an axis
// gives NaN only when every point has NaN there; an empty list gives a zero-size box at the
// origin.
std::pair<Vec3, Vec3> compute_aabb(const std::vector<Vec3>& points) {
  if (points.empty()) return {Vec3{0.0, 0.0, 0.0}, Vec3{0.0, 0.0, 0.0}};
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& p : points) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = min_skip_nan(lo[a], p[a]);
      hi[a] = max_skip_nan(hi[a], p[a]);
    }
  }
  return {lo, hi};
}

std::string mesh_to_obj_string(const PyTriangleMesh& mesh) {
  std::string out;
  auto vec_line = [&out](const char* tag, const Vec3& v) {
    out += tag;
    for (int a = 0; a < 3; ++a) {
      out += ' ';
      out += text::display(v[a]);
    }
    out += '\n';
  };
  for (const Vec3& v : mesh.vertices) vec_line("v", v);
  for (const Vec3& n : mesh.normals) vec_line("vn", n);
  // Integer division drops one or two trailing indices that do not make a full triangle.
  const size_t nt = mesh.indices.size() / 3;
  char buf[24];
  for (size_t t = 0; t < nt; ++t) {
    out += 'f';
    for (int c = 0; c < 3; ++c) {
      const uint64_t i = mesh.indices[3 * t + c] + 1;  // wraps modulo 2^64 by design
      auto r = std::to_chars(buf, buf + sizeof buf, i);
      out += ' ';
      out.append(buf, r.ptr);
    }
    out += '\n';
  }
  return out;
}

namespace {

// Unicode white space as UTF-8 sequences: ASCII ones, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000. Returns the byte length of the white space at `s`.
size_t space_at(std::string_view s, size_t i) {
  // The caller must keep i below s.size(). Longer sequences are tested only when all their bytes
  // lie inside s, so one cut off at the end counts as text.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    const unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if (d == 0x85 || d == 0xA0) return 2;
  }
  if (c == 0xE1 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9A &&
      static_cast<unsigned char>(s[i + 2]) == 0x80) {
    return 3;
  }
  if (c == 0xE2 && i + 2 < s.size()) {
    const unsigned char d = static_cast<unsigned char>(s[i + 1]);
    const unsigned char e = static_cast<unsigned char>(s[i + 2]);
    if (d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
    if (d == 0x81 && e == 0x9F) return 3;
  }
  if (c == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) == 0x80) {
    return 3;
  }
  return 0;
}

// Length of the white space that ends just before `end`, 0 when there is none.
size_t space_before(std::string_view s, size_t end) {
  // Accepts only a sequence that fills exactly the bytes up to `end`. For U+00A0, stored as C2 A0,
  // the lone A0 fails at length 1 and the pair matches at length 2.
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    if (space_at(s, end - len) == len) return len;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    const size_t k = space_at(s, b);
    if (k == 0 || b + k > e) break;
    b += k;
  }
  while (e > b) {
    const size_t k = space_before(s, e);
    if (k == 0 || e - k < b) break;
    e -= k;
  }
  return s.substr(b, e - b);
}

// Splits at runs of white space.
template <class F>
void for_each_token(std::string_view s, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    size_t k;
    while (i < s.size() && (k = space_at(s, i)) > 0) i += k;
    if (i >= s.size()) break;
    const size_t start = i;
    while (i < s.size() && space_at(s, i) == 0) ++i;
    f(s.substr(start, i - start));
  }
}

// Only `a` is folded, and only its ASCII letters, so `b` must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Decimal float: optional sign, digits with optional fraction, optional exponent; or
// inf / infinity / nan in any letter case.
bool read_float(std::string_view t, double& out) {
  if (t.empty()) return false;
  bool neg = false;
  std::string_view body = t;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (iequals(body, "nan")) {
    out =
        neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Validate the shape, since from_chars also takes forms we refuse (hex, "inf" spellings).
  size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while a lone
  // point or a bare sign does not.
  if (digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    size_t ed = 0;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j, ++ed;
    if (ed == 0) return false;
    i = j;
  }
  // Anything left over refuses the whole token: "0x10" stops at the x.
  if (i != body.size()) return false;
  // from_chars refuses a leading '+', and reports overflow as out of range: read the body and
  // turn an out-of-range result into the rounded value (infinity or a signed zero).
  double v = 0.0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: the decimal order of magnitude says which way it rounds.
    const size_t e = body.find_first_of("eE");
    const std::string_view mant = body.substr(0, e);
    long long exp10 = 0;
    if (e != std::string_view::npos) {
      size_t j = e + 1;
      bool eneg = false;
      if (j < body.size() && (body[j] == '+' || body[j] == '-')) eneg = body[j++] == '-';
      for (; j < body.size(); ++j) {
        // Stops growing once it reaches 1000000000, so a very long exponent cannot overflow.
        if (exp10 < 1000000000) exp10 = exp10 * 10 + (body[j] - '0');
      }
      if (eneg) exp10 = -exp10;
    }
    const size_t dot = mant.find('.') == std::string_view::npos ? mant.size() : mant.find('.');
    const size_t first = mant.find_first_of("123456789");
    // Power of ten of the first non-zero digit. In 12.5e400 the point is at 2 and the digit at 0,
    // so order is 1 and 1 + 400 gives infinity; in 0.001e-400 they are at 1 and 4, so order is -3
    // and -3 - 400 gives zero.
    const long long order = first < dot
                                ? static_cast<long long>(dot - first) - 1
                                : static_cast<long long>(dot) - static_cast<long long>(first);
    v = first == std::string_view::npos || order + exp10 < 0
            ? 0.0
            : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

// Unsigned decimal: optional '+', then digits only, at most 2^64 - 1.
bool read_index(std::string_view t, uint64_t& out) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Checked before multiplying, so v * 10 + d cannot wrap. With v at 1844674407370955161, a next
    // digit of 5 is the largest that passes and gives 2^64 - 1.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

}  // namespace

PyTriangleMesh obj_string_to_mesh(std::string_view obj) {
  std::vector<Vec3> vertices;
  std::vector<uint64_t> indices;
  std::vector<double> nums;
  std::vector<uint64_t> face;
  size_t pos = 0;
  while (pos < obj.size()) {
    size_t nl = obj.find('\n', pos);
    std::string_view line;
    if (nl == std::string_view::npos) {
      line = obj.substr(pos);
      pos = obj.size();
    } else {
      line = obj.substr(pos, nl - pos);
      pos = nl + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    line = trim(line);
    if (line.size() <= 1) continue;
    // The tag must be followed by a plain space, so "vn" and "vt" lines match neither branch.
    if (line[0] == 'v' && line[1] == ' ') {
      nums.clear();
      for_each_token(line.substr(2), [&](std::string_view tok) {
        double v;
        if (read_float(tok, v)) nums.push_back(v);
      });
      // Unreadable tokens are already dropped, so "v 1 x 2 3" yields 1, 2, 3. Numbers after the
      // third are ignored, and a line with fewer than three adds no vertex.
      if (nums.size() >= 3) vertices.push_back({nums[0], nums[1], nums[2]});
    } else if (line[0] == 'f' && line[1] == ' ') {
      face.clear();
      for_each_token(line.substr(2), [&](std::string_view tok) {
        // Keeps only the vertex index of forms such as 5/2/1 and 5//1.
        const size_t slash = tok.find('/');
        if (slash != std::string_view::npos) tok = tok.substr(0, slash);
        uint64_t i;
        if (read_index(tok, i)) face.push_back(i - 1);  // 0 wraps to 2^64 - 1 by design
      });
      // Splits a polygon into a fan around its first corner: "f 1 2 3 4" is stored as 0 1 2 and 0
      // 2 3. Fewer than three corners give no triangle. Indices are not compared with the vertex
      // count here.
      for (size_t k = 2; k < face.size(); ++k) {
        indices.push_back(face[0]);
        indices.push_back(face[k - 1]);
        indices.push_back(face[k]);
      }
    }
  }
  return PyTriangleMesh::from_raw(std::move(vertices), std::move(indices));
}

}  // namespace kinetra::geometry
