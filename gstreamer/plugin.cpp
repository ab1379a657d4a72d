// The package's GStreamer plugin, "zembrafunctions": the zembravisualizer element.
#include <gst/gst.h>

#include <ZembraFunctions/version.h>
#include "gstreamer/visualizer.h"

namespace {

gboolean plugin_init(GstPlugin* plugin) { return GST_ELEMENT_REGISTER(zembravisualizer, plugin); }

}  // namespace

// GST_PLUGIN_DEFINE names the plugin's source package after PACKAGE.
#define PACKAGE "ZembraFunctions"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zembrafunctions,
                  "The ZembraFunctions display control as a GStreamer visualiser", plugin_init,
                  ZEMBRAFUNCTIONS_VERSION_STRING, "MIT/X11", "ZembraFunctions", "ZembraFunctions")
