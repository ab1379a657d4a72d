# The minute of music the render and GStreamer benchmarks play, sourced by them:
# make_music DIR writes DIR/music.wav, a four-chord loop of plucked strings (a different
# voice on each side) over a soft pink-noise bed, 60 s of 44.1 kHz 16-bit stereo.
make_music() {
  local dir=$1 root chords=()
  for root in 0 -4 -7 -2; do
    sox -n -r 44100 -b 16 -c 2 "$dir/low$root.wav" synth 0.5 pluck %$((root - 24)) pluck %$((root - 17)) fade 0 0.5 0.05
    sox -n -r 44100 -b 16 -c 2 "$dir/high$root.wav" synth 0.5 pluck %$((root + 4)) pluck %$((root + 7)) fade 0 0.5 0.05
    sox -m "$dir/low$root.wav" "$dir/high$root.wav" "$dir/chord$root.wav"
    chords+=("$dir/chord$root.wav")
  done
  sox "${chords[@]}" "$dir/loop.wav" repeat 29
  sox -n -r 44100 -b 16 -c 2 "$dir/noise.wav" synth 60 pinknoise vol 0.03
  sox -m "$dir/loop.wav" "$dir/noise.wav" "$dir/music.wav" trim 0 60
}
