/*
 * Quotes and lowercases UTF-8 text and writes whole files. Both text functions run on code points
 * from decode() and look up their properties in sorted run tables through find_run(). Malformed
 * bytes come out as U+FFFD rather than raising an error, while file failures are thrown as
 * OsError.
 */
#include "engine/recording/text_util.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::recording {
namespace {

#include "engine/recording/unicode_tables.inc"

// Each row starts with the first and last code point of a run, both inclusive. Rows must be sorted
// and must not overlap, or the binary search misses entries. A code point before the first run or
// in a gap gives nullptr.
template <size_t W, size_t N>
const uint32_t* find_run(const uint32_t (&table)[N][W], uint32_t cp) {
  // Last run whose first code point is <= cp.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](uint32_t c, const uint32_t(&r)[W]) { return c < r[0]; });
  if (it == std::begin(table)) return nullptr;
  const uint32_t* r = *(it - 1);
  return cp <= r[1] ? r : nullptr;
}

bool escaped(uint32_t cp) { return find_run(kEscapeRanges, cp) != nullptr; }
bool cased(uint32_t cp) { return find_run(kCased, cp) != nullptr; }
bool case_ignorable(uint32_t cp) { return find_run(kCaseIgnorable, cp) != nullptr; }

uint32_t simple_lower(uint32_t cp) {
  const uint32_t* r = find_run(kLowerRuns, cp);
  // The third column is a stride. In a run from 0x100 with stride 2 and offset 1, 0x100 maps to
  // 0x101, while 0x101 lies off the stride and stays.
  if (!r || (cp - r[0]) % r[2] != 0) return cp;
  return cp + r[3];  // offsets are stored modulo 2^32
}

// Decodes the code point at s[i], advancing i; a malformed sequence reads as U+FFFD.
uint32_t decode(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence, such
  // as a stray continuation byte.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits; each further byte adds six. C3 A9 gives 3 * 64 + 0x29 =
  // 0xE9.
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Moves on by one byte only, so the byte that broke the sequence is tried again as a lead.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += n;
  return cp;
}

}  // namespace

std::string quoted(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Kept so that an ordinary character can be copied as its original bytes.
    size_t start = i;
    uint32_t cp = decode(s, i);
    switch (cp) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (escaped(cp)) {
      out += "\\u{";
      char buf[8];
      int n = 0;
      // Digits come out lowest first and are then reversed: 0x1b yields b, 1 and prints as 1b. At
      // most six digits arise, which fits the buffer.
      do {
        buf[n++] = hex[cp & 15];
        cp >>= 4;
      } while (cp);
      while (n) out += buf[--n];
      out += '}';
    } else if (cp == 0xFFFD && (i - start) != 3) {
      // A U+FFFD really present in the input spans three bytes and is copied below.
      text::append_utf8(out, cp);  // a malformed byte
    } else {
      out.append(s.data() + start, i - start);
    }
  }
  out += '"';
  return out;
}

std::string to_lower(std::string_view s) {
  // Decoded in full first, because the sigma rule looks both back and ahead.
  std::vector<uint32_t> cps;
  cps.reserve(s.size());
  for (size_t i = 0; i < s.size();) cps.push_back(decode(s, i));
  std::string out;
  out.reserve(s.size());
  for (size_t k = 0; k < cps.size(); ++k) {
    uint32_t cp = cps[k];
    if (cp < 0x80) {
      out += char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    } else if (cp == 0x130) {  // capital I with dot above: i and a combining dot
      text::append_utf8(out, 0x69);
      text::append_utf8(out, 0x307);
    } else if (cp == 0x3A3) {
      // Final sigma: after a cased letter and not before one (case-ignorables skipped).
      bool before = false, after = false;
      for (size_t j = k; j-- > 0;) {
        if (case_ignorable(cps[j])) continue;
        before = cased(cps[j]);
        break;
      }
      for (size_t j = k + 1; j < cps.size(); ++j) {
        if (case_ignorable(cps[j])) continue;
        after = cased(cps[j]);
        break;
      }
      // In "ΑΣ" the sigma follows a cased letter and ends the text, so it becomes U+03C2; a lone
      // sigma becomes U+03C3.
      text::append_utf8(out, before && !after ? 0x3C2 : 0x3C3);
    } else {
      text::append_utf8(out, simple_lower(cp));
    }
  }
  return out;
}

void write_whole_file(const std::string& path, std::string_view data) {
  // c_str() would end at the NUL and open a different, shorter path.
  if (path.find('\0') != std::string::npos)
    throw OsError("file name contained an unexpected NUL byte");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw OsError::from_errno(errno);
  const char* p = data.data();
  size_t left = data.size();
  // write() may accept only part of the data. As output goes straight to the path, a failure can
  // leave a truncated or partial file.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved because close() may overwrite errno.
      int err = errno;
      ::close(fd);
      throw OsError::from_errno(err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close.
  if (::close(fd) != 0) throw OsError::from_errno(errno);
}

}  // namespace kinetra::recording
