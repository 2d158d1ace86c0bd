// A rocket another player launched nearby, shown in this game at the place where it burst.
// The Diwali rocket manager and the Dussehra game controller show them the same way.
#pragma once

#include <map>
#include <vector>

#include "backend/Firework.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Camera.h"
#include "play/FireworkType.h"

namespace glimora {

// Seconds before a shown rocket bursts, and after which it is removed (its sparks are long
// gone by then; an invisible rocket left behind would only pile up).
inline constexpr double SHARED_BURST_DELAY = 5.0;
inline constexpr double SHARED_CLEAR_AFTER = 15.0;

// Creates the rocket of `firework` from `rockets` (by family and position), facing as
// `camera` does, placed at its recorded position through place-at-location, bursting after
// SHARED_BURST_DELAY and removed after SHARED_CLEAR_AFTER. Returns null, creating nothing,
// when the record names no template or has no usable position (records come from other
// players).
engine::SceneObject* showSharedRocket(
    engine::Scene& scene,
    const std::map<FireworkType, std::vector<engine::ObjectTemplate>>& rockets,
    const Firework& firework, fx::Camera* camera);

}  // namespace glimora
