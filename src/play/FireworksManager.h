// The shared-fireworks bridge of a rocket launcher: turns a launch into a shared record with
// its landing point and burst height, hands it to the shared-fireworks controller, and passes
// other players' records to its listener once each while they are still worth showing.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "backend/Firework.h"
#include "backend/GeoFireController.h"
#include "carousel/FireworkSkyshotType.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireworksManager {
 public:
  static constexpr std::int64_t FIREWORK_OFFSET_TIME_IN_MILLIS = 2000;

  class FireworksListener {
   public:
    virtual ~FireworksListener() = default;
    virtual void onFireworkAdded(Firework firework) = 0;
  };

  // The controller and the listener must outlive the bridge.
  FireworksManager(GeoFireController& geoFireController, FireworksListener& listener);
  void init();

  // Computes the record of a launched rocket from its first particle system and publishes it.
  void onFireworkBurstedByUser(engine::SceneObject& rocket, const FireworkSkyshotType& skyshotType,
                               const engine::Vec3& inititalPosition, const engine::Quat& rotation,
                               float pitch);
  // The record of a launch from the rocket's particle system, the device's position and heading
  // and the pitch in degrees (published by onFireworkBurstedByUser).
  static Firework recordOf(const fx::ParticleSystem& ps, const FireworkSkyshotType& skyshotType,
                           double lat, double lng, double heading, float pitch);
  // The receiver of the controller's records.
  void onRemoteFirework(const Firework& firework);

  GeoFireController& geoFireController;
  FireworksListener& listener;
  std::vector<Firework> fireworksList;
  std::set<std::string> shownFireworksSet;
};

}  // namespace glimora
