// Loading libpulse with dlopen, once.
#include "pulse_library.h"

#include <dlfcn.h>

#include <mutex>

namespace ZembraFunctions::analysis {

// Opens libpulse on the first call and looks its functions up by name into one static table, which
// is handed out only when every lookup succeeded. A caller therefore gets either a complete table
// or null with the reason in *why. The outcome of the first call, good or bad, is kept and
// returned by the later ones.
const PulseLibrary* LoadPulse(std::string* why) {
  static PulseLibrary library;
  static const PulseLibrary* loaded = nullptr;
  static std::string failure;
  static std::once_flag once;
  // Threads that arrive during the first load wait here until it ends, so library, loaded and
  // failure can be read below without a lock: nothing writes them afterwards.
  std::call_once(once, [] {
    // Never closed: its threads and callbacks may run until the process ends.
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // dlerror may return null, which std::string must not be built from, hence the fallback to
      // the library's name.
      const char* error = dlerror();
      failure = std::string("PulseAudio's client library cannot be loaded (") + (error ? error : "libpulse.so.0") + ")";
      // A normal return still marks the flag as done, so a failed load is not tried again in this
      // process.
      return;
    }
    bool complete = true;
    // `function` is a reference to a member of the table, so its decltype without the reference is
    // the pointer type that dlsym's void* is cast to. The cast accepts any symbol: the member and
    // the name in each call below must belong together, as the compiler cannot check it.
    auto Load = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      // Only the first missing function is named in failure; the lookups after it still run but
      // leave the message alone.
      if (!function && complete) {
        complete = false;
        failure = std::string("PulseAudio's client library has no ") + name;
      }
    };
    Load(library.channel_map_init_auto, "pa_channel_map_init_auto");
    Load(library.context_connect, "pa_context_connect");
    Load(library.context_disconnect, "pa_context_disconnect");
    Load(library.context_errno, "pa_context_errno");
    Load(library.context_get_server_info, "pa_context_get_server_info");
    Load(library.context_get_sink_info_by_name, "pa_context_get_sink_info_by_name");
    Load(library.context_get_source_info_by_name, "pa_context_get_source_info_by_name");
    Load(library.context_get_state, "pa_context_get_state");
    Load(library.context_new, "pa_context_new");
    Load(library.context_rttime_new, "pa_context_rttime_new");
    Load(library.context_set_state_callback, "pa_context_set_state_callback");
    Load(library.context_unref, "pa_context_unref");
    Load(library.frame_size, "pa_frame_size");
    Load(library.operation_unref, "pa_operation_unref");
    Load(library.rtclock_now, "pa_rtclock_now");
    Load(library.sample_size_of_format, "pa_sample_size_of_format");
    Load(library.stream_connect_record, "pa_stream_connect_record");
    Load(library.stream_disconnect, "pa_stream_disconnect");
    Load(library.stream_drop, "pa_stream_drop");
    Load(library.stream_get_sample_spec, "pa_stream_get_sample_spec");
    Load(library.stream_get_state, "pa_stream_get_state");
    Load(library.stream_new, "pa_stream_new");
    Load(library.stream_peek, "pa_stream_peek");
    Load(library.stream_set_read_callback, "pa_stream_set_read_callback");
    Load(library.stream_set_state_callback, "pa_stream_set_state_callback");
    Load(library.stream_unref, "pa_stream_unref");
    Load(library.strerror, "pa_strerror");
    Load(library.threaded_mainloop_free, "pa_threaded_mainloop_free");
    Load(library.threaded_mainloop_get_api, "pa_threaded_mainloop_get_api");
    Load(library.threaded_mainloop_lock, "pa_threaded_mainloop_lock");
    Load(library.threaded_mainloop_new, "pa_threaded_mainloop_new");
    Load(library.threaded_mainloop_start, "pa_threaded_mainloop_start");
    Load(library.threaded_mainloop_stop, "pa_threaded_mainloop_stop");
    Load(library.threaded_mainloop_unlock, "pa_threaded_mainloop_unlock");
    // Set last, so a table with a null entry is never returned.
    if (complete) loaded = &library;
  });
  // *why is written on failure only, and a caller that does not want the reason may pass null.
  if (!loaded && why) *why = failure;
  return loaded;
}

}  // namespace ZembraFunctions::analysis
