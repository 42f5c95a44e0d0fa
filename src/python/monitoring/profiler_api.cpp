// ProfilerSession: the Python face of the frame profiler.
#include "bind/bind.hpp"
#include "engine/monitoring/profiler.hpp"

using kinetra::monitoring::profiler::ProfilerSession;

// Exposes a profiler that collects scope records for one frame at a time. Call begin_frame, run
// the work, then call one of the end_frame methods to get the report as text.
BIND_CLASS(ProfilerSession, "ProfilerSession") {
  c.doc(
      "Per-frame scope profiler: each frame ends in a tree of scopes under the root \"frame\", "
      "returned as JSON, CSV or folded stacks.");
  c.ctor("ProfilerSession()", [] { return ProfilerSession(); });
  c.method("begin_frame($self)", "Starts (or restarts) a frame on the monotonic clock.",
           [](ProfilerSession& p) { p.begin_frame(); });
  // This method and the two after it each end the frame, so pick one format per frame. The report
  // is a temporary: only the text reaches Python.
  c.method("end_frame_json($self)", "Ends the frame and returns its report as compact JSON.",
           [](ProfilerSession& p) { return p.end_frame().to_json(); });
  c.method("end_frame_csv($self)", "Ends the frame and returns its scope tree as CSV.",
           [](ProfilerSession& p) { return p.end_frame().to_csv(); });
  c.method("end_frame_folded_stacks($self)",
           "Ends the frame and returns its scope tree as folded stacks, one line per leaf.",
           [](ProfilerSession& p) { return p.end_frame().to_folded_stacks(); });
  c.method("node_count($self)", "Number of scope records of the current frame.",
           [](const ProfilerSession& p) { return p.node_count(); });
}
