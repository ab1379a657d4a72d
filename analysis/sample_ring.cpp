// The ring of pushed frames.
#include "sample_ring.h"

#include <algorithm>
#include <bit>

namespace ZembraFunctions::analysis {

SampleRing::SampleRing(std::size_t frames, bool stereo)
    : capacity_(std::bit_ceil(std::max<std::size_t>(frames, 2))),
      mask_(capacity_ - 1),
      // Left uninitialised: a slot is read only once a frame has been written to it.
      left_(std::make_unique_for_overwrite<float[]>(capacity_)),
      right_(stereo ? std::make_unique_for_overwrite<float[]>(capacity_) : nullptr) {
  static_assert(std::atomic_ref<float>::is_always_lock_free, "samples are read and written without locks");
}

void SampleRing::AppendSilence(std::int64_t count) {
  if (count <= 0) return;
  // Beyond a ring's worth, silence only moves the count on.
  const std::int64_t beyond = std::max<std::int64_t>(0, count - static_cast<std::int64_t>(capacity_));
  if (beyond > 0) {
    const std::int64_t at = written_.load(std::memory_order_relaxed) + beyond;
    reserved_.store(at, std::memory_order_relaxed);
    written_.store(at, std::memory_order_release);
  }
  Append(static_cast<std::size_t>(count - beyond), [](std::size_t, float&, float&) {});
}

void SampleRing::Reset() {
  // The old samples stay, unread: Read takes only frames written since.
  reserved_.store(0, std::memory_order_relaxed);
  written_.store(0, std::memory_order_release);
}

void SampleRing::CopyRow(const float* row, std::int64_t first, std::size_t count, float* out) const {
  // The stretch wraps round the ring at most once.
  for (std::size_t i = 0; i < count;) {
    const std::size_t slot = static_cast<std::size_t>(first + static_cast<std::int64_t>(i)) & mask_;
    const std::size_t n = std::min(count - i, capacity_ - slot);
    for (std::size_t k = 0; k < n; ++k)
      out[i + k] = std::atomic_ref<const float>(row[slot + k]).load(std::memory_order_acquire);
    i += n;
  }
}

std::int64_t SampleRing::Read(std::int64_t first, std::span<float> left, std::span<float> right) const {
  const bool both = !right.empty();
  const auto count = static_cast<std::int64_t>(both ? std::min(left.size(), right.size()) : left.size());
  const auto capacity = static_cast<std::int64_t>(capacity_);
  const std::int64_t written = written_.load(std::memory_order_acquire);
  // Frames in reach form one stretch [from, to) of the request; the rest is silence.
  const std::int64_t oldest = std::max<std::int64_t>(0, written - capacity);
  std::int64_t from = std::clamp(oldest - first, std::int64_t{0}, count);
  const std::int64_t to = std::clamp(written - first, from, count);
  const auto n = static_cast<std::size_t>(to - from);
  CopyRow(left_.get(), first + from, n, left.data() + from);
  if (both) CopyRow(right_ ? right_.get() : left_.get(), first + from, n, right.data() + from);
  // What the producer announced since: frames it may have overwritten during the copy. (A
  // sample loaded above that a later push wrote brings that push's announcement with it.)
  const std::int64_t overwritten = reserved_.load(std::memory_order_relaxed) - capacity;
  from = std::clamp(std::max(from, overwritten - first), from, to);
  for (const std::span<float> row : {left, right}) {
    if (row.empty()) continue;
    std::fill(row.begin(), row.begin() + from, 0.0f);
    std::fill(row.begin() + to, row.begin() + count, 0.0f);
  }
  return first + to;
}

}  // namespace ZembraFunctions::analysis
