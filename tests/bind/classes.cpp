// Class probes: attribute kinds, docstrings and text signatures, a class without a constructor,
// one whose definition is wrong, a thread-bound one and a data-carrying enumeration.
#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "probes.hpp"

namespace bt {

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
  // The active alternative is what tells the variants apart. A default Model would hold AlphaV,
  // the first one listed, so reordering the list changes that default.
  std::variant<AlphaV, BetaV, GammaV> v;
};
}  // namespace bt

namespace bind = kinetra::bind;
using bt::Vec3;
using kinetra::text::format;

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
  // The getter's return type is deduced as a plain Point, so the record's point is copied out.
  // Changing x on the returned object leaves the holder as it was until the object is assigned
  // back.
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
  // n is capped at 8, so 3 gives three points, 100 gives eight and 0 gives an empty list. The cap
  // also bounds the allocation whatever n is passed.
  c.method("points($self, n)", "n copies of the point.", [](const Holder& h, size_t n) {
    return std::vector<bt::Point>(std::min<size_t>(n, 8), h.point);
  });
}
BIND_CLASS(bt::Doc, "Doc") {
  using bt::Doc;
  c.doc("A probe for docstrings and attributes.");
  // The two defaults belong to the trailing parameters b and v, which leaves a required. Their
  // order and types must follow the lambda's parameters.
  c.ctor(
      "Doc(a, b=1.0, v=...)",
      [](double a, double b, Vec3 v) {
        // Only NaN compares unequal to itself, so this refuses NaN and lets infinities through.
        // Throwing here means no Doc has been built yet.
        if (a != a) throw kinetra::ValueError("a must be a number");
        return Doc{a, b, v, 7};
      },
      bind::defaults(1.0, Vec3{0.0, 0.0, -1.0}));
  c.method("step($self, dt)", "Advance a by dt.", [](Doc& d, double dt) { d.a += dt; });
  c.method("total($self)", "", [](const Doc& d) { return d.a + d.b; });
  c.static_method("make(n)", "Make one from an int.", [](uint32_t n) {
    // The empty braces zero v, replacing the member default of (0, 0, -1). make(4) therefore has a
    // = 4, b = 0, id = 4 and a sum of 4, whereas the constructor sets id to 7.
    return Doc{static_cast<double>(n), 0.0, {}, n};
  });
  // Computed on each read from the current a and b, so it needs no updating when either is
  // assigned. No setter is given.
  c.prop("sum", "The sum of a and b.", [](const Doc& d) { return d.a + d.b; });
  c.field("a", &Doc::a, "The a.");
  c.field("v", &Doc::v, "A vector.");
  c.field("id", &Doc::id, "An id.", bind::readonly);
  // The setter's parameter is named v although the attribute is b, so the two names can be told
  // apart.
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
  // The mismatch must stay: giving the lambda a second parameter for a would make the definition
  // valid and leave broken_class() with no failure to show.
  c.method("f($self, a)", "", [](const bt::Broken&) {});
}

BIND_CLASS(bt::Bus, "Bus") {
  using bt::Bus;
  c.doc("A thread-bound probe.");
  c.unsendable("kinetra::bindtest::Bus");
  c.ctor("Bus()", [] { return Bus{}; });
  // The prefix increment returns the new count, so the first ping gives 1. It needs a mutable
  // receiver, unlike the count property, which reads through a const one.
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
  // A variant takes a factory that builds the whole Model, a callback that adds the accessors, and
  // the field names in the factory's order. The accessors rely on the factory having stored
  // AlphaV: std::get throws std::bad_variant_access for another alternative.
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
        // The length is fixed at 1 and must agree with the index check below: index 0 gives the
        // point, index 1 throws. In Python's sequence protocol an IndexError ends iteration, and
        // without it every index would yield the same point.
        v.sequence_like([](const Model&) { return size_t{1}; },
                        [](const Model& m, size_t i) {
                          if (i >= 1) throw kinetra::IndexError("tuple index out of range");
                          return std::get<bt::BetaV>(m.v).p;
                        });
      },
      {"_0"});
  // The lambda's own names x and y never reach Python. The names c and d come from the signature,
  // the accessors and the list at the end, which have to agree.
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
namespace bt {

void add_broken_class(bind::Module& m) {
  // Broken is not in the module's class list, so its class object is requested when this function
  // is called. The error then surfaces from that call and does not stop the module from loading.
  m.add_function("broken_class()", "The class object of a class whose definition is wrong.",
                 [] { return bind::Obj{bind::class_object(bind::info_of<Broken>())}; });
}

}  // namespace bt
