/*
 * Gives the virtual destructor of Graphics its one out-of-line definition.
 */
#include <ZembraFunctions/host/graphics.h>

namespace ZembraFunctions::host {

Graphics::~Graphics() = default;

}  // namespace ZembraFunctions::host
