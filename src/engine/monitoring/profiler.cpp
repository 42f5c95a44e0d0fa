/*
 * Collects timed scopes during a frame and turns them into a tree that can be printed. Opening and
 * closing scopes works on two lists: flat records, which name their parent by index, and a stack
 * of the record indices now open. Ending the frame links the records into nested nodes under an
 * added root and empties both lists. The JSON, CSV and folded renderers then walk that tree depth
 * first.
 */
#include "engine/monitoring/profiler.hpp"

#include "engine/common/json_writer.hpp"

namespace kinetra::monitoring::profiler {

namespace {

// children[i] lists the records whose parent is i in ascending index order; one pass instead of
// a scan of the whole list per node. Parents that name no record are never reached.
ScopeNode build_node(const std::vector<ScopeRecord>& records,
                     const std::vector<std::vector<size_t>>& children, size_t index) {
  // A record sits in at most one child list, so a node reached from the top level is built once
  // and the recursion ends.
  const ScopeRecord& r = records[index];
  ScopeNode node{r.name, r.call_count, r.total_ns, r.max_ns, {}};
  node.children.reserve(children[index].size());
  for (size_t c : children[index]) node.children.push_back(build_node(records, children, c));
  return node;
}

void write_node(json::Writer& w, const ScopeNode& n) {
  w.begin_object();
  w.key("name").value(n.name);
  w.key("call_count").value(n.call_count);
  w.key("total_ns").value(n.total_ns);
  w.key("max_ns").value(n.max_ns);
  w.key("children").begin_array();
  for (const ScopeNode& c : n.children) write_node(w, c);
  w.end_array();
  w.end_object();
}

void csv_node(std::string& out, const ScopeNode& n) {
  out += n.name;
  out += ',';
  out += std::to_string(n.call_count);
  out += ',';
  out += std::to_string(n.total_ns);
  out += ',';
  out += std::to_string(n.max_ns);
  out += '\n';
  for (const ScopeNode& c : n.children) csv_node(out, c);
}

// `path` holds the names from the root down to `n`, joined by ';', and is one buffer shared by the
// whole walk. Only leaves give a line: a scope b of 120 ns inside a gives "frame;a;b 120".
void folded_node(std::string& out, std::string& path, const ScopeNode& n) {
  if (n.children.empty()) {
    out += path;
    out += ' ';
    out += std::to_string(n.total_ns);
    out += '\n';
    return;
  }
  for (const ScopeNode& c : n.children) {
    const size_t keep = path.size();
    path += ';';
    path += c.name;
    folded_node(out, path, c);
    // Cuts the child's name off again, so that the next sibling starts from this node's own path.
    path.resize(keep);
  }
}

}  // namespace

ScopeNode build_tree(const std::vector<ScopeRecord>& records) {
  std::vector<std::vector<size_t>> children(records.size());
  ScopeNode root{"frame", 1, 0, 0, {}};
  std::vector<size_t> top;
  for (size_t i = 0; i < records.size(); ++i) {
    // Without a parent the record is top level. One that names itself as parent is left out, as is
    // one whose parent index is out of range.
    const auto& p = records[i].parent;
    if (!p)
      top.push_back(i);
    else if (*p < records.size() && *p != i)
      children[*p].push_back(i);
  }
  uint64_t sum = 0;  // wraps, as unsigned 64-bit arithmetic does
  for (size_t i : top) {
    root.children.push_back(build_node(records, children, i));
    sum += records[i].total_ns;
  }
  // The root counts as a single call, so its total and maximum are equal. Both cover the top-level
  // scopes only; the measured frame time is kept apart in frame_ns.
  root.total_ns = sum;
  root.max_ns = sum;
  return root;
}

void ProfilerSession::begin_frame() {
  records_.clear();
  open_.clear();
  frame_start_ = Clock::now();
}

FrameReport ProfilerSession::end_frame() {
  FrameReport report;
  if (frame_start_) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - *frame_start_).count();
    report.frame_ns = ns > 0 ? static_cast<uint64_t>(ns) : 0;
    // Without this reset, a second end_frame with no begin_frame between would measure from the
    // old start instead of reporting 0.
    frame_start_.reset();
  }
  report.root = build_tree(records_);
  records_.clear();
  open_.clear();
  return report;
}

void ProfilerSession::open_scope(const std::string& name) {
  std::optional<size_t> parent;
  if (!open_.empty()) parent = open_.back();
  size_t index = records_.size();
  // Name and parent must both match, so a scope nested in one of the same name gets its own
  // record.
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].parent == parent && records_[i].name == name) {
      index = i;
      break;
    }
  if (index == records_.size()) records_.push_back(ScopeRecord{parent, name, 0, 0, 0});
  // Counted on entry: a scope still open at end_frame shows the call but no time for it.
  ++records_[index].call_count;
  // Records are only appended while a frame runs, so the indices on the stack stay valid; that is
  // why both lists are emptied together.
  open_.push_back(index);
}

void ProfilerSession::close_scope(uint64_t elapsed_ns) {
  if (open_.empty()) return;
  ScopeRecord& r = records_[open_.back()];
  open_.pop_back();
  // Two calls of 5 and 8 ns give a total of 13 and a maximum of 8.
  r.total_ns += elapsed_ns;
  if (elapsed_ns > r.max_ns) r.max_ns = elapsed_ns;
}

std::string FrameReport::to_json() const {
  json::Writer w;
  w.begin_object();
  w.key("frame_ns").value(frame_ns);
  w.key("root");
  write_node(w, root);
  w.end_object();
  return w.take();
}

std::string FrameReport::to_csv() const {
  std::string out = "name,call_count,total_ns,max_ns\n";
  csv_node(out, root);
  return out;
}

std::string FrameReport::to_folded_stacks() const {
  std::string out, path = root.name;
  folded_node(out, path, root);
  return out;
}

}  // namespace kinetra::monitoring::profiler
