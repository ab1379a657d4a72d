/* GLib's face of the analyser's C interface (analysis.h), for GObject hosts and GObject
 * Introspection: a boxed GType over the analyser's references, GTypes of its enums, and a
 * push of PCM as bytes in a named format (what a binding such as Python hands over).
 * Built into the analysis library when GLib is found; compiles as C99 and C++, and needs
 * the flags of pkg-config's gobject-2.0. What analysis.h says about threads holds here. */
#ifndef ZEMBRAFUNCTIONS_ANALYSIS_GOBJECT_H
#define ZEMBRAFUNCTIONS_ANALYSIS_GOBJECT_H

#include <glib-object.h>

#include <ZembraFunctions/analysis/analysis.h>
#include <ZembraFunctions/export.h>

/* GObject Introspection reads the analyser's functions with these names for its types, from
 * a copy of analysis.h that uses them, so its scanner must not see these typedefs. */
#ifndef __GI_SCANNER__

/** The analyser under GLib's naming: the same type as zf_analyser. */
typedef zf_analyser ZfAnalyser;
/** zf_frequency_scale under GLib's naming. */
typedef zf_frequency_scale ZfFrequencyScale;
/** zf_analysis_status under GLib's naming. */
typedef zf_analysis_status ZfAnalysisStatus;
/** zf_position_func under GLib's naming. */
typedef zf_position_func ZfPositionFunc;
/** zf_destroy_func under GLib's naming. */
typedef zf_destroy_func ZfDestroyFunc;
#endif

G_BEGIN_DECLS

/** How the samples of a byte buffer are stored: interleaved, in the machine's byte order. */
typedef enum {
  /** 16-bit signed integers; 32768 is full scale. */
  ZF_SAMPLE_FORMAT_S16 = 0,
  /** 32-bit signed integers; 2^31 is full scale. */
  ZF_SAMPLE_FORMAT_S32 = 1,
  /** 32-bit floats; 1.0 is full scale. */
  ZF_SAMPLE_FORMAT_F32 = 2
} ZfSampleFormat;

/** The boxed GType of the analyser: copying adds a reference, freeing drops one. */
#define ZF_TYPE_ANALYSER (zf_analyser_get_type())
/** Registers the analyser's boxed type on its first call and returns it. */
ZF_EXPORT GType zf_analyser_get_type(void);
/** The enum GType of ZfFrequencyScale (nicks "log" and "linear"). */
#define ZF_TYPE_FREQUENCY_SCALE (zf_frequency_scale_get_type())
/** Registers ZfFrequencyScale's enum type on its first call and returns it. */
ZF_EXPORT GType zf_frequency_scale_get_type(void);
/** The enum GType of ZfAnalysisStatus. */
#define ZF_TYPE_ANALYSIS_STATUS (zf_analysis_status_get_type())
/** Registers ZfAnalysisStatus's enum type on its first call and returns it. */
ZF_EXPORT GType zf_analysis_status_get_type(void);
/** The enum GType of ZfSampleFormat (nicks "s16", "s32" and "f32"). */
#define ZF_TYPE_SAMPLE_FORMAT (zf_sample_format_get_type())
/** Registers ZfSampleFormat's enum type on its first call and returns it. */
ZF_EXPORT GType zf_sample_format_get_type(void);

/** The bytes of one sample in that format; 0 for a value that is no format. */
ZF_EXPORT gsize zf_sample_format_size(ZfSampleFormat format);

/** Audio thread, as the other pushes: appends the whole frames of `length` bytes of
 * interleaved samples in that format (a partial frame at the end is left out). The bytes
 * need no alignment. Never blocks or allocates. ZF_ANALYSIS_INVALID_ARGUMENT for a null
 * handle, a format that is none, or null data with length above 0. */
ZF_EXPORT ZfAnalysisStatus zf_analyser_push_pcm(ZfAnalyser* analyser, ZfSampleFormat format, const guint8* data,
                                                gsize length);

G_END_DECLS

#endif /* ZEMBRAFUNCTIONS_ANALYSIS_GOBJECT_H */
