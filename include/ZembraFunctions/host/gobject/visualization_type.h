/** \file
 * ZfVisualizationType, the "view" of a ZfControlView in GTK 3 and GTK 4 alike, and its GType. */
#ifndef ZEMBRAFUNCTIONS_HOST_GOBJECT_VISUALIZATION_TYPE_H
#define ZEMBRAFUNCTIONS_HOST_GOBJECT_VISUALIZATION_TYPE_H

#include <glib-object.h>

#include <ZembraFunctions/export.h>

G_BEGIN_DECLS

/** What a view shows: the control's VisualizationTypes. */
typedef enum {
  /** Spectrum bars with sinking peak lines. */
  ZF_VISUALIZATION_TYPE_SPECTRUM = 0,
  /** Both channels' samples as dots. */
  ZF_VISUALIZATION_TYPE_SCOPE = 1,
  /** An empty area. */
  ZF_VISUALIZATION_TYPE_NOTHING = 2
} ZfVisualizationType;

/** The enum GType of ZfVisualizationType (nicks "spectrum", "scope" and "nothing"). */
#define ZF_TYPE_VISUALIZATION_TYPE (zf_visualization_type_get_type())
/** Registers ZfVisualizationType's enum type on its first call and returns it. */
ZF_EXPORT GType zf_visualization_type_get_type(void);

G_END_DECLS

#endif /* ZEMBRAFUNCTIONS_HOST_GOBJECT_VISUALIZATION_TYPE_H */
