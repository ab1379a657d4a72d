/* The zembravisualizer element: audio in, the Visualization control's spectrum, scope or
 * empty view out as video, on GStreamer's audio-visualiser base class. */
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

G_BEGIN_DECLS

#define GST_TYPE_ZEMBRA_VISUALIZER (gst_zembra_visualizer_get_type())
G_DECLARE_FINAL_TYPE(GstZembraVisualizer, gst_zembra_visualizer, GST, ZEMBRA_VISUALIZER, GstAudioVisualizer)

/* The values of the "view" property. */
typedef enum {
  GST_ZEMBRA_VISUALIZER_VIEW_SPECTRUM = 0,
  GST_ZEMBRA_VISUALIZER_VIEW_SCOPE = 1,
  GST_ZEMBRA_VISUALIZER_VIEW_NOTHING = 2,
} GstZembraVisualizerView;
#define GST_TYPE_ZEMBRA_VISUALIZER_VIEW (gst_zembra_visualizer_view_get_type())
GType gst_zembra_visualizer_view_get_type(void);

/* The values of the "frequency-scale" property. */
typedef enum {
  GST_ZEMBRA_VISUALIZER_FREQUENCY_SCALE_LOG = 0,
  GST_ZEMBRA_VISUALIZER_FREQUENCY_SCALE_LINEAR = 1,
} GstZembraVisualizerFrequencyScale;
#define GST_TYPE_ZEMBRA_VISUALIZER_FREQUENCY_SCALE (gst_zembra_visualizer_frequency_scale_get_type())
GType gst_zembra_visualizer_frequency_scale_get_type(void);

GST_ELEMENT_REGISTER_DECLARE(zembravisualizer);

G_END_DECLS
