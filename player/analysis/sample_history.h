// The most recent stretch of played audio: what playback sends again after a pause, and
// what it hands on to the view's analyser as it is played.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>

namespace ZembraFunctions::player {

// A ring of the last Capacity() stereo frames. One thread may append while another reads.
class SampleHistory {
 public:
  // Frames appended or skipped are pushed into `tap` as well (a stereo analyser, which
  // must outlive the history), so its frame count follows Written() when both start over
  // together (Reset here, Reformat there).
  explicit SampleHistory(std::size_t capacity_frames = std::size_t{1} << 17, analysis::Analyser* tap = nullptr);

  std::size_t Capacity() const { return capacity_; }
  // Frames appended since the start.
  std::int64_t Written() const;

  // Appends interleaved stereo frames.
  void Append(std::span<const float> stereo);
  // Counts frames as written without storing them; they read as silence.
  void Skip(std::int64_t frames);
  // Forgets everything, for the next file: Written() is 0 again and all reads silence.
  // Nothing may append meanwhile (stop the playback that feeds it first).
  void Reset();

  // Splits frames first .. first + left.size() - 1 into the two channels. Frames not yet
  // written, before the start, or already overwritten read as silence.
  void Read(std::int64_t first, std::span<float> left, std::span<float> right) const;

 private:
  std::size_t capacity_;
  std::vector<float> ring_;  // interleaved; frame n lives at n % capacity_
  std::int64_t written_ = 0;
  mutable std::mutex mutex_;
  analysis::Analyser* tap_;
};

}  // namespace ZembraFunctions::player
