// WAV decoding: any bytes as a sound file. Refused with a message, or decoded into finite
// samples in [-1, 1] of a sane layout.
#include <cmath>

#include "platform/fx/WavFile.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = fx::decodeWav({data, size}, "fuzz.wav");
  if (decoded) {
    const fx::WavData& wav = *decoded;
    if (wav.channels < 1 || wav.channels > 8 || wav.sampleRate < 1)
      fuzz::fail("a decoded file has an impossible layout");
    if (wav.samples.size() % static_cast<std::size_t>(wav.channels) != 0)
      fuzz::fail("the samples do not fill whole frames");
    for (float s : wav.samples)
      if (!std::isfinite(s) || s < -1.0f || s > 1.0f) fuzz::fail("a sample is out of range");
  } else if (decoded.message().empty()) {
    fuzz::fail("a refused file has no message");
  }
  return 0;
}
