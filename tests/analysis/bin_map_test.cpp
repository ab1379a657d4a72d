// The bin map: a peak between the transform's points reads its own height in the bin that
// holds it, narrow bins follow the curve instead of repeating one point, the curve never
// swings far above its points, and the vector loops give the plain loops' bins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/bin_map.h"

namespace ZembraFunctions::analysis {
namespace {

constexpr int kPoints = 4096;

// `bins` bins from `from` to `to` points, log-spaced or even, in a map of points 1 Hz apart.
std::vector<double> Edges(int bins, double from, double to, bool log) {
  std::vector<double> edges;
  for (int i = 0; i <= bins; ++i)
    edges.push_back(log ? from * std::pow(to / from, static_cast<double>(i) / bins) : from + (to - from) * i / bins);
  edges.back() = to;
  return edges;
}

std::vector<float> Map(BinMap& map, const std::vector<float>& powers) {
  std::vector<float> bins(static_cast<std::size_t>(map.Bins()));
  map.Map(powers, bins);
  return bins;
}

// A peak of height 1 at `at` points whose log is a parabola: what a window's main lobe is
// close to, and what the cubics and parabolas reproduce exactly.
std::vector<float> Peak(double at, double width = 1.5) {
  std::vector<float> powers(kPoints);
  for (int k = 0; k < kPoints; ++k) powers[k] = static_cast<float>(std::exp(-(k - at) * (k - at) / (width * width)));
  return powers;
}

// The bin whose edges hold x, by the edges themselves.
int BinOf(const std::vector<double>& edges, double x) {
  return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()) - 1;
}

TEST(BinMapTest, APeakBetweenPointsReadsItsHeightInTheBinThatHoldsIt) {
  // Bins a tenth of a point wide up to sixty points wide, and peaks at every quarter and
  // odd offset between points: each lands in its own bin at full height, in either loop.
  const struct {
    double from, to;
    bool log;
  } layouts[] = {{10, 4096, true}, {0, 4096, false}, {100, 400, true}, {0, 300, false}};
  for (const auto& layout : layouts) {
    const std::vector<double> edges = Edges(512, layout.from, layout.to, layout.log);
    for (const bool vectors : {true, false}) {
      BinMap map(kPoints, 1.0, vectors);
      map.Lay(edges);
      for (double at = layout.from + 3.0; at < std::min(layout.to, kPoints - 3.0); at += at < 200 ? 0.3125 : 37.37) {
        const std::vector<float> bins = Map(map, Peak(at));
        const int bin = BinOf(edges, at);
        const auto loudest = std::max_element(bins.begin(), bins.end()) - bins.begin();
        ASSERT_NEAR(20 * std::log10(bins[bin]), 0.0, 0.01) << "a peak at " << at << " points, bin " << bin;
        ASSERT_TRUE(loudest == bin || bins[loudest] == bins[bin]) << "a peak at " << at << " points shows in bin " << loudest;
      }
    }
  }
}

TEST(BinMapTest, NarrowBinsFollowTheCurveRatherThanRepeatOnePoint) {
  // Bins a tenth of a point wide round a peak: were they copies of the nearest point,
  // neighbours would be equal. Up and down the flanks each bin must differ from the next.
  const std::vector<double> edges = Edges(400, 80, 120, false);
  BinMap map(kPoints, 1.0);
  map.Lay(edges);
  const std::vector<float> bins = Map(map, Peak(100.37, 4.0));
  const int peak = BinOf(edges, 100.37);
  for (int j = peak - 60; j < peak; ++j) EXPECT_LT(bins[j], bins[j + 1]) << "bins " << j << " and " << j + 1;
  for (int j = peak + 1; j < peak + 60; ++j) EXPECT_GT(bins[j], bins[j + 1]) << "bins " << j << " and " << j + 1;
}

TEST(BinMapTest, TheCurveRisesNoMoreThanThreeDecibelsAboveItsPoints) {
  // A deep null next to a plateau makes a cubic through the logs swing far up between the
  // plateau's points; no bin may show more than 3 dB above the higher of its piece's points.
  std::vector<float> powers(kPoints, 1e-6f);
  powers[100] = 1e-20f;
  powers[101] = powers[102] = 1e-4f;
  powers[103] = 1e-5f;
  const std::vector<double> edges = Edges(100, 100, 104, false);
  BinMap map(kPoints, 1.0);
  map.Lay(edges);
  const std::vector<float> bins = Map(map, powers);
  const float highest = *std::max_element(bins.begin(), bins.end());
  EXPECT_LE(20 * std::log10(highest), -40.0 + 10 * std::log10(2.0) + 1e-3);
  EXPECT_GT(20 * std::log10(highest), -40.0) << "the curve between two equal points rises above them";
}

TEST(BinMapTest, TheVectorLoopsGiveThePlainLoopsBins) {
  // Spectra with a single loud point at every offset into the low bins, and random ones, on
  // layouts whose bins lie differently on the points: a bin's maximum taken over one value
  // too many or too few shows.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (const bool log : {true, false})
    for (const int bins : {512, 468, 117, 8}) {
      const std::vector<double> edges = Edges(bins, log ? 20.0 / 2.7 : 0.0, kPoints, log);
      BinMap vectors(kPoints, 1.0), plain(kPoints, 1.0, false);
      vectors.Lay(edges);
      plain.Lay(edges);
      std::vector<float> powers(kPoints);
      for (int round = 0; round < 400; ++round) {
        if (round < 300) {
          std::fill(powers.begin(), powers.end(), 1e-6f);
          powers[static_cast<std::size_t>(round * 7 % 2000)] = 1.0f;
        } else {
          for (float& p : powers) p = uniform(random) * uniform(random);
        }
        ASSERT_EQ(Map(vectors, powers), Map(plain, powers)) << bins << (log ? " log" : " linear") << " bins, round " << round;
      }
    }
}

TEST(BinMapTest, SilenceIsZeroAndWrongSizesAndEdgesAreRefused) {
  BinMap map(kPoints, 1.0);
  map.Lay(Edges(512, 0, kPoints, false));
  for (const float bin : Map(map, std::vector<float>(kPoints))) ASSERT_EQ(bin, 0.0f);
  std::vector<float> powers(kPoints), bins(512), short_bins(511), long_powers(kPoints + 1);
  EXPECT_THROW(map.Map(powers, short_bins), std::invalid_argument);
  EXPECT_THROW(map.Map(long_powers, bins), std::invalid_argument);
  const std::vector<double> one{0.0}, falling{0.0, 20.0, 10.0}, beyond{0.0, 2.0 * kPoints}, negative{-1.0, 10.0};
  for (const std::vector<double>* edges : {&one, &falling, &beyond, &negative}) EXPECT_THROW(map.Lay(*edges), std::invalid_argument);
  EXPECT_THROW(map.Lay(Edges(513, 0, kPoints, false)), std::invalid_argument);
  EXPECT_THROW(BinMap(4, 1.0), std::invalid_argument);
  EXPECT_THROW(BinMap(kPoints, 0.0), std::invalid_argument);
}

}  // namespace
}  // namespace ZembraFunctions::analysis
