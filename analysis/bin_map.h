// The view's bins from a padded transform's powers: each bin a range of frequencies, its
// value the highest the spectrum reaches over that range.
//
// The spectrum between the transform's points is a curve through them: on each piece between
// two points, a Catmull-Rom cubic through the logs of the four nearest powers. Around a peak
// the log of the power is close to a parabola, which the cubic reproduces, so a tone reads
// its level wherever it falls between points (within 0.02 dB with the analyser's window).
// A bin narrower than a piece (the log scale's low bins) holds a stretch of one cubic, so
// neighbouring bins follow the spectrum's shape instead of repeating one power. A wider bin
// holds whole pieces: their points, and the parabola through the three points round its
// loudest one where that peaks inside the bin, count besides the cubics at its two edges.
//
// The cubic may swing above its points where a point next to them is far lower (a null of
// the spectrum); a curve sampled twice as densely as the window resolves rises at most
// 3 dB above its points, so no piece is taken higher than that above its higher point.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace ZembraFunctions::analysis {

// Map allocates nothing, and neither does Lay: all room is taken by the constructor. Keeps
// scratch space: one BinMap per thread.
class BinMap {
 public:
  static constexpr int kMostBins = 512;

  // For powers of points 0 .. points - 1, point k at k * hz_per_point Hz. Without `vectors`,
  // the plain loops run even where AVX2 would (for tests); the bins come out the same.
  // Throws std::invalid_argument for fewer than 8 points or a spacing that is not positive.
  BinMap(int points, double hz_per_point, bool vectors = true);

  // Lays edges.size() - 1 bins (1 .. kMostBins) over the edges, in Hz, increasing, from 0 to
  // points * hz_per_point. Throws std::invalid_argument for other edges.
  void Lay(std::span<const double> edges);
  int Bins() const { return bins_; }

  // powers: points powers (each the square of a magnitude, 1.0 at full scale); bins: Bins()
  // magnitudes. Throws std::invalid_argument for other sizes.
  void Map(std::span<const float> powers, std::span<float> bins);

 private:
  int points_, bins_ = 0;
  double hz_per_point_;
  bool avx2_ = false;
  // Each bin is two stretches of the curve, each within one cubic piece: the piece its
  // lower edge cuts and the one its upper edge cuts (the same piece twice for a bin inside
  // one). Everything Map reads is laid out by stretch or by point, so it runs as plain loops.
  std::vector<int> point_bins_;   // the points the cubics read
  std::vector<int> first_point_;  // by stretch: where its piece's four points start in point_bins_
  std::vector<float> from_, to_;  // by stretch: where it starts and ends in its piece
  std::vector<std::array<int, 2>> inner_;  // by bin: the points whose peaks it may hold
  std::vector<float> bin_from_, bin_to_;   // by bin: where it starts and ends, in points
  std::vector<int> narrow_, wide_;         // bins with 1 to 7 inner points, and with more
  std::vector<int> inner_bins_;            // both
  // Scratch: the pieces by starting point while laying out; the points' logs, the stretches'
  // pieces and highest values, the bins' loudest inner points, the logs of the three round
  // each (all before, all loudest, all after), and where a peak may lie.
  std::vector<int> pieces_, point_of_;
  std::vector<float> logs_, p0_, p1_, p2_, p3_, highest_value_, trios_, lowest_, highest_;
  std::vector<int> loudest_;
};

}  // namespace ZembraFunctions::analysis
