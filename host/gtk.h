// The GTK3 backend under the name it had before each backend got a folder of its own.
#pragma once

#include "gtk3/gtk.h"
