/** \file
 * ZfViewCaptureState, the "capture-state" of a ZfControlView in GTK 3 and GTK 4 alike, and its
 * GType: the capture's own states (analysis/capture_c.h) and one for no capture at all. */
#ifndef ZEMBRAFUNCTIONS_HOST_GOBJECT_VIEW_CAPTURE_STATE_H
#define ZEMBRAFUNCTIONS_HOST_GOBJECT_VIEW_CAPTURE_STATE_H

#include <glib-object.h>

#include <ZembraFunctions/export.h>

G_BEGIN_DECLS

/** Where the capture a view shows stands, the "capture-state" property. */
typedef enum {
  /** No capture is attached. */
  ZF_VIEW_CAPTURE_STATE_NONE = 0,
  /** Reaching the sound server, finding the source, setting up the stream. */
  ZF_VIEW_CAPTURE_STATE_CONNECTING = 1,
  /** Recording into the view's analyser. */
  ZF_VIEW_CAPTURE_STATE_RECORDING = 2,
  /** Stopped for good; the "capture-error" property tells why. */
  ZF_VIEW_CAPTURE_STATE_FAILED = 3
} ZfViewCaptureState;

/** The enum GType of ZfViewCaptureState (nicks "none", "connecting", "recording", "failed"). */
#define ZF_TYPE_VIEW_CAPTURE_STATE (zf_view_capture_state_get_type())
/** Registers ZfViewCaptureState's enum type on its first call and returns it. */
ZF_EXPORT GType zf_view_capture_state_get_type(void);

G_END_DECLS

#endif /* ZEMBRAFUNCTIONS_HOST_GOBJECT_VIEW_CAPTURE_STATE_H */
