"""The Python examples' signal generator: the stereo signal the C++ examples show (a slow sweep
on the left, a chord on the right), as interleaved 16-bit PCM in the machine's byte order, a
block at a time, ready for ControlView.push_pcm."""
import array
import math

RATE = 44100


class Signal:
    def __init__(self, rate=RATE):
        self.rate = rate
        self.frame = 0

    @staticmethod
    def at(t):
        sweep = 110.0 * 2.0 ** (3.0 + 2.0 * math.sin(0.2 * t))
        left = 0.5 * math.sin(2 * math.pi * sweep * t) + 0.1 * math.sin(2 * math.pi * 3 * sweep * t)
        beat = 0.5 + 0.5 * math.cos(2 * math.pi * 2 * t)
        right = sum(0.2 * beat * math.sin(2 * math.pi * f * t) for f in (220.0, 277.2, 329.6))
        return left, right

    def next(self, frames):
        """The next `frames` frames, as bytes."""
        samples = array.array("h")
        for i in range(self.frame, self.frame + frames):
            for s in self.at(i / self.rate):
                samples.append(max(-32768, min(32767, round(s * 32767))))
        self.frame += frames
        return samples.tobytes()
