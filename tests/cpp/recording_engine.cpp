// Recording checks that the Python interface cannot reach: the rollback ring over a command type
// other than bytes, and the text forms of malformed UTF-8 (Python hands over valid text only).
// Built by meson, run by tests/cpp/test_engine_checks.py; prints "ok" on success.
#include <cstdio>
#include <string>

#include "check.hpp"
#include "engine/recording/rollback.hpp"
#include "engine/recording/text_util.hpp"

using namespace kinetra::recording;

int main() {
  RollbackBuffer<std::string> b(2);
  for (uint64_t t = 1; t <= 5; ++t) {
    Frame<std::string> f;
    f.tick = t;
    f.snapshot = {uint8_t(t)};
    f.inputs[7] = "cmd" + std::to_string(t);
    b.push_frame(std::move(f));
  }
  CHECK(b.len() == 2 && b.tail_tick() == 4u && b.head_tick() == 5u);
  CHECK(b.find(3) == nullptr && b.find(4)->inputs.at(7) == "cmd4");
  CHECK(b.snapshot_hash(5) == snapshot_hash_of({5}));
  CHECK(!b.check_desync(5, snapshot_hash_of({5})) && b.check_desync(5, 0)->local_hash != 0);

  RollbackBuffer<int> one(0);
  one.push_frame({1, {}, {{1, 10}}});
  one.push_frame({2, {}, {{1, 20}}});
  CHECK(one.len() == 1 && one.find(2)->inputs.at(1) == 20 && one.tail_tick() == 2u);

  // Malformed bytes stand as U+FFFD; a valid U+FFFD stays as written.
  CHECK(quoted("a\xff"
               "b") ==
        "\"a\xEF\xBF\xBD"
        "b\"");
  CHECK(quoted("\xEF\xBF\xBD") == "\"\xEF\xBF\xBD\"");
  CHECK(quoted("\xE2\x80") == "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  CHECK(to_lower("A\xC3") == "a\xEF\xBF\xBD");
  CHECK(quoted("") == "\"\"" && to_lower("") == "");

  return check_result();
}
