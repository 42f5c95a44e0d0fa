// `viz` colormaps, tone mapping, stress reduction, streamlines and the debug overlay.
#include "python/viz/types.hpp"

namespace v = kinetra::viz;
using Vec = std::array<double, 3>;
using Color = std::optional<std::array<double, 4>>;

// Binds a set of independent visualisation helpers that work on plain numbers and lists. Colormaps
// and the post-processor turn scalars into display values, the stress classes reduce tensors, and
// the tracer follows a velocity grid from seed points. Those helpers compute through const
// methods, while PyDebugOverlay accumulates primitives until it is cleared. Most lambdas forward
// straight to the engine, but trace_multiple and the overlay's draw methods do their work here.
BIND_ENUM(kinetra::viz::ColormapKind, "ColormapKind",
          "Closed-form colour map used to turn a normalised scalar into a colour.", "Viridis",
          "Plasma", "Magma", "Inferno", "Turbo", "Greys", "RdBu", "Spectral", "Coolwarm", "Hot",
          "Jet")

BIND_CLASS(kinetra::viz::PyColormap, "PyColormap") {
  using v::PyColormap;
  // Reversal follows from the normalisation: with vmin 10 and vmax 0, the value 2 maps to (2 - 10)
  // / (0 - 10) = 0.8, where the range 0 to 10 would give 0.2.
  c.doc("A colour map over a value range [vmin, vmax]; vmin above vmax reverses it.");
  c.ctor("PyColormap(kind, vmin, vmax)", [](v::ColormapKind kind, double vmin, double vmax) {
    return PyColormap::make(kind, vmin, vmax);
  });
  // The presets go through the same make call as the constructor. Kinds without a preset are built
  // with PyColormap(kind, vmin, vmax).
  c.static_method("viridis()", "Viridis over [0, 1].",
                  [] { return PyColormap::make(v::ColormapKind::Viridis, 0.0, 1.0); });
  c.static_method("plasma()", "Plasma over [0, 1].",
                  [] { return PyColormap::make(v::ColormapKind::Plasma, 0.0, 1.0); });
  c.static_method("jet()", "Jet over [0, 1].",
                  [] { return PyColormap::make(v::ColormapKind::Jet, 0.0, 1.0); });
  // Expects a normalised position, not a data value. Over a range of 0 to 200, map_scalar(50)
  // looks up 0.25, whereas map_value(50) is clamped to 1 and returns the end colour.
  c.method("map_value($self, t)",
           "Colour [r, g, b, a] of an already normalised t (clamped to [0, 1]).",
           [](const PyColormap& m, double t) { return m.map(t); });
  c.method("normalize($self, value)", "The value's position in [vmin, vmax], clamped to [0, 1].",
           [](const PyColormap& m, double value) { return m.norm(value); });
  c.method("map_scalar($self, value)", "Colour [r, g, b, a] of a raw value.",
           [](const PyColormap& m, double value) { return m.map_scalar(value); });
}

BIND_ENUM(kinetra::viz::ToneMapping, "ToneMapping", "Tone-mapping operator.", "Reinhard", "Aces",
          "Filmic", "Linear")

BIND_CLASS(kinetra::viz::PyPostProcessor, "PyPostProcessor") {
  using v::PyPostProcessor;
  c.doc("Exposure, tone mapping and gamma for HDR values (ACES with gamma 2.2 by default).");
  c.ctor("PyPostProcessor()", [] { return PyPostProcessor{}; });
  // For example, 0.4 stays 0.4 and 2.5 becomes 1.
  c.static_method("passthrough()",
                  "Linear operator and gamma 1: values are only clamped to [0, 1].",
                  [] { return PyPostProcessor::passthrough(); });
  // The order matters: exposure scales the linear input, the operator compresses it, and gamma
  // encodes the compressed result. Gamma applied before the operator would give different tones.
  c.method("apply_tone_mapping($self, hdr)",
           "hdr after exposure, the configured operator and gamma correction.",
           [](const PyPostProcessor& p, double hdr) { return p.apply_tone_mapping(hdr); });
}

BIND_CLASS(kinetra::viz::StressTensor, "StressTensor") {
  using v::StressTensor;
  c.doc("Symmetric 3 x 3 stress tensor (s11, s22, s33, s12, s13, s23).");
  // The shear terms come as 12, 13, 23, which differs from the usual Voigt order 23, 13, 12. The
  // inner braces fill the tensor's component array in the same order as the arguments.
  c.ctor("StressTensor(s11, s22, s33, s12, s13, s23)",
         [](double a, double b, double cc, double d, double e, double f) {
           return StressTensor{{a, b, cc, d, e, f}};
         });
  // For pure tension with s11 = 100 and the rest 0 the result is 100. Equal normal stresses
  // without shear give 0.
  c.method("von_mises($self)", "Von Mises equivalent stress.",
           [](const StressTensor& t) { return t.von_mises(); });
  // Subtracting the mean leaves the shear terms unchanged. With s11 = 100 alone, the normal parts
  // are about 66.7, -33.3 and -33.3, which sum to zero.
  c.method("deviatoric($self)", "Deviatoric part [s11 - m, s22 - m, s33 - m, s12, s13, s23].",
           [](const StressTensor& t) { return t.deviatoric(); });
  c.method("hydrostatic($self)", "Mean normal stress m = (s11 + s22 + s33) / 3.",
           [](const StressTensor& t) { return t.hydrostatic(); });
}

// Registered so that PyStressVisualizer.compute can return it; it has no constructor here.
BIND_CLASS(kinetra::viz::StressVisOutput, "StressVisOutput") {
  c.doc(
      "Display data of one stress tensor: Mohr circles, von Mises, hydrostatic and sorted "
      "normal stresses.");
}

BIND_CLASS(kinetra::viz::PyStressVisualizer, "PyStressVisualizer") {
  using v::PyStressVisualizer;
  c.doc("Reduces a list of stress tensors to display data.");
  c.ctor("PyStressVisualizer(tensors)",
         [](std::vector<v::StressTensor> t) { return PyStressVisualizer{std::move(t)}; });
  // An index past the end is an expected case and yields None, so callers must test the result
  // before using it.
  c.method("compute($self, i)", "Display data of tensor i, or None when there is no tensor i.",
           [](const PyStressVisualizer& s, size_t i) { return s.compute(i); });
  // Entry i belongs to the same tensor as compute(i).
  c.method("all_von_mises($self)", "The von Mises stress of every tensor, in order.",
           [](const PyStressVisualizer& s) { return s.all_von_mises(); });
}

// The result type of trace and trace_multiple, with no constructor registered here.
BIND_CLASS(kinetra::viz::Streamline, "Streamline") {
  c.doc("One traced streamline: its points and its length.");
}

BIND_CLASS(kinetra::viz::PyStreamlineTracer, "PyStreamlineTracer") {
  using v::PyStreamlineTracer;
  // The step limit caps a trace at 512 * 0.01 = 5.12 units of integration time. A 4 x 3 x 2 grid
  // needs 24 * 3 = 72 values, and node (1, 2, 0) is number 1 + 4 * 2 = 9, so its components sit at
  // 27 to 29.
  c.doc(
      "Traces streamlines through a velocity field on a regular grid (x-fastest nodes, three "
      "components each) with fourth-order Runge-Kutta steps of 0.01, at most 512 steps.");
  c.ctor("PyStreamlineTracer(velocity_field, dims, bounds)",
         [](std::vector<double> field, std::array<uint32_t, 3> dims, std::array<double, 6> bounds) {
           return PyStreamlineTracer(std::move(field), dims, bounds);
         });
  c.method("sample_velocity($self, pos)", "",
           [](const PyStreamlineTracer& t, Vec pos) { return t.sample_velocity(pos); });
  // Advances one position by a step the caller chooses, so it can be used with a dt other than the
  // 0.01 of a full trace.
  c.method("rk4_step($self, pos, dt)", "",
           [](const PyStreamlineTracer& t, Vec pos, double dt) { return t.rk4_step(pos, dt); });
  c.method("trace($self, seed)", "Trace one streamline from seed.",
           [](const PyStreamlineTracer& t, Vec seed) { return t.trace(seed); });
  c.method("trace_multiple($self, seeds)", "Trace one streamline per seed, in order.",
           [](const PyStreamlineTracer& t, std::vector<Vec> seeds) {
             // Seeds are traced one after another and appended, so out[i] belongs to seeds[i]. An
             // empty seed list gives an empty result.
             std::vector<v::Streamline> out;
             out.reserve(seeds.size());
             for (const Vec& s : seeds) out.push_back(t.trace(s));
             return out;
           });
}

// The draw methods append to one shared list, which keeps the primitives in call order whatever
// their kind.
BIND_CLASS(kinetra::viz::PyDebugOverlay, "PyDebugOverlay") {
  using v::PyDebugOverlay;
  c.doc(
      "Collects debug primitives (spheres, boxes, arrows, text labels, contact points); a "
      "colour of None selects opaque green.");
  c.ctor("PyDebugOverlay()", [] { return PyDebugOverlay{}; });
  c.method("draw_sphere($self, center, radius, color)", "Add a sphere.",
           [](PyDebugOverlay& o, Vec center, double radius, Color color) {
             // pick replaces a colour of None before the sphere is stored, so a stored primitive
             // holds a definite colour. The other draw methods do the same.
             o.primitives.push_back(PyDebugOverlay::Sphere{center, radius, o.pick(color)});
           });
  c.method("draw_box($self, min, max, color)", "Add an axis-aligned box.",
           [](PyDebugOverlay& o, Vec lo, Vec hi, Color color) {
             o.primitives.push_back(PyDebugOverlay::Box{lo, hi, o.pick(color)});
           });
  c.method("draw_arrow($self, start, end, color, shaft_radius)", "Add an arrow.",
           [](PyDebugOverlay& o, Vec a, Vec b, Color color, double shaft_radius) {
             // The stored order differs from the Python signature: the shaft radius precedes the
             // colour in the struct.
             o.primitives.push_back(PyDebugOverlay::Arrow{a, b, shaft_radius, o.pick(color)});
           });
  c.method(
      "draw_text_3d($self, position, text, color, size)", "Add a text label.",
      [](PyDebugOverlay& o, Vec p, std::string text, Color color, double size) {
        // Here too the struct has its own order: position, colour, size, then the text, which is
        // moved in to avoid a second copy.
        o.primitives.push_back(PyDebugOverlay::TextLabel{p, o.pick(color), size, std::move(text)});
      });
  c.method("draw_contact_point($self, position, normal, depth, color)", "Add a contact point.",
           [](PyDebugOverlay& o, Vec p, Vec n, double depth, Color color) {
             o.primitives.push_back(PyDebugOverlay::ContactPoint{p, n, depth, o.pick(color)});
           });
  // Primitives persist between calls, so a caller that redraws each frame clears the overlay
  // before adding the new set.
  c.method("clear($self)", "Remove every primitive.", [](PyDebugOverlay& o) { o.clear(); });
  c.method("count($self)", "Number of primitives held.",
           [](const PyDebugOverlay& o) { return o.count(); });
}
