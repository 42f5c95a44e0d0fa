// The borrow probe: shared and exclusive receivers and arguments, release on every exit path.
#include <utility>

#include "engine/common/errors.hpp"
#include "probes.hpp"

namespace bt {

// Wraps one integer in a class whose lambdas take the record by const reference, mutable reference
// or value, and that parameter type selects the shared borrow, exclusive borrow or copy being
// probed. Three of the lambdas can throw, from shared and exclusive receivers alike, which
// exercises release on failed calls.
struct Cell {
  uint64_t value = 0;
};

}  // namespace bt

namespace bind = kinetra::bind;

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
    // The increment comes before the throw and is not rolled back, so a value of 4 reads 5 after
    // the failed call.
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
        // The check precedes the store, so a refused value leaves the old one in place: 100 is
        // stored, 101 is not. Storing 13 succeeds here and fails only when read back through this
        // property, since the plain value field has no such test.
        if (v > 100) throw kinetra::ValueError("too large");
        k.value = v;
      }));
  c.static_method("bump(cell, by)", "Adds `by`; the cell is borrowed before `by` is converted.",
                  [](Cell& k, uint64_t by) { k.value += by; });
}
