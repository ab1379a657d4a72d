// Deprecated: the GTK 4 backend's header under its old name; include gtk4.h. To go in version 2.
#pragma once

#include "gtk4.h"
