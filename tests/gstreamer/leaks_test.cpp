// Nothing the element makes outlives it: GStreamer's leak tracer (GST_TRACERS=leaks(...),
// set by CTest) finds no object or buffer made during a session of every kind of stream
// event still alive once the element is gone. The sanitizer builds look for C++ leaks at
// exit.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gst_test_env.h"

namespace ZembraFunctions::testing::gst {
namespace {

GstTracer* LeakTracer() {
  GList* tracers = gst_tracing_get_active_tracers();
  GstTracer* found = nullptr;
  for (GList* t = tracers; t; t = t->next)
    if (!found && std::string(G_OBJECT_TYPE_NAME(t->data)) == "GstLeaksTracer") found = GST_TRACER(gst_object_ref(t->data));
  g_list_free_full(tracers, gst_object_unref);
  return found;
}

// The objects and buffers alive now that the tracer would report as leaked at exit (it
// leaves out what GStreamer keeps on purpose, such as cached caps), as "type at address".
std::set<std::string> Alive(GstTracer* tracer) {
  GstStructure* live = nullptr;
  g_signal_emit_by_name(tracer, "get-live-objects", &live);
  std::set<std::string> alive;
  if (!live) return alive;
  const GValue* list = gst_structure_get_value(live, "live-objects-list");
  for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
    const GValue* object = gst_structure_get_value(gst_value_get_structure(gst_value_list_get_value(list, i)), "object");
    gchar* address = g_strdup_printf("%p", g_value_peek_pointer(object));
    alive.insert(std::string(G_VALUE_TYPE_NAME(object)) + " at " + address);
    g_free(address);
  }
  gst_structure_free(live);
  return alive;
}

TEST(LeaksTest, NothingMadeDuringASessionOutlivesTheElement) {
  Init(Plugins::ElementOnly);
  GstTracer* tracer = LeakTracer();
  ASSERT_NE(tracer, nullptr) << "GST_TRACERS=leaks(...) is not set";
  const std::set<std::string> before = Alive(tracer);
  {
    Harness h("audio/x-raw, format=F32LE, layout=interleaved, rate=44100, channels=2",
              "video/x-raw, format=BGRA, width=64, height=40, framerate=25/1", {{"background-color", "0x80000000"}});
    std::vector<float> audio(2 * 44100, 0.25f);
    ASSERT_EQ(h.Push(audio, 1000), GST_FLOW_OK);
    h.SetVideoCaps("video/x-raw, format=RGBx, width=33, height=21, framerate=10/1");
    h.Set("view", "scope");
    ASSERT_EQ(h.Push(audio, 4000), GST_FLOW_OK);
    h.Seek(5 * GST_SECOND);
    h.SetAudioCaps("audio/x-raw, format=F32LE, layout=interleaved, rate=8000, channels=1", 5 * GST_SECOND);
    ASSERT_EQ(h.Push(audio, 700), GST_FLOW_OK);
    h.Eos();
    EXPECT_GT(h.Drop(), 0);
  }
  for (const auto& object : Alive(tracer))
    if (!before.contains(object)) ADD_FAILURE() << "still alive: " << object;
  gst_object_unref(tracer);
}

}  // namespace
}  // namespace ZembraFunctions::testing::gst
