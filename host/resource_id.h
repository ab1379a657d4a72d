// Process-wide serial numbers for brushes and pens.
#pragma once

#include <atomic>
#include <cstdint>

namespace ZembraFunctions::host {

std::uint64_t NextResourceId();

}  // namespace ZembraFunctions::host
