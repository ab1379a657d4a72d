// The ring of recent frames.
#include "analysis/sample_history.h"

#include <algorithm>
#include <stdexcept>

namespace ZembraFunctions::player {

SampleHistory::SampleHistory(std::size_t capacity_frames, analysis::Analyser* tap)
    : capacity_(capacity_frames), ring_(2 * capacity_frames), tap_(tap) {
  if (capacity_frames == 0) throw std::invalid_argument("a sample history holds at least one frame");
}

std::int64_t SampleHistory::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void SampleHistory::Append(std::span<const float> stereo) {
  if (tap_) tap_->Push(stereo);
  std::size_t frames = stereo.size() / 2;
  // Only the newest capacity_ frames can be kept.
  if (frames > capacity_) {
    stereo = stereo.subspan(2 * (frames - capacity_));
    std::lock_guard lock(mutex_);
    written_ += static_cast<std::int64_t>(frames - capacity_);
    frames = capacity_;
  }
  std::lock_guard lock(mutex_);
  std::size_t at = static_cast<std::size_t>(written_ % static_cast<std::int64_t>(capacity_));
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(frames - done, capacity_ - at);
    std::copy_n(stereo.begin() + static_cast<std::ptrdiff_t>(2 * done), 2 * n, ring_.begin() + static_cast<std::ptrdiff_t>(2 * at));
    done += n;
    at = (at + n) % capacity_;
  }
  written_ += static_cast<std::int64_t>(frames);
}

void SampleHistory::Skip(std::int64_t frames) {
  if (tap_) tap_->PushSilence(frames);
  std::lock_guard lock(mutex_);
  const auto capacity = static_cast<std::int64_t>(capacity_);
  // The slots of skipped frames still in reach would show stale audio; they are silenced.
  for (std::int64_t f = std::max(written_, written_ + frames - capacity); f < written_ + frames; ++f) {
    const std::size_t at = 2 * static_cast<std::size_t>(f % capacity);
    ring_[at] = ring_[at + 1] = 0.0f;
  }
  written_ += std::max<std::int64_t>(frames, 0);
}

void SampleHistory::Reset() {
  std::lock_guard lock(mutex_);
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  written_ = 0;
}

void SampleHistory::Read(std::int64_t first, std::span<float> left, std::span<float> right) const {
  const auto count = static_cast<std::int64_t>(std::min(left.size(), right.size()));
  const auto capacity = static_cast<std::int64_t>(capacity_);
  std::lock_guard lock(mutex_);
  const std::int64_t oldest = std::max<std::int64_t>(0, written_ - capacity);
  // Frames in reach form one stretch [from, to) of the request; the rest is silence.
  const std::int64_t from = std::clamp(oldest - first, std::int64_t{0}, count);
  const std::int64_t to = std::clamp(written_ - first, from, count);
  std::fill(left.begin(), left.begin() + from, 0.0f);
  std::fill(right.begin(), right.begin() + from, 0.0f);
  std::fill(left.begin() + to, left.begin() + count, 0.0f);
  std::fill(right.begin() + to, right.begin() + count, 0.0f);
  // The stretch wraps round the ring at most once: split each run without a division per frame.
  for (std::int64_t i = from; i < to;) {
    const std::int64_t at = (first + i) % capacity;
    const std::int64_t n = std::min(to - i, capacity - at);
    const float* in = ring_.data() + 2 * at;
    float* l = left.data() + i;
    float* r = right.data() + i;
    for (std::int64_t k = 0; k < n; ++k) {
      l[k] = in[2 * k];
      r[k] = in[2 * k + 1];
    }
    i += n;
  }
}

}  // namespace ZembraFunctions::player
