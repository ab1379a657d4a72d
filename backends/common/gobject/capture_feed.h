// A desktop capture (analysis/capture_c.h) into an analyser, whose changes of state reach its
// owner on the thread that made it: the capture tells them on its own thread, and a feed hops
// them over to the main context that thread had as its thread-default when it made the feed
// (GTK's, for a view). It knows GLib and the capture's C interface, no GTK and no view.
//
// Lifetime: made and destroyed on the owner's thread, which dispatches that main context.
// Destroying it stops the capture, promptly whatever the sound server does, and after the
// destructor returns `changed` is never called (a hop still queued is dropped). `changed` may
// destroy the feed.
#pragma once

#include <glib.h>

#include <mutex>
#include <string>

#include <ZembraFunctions/analysis/capture_c.h>

namespace ZembraFunctions::host::gobject {

class CaptureFeed {
 public:
  using Changed = void (*)(gpointer data);

  // Starts capturing the source named (NULL or "": the default output's monitor) into the
  // analyser, which the capture holds a reference to while it lives.
  CaptureFeed(const char* source, zf_analyser* analyser, Changed changed, gpointer data);
  ~CaptureFeed();
  CaptureFeed(const CaptureFeed&) = delete;
  CaptureFeed& operator=(const CaptureFeed&) = delete;

  // The state now: ZF_CAPTURE_FAILED when the capture could not even be made. Any thread.
  zf_capture_state State() const;
  // Why it failed ("" unless it has).
  std::string Error() const;

 private:
  // On the capture's thread.
  static void Told(zf_capture_state state, void* self);
  // On the owner's thread.
  static gboolean Hop(gpointer self);

  GMainContext* const context_;
  const Changed changed_;
  const gpointer data_;
  std::mutex mutex_;
  GSource* queued_ = nullptr;  // our reference; a hop not yet dispatched
  zf_capture* capture_;
};

}  // namespace ZembraFunctions::host::gobject
