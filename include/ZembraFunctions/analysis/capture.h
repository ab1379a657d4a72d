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
// all happen on the capture's thread. After the destructor returns no frame is delivered
// and no callback runs, and it returns promptly whatever the server does (a server that
// was stopped or never answers does not hold it). Errors are never thrown: they end the
// recording and are told through Status() and the status callback.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <ZembraFunctions/export.h>

namespace ZembraFunctions::analysis {

struct CaptureSettings {
  // The source to record (a monitor or a microphone, by the server's name for it), or
  // empty for the monitor of the server's default output.
  std::string source;
  // Channels to record, 1 to 8 (the server mixes the source's to these), or 0 for the
  // source's own, two when it has more than eight.
  int channels = 0;
  // The rate to record at (the server converts the source's to it), or 0 for the source's
  // own, which spares the server the conversion.
  int sample_rate = 0;
  // The most audio the server sends at once, and the latency the capture asks of the
  // source: a monitor's output then renders at least this often, so it sets how often the
  // server and the capture's thread wake, and how late a frame can be when the output's
  // player asks for no lower latency. Half a frame at 10 frames a second: the server
  // costs no more than for cava's 46 ms, and a frame at a boundary of two fragments
  // waits for nothing (bench/capture_cpu.sh, bench/capture_latency.sh).
  std::chrono::microseconds fragment = std::chrono::milliseconds(50);
  // What the server's list of clients calls the capture.
  std::string client_name = "ZembraFunctions";
  // How long the server may take to answer and to set the stream up.
  std::chrono::milliseconds timeout = std::chrono::seconds(5);
};

enum class CaptureState {
  Connecting,  // reaching the server, finding the source, setting up the stream
  Recording,
  Failed,  // for good: see the error
};

struct CaptureStatus {
  CaptureState state = CaptureState::Connecting;
  // Known once recording: the source's name and description, and when it is an output's
  // monitor, that output's description; the stream's rate and channels.
  std::string source, description, output;
  int sample_rate = 0, channels = 0;
  // Why it failed, one line: "no sound server (...)", "the sound server has no source
  // named 'x'", "the sound server has no default output", "the sound server did not
  // answer in time", "recording stopped: ...".
  std::string error;
};

class Analyser;

class ZF_EXPORT Capture {
 public:
  // Receives the frames as they come, interleaved 32-bit floats at the status's rate and
  // channels, on the capture's thread. It must not destroy the capture.
  using Receiver = std::function<void(std::span<const float> frames)>;
  // Told each change of state (with the status as it then stands), on the capture's
  // thread, and never from inside a call of the host's. It must not destroy the capture.
  using StatusChanged = std::function<void(const CaptureStatus& status)>;

  // Starts connecting. What either callback throws is caught on the capture's thread: a
  // receiver that throws ends the recording as failed, with what() as the error.
  explicit Capture(Receiver receiver, CaptureSettings settings = {}, StatusChanged changed = {});
  // Pushes into the analyser, on the capture's thread, at the analyser's rate and with its
  // channels (settings' own are ignored): the analyser's one producer while the capture
  // lives, so nothing else pushes into it and it is not reformatted meanwhile. Make it on
  // the analyser's control thread; the analyser must outlive the capture. An analyser
  // made at the source's own rate spares the server a conversion.
  explicit Capture(Analyser& analyser, CaptureSettings settings = {}, StatusChanged changed = {});
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The status now. Any thread.
  CaptureStatus Status() const;

  // While paused, what is recorded is dropped, not delivered. Any thread; it asks
  // nothing of the server.
  void Pause(bool paused);
  bool Paused() const;

  // Frames delivered so far. Any thread.
  std::int64_t Delivered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ZembraFunctions::analysis
