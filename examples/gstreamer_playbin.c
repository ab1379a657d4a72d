/* Any GStreamer player gets the control with no code of its own: playbin plays a file with
 * the zembravisualizer element as its visualiser. GStreamer loads the plugin itself, so
 * this program links GStreamer alone; it must find the plugin in its plugin directory, or
 * in a folder GST_PLUGIN_PATH names (PREFIX/lib/.../gstreamer-1.0 for another prefix).
 * Usage: zf-example-gstreamer FILE [VIDEO-SINK [AUDIO-SINK]]   (sinks by name, e.g. fakesink) */
#include <stdio.h>

#include <gst/gst.h>

/* playbin's "flags" (GstPlayFlags, which no header of GStreamer's declares). */
enum { PLAY_VIDEO = 1 << 0, PLAY_AUDIO = 1 << 1, PLAY_VIS = 1 << 3 };

static GstElement* Make(const char* factory) {
  GstElement* element = gst_element_factory_make(factory, NULL);
  if (!element) fprintf(stderr, "zf-example-gstreamer: GStreamer has no element %s\n", factory);
  return element;
}

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: %s FILE [VIDEO-SINK [AUDIO-SINK]]\n", argv[0]);
    return 2;
  }
  GError* error = NULL;
  gchar* uri = gst_filename_to_uri(argv[1], &error);
  if (!uri) {
    fprintf(stderr, "zf-example-gstreamer: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  GstElement* playbin = Make("playbin");
  GstElement* vis = Make("zembravisualizer");
  if (!playbin || !vis) return 1;

  g_object_set(vis, "bands", 64u, "foreground-color", 0xff40c0ffu, "background-color", 0xff101018u, NULL);
  guint flags = 0;
  g_object_get(playbin, "flags", &flags, NULL);
  g_object_set(playbin, "uri", uri, "vis-plugin", vis, "flags", flags | PLAY_VIDEO | PLAY_AUDIO | PLAY_VIS, NULL);
  g_free(uri);
  const char* sinks[] = {"video-sink", "audio-sink"};
  for (int i = 2; i < argc; ++i) {
    GstElement* sink = Make(argv[i]);
    if (!sink) return 1;
    g_object_set(playbin, sinks[i - 2], sink, NULL);
  }

  gst_element_set_state(playbin, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(playbin);
  GstMessage* message =
      gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  int status = 0;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &error, NULL);
    fprintf(stderr, "zf-example-gstreamer: %s\n", error->message);
    g_error_free(error);
    status = 1;
  }
  gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return status;
}
