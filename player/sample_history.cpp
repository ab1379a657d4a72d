// The ring of recent frames.
#include "sample_history.h"

#include <algorithm>
#include <stdexcept>

namespace zembra_player {

// The ring holds interleaved left and right samples, and frame f, counted from 0, lives in slot f
// % capacity_, which starts at index 2 * slot.
SampleHistory::SampleHistory(std::size_t capacity_frames) : capacity_(capacity_frames), ring_(2 * capacity_frames) {
  if (capacity_frames == 0) throw std::invalid_argument("a sample history holds at least one frame");
}

std::int64_t SampleHistory::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void SampleHistory::Append(std::span<const float> stereo) {
  std::size_t frames = stereo.size() / 2;
  // Only the newest capacity_ frames can be kept.
  if (frames > capacity_) {
    stereo = stereo.subspan(2 * (frames - capacity_));
    std::lock_guard lock(mutex_);
    // Dropped frames still count, so the kept ones land in the slots their numbers give: with
    // capacity 4 and 2 written, appending 6 moves written_ to 4 and stores frames 4 to 7.
    written_ += static_cast<std::int64_t>(frames - capacity_);
    frames = capacity_;
  }
  std::lock_guard lock(mutex_);
  std::size_t at = static_cast<std::size_t>(written_ % static_cast<std::int64_t>(capacity_));
  for (std::size_t done = 0; done < frames;) {
    // A run stops at the ring's end and the rest goes on from slot 0: with capacity 8 and at = 6,
    // 5 frames copy as 2, then 3.
    const std::size_t n = std::min(frames - done, capacity_ - at);
    std::copy_n(stereo.begin() + static_cast<std::ptrdiff_t>(2 * done), 2 * n, ring_.begin() + static_cast<std::ptrdiff_t>(2 * at));
    done += n;
    at = (at + n) % capacity_;
  }
  written_ += static_cast<std::int64_t>(frames);
}

void SampleHistory::Skip(std::int64_t frames) {
  std::lock_guard lock(mutex_);
  const auto capacity = static_cast<std::int64_t>(capacity_);
  // The slots of skipped frames still in reach would show stale audio; they are silenced.
  for (std::int64_t f = std::max(written_, written_ + frames - capacity); f < written_ + frames; ++f) {
    const std::size_t at = 2 * static_cast<std::size_t>(f % capacity);
    ring_[at] = ring_[at + 1] = 0.0f;
  }
  // A negative count leaves written_ alone, and the loop above does not run for it either.
  written_ += std::max<std::int64_t>(frames, 0);
}

void SampleHistory::Reset() {
  std::lock_guard lock(mutex_);
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  written_ = 0;
}

void SampleHistory::Read(std::int64_t first, std::span<float> left, std::span<float> right) const {
  const std::size_t count = std::min(left.size(), right.size());
  std::lock_guard lock(mutex_);
  // With capacity 8 and 10 written, frames 2 to 9 can be read; others, negative numbers included,
  // give silence.
  const std::int64_t oldest = std::max<std::int64_t>(0, written_ - static_cast<std::int64_t>(capacity_));
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t frame = first + static_cast<std::int64_t>(i);
    if (frame < oldest || frame >= written_) {
      left[i] = right[i] = 0.0f;
      continue;
    }
    const std::size_t at = 2 * static_cast<std::size_t>(frame % static_cast<std::int64_t>(capacity_));
    left[i] = ring_[at];
    right[i] = ring_[at + 1];
  }
}

}  // namespace zembra_player
