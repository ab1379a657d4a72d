/* Compiled as C99, for either GTK: a view made, set up, given an analyser and PCM through
 * nothing but the C functions, as a C program would. */
#ifdef ZF_TEST_GTK4
#include <ZembraFunctions/host/gtk4/control_view.h>
#else
#include <ZembraFunctions/host/gtk3/control_view.h>
#endif

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "gtk_view_from_c.h"

/* Builds configured ZfControlView objects through the C functions alone, either fed a generated
   tone or attached to a capture source, and forwards plain ints to the enum setters. Both builders
   make the view first, set bands and colours, connect the sound source, then read the view back to
   check that it took effect. Success hands the caller a view whose floating reference is still
   unclaimed; failure destroys the view and gives NULL. */
ZfControlView* zf_test_view_with_tone(double hz, int rate, int bands) {
  ZfControlView* view = ZF_CONTROL_VIEW(zf_control_view_new());
  GdkRGBA white = {1, 1, 1, 1}, black = {0, 0, 0, 1};
  ZfAnalyser* analyser = zf_analyser_new(rate, 2);
  int16_t* pcm = malloc(sizeof(int16_t) * 2 * (size_t)rate);
  gboolean pushed;
  int i;
  if (!analyser || !pcm) {
    free(pcm);
    zf_analyser_unref(analyser);
    /* A new widget has only a floating reference. Sinking turns it into an owned one, so the unref
       that follows drops the last reference and destroys the view. */
    g_object_ref_sink(view);
    g_object_unref(view);
    return NULL;
  }
  zf_control_view_set_view(view, ZF_VISUALIZATION_TYPE_SPECTRUM);
  zf_control_view_set_bands(view, bands);
  zf_control_view_set_fore_color(view, &white);
  zf_control_view_set_back_color(view, &black);
  zf_control_view_attach_analyser(view, analyser);
  zf_analyser_unref(analyser); /* the view keeps its own reference */
  for (i = 0; i < rate; ++i) {
    const double s = 0.5 * sin(2 * G_PI * hz * i / rate);
    /* Both channels of a frame get the same sample, left at 2 * i and right at 2 * i + 1. The peak
       is 0.5 * 32767 = 16383.5, well inside int16_t. */
    pcm[2 * i] = pcm[2 * i + 1] = (int16_t)lround(s * 32767);
  }
  /* The length is in bytes, not frames: at a rate of 48000 it is 2 * 2 * 48000 = 192000. */
  pushed = zf_control_view_push_pcm(view, ZF_SAMPLE_FORMAT_S16, (const guint8*)pcm, sizeof(int16_t) * 2 * (size_t)rate);
  free(pcm);
  if (!pushed || zf_control_view_get_analyser(view) != analyser) {
    g_object_ref_sink(view);
    g_object_unref(view);
    return NULL;
  }
  return view;
}

ZfControlView* zf_test_view_capturing(const char* source, int bands) {
  ZfControlView* view = ZF_CONTROL_VIEW(zf_control_view_new());
  GdkRGBA white = {1, 1, 1, 1}, black = {0, 0, 0, 1};
  ZfViewCaptureState state;
  zf_control_view_set_bands(view, bands);
  zf_control_view_set_fore_color(view, &white);
  zf_control_view_set_back_color(view, &black);
  zf_control_view_attach_capture(view, source);
  state = zf_control_view_get_capture_state(view);
  /* A failed capture doesn't fail the builder by itself: the error must be set exactly when the
     state is FAILED, so a view that reports its failure properly is still returned. */
  if (!zf_control_view_get_analyser(view) || state == ZF_VIEW_CAPTURE_STATE_NONE ||
      (state == ZF_VIEW_CAPTURE_STATE_FAILED) != (zf_control_view_get_capture_error(view) != NULL)) {
    g_object_ref_sink(view);
    g_object_unref(view);
    return NULL;
  }
  return view;
}

void zf_test_set_view_as(ZfControlView* view, int type) { zf_control_view_set_view(view, (ZfVisualizationType)type); }

void zf_test_set_scale_as(ZfControlView* view, int scale) { zf_control_view_set_scale(view, (ZfFrequencyScale)scale); }
