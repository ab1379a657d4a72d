// Decoding files with libsndfile into stereo frames.
#include "audio_source.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace zembra_player {
namespace {

// Decodes a sound file into stereo float frames through libsndfile. OpenAudioFile builds an
// SndfileSource, whose constructor throws AudioError unless it ends with an open handle and a
// usable header, so the other methods can rely on both. Read and Skip move the one position that
// the handle keeps, and the counts that reads return pass through Check, which turns a libsndfile
// error into an AudioError starting with the path.
struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// libsndfile's messages end in a full stop and sometimes carry a prefix; the line reads better without.
std::string Reason(const char* message) {
  std::string text = message ? message : "cannot be read";
  // The prefix is 15 characters long: "System error : No such file." ends up as "no such file".
  if (text.rfind("System error : ", 0) == 0) text.erase(0, 15);
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

class SndfileSource final : public AudioSource {
 public:
  explicit SndfileSource(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) Fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) Fail("is a directory, not an audio file");
    // Ruled out before sf_open, since opening a named pipe for reading can wait for a writer.
    if (!S_ISREG(st.st_mode)) Fail("is not a regular file");
    if (st.st_size == 0) Fail("is empty");
    file_.reset(sf_open(path_.c_str(), SFM_READ, &info_));
    if (!file_) Fail(Reason(sf_strerror(nullptr)).c_str());
    if (info_.channels < 1) Fail("has no channels");
    if (info_.frames <= 0) Fail("contains no audio");
    if (info_.samplerate < 1) Fail("has no sample rate");
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    name_ = path_.substr(path_.find_last_of('/') + 1);
  }

  int SampleRate() const override { return info_.samplerate; }
  std::optional<std::int64_t> Frames() const override { return info_.frames; }
  const std::string& Name() const override { return name_; }

  std::size_t Read(std::span<float> stereo) override {
    const std::size_t wanted = stereo.size() / 2;
    if (info_.channels == 2) return Check(sf_readf_float(file_.get(), stereo.data(), static_cast<sf_count_t>(wanted)));
    // Other channel counts go through a scratch buffer that only grows.
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    scratch_.resize(std::max(scratch_.size(), wanted * channels));
    const std::size_t got = Check(sf_readf_float(file_.get(), scratch_.data(), static_cast<sf_count_t>(wanted)));
    for (std::size_t i = 0; i < got; ++i) {
      const float* in = &scratch_[i * channels];
      stereo[2 * i] = in[0];
      stereo[2 * i + 1] = channels == 1 ? in[0] : in[1];
    }
    return got;
  }

  std::int64_t Skip(std::int64_t frames) override {
    if (info_.seekable) {
      const sf_count_t at = sf_seek(file_.get(), 0, SEEK_CUR);
      // Stops at the end: from frame 900 of 1000, skipping 300 seeks to 1000 and returns 100. If
      // either seek fails, the loop below reads instead.
      const sf_count_t to = sf_seek(file_.get(), std::min<sf_count_t>(at + frames, info_.frames), SEEK_SET);
      if (at >= 0 && to >= 0) return to - at;
    }
    // A stream that cannot seek is read through.
    std::vector<float> sink(2 * 4096);
    std::int64_t skipped = 0;
    while (skipped < frames) {
      // Blocks of at most 4096 frames: 10000 go as 4096, 4096 and 1808.
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(frames - skipped, 4096));
      const std::size_t got = Read(std::span(sink).first(2 * want));
      if (got == 0) break;
      skipped += static_cast<std::int64_t>(got);
    }
    return skipped;
  }

 private:
  [[noreturn]] void Fail(const char* reason) const { throw AudioError(path_ + ": " + reason); }

  std::size_t Check(sf_count_t got) {
    // A short count alone could be the end of the file, so the handle's error state is asked too.
    if (got < 0 || sf_error(file_.get()) != SF_ERR_NO_ERROR) Fail(Reason(sf_strerror(file_.get())).c_str());
    return static_cast<std::size_t>(got);
  }

  std::string path_, name_;
  SF_INFO info_{};
  std::unique_ptr<SNDFILE, SndfileCloser> file_;
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path) { return std::make_unique<SndfileSource>(path); }

}  // namespace zembra_player
