// The rocket launcher of the Diwali scene: the firework manager tells it which rocket is
// selected and asks it to launch; a launched rocket starts at the AR camera, plays its particle
// system and is cleared, with the end reported, five seconds after its particles' duration.
// With the location service on, each launch is published to nearby players, and their rockets
// are shown where they burst (a query of the shared-fireworks controller, 5 s after start).
//
// `Instance` is the first launcher that starts. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "carousel/FireworkSkyshotType.h"
#include "platform/ar/ARSession.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "play/FireworkType.h"
#include "play/FireworksManager.h"
#include "util/Countdown.h"

namespace glimora {

class ARRocketManager : public engine::Component, public FireworksManager::FireworksListener {
 public:
  static constexpr double CLEAR_AFTER = 5.0;  // seconds after the particles' duration

  static inline engine::Handle<ARRocketManager> Instance;

  engine::Handle<ar::ARSessionOrigin> arSessionOrigin;
  std::vector<engine::ObjectTemplate> skyshotList;
  std::vector<engine::ObjectTemplate> multiShotList;
  std::map<FireworkType, std::vector<engine::ObjectTemplate>> fireworksData;

  FireworkType selectedFireWorkType = FireworkType::SingleShotSkyRocket;
  int selectedFireworkId = 0;
  engine::ObjectTemplate selectedFireworkPrefab;
  engine::Handle<engine::SceneObject> lastCreatedObject;

  Countdown countdownLoop{true, 10.0f};
  Countdown countdownOnceForLocation{false, 5.0f};

  void SetFireworkTypeAndID(FireworkType fireworkType, int selectedFireworkPosition,
                            const engine::ObjectTemplate& fireworkPrefab);
  void FireRocketOnTouch();
  void FireRocketinAir(const engine::ObjectTemplate& prefab, const FireworkSkyshotType& skyshot);
  void FireworkEnded();
  // Shows another player's rocket at its burst position.
  void onFireworkAdded(Firework firework) override;

  std::unique_ptr<GeoFireController> geoFireController;
  std::unique_ptr<FireworksManager> fireworkManager;

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onFirstRun() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  bool locationOn() const { return static_cast<bool>(fireworkManager); }
  std::uint64_t launches_ = 0;
};

}  // namespace glimora
