// How long after a tone starts in the sound server's sink a visualiser's first frame shows
// it. Plays silence with tones into the sink at a low latency, noting when each tone's first
// sample is played (the time of the write plus the latency the server reports for it), while
// the visualiser given after -- runs with its frames on our stdin: zembra-player's raw RGBA
// frames (--player WIDTHxHEIGHT:spectrum or :scope) or cava's ASCII bars (--cava). Each
// frame is stamped as it arrives. Where a tone falls between two frames decides most of its
// delay, so the tones' onsets are spread evenly over the frame period (10 frames/s), each
// placed to the sample from the frames seen so far, rather than left to chance. With --lax
// the tones are played at the server's default latency, as a file player would, so the
// sink renders as often as the visualiser asks. Prints each tone's delay in ms, then the
// median.
// Usage: capture_latency [--tones N] [--sink NAME] [--lax] (--player WxH:VIEW | --cava) -- COMMAND...
#include <pulse/error.h>
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <csignal>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr double kToneHz = 1000, kToneSeconds = 0.3;

struct Frame {
  Clock::time_point at;
  double level;  // how much of the tone it shows: 0 for none
};

// What a frame of the visualiser's output shows.
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads the next frame from fd; false at the end.
  virtual bool Next(int fd, double& level) = 0;
};

bool ReadAll(int fd, char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = read(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// zembra-player's raw frames: a spectrum shows a tone as a tall bar, a scope as dots away
// from the middle row.
class PlayerFrames final : public Reader {
 public:
  PlayerFrames(int width, int height, bool scope)
      : width_(width), height_(height), scope_(scope), bytes_(static_cast<std::size_t>(width) * height * 4) {}
  bool Next(int fd, double& level) override {
    if (!ReadAll(fd, bytes_.data(), bytes_.size())) return false;
    auto at = [&](int x, int y) {
      std::uint32_t p;
      std::memcpy(&p, bytes_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4, 4);
      return p & 0xffffffu;
    };
    if (!background_) {
      // The first frame is of silence: its commonest colour is the background.
      std::map<std::uint32_t, int> counts;
      for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) ++counts[at(x, y)];
      background_ = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    }
    int tallest = 0, away = 0;
    for (int x = 0; x < width_; ++x) {
      int ink = 0;
      for (int y = 0; y < height_; ++y) {
        if (at(x, y) == *background_) continue;
        ++ink;
        away += std::abs(y - height_ / 2) > height_ / 8;
      }
      tallest = std::max(tallest, ink);
    }
    level = scope_ ? static_cast<double>(away) / width_ : static_cast<double>(tallest) / height_;
    return true;
  }

 private:
  int width_, height_;
  bool scope_;
  std::vector<char> bytes_;
  std::optional<std::uint32_t> background_;
};

// cava's ASCII frames: bars separated by ';', a frame a line; its highest bar.
class CavaFrames final : public Reader {
 public:
  bool Next(int fd, double& level) override {
    std::string line;
    for (char c; ;) {
      if (read(fd, &c, 1) != 1) return false;
      if (c == '\n') break;
      line += c;
    }
    level = 0;
    std::istringstream in(line);
    for (std::string bar; std::getline(in, bar, ';');)
      if (!bar.empty()) level = std::max(level, std::atof(bar.c_str()) / 1000.0);
    return true;
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int tones = 15;
  bool lax = false;
  std::string sink = "bench";
  std::unique_ptr<Reader> reader;
  int command = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tones" && i + 1 < argc) {
      tones = std::atoi(argv[++i]);
    } else if (a == "--lax") {
      lax = true;
    } else if (a == "--sink" && i + 1 < argc) {
      sink = argv[++i];
    } else if (a == "--player" && i + 1 < argc) {
      int w = 0, h = 0;
      char view[16] = {};
      if (std::sscanf(argv[++i], "%dx%d:%15s", &w, &h, view) != 3) return 2;
      reader = std::make_unique<PlayerFrames>(w, h, std::string(view) == "scope");
    } else if (a == "--cava") {
      reader = std::make_unique<CavaFrames>();
    } else if (a == "--") {
      command = i + 1;
      break;
    }
  }
  if (!reader || command < 0 || command >= argc) {
    std::fprintf(stderr, "usage: %s [--tones N] [--sink NAME] (--player WxH:VIEW | --cava) -- COMMAND...\n", argv[0]);
    return 2;
  }

  // The sink plays at a low latency, so a tone is played soon after it is written and
  // the visualisers' own delays are what is measured.
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
  const std::uint32_t ten_ms = kRate / 100 * 8;
  const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), lax ? static_cast<std::uint32_t>(-1) : ten_ms,
                            static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
  int error = 0;
  pa_simple* out = pa_simple_new(nullptr, "capture_latency", PA_STREAM_PLAYBACK, sink.c_str(), "tones", &spec, nullptr, &attr, &error);
  if (!out) {
    std::fprintf(stderr, "capture_latency: %s\n", pa_strerror(error));
    return 1;
  }
  constexpr int kPiece = kRate / 200;  // 5 ms
  std::vector<float> piece(2 * kPiece);
  std::int64_t n = 0;            // samples written
  std::int64_t tone_from = -1;   // the sample the current tone starts at
  // Writes the next piece: silence, but for samples from tone_from on, the tone's first
  // kToneSeconds.
  auto write = [&] {
    for (int i = 0; i < kPiece; ++i, ++n) {
      const std::int64_t k = n - tone_from;
      const bool tone = tone_from >= 0 && k >= 0 && k < static_cast<std::int64_t>(kToneSeconds * kRate);
      const float s = tone ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * kToneHz * static_cast<double>(k) / kRate)) : 0.0f;
      piece[2 * i] = piece[2 * i + 1] = s;
    }
    if (pa_simple_write(out, piece.data(), piece.size() * sizeof(float), &error) < 0) throw std::runtime_error(pa_strerror(error));
  };
  // When sample k will be played: the last sample written is played `latency` from now.
  auto played_at = [&](std::int64_t k) {
    const pa_usec_t latency = pa_simple_get_latency(out, &error);
    const auto now = Clock::now();
    return now + std::chrono::microseconds(latency) - std::chrono::microseconds((n - 1 - k) * 1000000 / kRate);
  };

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t child = -1;
  if (posix_spawnp(&child, argv[command], &actions, nullptr, argv + command, environ) != 0) {
    std::fprintf(stderr, "capture_latency: cannot start %s\n", argv[command]);
    return 1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);

  std::mutex mutex;
  std::vector<Frame> frames;
  std::thread reading([&] {
    double level = 0;
    while (reader->Next(pipe_fds[0], level)) {
      const auto at = Clock::now();
      std::lock_guard lock(mutex);
      frames.push_back({at, level});
    }
  });

  std::vector<Clock::time_point> onsets;
  // The tones' phases after a frame, spread evenly over the period, in a shuffled order.
  constexpr auto kPeriod = std::chrono::milliseconds(100);
  std::mt19937 random(std::random_device{}());
  std::vector<double> phases;
  for (int t = 0; t < tones; ++t) phases.push_back((t + 0.5) / tones);
  std::shuffle(phases.begin(), phases.end(), random);
  try {
    // Silence while the visualiser starts.
    for (int i = 0; i < 4 * 200; ++i) write();
    for (int t = 0; t < tones; ++t) {
      // A quiet stretch after the last tone, then the next frame period's moment at the
      // tone's phase, counted from the newest frame seen, and the sample played then.
      for (int i = 0; i < 500; ++i) write();
      Clock::time_point frame;
      {
        std::lock_guard lock(mutex);
        if (frames.empty()) throw std::runtime_error("the visualiser shows no frames");
        frame = frames.back().at;
      }
      const auto base = played_at(n - 1) + std::chrono::milliseconds(200);
      auto onset = frame + std::chrono::duration_cast<Clock::duration>(kPeriod * phases[static_cast<std::size_t>(t)]);
      while (onset < base) onset += kPeriod;
      const auto ahead = std::chrono::duration<double>(onset - played_at(n - 1)).count();
      tone_from = n - 1 + static_cast<std::int64_t>(std::llround(ahead * kRate));
      onsets.push_back(played_at(tone_from));
      while (n < tone_from + static_cast<std::int64_t>(kToneSeconds * kRate)) write();
    }
    for (int i = 0; i < 200; ++i) write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "capture_latency: %s\n", e.what());
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  reading.join();
  pa_simple_free(out);

  // A frame shows the tone when it reaches a quarter of the loudest level any frame shows, the
  // frame before it did not (a bar may still be falling from the tone before).
  double loudest = 0;
  for (const Frame& f : frames) loudest = std::max(loudest, f.level);
  std::vector<double> delays;
  for (const auto onset : onsets) {
    // The first such frame from a little before the onset (a monitor may hear a sink's
    // audio before its time) to the tone's end.
    for (std::size_t i = 1; i < frames.size(); ++i) {
      const Frame& f = frames[i];
      if (f.at < onset - std::chrono::milliseconds(50) || f.at > onset + std::chrono::milliseconds(1000)) continue;
      if (f.level < loudest / 4 || frames[i - 1].level >= loudest / 4) continue;
      delays.push_back(std::chrono::duration<double, std::milli>(f.at - onset).count());
      break;
    }
  }
  if (delays.empty()) {
    std::fprintf(stderr, "capture_latency: no frame showed a tone (%zu frames, loudest %.3f)\n", frames.size(), loudest);
    return 1;
  }
  for (const double d : delays) std::printf("%.1f ", d);
  std::printf("\nmedian %.1f ms of %zu tones (%zu shown), %zu frames\n", Median(delays), onsets.size(), delays.size(),
              frames.size());
  return 0;
}
