// A view as a C program makes one, for either GTK: whoever includes this has included
// its GTK's control_view.h first.
#pragma once

G_BEGIN_DECLS

// A new (floating) view on the spectrum with `bands` bands, white on black, fed by an
// analyser of its own (rate Hz, stereo) into which a C program pushed a second of a sine of
// that frequency at half of full scale, as 16-bit PCM; NULL if a step failed.
ZfControlView* zf_test_view_with_tone(double hz, int rate, int bands);

// A new (floating) view on the spectrum with `bands` bands, white on black, showing a capture
// of the source (NULL: the default output's monitor) into the analyser it makes for it; NULL
// if a step failed.
ZfControlView* zf_test_view_capturing(const char* source, int bands);

// The view's enum setters with any int, as C may pass one (C++ cannot without reading a value
// that is none of the enum's).
void zf_test_set_view_as(ZfControlView* view, int type);
void zf_test_set_scale_as(ZfControlView* view, int scale);

G_END_DECLS
