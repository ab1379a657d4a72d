// Under LeakSanitizer (sanitizer builds only): what the player's programs and tests hold
// for the life of the process by others' design, so that a leak report is ours.
extern "C" const char* __lsan_default_suppressions();

// Fontconfig keeps what it read of the system's font configuration until the process ends
// (Pango asks for it the first time the axis lays text out); only FcFini frees it, and no
// program that shares fontconfig with GTK may call that.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
