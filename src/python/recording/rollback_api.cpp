// RollbackBuffer: frames of byte snapshots and per-peer byte commands.
#include <cstdint>
#include <unordered_map>

#include "bind/bind.hpp"
#include "engine/recording/rollback.hpp"

using kinetra::recording::ByteRollbackBuffer;
using kinetra::recording::ByteSeq;

// Gives Python a bounded buffer of frames keyed by tick, each with a snapshot and the command
// bytes of every peer. Frames enter through `push_frame`; lookups by tick return JSON or a hash,
// and give None for a tick that is not stored. To compare with a remote machine, one side sends
// its `snapshot_hash` and the other passes it to `check_desync_json`.
BIND_CLASS(ByteRollbackBuffer, "RollbackBuffer") {
  c.doc(
      "The most recent frames of a deterministic networked simulation: per tick, the state "
      "snapshot and each peer's command bytes.");
  c.ctor("RollbackBuffer(capacity)",
         [](uint64_t capacity) { return ByteRollbackBuffer(capacity); });
  c.method("push_frame($self, tick, snapshot, inputs)",
           "Stores a frame, dropping the oldest once the buffer is full.",
           [](ByteRollbackBuffer& b, uint64_t tick, ByteSeq snapshot,
              std::unordered_map<uint64_t, ByteSeq> inputs) {
             // The braces fill the frame by position: tick, snapshot, inputs. The two containers
             // are moved, as they can be large.
             b.push_frame({tick, std::move(snapshot), std::move(inputs)});
           });
  c.method("get_frame_json($self, tick)", "The frame of `tick` as JSON, or None.",
           [](const ByteRollbackBuffer& b, uint64_t tick) -> std::optional<std::string> {
             // The lookup gives a pointer that is null for an unknown or already dropped tick, so
             // it is tested before use.
             const auto* f = b.find(tick);
             if (!f) return std::nullopt;
             return kinetra::recording::frame_json(*f);
           });
  c.method("len($self)", "Number of stored frames.",
           [](const ByteRollbackBuffer& b) { return b.len(); });
  c.method("is_empty($self)", "Whether no frame is stored.",
           [](const ByteRollbackBuffer& b) { return b.is_empty(); });
  // A result of 0 can also be a real tick 0; `is_empty` tells the two cases apart.
  c.method("head_tick($self)", "Tick of the most recently pushed frame (0 before any).",
           [](const ByteRollbackBuffer& b) { return b.head_tick(); });
  c.method("tail_tick($self)", "Tick of the oldest stored frame, or None.",
           [](const ByteRollbackBuffer& b) { return b.tail_tick(); });
  c.method("check_desync_json($self, tick, remote_hash)",
           "A desync report as JSON when the local snapshot hash of `tick` differs from "
           "`remote_hash`; None when they agree or the tick is not stored.",
           [](const ByteRollbackBuffer& b, uint64_t tick,
              uint64_t remote_hash) -> std::optional<std::string> {
             // None has two meanings here. Where the difference matters, `snapshot_hash` for the
             // same tick is None only if the frame is not stored.
             auto r = b.check_desync(tick, remote_hash);
             if (!r) return std::nullopt;
             return kinetra::recording::desync_json(*r);
           });
  c.method("snapshot_hash($self, tick)", "The snapshot hash of the frame of `tick`, or None.",
           [](const ByteRollbackBuffer& b, uint64_t tick) { return b.snapshot_hash(tick); });
}
