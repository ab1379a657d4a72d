// The signal the player plays without a file: a few seconds of stereo, generated in code,
// that loop without a seam, so that every view has something alive to show.
#pragma once

#include <memory>

#include "audio/audio_source.h"

namespace ZembraFunctions::player {

// Left: a tone sweeping five octaves up and down, with harmonics. Right: a chord pulsing
// on a beat, with a hi-hat on the off-beats. Both: a little hiss.
std::unique_ptr<AudioSource> BuiltinSignal(int sample_rate = 44100);

// Length of one loop.
inline constexpr int kBuiltinSignalSeconds = 8;

}  // namespace ZembraFunctions::player
