/* A host of the installed analysis library in plain C99: a second of a 16-bit 1 kHz tone
 * pushed in, its spectrum and scope taken as a control of 640 pixels and 128 bands would. */
#include <math.h>
#include <stdio.h>

#include <ZembraFunctions/analysis/analysis.h>

int main(void) {
  enum { kRate = 44100 };
  static int16_t stereo[2 * kRate];
  float left[ZF_ANALYSIS_BINS], right[ZF_ANALYSIS_BINS], wave_left[640], wave_right[640];
  zf_analyser* analyser = zf_analyser_new(kRate, 2);
  int i, loudest = 0, failures = 0;
  if (!analyser) {
    fputs("analysis_consumer: no analyser\n", stderr);
    return 1;
  }
  for (i = 0; i < kRate; ++i) stereo[2 * i] = stereo[2 * i + 1] = (int16_t)lround(16384 * sin(2 * 3.14159265358979 * 1000.0 * i / kRate));
  if (zf_analyser_push_s16(analyser, stereo, kRate) != ZF_ANALYSIS_OK) ++failures;
  if (zf_analyser_spectrum(analyser, 640, 128, left, right) != ZF_ANALYSIS_OK) ++failures;
  if (zf_analyser_scope(analyser, 640, wave_left, wave_right) != ZF_ANALYSIS_OK) ++failures;
  for (i = 0; i < ZF_ANALYSIS_BINS; ++i)
    if (left[i] > left[loudest]) loudest = i;
  /* 640 pixels and 128 bands: 5-pixel bands of 4 bins, so pixel x shows bin 4x / 5. */
  if (loudest != (int)(zf_analyser_pixel_of(analyser, 1000, 640, 128) * 4 / 5)) {
    fprintf(stderr, "analysis_consumer: 1 kHz peaks in bin %d\n", loudest);
    ++failures;
  }
  if (fabs(20 * log10(left[loudest]) - 20 * log10(0.5)) > 0.1) {
    fprintf(stderr, "analysis_consumer: the half-scale tone reads %f dB\n", 20 * log10(left[loudest]));
    ++failures;
  }
  if (wave_left[639] != stereo[2 * (kRate - 1)] / 32768.0f) ++failures;
  zf_analyser_unref(analyser);
  if (zf_analyser_new(4000, 2) != NULL) ++failures;
  if (failures == 0) puts("analysis_consumer: ok");
  return failures == 0 ? 0 : 1;
}
