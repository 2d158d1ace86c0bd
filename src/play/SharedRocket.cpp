/*
 * Checks a record step by step before anything is created: known family, existing template, usable
 * position. The rocket is then instantiated at the origin, its first particle system is timed, and
 * PlaceAtLocation is left to move it to the recorded coordinates.
 */
#include "play/SharedRocket.h"

#include <cmath>

#include "backend/geo/GeoLocation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Transform.h"
#include "platform/location/PlaceAtLocation.h"
#include "play/UiUtils.h"

namespace glimora {

engine::SceneObject* showSharedRocket(
    engine::Scene& scene,
    const std::map<FireworkType, std::vector<engine::ObjectTemplate>>& rockets,
    const Firework& firework, fx::Camera* camera) {
  auto family = parseFireworkType(firework.fireworkType);
  if (!family) return nullptr;
  auto it = rockets.find(*family);
  // The negative check comes before the cast, which would turn -1 into a huge index; with three
  // templates, ids 0 to 2 pass.
  if (it == rockets.end() || firework.fireworkId < 0 ||
      static_cast<std::size_t>(firework.fireworkId) >= it->second.size()) {
    return nullptr;
  }
  if (!std::isfinite(firework.heightInMeter) ||
      !GeoLocation::coordinatesValid(firework.finalLat, firework.finalLng)) {
    engine::Log::line("skipped a shared rocket with no usable position");
    return nullptr;
  }
  const engine::ObjectTemplate& tpl = it->second[static_cast<std::size_t>(firework.fireworkId)];
  if (!tpl) return nullptr;
  const engine::Quat rotation = camera ? camera->transform().rotation() : engine::identityQuat();
  auto& rocket = scene.instantiate(tpl, engine::Vec3(0.0f), rotation);
  if (*family == FireworkType::UsSkyRocket) UiUtils::ChangeImageRotationForUsFireworks(rocket);
  if (auto* ps = UiUtils::GetFirstParticleSystemInObject(rocket)) {
    // Set before play() so that this run uses them. The 5 s delay and 3 s duration end at 8 s,
    // ahead of the removal at 15 s.
    ps->main.duration = 3.0f;
    ps->main.startLifetime = 0.0f;
    ps->main.startDelay = static_cast<float>(SHARED_BURST_DELAY);
    ps->play();
  }
  location::GeoPosition where{firework.finalLat, firework.finalLng, firework.heightInMeter,
                              location::AltitudeMode::DeviceRelative};
  location::PlaceAtOptions options;
  options.movementSmoothing = 0.1f;
  options.maxNumberOfLocationUpdates = 1;
  options.useMovingAverage = false;
  options.hideObjectUntilItIsPlaced = false;
  location::PlaceAtLocation::AddPlaceAtComponent(rocket, where, options);
  scene.destroy(rocket, SHARED_CLEAR_AFTER);
  return &rocket;
}

}  // namespace glimora
