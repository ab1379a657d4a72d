// The capture's changes of state, hopped from its thread to its owner's main context: at most
// one hop is queued at a time, and the owner reads the state when it runs, so a burst of
// changes costs one dispatch and the owner always sees the newest.
#include "common/gobject/capture_feed.h"

#include <utility>

namespace ZembraFunctions::host::gobject {

CaptureFeed::CaptureFeed(const char* source, zf_analyser* analyser, Changed changed, gpointer data)
    : context_(g_main_context_ref_thread_default()), changed_(changed), data_(data) {
  // The capture may tell its first change before zf_capture_new has returned.
  capture_ = zf_capture_new(source, analyser, Told, this);
}

CaptureFeed::~CaptureFeed() {
  // After it returns the capture's thread runs no callback, so nothing queues a hop any more.
  zf_capture_free(capture_);
  GSource* queued = nullptr;
  {
    std::lock_guard lock(mutex_);
    queued = std::exchange(queued_, nullptr);
  }
  // Destroyed on the thread that dispatches the context, it never runs.
  if (queued) {
    g_source_destroy(queued);
    g_source_unref(queued);
  }
  g_main_context_unref(context_);
}

zf_capture_state CaptureFeed::State() const { return capture_ ? zf_capture_get_state(capture_) : ZF_CAPTURE_FAILED; }

std::string CaptureFeed::Error() const {
  if (!capture_) return "out of memory";
  // The message is set once, as the capture fails, so its length read first still holds.
  std::string error(zf_capture_get_error(capture_, nullptr, 0), '\0');
  zf_capture_get_error(capture_, error.data(), error.size() + 1);
  return error;
}

void CaptureFeed::Told(zf_capture_state, void* data) {
  auto* self = static_cast<CaptureFeed*>(data);
  std::lock_guard lock(self->mutex_);
  if (self->queued_) return;
  GSource* hop = g_idle_source_new();
  g_source_set_priority(hop, G_PRIORITY_DEFAULT);
  g_source_set_callback(hop, Hop, self, nullptr);
  g_source_set_static_name(hop, "ZembraFunctions capture state");
  self->queued_ = hop;
  g_source_attach(hop, self->context_);
}

gboolean CaptureFeed::Hop(gpointer data) {
  auto* self = static_cast<CaptureFeed*>(data);
  {
    // Cleared before the state is read: a change told after this queues a hop of its own.
    std::lock_guard lock(self->mutex_);
    g_source_unref(std::exchange(self->queued_, nullptr));
  }
  // The owner may destroy the feed in there; nothing of it is touched after.
  self->changed_(self->data_);
  return G_SOURCE_REMOVE;
}

}  // namespace ZembraFunctions::host::gobject
