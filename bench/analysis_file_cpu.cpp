// A file through the analyser as a host at 10 frames/s would feed it: decoded in pieces of
// 100 ms, each pushed and both spectra taken for a 640-pixel control of 128 bands. With
// --decode-only the analyser is left out, so the difference of the two is its cost.
// Usage: analysis_file_cpu FILE [--decode-only] [--scale log|linear]
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>

namespace analysis = ZembraFunctions::analysis;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--decode-only] [--scale log|linear]\n", argv[0]);
    return 2;
  }
  bool decode_only = false;
  analysis::FrequencyScale scale = analysis::FrequencyScale::Log;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--decode-only") == 0) decode_only = true;
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc && std::strcmp(argv[++i], "linear") == 0)
      scale = analysis::FrequencyScale::Linear;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  analysis::Analyser analyser(info.samplerate, info.channels, scale);
  const sf_count_t hop = info.samplerate / 10;
  std::vector<float> block(static_cast<std::size_t>(hop * info.channels)), left(analysis::kBins), right(analysis::kBins);
  float sum = 0;
  long frames = 0;
  for (sf_count_t got; (got = sf_readf_float(file, block.data(), hop)) > 0; ++frames) {
    if (decode_only) {
      sum += block[0];
      continue;
    }
    analyser.Push(block.data(), static_cast<std::size_t>(got));
    analyser.Spectrum(640, 128, left, right);
    sum += left[10];
  }
  sf_close(file);
  std::printf("%ld frames (%g)\n", frames, static_cast<double>(sum));
  return 0;
}
