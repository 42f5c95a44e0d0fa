// The most recent frames of a networked deterministic simulation: per tick, the state snapshot
// and every peer's commands; hashes of snapshots for desynchronisation checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/common/memory.hpp"

namespace kinetra::recording {

using ByteSeq = std::vector<uint8_t>;

template <class Cmd>
struct Frame {
  uint64_t tick = 0;
  ByteSeq snapshot;
  std::unordered_map<uint64_t, Cmd> inputs;
};

struct DesyncReport {
  uint64_t tick = 0;
  uint64_t local_hash = 0;
  uint64_t remote_hash = 0;
};

/// The snapshot hash that peers compare: FNV-1a's offset basis and order of operations with the
/// multiplier 0x100000003d811.
uint64_t snapshot_hash_of(const ByteSeq& bytes);

std::string frame_json(const Frame<ByteSeq>& f);
std::string desync_json(const DesyncReport& r);

/// A ring of at most max(capacity, 1) frames, oldest first.
template <class Cmd>
class RollbackBuffer {
 public:
  explicit RollbackBuffer(uint64_t capacity) : capacity_(capacity) {
    require_memory(capacity, sizeof(Frame<Cmd>));
    ring_.reserve(capacity);
  }

  void push_frame(Frame<Cmd> f) {
    const size_t cap = capacity_ == 0 ? 1 : capacity_;
    head_tick_ = f.tick;
    if (count_ < cap) {
      if (ring_.size() < cap && count_ == ring_.size())
        ring_.push_back(std::move(f));
      else
        ring_[(start_ + count_) % cap] = std::move(f);
      ++count_;
    } else {
      ring_[start_] = std::move(f);  // the oldest frame gives way
      start_ = (start_ + 1) % cap;
    }
  }

  /// The oldest stored frame of that tick.
  const Frame<Cmd>* find(uint64_t tick) const {
    for (size_t i = 0; i < count_; ++i) {
      const Frame<Cmd>& f = at(i);
      if (f.tick == tick) return &f;
    }
    return nullptr;
  }

  std::optional<uint64_t> snapshot_hash(uint64_t tick) const {
    const Frame<Cmd>* f = find(tick);
    if (!f) return std::nullopt;
    return snapshot_hash_of(f->snapshot);
  }

  std::optional<DesyncReport> check_desync(uint64_t tick, uint64_t remote_hash) const {
    std::optional<uint64_t> local = snapshot_hash(tick);
    if (!local || *local == remote_hash) return std::nullopt;
    return DesyncReport{tick, *local, remote_hash};
  }

  size_t len() const { return count_; }
  bool is_empty() const { return count_ == 0; }
  uint64_t head_tick() const { return head_tick_; }
  std::optional<uint64_t> tail_tick() const {
    if (count_ == 0) return std::nullopt;
    return at(0).tick;
  }
  uint64_t capacity() const { return capacity_; }

 private:
  // i-th stored frame, counting from the oldest.
  const Frame<Cmd>& at(size_t i) const {
    const size_t cap = capacity_ == 0 ? 1 : capacity_;
    return ring_[(start_ + i) % cap];
  }

  std::vector<Frame<Cmd>> ring_;
  size_t start_ = 0;
  size_t count_ = 0;
  uint64_t head_tick_ = 0;
  uint64_t capacity_;
};

using ByteRollbackBuffer = RollbackBuffer<ByteSeq>;

}  // namespace kinetra::recording
