// PulseAudio's client library, loaded when a capture first needs it rather than linked:
// a host that never captures (an off-screen render) never loads it, nor what it pulls in.
#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <string>

namespace ZembraFunctions::analysis {

// The functions the capture calls, by their names without "pa_".
struct PulseLibrary {
  decltype(&::pa_channel_map_init_auto) channel_map_init_auto = nullptr;
  decltype(&::pa_context_connect) context_connect = nullptr;
  decltype(&::pa_context_disconnect) context_disconnect = nullptr;
  decltype(&::pa_context_errno) context_errno = nullptr;
  decltype(&::pa_context_get_server_info) context_get_server_info = nullptr;
  decltype(&::pa_context_get_sink_info_by_name) context_get_sink_info_by_name = nullptr;
  decltype(&::pa_context_get_source_info_by_name) context_get_source_info_by_name = nullptr;
  decltype(&::pa_context_get_state) context_get_state = nullptr;
  decltype(&::pa_context_new) context_new = nullptr;
  decltype(&::pa_context_rttime_new) context_rttime_new = nullptr;
  decltype(&::pa_context_set_state_callback) context_set_state_callback = nullptr;
  decltype(&::pa_context_unref) context_unref = nullptr;
  decltype(&::pa_frame_size) frame_size = nullptr;
  decltype(&::pa_operation_unref) operation_unref = nullptr;
  decltype(&::pa_rtclock_now) rtclock_now = nullptr;
  decltype(&::pa_sample_size_of_format) sample_size_of_format = nullptr;
  decltype(&::pa_stream_connect_record) stream_connect_record = nullptr;
  decltype(&::pa_stream_disconnect) stream_disconnect = nullptr;
  decltype(&::pa_stream_drop) stream_drop = nullptr;
  decltype(&::pa_stream_get_sample_spec) stream_get_sample_spec = nullptr;
  decltype(&::pa_stream_get_state) stream_get_state = nullptr;
  decltype(&::pa_stream_new) stream_new = nullptr;
  decltype(&::pa_stream_peek) stream_peek = nullptr;
  decltype(&::pa_stream_set_read_callback) stream_set_read_callback = nullptr;
  decltype(&::pa_stream_set_state_callback) stream_set_state_callback = nullptr;
  decltype(&::pa_stream_unref) stream_unref = nullptr;
  decltype(&::pa_strerror) strerror = nullptr;
  decltype(&::pa_threaded_mainloop_free) threaded_mainloop_free = nullptr;
  decltype(&::pa_threaded_mainloop_get_api) threaded_mainloop_get_api = nullptr;
  decltype(&::pa_threaded_mainloop_lock) threaded_mainloop_lock = nullptr;
  decltype(&::pa_threaded_mainloop_new) threaded_mainloop_new = nullptr;
  decltype(&::pa_threaded_mainloop_start) threaded_mainloop_start = nullptr;
  decltype(&::pa_threaded_mainloop_stop) threaded_mainloop_stop = nullptr;
  decltype(&::pa_threaded_mainloop_unlock) threaded_mainloop_unlock = nullptr;
};

// The library once loaded, or null with why not (it is not installed, or lacks a function)
// in *why. Any thread; it is loaded once and kept for the life of the process.
const PulseLibrary* LoadPulse(std::string* why);

}  // namespace ZembraFunctions::analysis
