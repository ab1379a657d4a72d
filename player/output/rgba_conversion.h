// Turning Cairo's premultiplied ARGB32 words into the R G B A bytes video tools read, with
// the widest vector code the processor runs, picked once at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ZembraFunctions::player {

// Converts count premultiplied native-endian ARGB32 words from `in` into count pixels at
// `out` whose bytes lie in memory as R, G, B, A, not premultiplied: each colour channel c of
// a pixel with alpha a becomes min(255, (255 c + a / 2) / a), and a pixel with alpha 0
// becomes four zero bytes. `out` may be `in` itself, but may not overlap it otherwise.
using RgbaConversion = void (*)(const std::uint32_t* in, std::uint32_t* out, std::size_t count);

enum class RgbaIsa { Plain, Ssse3, Avx2 };

// The conversion built for isa, or null when this processor (or this build) cannot run it.
RgbaConversion RgbaConversionFor(RgbaIsa isa);

// The fastest conversion this processor runs.
RgbaIsa BestRgbaIsa();
void ConvertToRgba(const std::uint32_t* in, std::uint32_t* out, std::size_t count);

}  // namespace ZembraFunctions::player
