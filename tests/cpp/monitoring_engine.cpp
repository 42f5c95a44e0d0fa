// Engine checks that the Python interface cannot reach: the profiler's scope tree built from
// recorded scopes, and the event bus with published events and listeners. Prints "ok".
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "check.hpp"
#include "engine/monitoring/analytics.hpp"
#include "engine/monitoring/event_bus.hpp"
#include "engine/monitoring/profiler.hpp"

using namespace kinetra::monitoring;

static void profiler_tree() {
  profiler::ProfilerSession p;
  p.begin_frame();
  p.open_scope("A");
  p.open_scope("C");
  p.close_scope(2);
  p.close_scope(5);
  p.open_scope("B");
  p.close_scope(7);
  CHECK(p.node_count() == 3);
  profiler::FrameReport r = p.end_frame();
  CHECK(p.node_count() == 0);
  CHECK(r.to_csv() ==
        "name,call_count,total_ns,max_ns\nframe,1,12,12\nA,1,5,5\nC,1,2,2\nB,1,7,7\n");
  CHECK(r.to_folded_stacks() == "frame;A;C 2\nframe;B 7\n");
  r.frame_ns = 99;
  CHECK(r.to_json() ==
        "{\"frame_ns\":99,\"root\":{\"name\":\"frame\",\"call_count\":1,\"total_ns\":12,"
        "\"max_ns\":12,\"children\":[{\"name\":\"A\",\"call_count\":1,\"total_ns\":5,\"max_ns\":5,"
        "\"children\":[{\"name\":\"C\",\"call_count\":1,\"total_ns\":2,\"max_ns\":2,\"children\":"
        "[]}]},{\"name\":\"B\",\"call_count\":1,\"total_ns\":7,\"max_ns\":7,\"children\":[]}]}}");

  // A scope entered again under the same parent counts up; the same name elsewhere is another.
  p.open_scope("A");
  p.close_scope(4);
  p.open_scope("A");
  p.open_scope("A");
  p.close_scope(1);
  p.close_scope(9);
  p.close_scope(3);  // nothing open: ignored
  r = p.end_frame();
  CHECK(r.frame_ns == 0);  // never begun
  CHECK(r.to_csv() == "name,call_count,total_ns,max_ns\nframe,1,13,13\nA,2,13,9\nA,1,1,1\n");

  // Record values are taken unchanged, the root's sum wraps, and records whose parent names no
  // record (or themselves) are never part of the tree.
  const uint64_t big = std::numeric_limits<uint64_t>::max();
  std::vector<profiler::ScopeRecord> rec = {
      {std::nullopt, "x", 3, big, 1},   {std::nullopt, "y", 1, 2, 2},
      {size_t{0}, "child", 1, 100, 50}, {size_t{17}, "orphan", 1, 5, 5},
      {size_t{4}, "self", 1, 5, 5},
  };
  profiler::FrameReport w{0, profiler::build_tree(rec)};
  CHECK(w.root.total_ns == 1 && w.root.max_ns == 1);
  CHECK(w.to_csv() ==
        "name,call_count,total_ns,max_ns\nframe,1,1,1\nx,3,18446744073709551615,1\n"
        "child,1,100,50\ny,1,2,2\n");
  CHECK(w.to_folded_stacks() == "frame;x;child 100\nframe;y 2\n");
}

// The tree as the plain algorithm builds it: every level scans the whole record list.
static profiler::ScopeNode plain_tree(const std::vector<profiler::ScopeRecord>& rec,
                                      std::optional<size_t> parent, const std::string& name) {
  profiler::ScopeNode n{name, 1, 0, 0, {}};
  for (size_t i = 0; i < rec.size(); ++i)
    if (rec[i].parent == parent) n.children.push_back(plain_tree(rec, i, rec[i].name));
  if (parent) {
    n.call_count = rec[*parent].call_count;
    n.total_ns = rec[*parent].total_ns;
    n.max_ns = rec[*parent].max_ns;
  } else {
    for (const auto& c : n.children) n.total_ns += c.total_ns;
    n.max_ns = n.total_ns;
  }
  return n;
}

static void profiler_random_forests() {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 50; ++round) {
    std::vector<profiler::ScopeRecord> rec;
    const size_t n = rng() % 40;
    for (size_t i = 0; i < n; ++i) {
      std::optional<size_t> parent;
      if (i > 0 && rng() % 3) parent = rng() % i;  // an earlier record: a forest
      rec.push_back({parent, "s" + std::to_string(rng() % 5), rng() % 9, rng(), rng() % 1000});
    }
    const profiler::FrameReport fast{0, profiler::build_tree(rec)};
    const profiler::FrameReport plain{0, plain_tree(rec, std::nullopt, "frame")};
    CHECK(fast.to_json() == plain.to_json());
    CHECK(fast.to_folded_stacks() == plain.to_folded_stacks());
  }
}

// Pair counting as the plain scan from the front does it.
static void collision_pairs_against_scan() {
  std::mt19937 rng(3);
  analytics::PyCollisionStats s(8, 10.0);
  std::vector<std::tuple<uint32_t, uint32_t, uint64_t>> plain;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t a = rng() % 40, b = rng() % 40;
    s.record_collision(a, b, 1.0, 0.0);
    bool found = false;
    for (auto& p : plain)
      if ((std::get<0>(p) == a && std::get<1>(p) == b) ||
          (std::get<0>(p) == b && std::get<1>(p) == a)) {
        ++std::get<2>(p);
        found = true;
        break;
      }
    if (!found) plain.emplace_back(a, b, 1);
    if (i == 1500) {
      s.reset();
      plain.clear();
    }
  }
  CHECK(s.pair_counts == plain);
  analytics::PyCollisionStats copy = s;  // a copy keeps counting the same pairs
  copy.record_collision(std::get<1>(plain[0]), std::get<0>(plain[0]), 1.0, 0.0);
  CHECK(std::get<2>(copy.pair_counts[0]) == std::get<2>(plain[0]) + 1);
  CHECK(copy.pair_counts.size() == plain.size());
}

static void event_texts() {
  using namespace event_bus;
  const std::vector<std::pair<PhysicsEvent, std::string>> cases = {
      {CollisionBegin{1, 2, 0.01},
       "CollisionBegin(1\xE2\x86\x94"
       "2, depth=0.0100m)"},
      {CollisionEnd{1, 2},
       "CollisionEnd(1\xE2\x86\x94"
       "2)"},
      {BodySleep{4}, "BodySleep(body=4)"},
      {BodyWake{18446744073709551615ull}, "BodyWake(body=18446744073709551615)"},
      {ConstraintBreak{3, 2.5}, "ConstraintBreak(id=3, impulse=2.50N\xC2\xB7s)"},
      {BodyEnterRegion{5, 6}, "BodyEnterRegion(body=5, region=6)"},
      {BodyLeaveRegion{5, 6}, "BodyLeaveRegion(body=5, region=6)"},
      {StepCompleted{10, 0.5, 1.0 / 60.0}, "StepCompleted(step=10, t=0.5000s, dt=0.016667s)"},
      {UserDefined{7, {1, 2, 3}}, "UserDefined(id=7, 3B)"},
      {UserDefined{7, {}}, "UserDefined(id=7, 0B)"},
  };
  const char* names[] = {"CollisionBegin",  "CollisionEnd",    "BodySleep",       "BodyWake",
                         "ConstraintBreak", "BodyEnterRegion", "BodyLeaveRegion", "StepCompleted",
                         "UserDefined",     "UserDefined"};
  EventBus bus;
  for (size_t i = 0; i < cases.size(); ++i) {
    CHECK(display(cases[i].first) == cases[i].second);
    CHECK(std::string(kind_name(cases[i].first)) == names[i]);
    bus.publish(cases[i].first);
  }
  CHECK(bus.total_published() == cases.size());
  const auto kinds = bus.pending_kind_names();
  CHECK(kinds == bus.pending_kind_names() && kinds.size() == cases.size() &&
        kinds[4] == "ConstraintBreak");
  const auto texts = bus.drain_as_strings();
  CHECK(texts.size() == cases.size() && texts[7] == cases[7].second);
  CHECK(bus.drain_as_strings().empty() && bus.pending_count() == 0);
  CHECK(bus.total_published() == cases.size() && bus.total_dispatched() == 0);
}

static void event_dispatch() {
  using namespace event_bus;
  EventBus bus;
  std::vector<std::string> calls;
  for (const char* who : {"first", "second", "third"})
    bus.subscribe([&calls, who](const PhysicsEvent& e) {
      calls.push_back(std::string(who) + ":" + kind_name(e));
    });
  CHECK(bus.listener_count() == 3);
  bus.flush();  // nothing pending: no calls
  CHECK(calls.empty() && bus.total_dispatched() == 0);
  bus.publish(BodySleep{1});
  bus.publish(BodyWake{1});
  bus.flush();
  CHECK((calls == std::vector<std::string>{"first:BodySleep", "second:BodySleep", "third:BodySleep",
                                           "first:BodyWake", "second:BodyWake", "third:BodyWake"}));
  CHECK(bus.total_dispatched() == 6 && bus.pending_count() == 0 && bus.total_published() == 2);

  // clear drops events unseen and leaves both counters.
  bus.publish(BodySleep{2});
  bus.clear();
  bus.flush();
  CHECK(calls.size() == 6 && bus.total_dispatched() == 6 && bus.total_published() == 3);

  // A listener that publishes or subscribes during a flush: the new event waits for the next
  // flush and the new listener joins from then on.
  EventBus b2;
  int seen = 0;
  b2.subscribe([&](const PhysicsEvent& e) {
    ++seen;
    if (e.index() == 2) {
      b2.publish(BodyWake{9});
      b2.subscribe([&](const PhysicsEvent&) { seen += 100; });
    }
  });
  b2.publish(BodySleep{9});
  b2.flush();
  CHECK(seen == 1 && b2.pending_count() == 1 && b2.listener_count() == 2);
  b2.flush();
  CHECK(seen == 102 && b2.pending_count() == 0 && b2.total_dispatched() == 3);

  // With no listeners, a flush simply discards.
  EventBus b3;
  b3.publish(UserDefined{1, {0}});
  b3.flush();
  CHECK(b3.pending_count() == 0 && b3.total_dispatched() == 0);
}

int main() {
  profiler_tree();
  profiler_random_forests();
  collision_pairs_against_scan();
  event_texts();
  event_dispatch();
  return check_result();
}
