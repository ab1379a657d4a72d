// The newest pushed audio, folded to two rows, for one producer (the audio thread) and one
// reader (the control's thread) that never wait for each other.
//
// The producer announces the frames it is about to overwrite, writes them, then publishes
// them; the reader copies what it wants and afterwards checks what has been announced since,
// so a frame overwritten while it was being copied is known and read as silence. Samples are
// atomics, stored with release and loaded with acquire (plain moves on x86-64): a reader that
// sees a new sample also sees the announcement before it, so the copy is a race the reader
// detects, not undefined behaviour, and without fences, which ThreadSanitizer cannot follow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ZembraFunctions::analysis {

class SampleRing {
 public:
  // Room for at least `frames` frames (a power of two is taken), one row or two.
  SampleRing(std::size_t frames, bool stereo);

  std::size_t Capacity() const { return capacity_; }
  bool Stereo() const { return right_ != nullptr; }
  // Frames published since the start. Any thread.
  std::int64_t Written() const { return written_.load(std::memory_order_acquire); }

  // Producer: frames [Written(), Written() + count) get their samples from write(i, left,
  // right) for i = 0 .. count - 1 (right is ignored for one row), then are published. Of
  // more frames than the ring holds only the newest are written; the rest count as
  // overwritten at once.
  template <typename Write>
  void Append(std::size_t count, Write write);
  // Producer: frames of silence.
  void AppendSilence(std::int64_t count);
  // Neither producer nor reader may run: forgets everything, Written() is 0 again.
  void Reset();

  // Reader: frames first .. first + left.size() - 1 of each row (of the one row into both,
  // for one row); with right empty, only the left row. Frames not yet written, before the
  // start, or overwritten before or while they were read come out as silence. Returns the
  // first of them not yet written: those before it read as they will always read.
  std::int64_t Read(std::int64_t first, std::span<float> left, std::span<float> right) const;

 private:
  void CopyRow(const float* row, std::int64_t first, std::size_t count, float* out) const;

  std::size_t capacity_, mask_;
  std::unique_ptr<float[]> left_, right_;
  // reserved_ runs ahead of written_ while the producer writes: frames below reserved_ -
  // capacity_ may have been overwritten.
  std::atomic<std::int64_t> reserved_{0}, written_{0};
};

template <typename Write>
void SampleRing::Append(std::size_t count, Write write) {
  std::int64_t at = written_.load(std::memory_order_relaxed);
  std::size_t skipped = 0;
  if (count > capacity_) skipped = count - capacity_;
  const std::int64_t end = at + static_cast<std::int64_t>(count);
  reserved_.store(end, std::memory_order_relaxed);
  at += static_cast<std::int64_t>(skipped);
  // The rows and the mask in locals: the compiler cannot tell the samples' stores from
  // stores to the members, and would read these again for every frame.
  float* const left = left_.get();
  float* const right = right_.get();
  const std::size_t mask = mask_;
  // Released, so that a reader that sees the sample sees the announcement above too.
  auto store = [](float* slot, float v) { std::atomic_ref<float>(*slot).store(v, std::memory_order_release); };
  if (right) {
    for (std::size_t i = skipped; i < count; ++i, ++at) {
      float l = 0.0f, r = 0.0f;
      write(i, l, r);
      const std::size_t slot = static_cast<std::size_t>(at) & mask;
      store(left + slot, l);
      store(right + slot, r);
    }
  } else {
    for (std::size_t i = skipped; i < count; ++i, ++at) {
      float l = 0.0f, r = 0.0f;
      write(i, l, r);
      store(left + (static_cast<std::size_t>(at) & mask), l);
    }
  }
  written_.store(end, std::memory_order_release);
}

}  // namespace ZembraFunctions::analysis
