/* Opens each public header, pop_macros.h closing it: within, these names are not the
 * macros a host's own headers may have made of them, and the host has its macros back
 * after the header. None, Bool and Status are Xlib's (None is also an enumerator of ours,
 * and Qt's headers refuse to follow Bool and Status, or CursorShape); min and max are
 * Windows', and break the standard library's headers; KeyPress, KeyRelease, FocusIn,
 * FocusOut, Expose and FontChange are X event names that Qt's QEvent enumerates too. No
 * include guard: every header pushes once and pops once. */
#pragma push_macro("None")
#pragma push_macro("Bool")
#pragma push_macro("Status")
#pragma push_macro("CursorShape")
#pragma push_macro("min")
#pragma push_macro("max")
#pragma push_macro("KeyPress")
#pragma push_macro("KeyRelease")
#pragma push_macro("FocusIn")
#pragma push_macro("FocusOut")
#pragma push_macro("Expose")
#pragma push_macro("FontChange")
#undef None
#undef Bool
#undef Status
#undef CursorShape
#undef min
#undef max
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef FontChange
