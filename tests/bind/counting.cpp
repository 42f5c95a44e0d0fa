// The counting probe: a record that counts its copies, moves and destructions, to show where the
// layer copies a value and where it only borrows the Python object's record.
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "probes.hpp"

namespace bt {

struct Counts {
  uint64_t copies = 0;
  uint64_t moves = 0;
  uint64_t destructions = 0;
};
Counts counts;  // the test module runs on one thread

struct Counted {
  double value = 0.0;
  Counted() = default;
  explicit Counted(double v) : value(v) {}
  Counted(const Counted& o) : value(o.value) { ++counts.copies; }
  // A moved-from record is emptied, as a moved-from container is, so a move out of a record that
  // a Python object still holds shows in its value.
  Counted(Counted&& o) noexcept : value(o.value) {
    o.value = 0.0;
    ++counts.moves;
  }
  Counted& operator=(const Counted& o) {
    value = o.value;
    ++counts.copies;
    return *this;
  }
  Counted& operator=(Counted&& o) noexcept {
    value = o.value;
    o.value = 0.0;
    ++counts.moves;
    return *this;
  }
  ~Counted() { ++counts.destructions; }
};

// An own-class attribute, both as a plain field and through a getter and a setter.
struct CountedBox {
  Counted item;
};

}  // namespace bt

namespace bind = kinetra::bind;
using bt::Counted;
using bt::CountedBox;

BIND_CLASS(bt::Counted, "Counted") {
  c.doc("Counts its copies, moves and destructions (see counts()).");
  c.ctor(
      "Counted(value=0.0)", [](double v) { return Counted(v); }, bind::defaults(0.0));
  c.field("value", &Counted::value, "The value.");
  c.method("clone($self)", "A new Counted of the same value.",
           [](const Counted& k) { return Counted(k.value); });
  c.method("absorb($self, other)", "Adds the value of a copy of other.",
           [](Counted& k, Counted o) { k.value += o.value; });
}

BIND_CLASS(bt::CountedBox, "CountedBox") {
  c.doc("Holds one Counted.");
  c.ctor("CountedBox()", [] { return CountedBox{}; });
  c.field("item", &CountedBox::item, "The item, as a plain field.");
  c.prop(
      "held", "The item, through a getter and a setter.",
      [](const CountedBox& b) { return b.item; },
      bind::setter("held", [](CountedBox& b, Counted v) { b.item = std::move(v); }));
}

namespace bt {

void add_counting(bind::Module& m) {
  m.add_class<Counted>();
  m.add_class<CountedBox>();
  m.add_function("counts()", "(copies, moves, destructions) of Counted since the last reset.",
                 [] { return std::make_tuple(counts.copies, counts.moves, counts.destructions); });
  m.add_function("reset_counts()", "Sets the counts to zero.", [] { counts = Counts{}; });
  m.add_function("counted_shared(x)", "Reads x in place.",
                 [](const Counted& x) { return x.value; });
  m.add_function("counted_exclusive(x)", "Doubles x in place.", [](Counted& x) { x.value *= 2; });
  m.add_function("counted_copy(x)", "Reads a copy of x.", [](Counted x) { return x.value; });
  m.add_function("counted_consume(x)", "Takes x by rvalue reference and moves it away.",
                 [](Counted&& x) { return Counted(std::move(x)).value; });
  m.add_function("counted_optional(x)", "Reads a copy of x, or -1 for None.",
                 [](std::optional<Counted> x) { return x ? x->value : -1.0; });
  m.add_function("counted_list(xs)", "The sum over copies of the items.",
                 [](std::vector<Counted> xs) {
                   double s = 0.0;
                   for (const Counted& x : xs) s += x.value;
                   return s;
                 });
  m.add_function("make_counted(v)", "A new Counted, returned by value.",
                 [](double v) { return Counted(v); });
  m.add_function("make_counted_list(n)", "n new Counted, returned in a vector.", [](uint8_t n) {
    std::vector<Counted> v;
    v.reserve(n);
    for (uint8_t i = 0; i < n; ++i) v.emplace_back(i);
    return v;
  });
  m.add_function("make_counted_optional(v)", "A new Counted in an optional.",
                 [](double v) { return std::optional<Counted>(std::in_place, v); });
}

}  // namespace bt
