/*
 * Turns scene descriptions into indented JSON and back, and fills in the bodies that the scene
 * builder adds. Writing walks down from the scene through bodies and constraints to shapes and
 * constraint kinds, emitting only the fields that belong to the current kind. Reading mirrors
 * this: a tag picks the kind first, then a Record fills the members of that kind. Both directions
 * share the two name tables, while the key names are spelled out once on each side and have to
 * agree. The builder's calls append to one scene that build() moves out, so they belong before it.
 */
#include "engine/recording/scene.hpp"

#include "engine/common/json_read.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"
#include "engine/recording/text_util.hpp"

namespace kinetra::recording {
namespace {

using Writer = kinetra::json::Writer;
using json::Record;
using json::Value;

// Indexed by the numeric value of SceneShape::Kind when writing, and searched for that value when
// reading. The order must therefore follow the enum: Capsule is 2 and kShapeNames[2] is "capsule".
// A new kind needs its name at the same position.
constexpr const char* kShapeNames[] = {"sphere", "box", "capsule", "cylinder", "plane"};
// The same pairing holds with SceneConstraintKind::Kind, so reordering either one alone would
// change the meaning of stored documents.
constexpr const char* kKindNames[] = {"fixed", "hinge", "ball", "slider", "distance"};

// An absent value still has to follow its key, so it becomes an explicit null instead of being
// left out.
void opt(Writer& w, const std::optional<double>& v) {
  if (v)
    w.value(*v);
  else
    w.null();
}

// Members that the kind does not use are not written, so values left in them are lost in a round
// trip. The shared vector member appears as half_extents for a box and as normal for a plane.
void write_shape(Writer& w, const SceneShape& s) {
  w.begin_object().key("type").value(kShapeNames[static_cast<int>(s.kind)]);
  switch (s.kind) {
    case SceneShape::Kind::Sphere:
      w.key("radius").value(s.radius);
      break;
    case SceneShape::Kind::Box:
      w.key("half_extents").array(s.vector);
      break;
    case SceneShape::Kind::Capsule:
    case SceneShape::Kind::Cylinder:
      w.key("radius").value(s.radius);
      w.key("half_height").value(s.half_height);
      break;
    case SceneShape::Kind::Plane:
      w.key("normal").array(s.vector);
      break;
  }
  w.end_object();
}

// Hinge and slider have the same layout and differ only in their type name. Unset limits are
// written as null, as are the optional values of the other kinds.
void write_kind(Writer& w, const SceneConstraintKind& k) {
  using K = SceneConstraintKind::Kind;
  w.begin_object().key("type").value(kKindNames[static_cast<int>(k.kind)]);
  switch (k.kind) {
    case K::Fixed:
      break;
    case K::Hinge:
    case K::Slider:
      w.key("axis").array(k.axis);
      w.key("limits");
      if (k.limits)
        w.array(*k.limits);
      else
        w.null();
      break;
    case K::Ball:
      w.key("limit_angle");
      opt(w, k.limit_angle);
      break;
    case K::Distance:
      w.key("target").value(k.target);
      w.key("stiffness");
      opt(w, k.stiffness);
      break;
  }
  w.end_object();
}

// The keys have to match the names listed in the SceneBody and SceneMaterial readers below, or a
// written body would not read back into the same members.
void write_body(Writer& w, const SceneBody& b) {
  w.begin_object();
  w.key("id").value(b.id);
  w.key("shape");
  write_shape(w, b.shape);
  w.key("position").array(b.position);
  w.key("rotation").array(b.rotation);
  w.key("velocity").array(b.velocity);
  w.key("angular_velocity").array(b.angular_velocity);
  w.key("is_static").value(b.is_static);
  const SceneMaterial& m = b.material;
  w.key("material").begin_object();
  w.key("density").value(m.density);
  w.key("restitution").value(m.restitution);
  w.key("friction").value(m.friction);
  w.key("dynamic_friction");
  opt(w, m.dynamic_friction);
  w.key("linear_damping").value(m.linear_damping);
  w.key("angular_damping").value(m.angular_damping);
  w.end_object();
  w.key("tags").begin_array();
  for (const std::string& t : b.tags) w.value(t);
  w.end_array();
  w.end_object();
}

// The two bodies are referred to by their id strings, not by position in the scene's body list;
// nothing here looks the ids up.
void write_constraint(Writer& w, const SceneConstraint& c) {
  w.begin_object();
  w.key("id").value(c.id);
  w.key("kind");
  write_kind(w, c.kind);
  w.key("body_a").value(c.body_a);
  w.key("body_b").value(c.body_b);
  w.key("anchor_a").array(c.anchor_a);
  w.key("anchor_b").array(c.anchor_b);
  w.key("break_force");
  opt(w, c.break_force);
  w.end_object();
}

}  // namespace

// ---- reading: records by `json::read` of their fields' types; these overloads are found by the
// lookup by argument type, so they stand outside the unnamed namespace.

// The kind index of a tagged value (object with "type", or array whose first element is the
// name); `skip` is 1 for the array form.
template <size_t N>
static int read_tag(const Value& v, const char* what, const char* const (&names)[N], size_t& skip) {
  const Value* tag = nullptr;
  if (v.type == Value::Type::Object) {
    // The scan goes on after the first match so that a second "type" is refused rather than
    // silently picked or dropped. The tag may stand at any place in the object.
    for (size_t m = 0; m < v.size(); ++m) {
      if (v.key(m) != "type") continue;
      if (tag) json::fail("duplicate field `type`", v.key_pos(m));
      tag = &v.member(m);
    }
    if (!tag) json::fail("missing field `type`", v.end);
    skip = 0;
  } else if (v.type == Value::Type::Array) {
    if (v.size() == 0)
      json::fail(std::string("invalid length 0, expected ") + what + " tagged by its type", v.pos);
    // In the array form the name comes first and the fields follow, so ["sphere", 0.5] gives the
    // tag "sphere" and skip 1, which keeps the name from being taken as the radius.
    tag = &v.items()[0];
    skip = 1;
  } else {
    json::fail("invalid type: " + json::describe(v) + ", expected " + what + " tagged by its type",
               v.pos);
  }
  if (tag->type != Value::Type::String) json::as_string(*tag);  // refused with its type
  std::string_view name = tag->text;
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  // Builds the list for the message from the same table that was searched, as in `fixed`, `hinge`,
  // `ball`, so a new name shows up in it without further change.
  std::string expected;
  for (size_t i = 0; i < N; ++i) expected += std::string(i ? ", `" : "`") + names[i] + "`";
  json::fail("unknown variant `" + std::string(name) + "`, expected one of " + expected, tag->pos);
}

// The tag is read first because it decides which fields exist. In each Record, the names and the
// arguments of fields() must be in the same order, since they are matched by position. Bit i of
// the mask marks name i as required: 0b11 for a capsule demands both radius and half_height. The
// count before skip is one past the highest required bit, and has to move with the mask.
static void read(const Value& v, SceneShape& s) {
  using K = SceneShape::Kind;
  size_t skip = 0;
  s.kind = static_cast<K>(read_tag(v, "a shape", kShapeNames, skip));
  switch (s.kind) {
    case K::Sphere:
      Record(v, "shape sphere", {"radius"}, 1, skip).fields(0b1, s.radius);
      break;
    case K::Box:
      Record(v, "shape box", {"half_extents"}, 1, skip).fields(0b1, s.vector);
      break;
    case K::Capsule:
    case K::Cylinder:
      Record(v, s.kind == K::Capsule ? "shape capsule" : "shape cylinder",
             {"radius", "half_height"}, 2, skip)
          .fields(0b11, s.radius, s.half_height);
      break;
    case K::Plane:
      Record(v, "shape plane", {"normal"}, 1, skip).fields(0b1, s.vector);
      break;
  }
}

// Only the axis of a hinge or slider and the target of a distance constraint are required. Fixed
// and ball have an empty mask, so a bare type is enough for them.
static void read(const Value& v, SceneConstraintKind& k) {
  using K = SceneConstraintKind::Kind;
  size_t skip = 0;
  k.kind = static_cast<K>(read_tag(v, "a constraint kind", kKindNames, skip));
  switch (k.kind) {
    case K::Fixed:
      Record(v, "constraint kind fixed", {}, 0, skip).fields(0);
      break;
    case K::Hinge:
    case K::Slider:
      Record(v, k.kind == K::Hinge ? "constraint kind hinge" : "constraint kind slider",
             {"axis", "limits"}, 1, skip)
          .fields(0b1, k.axis, k.limits);
      break;
    case K::Ball:
      Record(v, "constraint kind ball", {"limit_angle"}, 0, skip).fields(0, k.limit_angle);
      break;
    case K::Distance:
      Record(v, "constraint kind distance", {"target", "stiffness"}, 1, skip)
          .fields(0b1, k.target, k.stiffness);
      break;
  }
}

// The mask covers density, restitution and friction; the friction and damping values after them
// are optional. Keeping the required names in front lets the mask stay a run of low bits.
static void read(const Value& v, SceneMaterial& m) {
  Record(v, "struct SceneMaterial",
         {"density", "restitution", "friction", "dynamic_friction", "linear_damping",
          "angular_damping"},
         3)
      .fields(0b111, m.density, m.restitution, m.friction, m.dynamic_friction, m.linear_damping,
              m.angular_damping);
}

// Requires id, shape and position. The shape and material members are read in turn by the
// overloads above.
static void read(const Value& v, SceneBody& b) {
  Record(v, "struct SceneBody",
         {"id", "shape", "position", "rotation", "velocity", "angular_velocity", "is_static",
          "material", "tags"},
         3)
      .fields(0b111, b.id, b.shape, b.position, b.rotation, b.velocity, b.angular_velocity,
              b.is_static, b.material, b.tags);
}

// All but break_force is required, hence four bits in the mask for id, kind, body_a and body_b,
// with the anchors left optional as well.
static void read(const Value& v, SceneConstraint& c) {
  Record(v, "struct SceneConstraint",
         {"id", "kind", "body_a", "body_b", "anchor_a", "anchor_b", "break_force"}, 4)
      .fields(0b1111, c.id, c.kind, c.body_a, c.body_b, c.anchor_a, c.anchor_b, c.break_force);
}

// Bodies and constraints keep their vector order, and an empty vector gives an empty array rather
// than a missing key.
std::string SceneDescription::to_json() const {
  Writer w(true);
  w.begin_object();
  w.key("version").value(version);
  w.key("name").value(name);
  w.key("gravity").array(gravity);
  w.key("dt").value(dt);
  w.key("substeps").value(substeps);
  w.key("bodies").begin_array();
  for (const SceneBody& b : bodies) write_body(w, b);
  w.end_array();
  w.key("constraints").begin_array();
  for (const SceneConstraint& c : constraints) write_constraint(w, c);
  w.end_array();
  w.end_object();
  return w.take();
}

// The version, name, gravity and dt are required; substeps, bodies and constraints are not. The
// version is stored as read and does not select a different layout.
SceneDescription SceneDescription::from_json(std::string_view text) {
  json::Document doc(text);
  SceneDescription s;
  Record(doc.root(), "struct SceneDescription",
         {"version", "name", "gravity", "dt", "substeps", "bodies", "constraints"}, 4)
      .fields(0b1111, s.version, s.name, s.gravity, s.dt, s.substeps, s.bodies, s.constraints);
  return s;
}

// Counted afresh on each call, so it follows direct edits of bodies. The dynamic count is the body
// total minus this, which cannot go below zero.
size_t SceneDescription::static_body_count() const {
  size_t n = 0;
  for (const SceneBody& b : bodies) n += b.is_static ? 1 : 0;
  return n;
}

// The ids keep the order of bodies, and a repeated id appears as often as it occurs.
std::vector<std::string> SceneDescription::body_ids() const {
  std::vector<std::string> ids;
  ids.reserve(bodies.size());
  for (const SceneBody& b : bodies) ids.push_back(b.id);
  return ids;
}

// The name goes through quoted(), so a line break in it cannot split the summary. With four
// decimals, the default dt of 1/60 reads 0.0167s.
std::string SceneDescription::summary() const {
  return "SceneDescription { name=" + quoted(name) + ", bodies=" + std::to_string(bodies.size()) +
         " (static=" + std::to_string(static_body_count()) +
         ", dynamic=" + std::to_string(dynamic_body_count()) +
         "), constraints=" + std::to_string(constraints.size()) + ", dt=" + text::fixed(dt, 4) +
         "s }";
}

void SceneBuilder::add_sphere(std::string id, double x, double y, double z, double radius,
                              bool is_static) {
  SceneBody b;
  b.id = std::move(id);
  b.shape.kind = SceneShape::Kind::Sphere;
  b.shape.radius = radius;
  b.position = {x, y, z};
  b.is_static = is_static;
  // The values are positional: density, restitution, friction, dynamic friction, then the two
  // dampings. A static sphere thus has density 0 and friction 0.8, while a moving one keeps the
  // defaults of 1000, 0.3 and 0.5.
  if (is_static) b.material = SceneMaterial{0.0, 0.0, 0.8, std::nullopt, 0.0, 0.0};
  scene.bodies.push_back(std::move(b));
}

void SceneBuilder::add_ground_plane(std::string id) {
  SceneBody b;
  b.id = std::move(id);
  b.shape.kind = SceneShape::Kind::Plane;
  // The normal points along +y, against the default gravity, and the position is left at the
  // origin. A scene with another gravity direction still gets this same plane.
  b.shape.vector = {0.0, 1.0, 0.0};
  b.is_static = true;
  b.material = SceneMaterial{0.0, 0.0, 0.8, std::nullopt, 0.0, 0.0};
  b.tags.push_back("ground");
  scene.bodies.push_back(std::move(b));
}

}  // namespace kinetra::recording
