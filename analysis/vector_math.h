// Natural logs and exponentials of whole arrays, eight or four at a time through the C
// library's vector math (libmvec) where the build found it, one at a time otherwise. The
// vector forms are within a few units in the last place of std::log and std::exp, not
// identical to them.
#pragma once

#include <span>

namespace ZembraFunctions::analysis {

// Each value replaced by its natural log; values are positive and finite.
void LogsInPlace(std::span<float> values);
// Each value replaced by e to its power.
void ExpsInPlace(std::span<float> values);

}  // namespace ZembraFunctions::analysis
