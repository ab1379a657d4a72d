// Deprecated: the GTK3 backend's header under its old name; include gtk3.h. To go in version 2.
#pragma once

#include "gtk3.h"
