// The asynchronous API's connection, waited on by hand.
#include "desktop/sound_server.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>

#include "audio/audio_source.h"

namespace ZembraFunctions::player {
namespace {

constexpr auto kTimeout = std::chrono::seconds(5);

struct OperationUnref {
  void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

}  // namespace

void SoundServer::MainloopFree::operator()(pa_mainloop* m) const { pa_mainloop_free(m); }

// Disconnecting comes before the last reference is dropped, so the connection is closed even if
// something else still holds the context.
void SoundServer::ContextFree::operator()(pa_context* c) const {
  pa_context_disconnect(c);
  pa_context_unref(c);
}

SoundServer::SoundServer(std::string who) : who_(std::move(who)), loop_(pa_mainloop_new()) {
  if (!loop_) throw std::bad_alloc();
  context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "zembra-player"));
  if (!context_) throw std::bad_alloc();
  // A server started for us would play into nothing and show only its own silence.
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) NoServer();
  // The connect call above only starts the attempt, so the loop has to run before the state can
  // move on. A failed or terminated context ends the wait at once instead of using up the timeout.
  RunUntil([&] {
    const pa_context_state_t state = pa_context_get_state(context_.get());
    if (!PA_CONTEXT_IS_GOOD(state)) NoServer();
    return state == PA_CONTEXT_READY;
  });
}

// Members are destroyed in reverse order of declaration, so context_ disconnects while the loop_
// it was made on still exists. Keep that order in the class.
SoundServer::~SoundServer() = default;

template <typename Done>
void SoundServer::RunUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) throw AudioError(who_, "the sound server did not answer in time");
    pa_mainloop* loop = loop_.get();
    // Each poll lasts at most 100000 microseconds, a tenth of a second, so the deadline is checked
    // even when the server sends nothing.
    if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) NoServer();
  }
}

void SoundServer::Wait(pa_operation* operation) {
  if (!operation) NoServer();
  // Held from here on, the operation is released when RunUntil throws as well.
  const std::unique_ptr<pa_operation, OperationUnref> held(operation);
  RunUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
}

// Reads the error from context_, so call it only once that is set.
void SoundServer::NoServer() const {
  throw AudioError(who_, std::string("no sound server (") + pa_strerror(pa_context_errno(context_.get())) + ")");
}

std::string WhyNoSoundServer() {
  try {
    SoundServer server("sound");
    return {};
  } catch (const AudioError& e) {
    return e.Reason();
  }
}

}  // namespace ZembraFunctions::player
