/* Closes a public header that push_macros.h opened: the host's macros of these names are
 * back as they were. No include guard. */
#pragma pop_macro("None")
#pragma pop_macro("Bool")
#pragma pop_macro("Status")
#pragma pop_macro("CursorShape")
#pragma pop_macro("min")
#pragma pop_macro("max")
#pragma pop_macro("KeyPress")
#pragma pop_macro("KeyRelease")
#pragma pop_macro("FocusIn")
#pragma pop_macro("FocusOut")
#pragma pop_macro("Expose")
#pragma pop_macro("FontChange")
