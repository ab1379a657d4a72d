// The analyser's GLib face: PCM pushed as bytes, at any address and of any length, reaches
// the analyser as the typed pushes' samples do; its boxed and enum types.
#include <ZembraFunctions/analysis/gobject.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// From analyser_from_c.c: a format a C caller may pass, any int.
extern "C" ZfAnalysisStatus zf_test_push_as(ZfAnalyser* analyser, int format, const guint8* data, gsize length);
extern "C" gsize zf_test_size_of(int format);

namespace {

// Gives up one reference rather than destroying outright, so each Analyser below owns exactly the
// reference zf_analyser_new returned.
struct Unref {
  void operator()(ZfAnalyser* a) const { zf_analyser_unref(a); }
};
using Analyser = std::unique_ptr<ZfAnalyser, Unref>;

constexpr int kRate = 48000, kChannels = 2, kFrames = 6000;

// Interleaved stereo at half of `scale`, the format's full scale: 32767 gives 16-bit peaks near
// 16383. Left is 440 Hz and right 770 Hz, so swapped or shifted channels would change the spectra.
template <typename Sample>
std::vector<Sample> Tone(double scale) {
  std::vector<Sample> samples(static_cast<std::size_t>(kFrames) * kChannels);
  for (int i = 0; i < kFrames; ++i)
    for (int c = 0; c < kChannels; ++c)
      samples[static_cast<std::size_t>(i) * kChannels + c] =
          static_cast<Sample>(scale * 0.5 * std::sin(2 * M_PI * (440.0 + 330 * c) * i / kRate));
  return samples;
}

std::array<std::vector<float>, 2> Spectrum(ZfAnalyser* a) {
  std::array<std::vector<float>, 2> bins{std::vector<float>(ZF_ANALYSIS_BINS), std::vector<float>(ZF_ANALYSIS_BINS)};
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_EQ(zf_analyser_spectrum(a, 512, 64, bins[0].data(), bins[1].data()), ZF_ANALYSIS_OK);
  return bins;
}

// Pushes the samples as bytes from an address `offset` bytes past an aligned one, with a
// partial frame at the end, and compares with the typed push of the same samples.
template <typename Sample, typename TypedPush>
void BytesMatchTheTypedPush(ZfSampleFormat format, std::vector<Sample> samples, TypedPush typed) {
  // Offset 0 keeps the buffer's own alignment; 1 and 3 are odd, so they misalign the 2-byte and
  // the 4-byte samples alike.
  for (std::size_t offset : {0u, 1u, 3u}) {
    const Analyser bytes(zf_analyser_new(kRate, kChannels)), reference(zf_analyser_new(kRate, kChannels));
    const std::size_t length = samples.size() * sizeof(Sample);
    // Room for the offset, the tone and the extra sample, with a byte to spare. For 16-bit at
    // offset 3 the tone is 24000 bytes and the push reads 24002 from byte 3, ending within the
    // 24006 held.
    std::vector<guint8> buffer(length + offset + sizeof(Sample) + 1);
    std::memcpy(buffer.data() + offset, samples.data(), length);
    // One sample more: half a frame, which is left out.
    ASSERT_EQ(zf_analyser_push_pcm(bytes.get(), format, buffer.data() + offset, length + sizeof(Sample)), ZF_ANALYSIS_OK);
    // The typed push counts frames where the byte push counts bytes.
    ASSERT_EQ(typed(reference.get(), samples.data(), static_cast<std::size_t>(kFrames)), ZF_ANALYSIS_OK);
    // A 16-bit stereo frame is 4 bytes, so 24002 bytes make 6000 frames and the 2 left over must
    // not count.
    EXPECT_EQ(zf_analyser_pushed(bytes.get()), kFrames) << "offset " << offset;
    // Compared exactly, with no tolerance: both analysers should hold identical samples, so any
    // difference means bytes were lost, shifted or misread.
    EXPECT_EQ(Spectrum(bytes.get()), Spectrum(reference.get())) << "offset " << offset;
  }
}

TEST(AnalyserGObject, BytesAtAnyAddressMatchTheTypedPushInEachFormat) {
  EXPECT_EQ(zf_sample_format_size(ZF_SAMPLE_FORMAT_S16), 2u);
  EXPECT_EQ(zf_sample_format_size(ZF_SAMPLE_FORMAT_S32), 4u);
  EXPECT_EQ(zf_sample_format_size(ZF_SAMPLE_FORMAT_F32), 4u);
  BytesMatchTheTypedPush(ZF_SAMPLE_FORMAT_S16, Tone<std::int16_t>(32767), zf_analyser_push_s16);
  BytesMatchTheTypedPush(ZF_SAMPLE_FORMAT_S32, Tone<std::int32_t>(2147483647.0), zf_analyser_push_s32);
  BytesMatchTheTypedPush(ZF_SAMPLE_FORMAT_F32, Tone<float>(1), zf_analyser_push_f32);
}

TEST(AnalyserGObject, ManyBlocksOfUnalignedBytesArriveWhole) {
  // More than the stack block the unaligned path copies through.
  const std::vector<float> samples = Tone<float>(1);
  // One byte longer than the 48000 bytes of samples, so that they can start at the odd address 1.
  std::vector<guint8> buffer(samples.size() * sizeof(float) + 1);
  std::memcpy(buffer.data() + 1, samples.data(), samples.size() * sizeof(float));
  const Analyser a(zf_analyser_new(kRate, kChannels));
  ASSERT_EQ(zf_analyser_push_pcm(a.get(), ZF_SAMPLE_FORMAT_F32, buffer.data() + 1, samples.size() * sizeof(float)),
            ZF_ANALYSIS_OK);
  // Only the count is checked here; the test above compares the contents at offsets 1 and 3.
  EXPECT_EQ(zf_analyser_pushed(a.get()), kFrames);
}

TEST(AnalyserGObject, RefusesWhatIsNoPush) {
  const Analyser a(zf_analyser_new(kRate, kChannels));
  // Two whole 16-bit stereo frames, so a push wrongly accepted would show in the count at the end.
  const guint8 data[8] = {};
  EXPECT_EQ(zf_analyser_push_pcm(nullptr, ZF_SAMPLE_FORMAT_S16, data, sizeof data), ZF_ANALYSIS_INVALID_ARGUMENT);
  // These go through the C helpers as plain ints; the push must refuse them and the size lookup
  // must give 0.
  for (int format : {9, -1, 3}) {
    EXPECT_EQ(zf_test_push_as(a.get(), format, data, sizeof data), ZF_ANALYSIS_INVALID_ARGUMENT) << format;
    EXPECT_EQ(zf_test_size_of(format), 0u) << format;
  }
  // Null is refused only when a length claims there are bytes behind it; null with length 0 is an
  // empty push and succeeds.
  EXPECT_EQ(zf_analyser_push_pcm(a.get(), ZF_SAMPLE_FORMAT_S16, nullptr, 4), ZF_ANALYSIS_INVALID_ARGUMENT);
  EXPECT_EQ(zf_analyser_push_pcm(a.get(), ZF_SAMPLE_FORMAT_S16, nullptr, 0), ZF_ANALYSIS_OK);
  EXPECT_EQ(zf_analyser_pushed(a.get()), 0);
}

TEST(AnalyserGObject, BoxedCopiesAreReferencesAndEnumsHaveTheirNicks) {
  // Held raw rather than in an Analyser, because the test releases the two references itself, one
  // by one.
  ZfAnalyser* a = zf_analyser_new(kRate, kChannels);
  auto* copy = static_cast<ZfAnalyser*>(g_boxed_copy(ZF_TYPE_ANALYSER, a));
  // The same pointer back means that the boxed copy took a reference instead of duplicating the
  // analyser.
  EXPECT_EQ(copy, a);
  zf_analyser_unref(a);
  // The copy's reference keeps it.
  EXPECT_EQ(zf_analyser_sample_rate(copy), kRate);
  // Drops the last reference: one came from zf_analyser_new and one from the copy, and each is
  // released once.
  g_boxed_free(ZF_TYPE_ANALYSER, copy);
  const struct {
    GType type;
    int value;
    const char* nick;
  } nicks[] = {{ZF_TYPE_FREQUENCY_SCALE, ZF_FREQUENCY_SCALE_LOG, "log"},
               {ZF_TYPE_FREQUENCY_SCALE, ZF_FREQUENCY_SCALE_LINEAR, "linear"},
               {ZF_TYPE_SAMPLE_FORMAT, ZF_SAMPLE_FORMAT_S16, "s16"},
               {ZF_TYPE_SAMPLE_FORMAT, ZF_SAMPLE_FORMAT_F32, "f32"},
               {ZF_TYPE_ANALYSIS_STATUS, ZF_ANALYSIS_INVALID_ARGUMENT, "invalid-argument"}};
  for (const auto& n : nicks) {
    // An enum's values are reached through its class, so the class reference is held until the
    // nick has been compared.
    GEnumClass* type = static_cast<GEnumClass*>(g_type_class_ref(n.type));
    const GEnumValue* value = g_enum_get_value(type, n.value);
    // The lookup gives null for a value the type does not register, so this must stop the test
    // before value_nick is read.
    ASSERT_NE(value, nullptr) << n.nick;
    EXPECT_STREQ(value->value_nick, n.nick);
    g_type_class_unref(type);
  }
}

}  // namespace
