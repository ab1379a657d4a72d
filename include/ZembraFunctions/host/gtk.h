// Deprecated: the GTK3 backend under the name it had before each backend got a folder of
// its own; include <ZembraFunctions/host/gtk3/gtk3.h>. Installed with the GTK3 backend.
#pragma once

#include "gtk3/gtk3.h"
