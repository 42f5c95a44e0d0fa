/*
 * Reads the kernel's estimate of available memory from /proc/meminfo and turns it from KiB into
 * bytes. If the file cannot be opened, or the entry is absent or unusable, the answer is physical
 * memory. That in turn is 0 when sysconf gives no positive value.
 */
#include "engine/common/memory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace kinetra {

uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

uint64_t available_memory_bytes() {
  const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[4096];
    size_t len = 0;
    // A read may return only part, so it repeats until end, error or a full buffer, keeping one
    // byte for the terminator.
    for (ssize_t r; len < sizeof buf - 1 && (r = read(fd, buf + len, sizeof buf - 1 - len)) != 0;) {
      if (r < 0) break;
      len += static_cast<size_t>(r);
    }
    close(fd);
    buf[len] = '\0';
    // The leading newline matches the name only at a line start.
    static const char kKey[] = "\nMemAvailable:";
    if (const char* at = std::strstr(buf, kKey)) {
      const char* s = at + sizeof kKey - 1;
      while (*s == ' ' || *s == '\t') ++s;
      uint64_t kib = 0;
      bool digits = false;
      for (; *s >= '0' && *s <= '9'; ++s, digits = true) {
        if (__builtin_mul_overflow(kib, 10, &kib) ||
            __builtin_add_overflow(kib, static_cast<uint64_t>(*s - '0'), &kib)) {
          digits = false;
          break;
        }
      }
      uint64_t bytes = 0;
      if (digits && !__builtin_mul_overflow(kib, 1024, &bytes)) return bytes;
    }
  }
  return physical_memory_bytes();
}

}  // namespace kinetra
