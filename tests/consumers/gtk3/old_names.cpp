// The GTK3 backend's names from before its header and namespace said which GTK still
// compile, with a deprecation warning, until the next major version.
#include <ZembraFunctions/host/gtk.h>
#include <ZembraFunctions/host/gtk3/gtk.h>

#include <type_traits>

static_assert(std::is_same_v<ZembraFunctions::host::gtk::MessageLoop, ZembraFunctions::host::gtk3::MessageLoop>);
static_assert(std::is_same_v<ZembraFunctions::host::gtk::ControlWidget, ZembraFunctions::host::gtk3::ControlWidget>);
