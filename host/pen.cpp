/*
 * Makes a pen of one colour with a new resource id.
 */
#include <ZembraFunctions/host/pen.h>

#include "resource_id.h"

namespace ZembraFunctions::host {

Pen::Pen(host::Color color) : color_(color), id_(NextResourceId()) {}

}  // namespace ZembraFunctions::host
