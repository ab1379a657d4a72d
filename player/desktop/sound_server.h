// Talking to the sound server with PulseAudio's asynchronous API (PipeWire's pulse server
// answers it too), for the questions the simple API cannot ask.
#pragma once

#include <memory>
#include <string>
#include <utility>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

namespace ZembraFunctions::player {

// One connection, driven on the calling thread until each answer is in. Never starts a
// server. Every wait gives up after a few seconds.
class SoundServer {
 public:
  // Throws AudioError(who, "no sound server (reason)") when none answers; who names what
  // wanted it in the message.
  explicit SoundServer(std::string who);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  pa_context* Context() const { return context_.get(); }
  // Runs the loop until the operation is done, then releases it. Throws AudioError.
  void Wait(pa_operation* operation);

 private:
  struct MainloopFree {
    void operator()(pa_mainloop* m) const;
  };
  struct ContextFree {
    void operator()(pa_context* c) const;
  };
  template <typename Done>
  void RunUntil(Done done);
  [[noreturn]] void NoServer() const;

  std::string who_;
  std::unique_ptr<pa_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextFree> context_;
};

// Empty when a sound server answers, otherwise why not ("no sound server (reason)").
std::string WhyNoSoundServer();

}  // namespace ZembraFunctions::player
