// The sound manager: positional sounds prepared from a clip on demand, without a sound-source
// component, and handed out as SoundHandle.
//
// prepareSound(clip, volume, loop, sourcePosition) makes a fully positional sound (spatial
// blend 1, logarithmic roll-off between 1 and 500 m) at the world position of
// `sourcePosition` (followed while it exists; the last position is kept after) or at the world
// origin when none is given. Nothing sounds until the handle plays.
//
// Ignoring duplicates (class-wide, on by default, reset between runs): while it is on,
// preparing a clip that already has a live sound (prepared and held by a handle, or playing)
// returns a handle to that sound instead of a new one, and the new volume, loop and position
// are ignored. While it is off every call makes a new sound, so copies can overlap.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/SoundHandle.h"

namespace glimora::fx {

class SoundManager {
 public:
  // REQUIRES: a clip (std::invalid_argument otherwise). `volume` is clamped to 0..1.
  static SoundHandle prepareSound(std::shared_ptr<AudioClip> clip, float volume, bool loop,
                                  engine::SceneObject* sourcePosition = nullptr);

  static bool ignoreDuplicateSounds();
  static void setIgnoreDuplicateSounds(bool ignore);

  // Sounds prepared and still held, or playing.
  static std::size_t liveSounds();
  static void stopAll();
  // Forgets every sound and switches ignoring duplicates back on.
  static void reset();
};

}  // namespace glimora::fx
