// Samples to floats, and a frame of 1 to 8 channels folded to left and right by the rule
// written in analyser.h.
#pragma once

#include <cstdint>

namespace ZembraFunctions::analysis {

inline float ToFloat(float s) { return s; }
inline float ToFloat(std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }
inline float ToFloat(std::int32_t s) { return static_cast<float>(s) * (1.0f / 2147483648.0f); }

// One frame of Channels interleaved samples to its two rows.
template <int Channels, typename T>
inline void Fold(const T* frame, float& left, float& right) {
  constexpr float g = 0.70710678f, h = 0.5f;  // -3 dB and -6 dB
  auto c = [frame](int i) { return ToFloat(frame[i]); };
  if constexpr (Channels == 1) {
    left = right = c(0);
  } else if constexpr (Channels == 2) {
    left = c(0);
    right = c(1);
  } else if constexpr (Channels == 3) {  // L R C
    left = c(0) + g * c(2);
    right = c(1) + g * c(2);
  } else if constexpr (Channels == 4) {  // L R SL SR
    left = c(0) + g * c(2);
    right = c(1) + g * c(3);
  } else if constexpr (Channels == 5) {  // L R C SL SR
    left = c(0) + g * (c(2) + c(3));
    right = c(1) + g * (c(2) + c(4));
  } else if constexpr (Channels == 6) {  // L R C LFE SL SR
    left = c(0) + g * (c(2) + c(4));
    right = c(1) + g * (c(2) + c(5));
  } else if constexpr (Channels == 7) {  // L R C LFE BC SL SR
    left = c(0) + g * (c(2) + c(5)) + h * c(4);
    right = c(1) + g * (c(2) + c(6)) + h * c(4);
  } else {
    static_assert(Channels == 8, "1 to 8 channels");  // L R C LFE BL BR SL SR
    left = c(0) + g * (c(2) + c(4) + c(6));
    right = c(1) + g * (c(2) + c(5) + c(7));
  }
}

}  // namespace ZembraFunctions::analysis
