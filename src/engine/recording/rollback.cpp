/*
 * Hashes state snapshots and renders frames and desync reports as JSON text, with a local writer
 * in each JSON function and no shared state.
 */
#include "engine/recording/rollback.hpp"

#include "engine/common/json_writer.hpp"

namespace kinetra::recording {

uint64_t snapshot_hash_of(const ByteSeq& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  // The product wraps modulo 2^64, and an empty snapshot returns the starting value unchanged.
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000003d811ULL;
  }
  return h;
}

namespace {
void byte_array(json::Writer& w, const ByteSeq& bytes) {
  w.begin_array();
  for (uint8_t b : bytes) w.value(static_cast<unsigned>(b));
  w.end_array();
}
}  // namespace

std::string frame_json(const Frame<ByteSeq>& f) {
  json::Writer w;
  w.begin_object().key("tick").value(f.tick).key("snapshot");
  byte_array(w, f.snapshot);
  w.key("inputs").begin_object();
  // Peers come out in the unordered map's iteration order, so equal frames may differ as text.
  for (const auto& [peer, cmd] : f.inputs) {
    w.key(std::to_string(peer));
    byte_array(w, cmd);
  }
  w.end_object().end_object();
  return w.take();
}

std::string desync_json(const DesyncReport& r) {
  json::Writer w;
  w.begin_object()
      .key("tick")
      .value(r.tick)
      .key("local_hash")
      .value(r.local_hash)
      .key("remote_hash")
      .value(r.remote_hash)
      .end_object();
  return w.take();
}

}  // namespace kinetra::recording
