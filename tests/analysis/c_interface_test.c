/* The analyser's C interface from plain C99: the handle's references, the pushes in each
 * format, the frames, the mapping, the position callback and its user data, and every
 * refusal as a status rather than a crash. */
#include <ZembraFunctions/analysis/analysis.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Takes one analyser through its whole life in main: creation, pushes, readings, refusals, a
   change of format and the last release. The steps share state and depend on their order: the
   readings need the frames pushed before them, and the counts in released add up from one check to
   the next. A failed CHECK is printed and counted and the run goes on, so one run can show several
   failures; the exit code is 1 if there were any. */
static int failures = 0;

/* The condition is evaluated exactly once, so calls with side effects can stand inside it. The do
   and while make it one statement that takes its own semicolon. */
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

/* Reads through the pointer at each call, so assigning to position in main moves the frame heard
   without registering the callback again. */
static int64_t fixed_position(void* user_data) { return *(const int64_t*)user_data; }

static int released = 0;
static void release(void* user_data) {
  (void)user_data;
  ++released;
}

int main(void) {
  enum { kRate = 48000, kFrames = 24000 };
  /* Static because the three buffers take 192000, 96000 and 192000 bytes, a lot for a stack. */
  static float stereo[2 * kFrames];
  static int16_t s16[2 * kFrames];
  static int32_t s32[2 * kFrames];
  float left[ZF_ANALYSIS_BINS], right[ZF_ANALYSIS_BINS], wave_left[100], wave_right[100];
  int64_t position = 0, heard = -1;
  zf_analyser* analyser;
  int i, loudest = 0;
  double pixel;

  CHECK(zf_analyser_new(7999, 2) == NULL);
  CHECK(zf_analyser_new(kRate, 0) == NULL);
  CHECK(zf_analyser_new(kRate, 9) == NULL);
  analyser = zf_analyser_new(kRate, 2);
  CHECK(analyser != NULL);
  if (!analyser) return 1;
  /* The reference taken here is given back on the next line, which leaves the single one that main
     holds. */
  CHECK(zf_analyser_ref(analyser) == analyser);
  zf_analyser_unref(analyser);
  CHECK(zf_analyser_ref(NULL) == NULL);
  zf_analyser_unref(NULL);
  CHECK(zf_analyser_sample_rate(analyser) == kRate);
  CHECK(zf_analyser_channels(analyser) == 2);
  CHECK(zf_analyser_get_scale(analyser) == ZF_FREQUENCY_SCALE_LOG);

  /* A 2 kHz tone at half scale on the left, silence on the right, in each format. */
  for (i = 0; i < kFrames; ++i) {
    /* At 48000 Hz the tone has 24 frames to a period, so 24000 frames hold 1000 whole periods and
       the three pushes join without a jump in phase. */
    const double v = 0.5 * sin(2 * 3.14159265358979323846 * 2000.0 * i / kRate);
    stereo[2 * i] = (float)v;
    stereo[2 * i + 1] = 0.0f;
    s16[2 * i] = (int16_t)lround(v * 32767);
    s16[2 * i + 1] = 0;
    s32[2 * i] = (int32_t)lround(v * 2147483647.0);
    s32[2 * i + 1] = 0;
  }
  CHECK(zf_analyser_push_f32(analyser, stereo, kFrames) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_push_s16(analyser, s16, kFrames) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_push_s32(analyser, s32, kFrames) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_push_silence(analyser, 10) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_push_f32(analyser, NULL, 0) == ZF_ANALYSIS_OK);
  /* A null pointer passes only with a count of 0. The refused pushes add nothing to the total
     checked below. */
  CHECK(zf_analyser_push_f32(analyser, NULL, 5) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_push_f32(NULL, stereo, 5) == ZF_ANALYSIS_INVALID_ARGUMENT);
  /* Counted in frames, not samples: 3 * 24000 + 10 = 72010, silence included. */
  CHECK(zf_analyser_pushed(analyser) == 3 * kFrames + 10);
  CHECK(zf_analyser_pushed(NULL) == -1);

  /* Heard two thirds in: the window is centred there, inside the 16-bit tone. */
  CHECK(zf_analyser_set_position_func(analyser, fixed_position, &position, release) == ZF_ANALYSIS_OK);
  /* Frame 36000 of the stream is frame 12000 of the 16-bit push, which covers frames 24000 to
     47999. */
  position = kFrames + kFrames / 2;
  CHECK(zf_analyser_position(analyser, &heard) == ZF_ANALYSIS_OK && heard == position);
  CHECK(zf_analyser_spectrum(analyser, 512, 512, left, right) == ZF_ANALYSIS_OK);
  for (i = 0; i < ZF_ANALYSIS_BINS; ++i)
    if (left[i] > left[loudest]) loudest = i;
  pixel = zf_analyser_pixel_of(analyser, 2000, 512, 512);
  /* With 512 bands over a width of 512 a band is one pixel wide, so the pixel cut to a whole
     number is the index of the tone's bin. */
  CHECK(loudest == (int)pixel);
  CHECK(fabs(20 * log10(left[loudest]) - 20 * log10(0.5)) < 0.1);
  CHECK(right[loudest] == 0.0f);
  /* Needs the fractional pixel; the whole bin index would not map back to 2000 Hz so closely. */
  CHECK(fabs(zf_analyser_frequency_at(analyser, pixel, 512, 512) - 2000) < 1e-6);

  /* Fewer bands drawn than the count: the bins beyond them are 0. */
  CHECK(zf_analyser_spectrum(analyser, 700, 128, left, right) == ZF_ANALYSIS_OK);
  /* The arrays still hold the previous spectrum and are not cleared here, so the zeros are this
     call's to write. */
  CHECK(left[468] == 0.0f && left[511] == 0.0f);
  CHECK(zf_analyser_set_scale(analyser, ZF_FREQUENCY_SCALE_LINEAR) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_get_scale(analyser) == ZF_FREQUENCY_SCALE_LINEAR);
  /* On the linear scale the middle pixel is half of the highest frequency: 24000 / 2 = 12000 Hz. */
  CHECK(fabs(zf_analyser_frequency_at(analyser, 256, 512, 512) - kRate / 4.0) < 1e-6);
  CHECK(zf_analyser_set_scale(analyser, 5) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(strcmp(zf_analysis_status_text(42), "unknown status") == 0);

  /* The scope: the frames just before the one heard. */
  CHECK(zf_analyser_scope(analyser, 100, wave_left, wave_right) == ZF_ANALYSIS_OK);
  /* The newest frame shown is 35999, one before the position, which is frame 11999 of the 16-bit
     push; doubled, it indexes the left sample. A 16-bit value over 32768 is exact in a float, so
     plain equality holds. */
  CHECK(wave_left[99] == (float)s16[2 * (kFrames / 2 - 1)] / 32768.0f);
  CHECK(zf_analyser_scope(analyser, 0, NULL, NULL) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_scope(analyser, 100, NULL, wave_right) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_scope(analyser, -1, wave_left, wave_right) == ZF_ANALYSIS_INVALID_ARGUMENT);

  /* Refusals are statuses. */
  CHECK(zf_analyser_spectrum(analyser, 700, 100, left, right) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_spectrum(analyser, -1, 128, left, right) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_spectrum(NULL, 700, 128, left, right) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_spectrum(analyser, 700, 128, NULL, right) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_position(analyser, NULL) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(isnan(zf_analyser_frequency_at(analyser, 1, 0, 128)));
  CHECK(isnan(zf_analyser_pixel_of(NULL, 1000, 640, 128)));
  /* A refused reformat leaves the old format in place, as the next line checks. */
  CHECK(zf_analyser_reformat(analyser, 1000, 2) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(zf_analyser_sample_rate(analyser) == kRate);
  CHECK(strcmp(zf_analysis_status_text(ZF_ANALYSIS_INVALID_ARGUMENT), "invalid argument") == 0);

  /* A new format starts over; a new callback releases the old one's user data. */
  CHECK(zf_analyser_reformat(analyser, 96000, 1) == ZF_ANALYSIS_OK);
  CHECK(zf_analyser_pushed(analyser) == 0);
  CHECK(zf_analyser_look_ahead(analyser) > 0);
  CHECK(released == 0);
  CHECK(zf_analyser_set_position_func(analyser, NULL, NULL, NULL) == ZF_ANALYSIS_OK);
  CHECK(released == 1);
  CHECK(zf_analyser_set_position_func(analyser, fixed_position, &position, release) == ZF_ANALYSIS_OK);
  /* This pair must release nothing, as main's own reference remains; the unref after it drops the
     last one and with it the callback's user data. */
  zf_analyser_ref(analyser);
  zf_analyser_unref(analyser);
  CHECK(released == 1);
  zf_analyser_unref(analyser);
  CHECK(released == 2);
  /* Even a refused registration releases the user data, so a caller hands it over whatever the
     status. */
  CHECK(zf_analyser_set_position_func(NULL, fixed_position, &position, release) == ZF_ANALYSIS_INVALID_ARGUMENT);
  CHECK(released == 3);

  if (failures == 0) puts("analysis_c_test: ok");
  return failures == 0 ? 0 : 1;
}
