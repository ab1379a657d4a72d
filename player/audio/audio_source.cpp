// Decoding files with libsndfile into stereo frames, up to where the audio really ends.
#include "audio/audio_source.h"

#include <dlfcn.h>
#include <mpg123.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

// libsndfile decodes MP3 with libmpg123, whose handles print notes on stderr ("Note:
// Illegal Audio-MPEG-Header ...", "Note: Trying to resync...") unless they are told to keep
// quiet, which libsndfile does not tell them. The player's programs export this definition
// (see player/CMakeLists.txt), so libsndfile's calls reach it rather than libmpg123's own,
// and every handle it makes is quiet: a bad file is told in one line, the player's. (The
// project builds with hidden visibility; this one symbol must be seen.)
extern "C" __attribute__((visibility("default"))) mpg123_handle* mpg123_new(const char* decoder, int* error) {
  using New = mpg123_handle* (*)(const char*, int*);
  static const auto real = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
  if (!real) {
    if (error) *error = MPG123_ERR;
    return nullptr;
  }
  mpg123_handle* handle = real(decoder, error);
  if (handle) mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  return handle;
}

namespace ZembraFunctions::player {
namespace {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return p == std::tolower(static_cast<unsigned char>(t));
         });
}

// libsndfile's messages end in a full stop and often start with "Error : " or
// "System error : "; the line names the file itself, so both go.
std::string Reason(const char* message) {
  std::string text = message ? message : "cannot be read";
  for (std::string_view prefix : {"system error : ", "error : "})
    if (StartsWithNoCase(text, prefix)) text.erase(0, prefix.size());
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "cannot be read";
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string WhyNotOpened(int error, std::string_view message, std::string_view log) {
  // The open of a file that got as far as the MP3 decoder ends with a line of its own in
  // the log, whatever error number comes with it.
  if (log.find("MPEG decoder") != std::string_view::npos) return "the MP3 decoder found no MPEG audio frames in it";
  if (error == SF_ERR_UNRECOGNISED_FORMAT) return Reason(std::string(message).c_str());
  // The file was found to be a regular one before libsndfile opened it, so a message saying
  // otherwise stands for a decoder that gave up; its log's last line says where.
  if (StartsWithNoCase(message, "file does not exist")) {
    std::string_view last = log;
    while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.remove_suffix(1);
    last = last.substr(last.find_last_of('\n') + 1);
    return "libsndfile cannot decode it" + (last.empty() ? std::string() : " (" + Reason(std::string(last).c_str()) + ")");
  }
  return Reason(std::string(message).c_str());
}

namespace {

class SndfileSource final : public AudioSource {
 public:
  explicit SndfileSource(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) Fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) Fail("is a directory, not an audio file");
    if (!S_ISREG(st.st_mode)) Fail("is not a regular file");
    if (st.st_size == 0) Fail("is empty");
    Open();
    if (info_.channels < 1) Fail("has no channels");
    if (info_.frames <= 0) Fail("contains no audio");
    if (info_.samplerate < 1) Fail("has no sample rate");
    // An Ogg stream states its length on its last page, which an encoder writes even to a
    // pipe: an Ogg file whose length libsndfile cannot find has lost its end.
    ogg_ = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    name_ = path_.substr(path_.find_last_of('/') + 1);
  }

  int SampleRate() const override { return info_.samplerate; }
  std::optional<std::int64_t> Frames() const override { return info_.frames; }
  const std::string& Name() const override { return name_; }

  std::size_t Read(std::span<float> stereo) override {
    if (fault_) throw *fault_;
    const std::size_t wanted = stereo.size() / 2;
    if (wanted == 0) return 0;
    if (info_.channels == 2) return Decode(stereo.data(), wanted);
    // Other channel counts go through a scratch buffer that only grows.
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    scratch_.resize(std::max(scratch_.size(), wanted * channels));
    const std::size_t got = Decode(scratch_.data(), wanted);
    for (std::size_t i = 0; i < got; ++i) {
      const float* in = &scratch_[i * channels];
      stereo[2 * i] = in[0];
      stereo[2 * i + 1] = channels == 1 ? in[0] : in[1];
    }
    return got;
  }

  std::int64_t Skip(std::int64_t frames) override {
    if (fault_) throw *fault_;
    const std::int64_t from = position_;
    if (info_.seekable && frames > 0) {
      const std::int64_t target = from + std::min(frames, info_.frames - from);
      const sf_count_t to = sf_seek(file_.get(), target, SEEK_SET);
      if (to >= 0) {
        position_ = to;
        return to - from;
      }
      // A seek past the real end (a header that claims too much) leaves libsndfile's
      // decoder unusable; start again where we were and read through instead.
      Open();
      if (from > 0 && sf_seek(file_.get(), from, SEEK_SET) != from) {
        fault_.emplace(path_, "cannot seek back to " + Seconds(from) + " after a failed seek");
        throw *fault_;
      }
    }
    std::vector<float> sink(2 * 4096);
    std::int64_t skipped = 0;
    while (skipped < frames) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(frames - skipped, 4096));
      const std::size_t got = Read(std::span(sink).first(2 * want));
      if (got == 0) break;
      skipped += static_cast<std::int64_t>(got);
    }
    return skipped;
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const { throw AudioError(path_, reason); }

  void Open() {
    SF_INFO info{};
    file_.reset(sf_open(path_.c_str(), SFM_READ, &info));
    if (!file_) {
      char log[2048] = {};
      sf_command(nullptr, SFC_GET_LOG_INFO, log, sizeof log);
      Fail(WhyNotOpened(sf_error(nullptr), sf_strerror(nullptr), log));
    }
    info_ = info;
    pcm16_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  }

  // libsndfile says no more than "unspecified internal error" when the MP3 decoder gives up
  // on damaged data partway (it cannot find the next frame).
  std::string WhyReadFailed() const {
    const std::string reason = Reason(sf_strerror(file_.get()));
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && reason == "unspecified internal error")
      return "the MP3 decoder lost its way in damaged MPEG data";
    return reason;
  }

  std::string Seconds(std::int64_t frames) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / info_.samplerate);
    return text;
  }

  // Reads into interleaved frames of the file's channels. A fault found on the way is
  // kept and thrown once the frames before it have been delivered.
  std::size_t Decode(float* out, std::size_t wanted) {
    const sf_count_t got = pcm16_ ? DecodeShorts(out, wanted) : sf_readf_float(file_.get(), out, static_cast<sf_count_t>(wanted));
    const std::size_t frames = got > 0 ? static_cast<std::size_t>(got) : 0;
    position_ += static_cast<std::int64_t>(frames);
    if (got < 0 || sf_error(file_.get()) != SF_ERR_NO_ERROR)
      fault_.emplace(path_, WhyReadFailed() + " after " + Seconds(position_));
    else if (frames < wanted)
      fault_ = EarlyEnd();
    if (fault_ && frames == 0) throw *fault_;
    return frames;
  }

  // 16-bit samples read as they are stored and scaled here, as libsndfile would scale them
  // (by 2^-15, exactly), in a loop the compiler vectorises; libsndfile's own loop converts
  // one sample at a time.
  sf_count_t DecodeShorts(float* out, std::size_t wanted) {
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    shorts_.resize(std::max(shorts_.size(), wanted * channels));
    const sf_count_t got = sf_readf_short(file_.get(), shorts_.data(), static_cast<sf_count_t>(wanted));
    const std::size_t samples = got > 0 ? static_cast<std::size_t>(got) * channels : 0;
    const short* in = shorts_.data();
    for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
    return got;
  }

  // At the end of what the decoder delivers: why that is too early, if it is.
  std::optional<AudioError> EarlyEnd() const {
    if (info_.frames == kUnknownLength) {
      if (ogg_) return AudioError(path_, "ends after " + Seconds(position_) + ", cut short before the end of its Ogg stream");
      if (position_ == 0) return AudioError(path_, "contains no audio");
      return std::nullopt;
    }
    if (position_ < info_.frames)
      return AudioError(path_, "ends after " + Seconds(position_) + " of the " + Seconds(info_.frames) + " its header claims");
    return std::nullopt;
  }

  std::string path_, name_;
  SF_INFO info_{};
  bool ogg_ = false, pcm16_ = false;
  std::int64_t position_ = 0;  // frames delivered or skipped
  std::optional<AudioError> fault_;
  std::unique_ptr<SNDFILE, SndfileCloser> file_;
  std::vector<float> scratch_;
  std::vector<short> shorts_;
};

}  // namespace

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path) { return std::make_unique<SndfileSource>(path); }

}  // namespace ZembraFunctions::player
