/* Compiled as C99, where any int may stand for an enum: what a C caller may hand the
 * analyser's GLib face, which C++ cannot write without reading a value that is no enum's. */
#include <ZembraFunctions/analysis/gobject.h>

ZfAnalysisStatus zf_test_push_as(ZfAnalyser* analyser, int format, const guint8* data, gsize length) {
  return zf_analyser_push_pcm(analyser, (ZfSampleFormat)format, data, length);
}

gsize zf_test_size_of(int format) { return zf_sample_format_size((ZfSampleFormat)format); }
