// Frames cleared to their background, the one way every backend clears them: pixman's fill
// on Cairo's ARGB32 words (premultiplied, native-endian), over a whole frame or over the
// tiles its last painting touched.
#pragma once

#include <cstdint>
#include <vector>

#include <ZembraFunctions/host/color.h>

#include "damage.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ZembraFunctions::host::pixel {

// The colour as an ARGB32 word, its channels premultiplied and rounded to nearest, as
// host::Image clears to it.
std::uint32_t PremultipliedWord(Color color);

// Sets the box's pixels, in rows of `stride` bytes from data, to the word.
void Fill(unsigned char* data, int stride, const Box& box, std::uint32_t word);

// Sets every pixel of an ARGB32 image surface to the colour. Cairo is told: the surface is
// flushed first (its pending drawing done, or the X server done reading memory it shares)
// and marked dirty after.
void Clear(cairo_surface_t* frame, Color color);

// Clears frames that are kept from paint to paint together with the Damage of their last
// painting: only the tiles that painting touched when it was cleared to the same colour at
// the same size, otherwise all of it; the damage then starts afresh for the next painting.
// Its scratch is kept from frame to frame, so steady clears allocate nothing.
class FrameClearer {
 public:
  void Clear(cairo_surface_t* frame, Damage& damage, Color back);

 private:
  std::vector<char> scratch_;
  std::vector<Box> boxes_;
};

}  // namespace ZembraFunctions::host::pixel
