// Desktop capture: what the sound server's default output plays (its monitor), or any
// source named, recorded through PulseAudio's asynchronous API on a thread of the
// capture's own (PipeWire's pulse server serves it too), for any host.
//
//   analysis::Analyser analyser(48000, 2);  // no position source: the newest frame is shown
//   analysis::Connection link = analyser.Connect(control);
//   analysis::Capture capture(analyser);    // pushes into it from the capture's thread
//   ... capture.Status().state, .error ...
//
// Lifetime: the constructor returns at once; connecting, finding the source and recording
// all happen on the capture's thread. PulseAudio's client library is loaded then, not
// linked: a host that never captures never loads it (where it is missing, the capture is
// Failed from the start and the status callback is not called). After the destructor returns no frame is delivered
// and no callback runs, and it returns promptly whatever the server does (a server that
// was stopped or never answers does not hold it). Errors are never thrown: they end the
// recording and are told through Status() and the status callback.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <ZembraFunctions/export.h>

namespace ZembraFunctions::analysis {

/// What a Capture records and how.
struct CaptureSettings {
  /// The source to record (a monitor or a microphone, by the server's name for it), or
  /// empty for the monitor of the server's default output.
  std::string source;
  /// Channels to record, 1 to 8 (the server mixes the source's to these), or 0 for the
  /// source's own, two when it has more than eight.
  int channels = 0;
  /// The rate to record at (the server converts the source's to it), or 0 for the source's
  /// own, which spares the server the conversion.
  int sample_rate = 0;
  /// The most audio the server sends at once, and the latency the capture asks of the
  /// source: a monitor's output then renders at least this often. It sets how often the
  /// server and the capture's thread wake, and how late the newest audio can be when the
  /// output's own player asks for no lower latency. The default is half a frame at
  /// 10 frames a second, so a frame falls on a fragment's end (what it costs and how late
  /// frames are: bench/capture_cpu.sh, bench/capture_latency.sh).
  std::chrono::microseconds fragment = std::chrono::milliseconds(50);
  /// What the server's list of clients calls the capture.
  std::string client_name = "ZembraFunctions";
  /// How long the server may take to answer and to set the stream up.
  std::chrono::milliseconds timeout = std::chrono::seconds(5);
};

/// Where a Capture stands.
enum class CaptureState {
  Connecting,  ///< Reaching the server, finding the source, setting up the stream.
  Recording,   ///< Delivering what it records.
  Failed,      ///< Stopped for good; CaptureStatus::error tells why.
};

/// A Capture's state and what it has learnt about its stream.
struct CaptureStatus {
  /// Where it stands.
  CaptureState state = CaptureState::Connecting;
  /// The source's name, once recording.
  std::string source;
  /// The source's description, once recording.
  std::string description;
  /// When the source is an output's monitor, that output's description, once recording.
  std::string output;
  /// The stream's rate in Hz, once recording.
  int sample_rate = 0;
  /// The stream's channels, once recording.
  int channels = 0;
  /// Why it failed, one line: "no sound server (...)", "the sound server has no source
  /// named 'x'", "the sound server has no default output", "the sound server did not
  /// answer in time", "recording stopped: ...".
  std::string error;
};

class Analyser;

/// Records a source of the sound server on a thread of its own and hands on what it
/// records. See the top of this file for its lifetime and errors.
class ZF_EXPORT Capture {
 public:
  /// Receives the frames as they come, interleaved 32-bit floats (1.0 is full scale) at
  /// the status's rate and channels, on the capture's thread. It must not destroy the
  /// capture.
  using Receiver = std::function<void(std::span<const float> frames)>;
  /// Told each change of state (with the status as it then stands), on the capture's
  /// thread, and never from inside a call of the host's. It must not destroy the capture.
  using StatusChanged = std::function<void(const CaptureStatus& status)>;

  /// Starts connecting and returns. What either callback throws is caught on the
  /// capture's thread: a receiver that throws ends the recording as failed, with what()
  /// as the error.
  explicit Capture(Receiver receiver, CaptureSettings settings = {}, StatusChanged changed = {});
  /// Pushes into the analyser, on the capture's thread, at the analyser's rate and with
  /// its channels (the settings' own are ignored): the analyser's one producer while the
  /// capture lives, so nothing else pushes into it and it is not reformatted meanwhile.
  /// Make it on the analyser's control thread; the analyser must outlive the capture. An
  /// analyser made at the source's own rate spares the server a conversion.
  explicit Capture(Analyser& analyser, CaptureSettings settings = {}, StatusChanged changed = {});
  /// Stops at once, whatever the server does; after it returns nothing is delivered and
  /// no callback runs.
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  /// The status now. Any thread.
  CaptureStatus Status() const;

  /// While paused, what is recorded is dropped, not delivered. Any thread; it asks
  /// nothing of the server.
  void Pause(bool paused);
  /// Whether it is paused. Any thread.
  bool Paused() const;

  /// Frames delivered so far. Any thread.
  std::int64_t Delivered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ZembraFunctions::analysis

#include <ZembraFunctions/pop_macros.h>
