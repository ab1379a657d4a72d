// The element as playbin's visualiser: a WAV file played with the vis flag into fake sinks,
// the frames the video sink gets checked for rate, times and what they show.
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gst_test_env.h"

namespace ZembraFunctions::testing::gst {
namespace {

// playbin's flags (GstPlayFlags), which no installed header declares.
constexpr guint kPlayVideo = 1 << 0, kPlayAudio = 1 << 1, kPlayVis = 1 << 3;

// Writes interleaved 16-bit stereo samples as a WAV file.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
  std::ofstream out(path, std::ios::binary);
  // Both helpers write the machine's own byte order, while WAV fields are little-endian, so this
  // relies on a little-endian machine.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(static_cast<std::uint32_t>(rate));
  // Bytes per second: 2 channels of 2 bytes make 4 per frame, so 44100 Hz gives 176400.
  u32(static_cast<std::uint32_t>(rate) * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
  // A failed ASSERT returns from this function only; the calling test goes on.
  ASSERT_TRUE(out.good()) << path;
}

// Filled by OnFrame on a streaming thread and read by the test once playbin has stopped, so it
// needs no lock. Size and frame rate are those of the latest frame.
struct Seen {
  std::vector<GstClockTime> pts, durations;
  int width = 0, height = 0, fps_n = 0, fps_d = 0;
  int lit_in_last = 0;  // pixels of the last frame that are not background
};

// The fakesink's handoff callback; data is the Seen given to g_signal_connect. The buffer still
// belongs to the sink, so it is not released here.
void OnFrame(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data) {
  auto& seen = *static_cast<Seen*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstVideoInfo info;
  if (!caps || !gst_video_info_from_caps(&info, caps)) {
    if (caps) gst_caps_unref(caps);
    ADD_FAILURE() << "a frame without video caps";
    return;
  }
  gst_caps_unref(caps);
  seen.pts.push_back(GST_BUFFER_PTS(buffer));
  seen.durations.push_back(GST_BUFFER_DURATION(buffer));
  seen.width = GST_VIDEO_INFO_WIDTH(&info);
  seen.height = GST_VIDEO_INFO_HEIGHT(&info);
  seen.fps_n = GST_VIDEO_INFO_FPS_N(&info);
  seen.fps_d = GST_VIDEO_INFO_FPS_D(&info);
  GstVideoFrame frame;
  // Pixels are counted in BGRx only. In another format lit_in_last stays 0 and the test's last
  // check fails.
  if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRx &&
      gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    seen.lit_in_last = 0;
    for (int y = 0; y < seen.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(
                                                                    GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) +
                                                                y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
      // The mask drops the unused fourth byte, whose value means nothing in BGRx.
      for (int x = 0; x < seen.width; ++x) seen.lit_in_last += (row[x] & 0xffffff) != 0;
    }
    gst_video_frame_unmap(&frame);
  }
}

TEST(PlaybinTest, PlaysAFileWithTheElementAsItsVisualiser) {
  Init(Plugins::Playback);
  constexpr int kRate = 44100;
  constexpr double kSeconds = 2.0;
  const std::string path = TempDir() + "/tone.wav";
  WriteWav(path, Sine(kRate, 1000, kSeconds, 0.5, 0.5), kRate);

  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  ASSERT_NE(playbin, nullptr) << "no playbin";
  GstElement* vis = gst_element_factory_make("zembravisualizer", nullptr);
  ASSERT_NE(vis, nullptr) << "the plugin did not load";
  GstElement* audio_sink = gst_element_factory_make("fakesink", "audio");
  GstElement* video_sink = gst_element_factory_make("fakesink", "video");
  g_object_set(audio_sink, "sync", FALSE, nullptr);
  // Without sync the sinks do not wait for the clock, so the file plays as fast as it can be
  // processed. fakesink emits handoff only when signal-handoffs is on.
  g_object_set(video_sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
  Seen seen;
  g_signal_connect(video_sink, "handoff", G_CALLBACK(OnFrame), &seen);
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  // Reads the default flags first, so that the three bits are added to them and not put in their
  // place.
  guint flags = 0;
  g_object_get(playbin, "flags", &flags, nullptr);
  g_object_set(playbin, "uri", uri, "vis-plugin", vis, "audio-sink", audio_sink, "video-sink", video_sink, "flags",
               flags | kPlayVideo | kPlayAudio | kPlayVis, nullptr);
  g_free(uri);

  ASSERT_NE(gst_element_set_state(playbin, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  GstBus* bus = gst_element_get_bus(playbin);
  // Waits for the end or an error, and gives null after 60 seconds so that a stalled pipeline
  // fails the test instead of hanging it.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(message, nullptr) << "playback did not end";
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // Records the failure without returning, so the message, bus and playbin below are still
    // released.
    ADD_FAILURE() << error->message << "\n" << (debug ? debug : "");
    g_clear_error(&error);
    g_free(debug);
  }
  gst_message_unref(message);
  gst_object_unref(bus);
  // Going to NULL stops the streaming threads, after which OnFrame no longer writes to seen; an
  // element must also be in this state before its last reference goes.
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);

  // Every frame of the file, one frame's duration apart, from the start to the end.
  ASSERT_GT(seen.fps_n, 0);
  const GstClockTime frame = gst_util_uint64_scale(GST_SECOND, seen.fps_d, seen.fps_n);
  // Rounds up, so a last frame that starts inside the audio counts even if it ends after it. At
  // 25/1 a frame is 40000000 ns and 2 s give 50.
  const auto expected = static_cast<std::size_t>((static_cast<GstClockTime>(kSeconds * GST_SECOND) + frame - 1) / frame);
  ASSERT_EQ(seen.pts.size(), expected) << seen.fps_n << "/" << seen.fps_d << " frames/s";
  for (std::size_t k = 0; k < seen.pts.size(); ++k) {
    // Allows one audio sample of difference, 22675 ns at 44100 Hz, because a frame's time may be
    // rounded to a sample.
    EXPECT_NEAR(static_cast<double>(seen.pts[k]), static_cast<double>(k * frame), GST_SECOND / kRate) << "frame " << k;
    EXPECT_EQ(seen.durations[k], frame);
  }
  EXPECT_GT(seen.width, 0);
  EXPECT_GT(seen.height, 0);
  // The tone shows.
  EXPECT_GT(seen.lit_in_last, seen.width * seen.height / 200);
}

}  // namespace
}  // namespace ZembraFunctions::testing::gst
