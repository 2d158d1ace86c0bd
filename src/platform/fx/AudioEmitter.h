// The playback settings a sounding voice reads: volume, pitch, positional blend, distance
// roll-off, Doppler, spread, looping and where the sound is. A sound source and a prepared
// sound each own one and share it with the voices they start, so a setting changed while a
// sound plays takes effect from the next mixed frame. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AnimationCurve.h"

namespace glimora::fx {

// How loudness falls with distance between `minDistance` (full volume) and `maxDistance`.
//   Logarithmic: minDistance / distance, held at its value at maxDistance beyond it;
//   Linear: from 1 at minDistance down to 0 at maxDistance;
//   Custom: the custom curve evaluated at the distance in metres (no curve: full volume).
enum class RolloffMode { Logarithmic, Linear, Custom };

struct AudioEmitter {
  float volume = 1.0f;        // 0..1
  float pitch = 1.0f;         // 0..3; also the playback-speed factor
  float spatialBlend = 0.0f;  // 0: heard flat, 1: fully positional
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  float dopplerLevel = 1.0f;  // 0 turns the Doppler shift off
  float spread = 0.0f;        // degrees; 0 pans fully, 180 not at all, 360 inverts
  bool mute = false;
  bool loop = false;
  RolloffMode rolloffMode = RolloffMode::Logarithmic;
  std::shared_ptr<const AnimationCurve> customRolloff;

  // The object whose world position the sound has; without one it keeps `position`.
  engine::Handle<engine::SceneObject> follow;
  engine::Vec3 position{0.0f};
  engine::Vec3 velocity{0.0f};       // derived from position changes between mixed frames
  std::int64_t positionReadAt = -1;  // audio clock frame of the last read (-1: never)

  // The name the trace gives the sound's source.
  std::string traceSource;

  // The roll-off factor at `distance` metres, in [0, 1].
  float distanceGain(float distance) const;
};

}  // namespace glimora::fx
