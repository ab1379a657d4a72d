// The loaded library's version, compiled in, so a host can compare it with its headers'.
#include <ZembraFunctions/version.h>

extern "C" const char* ZembraFunctionsVersion(void) { return ZEMBRAFUNCTIONS_VERSION_STRING; }
