// IkChain.
#include <array>
#include <vector>

#include "bind/bind.hpp"
#include "engine/utilities/ik.hpp"

using kinetra::utilities::IkChain;
using kinetra::utilities::IkMethod;
using V3 = std::array<double, 3>;
namespace bind = kinetra::bind;

// Thin lambdas expose the engine's bone chain to Python. Construction goes through
// IkChain::create, the getters read the chain by const reference, and both solvers share
// solve_json, told apart by the IkMethod argument. A solve takes the chain by mutable reference
// and leaves it in the reached pose, so joint_world_positions called afterwards reports that pose.
BIND_CLASS(IkChain, "IkChain") {
  c.doc(
      "Serial bone chain hanging from a fixed root, solved toward a target by cone-limited\n"
      "FABRIK or by the analytic two-bone solve; each solve keeps the pose it reached.");
  c.ctor("IkChain(root, segments)",
         [](V3 root, std::vector<bind::Tuple<double, double, double>> segments) {
           // Each Python tuple of three numbers becomes the V3 that create takes, in the given
           // order, root side first. An empty list passes an empty vector on to create.
           std::vector<V3> segs;
           segs.reserve(segments.size());
           for (const auto& s : segments) segs.push_back(s.array());
           return IkChain::create(root, segs);
         });
  c.method("total_reach($self)", "Sum of the bone lengths.",
           [](const IkChain& k) { return k.total_reach(); });
  c.method("segment_count($self)", "Number of bones.",
           [](const IkChain& k) { return k.joints.size(); });
  c.method("joint_world_positions($self)", "Positions of the root, every joint and the tip.",
           [](const IkChain& k) { return k.world_positions(); });
  c.method("solve_fabrik_json($self, target)",
           "FABRIK solve (20 iterations, tolerance 1e-4); JSON with converged, iterations,\n"
           "positions and residual.",
           [](IkChain& k, V3 target) { return k.solve_json(IkMethod::Fabrik, target); });
  c.method("solve_two_bone_json($self, target)",
           "Analytic solve of a two-bone chain; JSON as for solve_fabrik_json.",
           [](IkChain& k, V3 target) { return k.solve_json(IkMethod::TwoBone, target); });
}
