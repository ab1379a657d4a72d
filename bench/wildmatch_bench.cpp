// Speed of WildMatch beside the plain two-cursor algorithm, glibc fnmatch
// (same meaning for patterns without '[' under FNM_NOESCAPE) and memmem.
// Benchmarks are named Group/Case/Matcher; compare lines of one case within
// one run of a Release build.
#include <ZembraFunctions/wildcard/wildmatch.h>

#include <fnmatch.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/reference_wildmatch.h"

namespace {

using ZembraFunctions::testing::ReferenceWildMatch;

enum class Matcher { kWildMatch, kPlain, kFnmatch };

template <Matcher kMatcher>
bool Call(const char* wild, const char* text) {
  if constexpr (kMatcher == Matcher::kWildMatch) return WildMatch(wild, text);
  if constexpr (kMatcher == Matcher::kPlain) return ReferenceWildMatch(wild, text);
  if constexpr (kMatcher == Matcher::kFnmatch) return fnmatch(wild, text, FNM_NOESCAPE) == 0;
}

// A few thousand file names of about 20 bytes in the shapes a player sees.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    static const char* const kShapes[] = {
        "track-%04d-live.flac", "track-%04d-studio.mp3", "notes-%04d.txt",    "mixtape-%02d-side-a.ogg",
        "IMG_%05d.jpeg",        "readme-%03d.txt.bak",   "remix-%04d.flac",   "track-%04d-mix.flac",
        "podcast-%04d.m4a",     "cover-%04d-back.png",
    };
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> shape(0, 9);
    std::uniform_int_distribution<int> number(0, 9999);
    std::vector<std::string> out;
    char buffer[64];
    for (int i = 0; i < 4000; ++i) {
      snprintf(buffer, sizeof buffer, kShapes[shape(rng)], number(rng));
      out.emplace_back(buffer);
    }
    return out;
  }();
  return names;
}

template <Matcher kMatcher>
void BM_Names(benchmark::State& state, std::vector<const char*> wilds) {
  const std::vector<std::string>& names = Names();
  for (auto _ : state) {
    int hits = 0;
    for (const char* wild : wilds) {
      for (const std::string& name : names) hits += Call<kMatcher>(wild, name.c_str());
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size() * wilds.size()));
}

// 1 MB of lower-case words with the needle only near the end.
const std::string& LongText() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter(0, 26);
    std::string out(1 << 20, ' ');
    for (char& c : out) {
      const int l = letter(rng);
      c = l == 26 ? ' ' : static_cast<char>('a' + l);
    }
    out.replace(out.size() - 100, 6, "needle");
    return out;
  }();
  return text;
}

void BM_LongText_WildMatch(benchmark::State& state) {
  const std::string& text = LongText();
  for (auto _ : state) benchmark::DoNotOptimize(WildMatch("*needle*", text.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LongText_WildMatch)->Unit(benchmark::kMicrosecond);

void BM_LongText_Memmem(benchmark::State& state) {
  const std::string& text = LongText();
  for (auto _ : state) benchmark::DoNotOptimize(memmem(text.data(), text.size(), "needle", 6));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LongText_Memmem)->Unit(benchmark::kMicrosecond);

void BM_LongText_Plain(benchmark::State& state) {
  const std::string& text = LongText();
  for (auto _ : state) benchmark::DoNotOptimize(ReferenceWildMatch("*needle*", text.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LongText_Plain)->Unit(benchmark::kMicrosecond);

// '*' and 200 bytes "a?a?...a?ab" that keep almost matching 100 KB of 'a'.
std::string AlmostMatching() {
  std::string segment;
  for (int i = 0; i < 100; ++i) segment += "a?";
  segment.back() = 'b';
  return segment;
}

template <Matcher kMatcher>
void BM_Pathological(benchmark::State& state, bool middle) {
  std::string wild = "*";
  wild += AlmostMatching();
  if (middle) wild += '*';
  const std::string text(100 * 1024, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(Call<kMatcher>(wild.c_str(), text.c_str()));
}

// '*', a run of '?', then 'a*' over a text of 'b': the search never finds the
// one literal byte. The plain algorithm steps through the whole run at every
// place, so it is only measured on the smallest case.
template <Matcher kMatcher>
void BM_LongRunOfAny(benchmark::State& state, std::size_t run, std::size_t text_size) {
  // Appended rather than concatenated, which GCC 12 misreads at -O3.
  std::string wild = "*";
  wild.append(run, '?');
  wild += "a*";
  const std::string text(text_size, 'b');
  for (auto _ : state) benchmark::DoNotOptimize(Call<kMatcher>(wild.c_str(), text.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Registered at start-up: the benchmark macros cannot name template instances.
const bool kRegistered = [] {
  struct NameSet {
    const char* label;
    std::vector<const char*> wilds;
  };
  const NameSet sets[] = {
      {"all_four", {"*.txt", "track-*-live.*", "*mix*flac", "track-00?\?-*"}},
      {"*.txt", {"*.txt"}},
      {"track-*-live.*", {"track-*-live.*"}},
      {"*mix*flac", {"*mix*flac"}},
      {"track-00?\?-*", {"track-00?\?-*"}},
  };
  for (const NameSet& set : sets) {
    const std::string prefix = std::string("Names/") + set.label + "/";
    benchmark::RegisterBenchmark((prefix + "WildMatch").c_str(), BM_Names<Matcher::kWildMatch>, set.wilds);
    benchmark::RegisterBenchmark((prefix + "Plain").c_str(), BM_Names<Matcher::kPlain>, set.wilds);
    benchmark::RegisterBenchmark((prefix + "fnmatch").c_str(), BM_Names<Matcher::kFnmatch>, set.wilds);
  }
  // Last: the segment is anchored at the end. Middle: a star follows it, so it is searched.
  for (const bool middle : {false, true}) {
    const std::string prefix = std::string("Pathological/") + (middle ? "middle" : "last") + "/";
    benchmark::RegisterBenchmark((prefix + "WildMatch").c_str(), BM_Pathological<Matcher::kWildMatch>, middle)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "Plain").c_str(), BM_Pathological<Matcher::kPlain>, middle)
        ->Unit(benchmark::kMicrosecond);
  }
  struct RunCase {
    const char* label;
    std::size_t run;
    std::size_t text_size;
    bool with_plain;
  };
  const RunCase runs[] = {
      {"1000_in_100KB", 1000, 100 << 10, true},
      {"20000_in_1MB", 20000, 1 << 20, false},
      {"1M_in_4MB", 1 << 20, 4 << 20, false},
  };
  for (const RunCase& c : runs) {
    const std::string prefix = std::string("LongRunOfAny/") + c.label + "/";
    benchmark::RegisterBenchmark((prefix + "WildMatch").c_str(), BM_LongRunOfAny<Matcher::kWildMatch>, c.run,
                                 c.text_size)
        ->Unit(benchmark::kMicrosecond);
    if (c.with_plain) {
      benchmark::RegisterBenchmark((prefix + "Plain").c_str(), BM_LongRunOfAny<Matcher::kPlain>, c.run, c.text_size)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
