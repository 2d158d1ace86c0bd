/*
 * Launches the selected sky rocket and shows rockets that other players have launched.
 * SetFireworkTypeAndID stores the choice, FireRocketOnTouch looks up its sky shot, and
 * FireRocketinAir builds the object and schedules its removal and end report. A selection has to
 * be stored before a launch, since an empty template ends the launch at once. Sharing runs only
 * while fireworkManager exists, which is what locationOn() tests.
 */
#include "play/ARRocketManager.h"

#include "backend/DataBaseUtils.h"
#include "platform/cloud/Analytics.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Camera.h"
#include "platform/location/Gyroscope.h"
#include "platform/location/LocationProvider.h"
#include "platform/location/PlaceAtLocation.h"
#include "play/ARFireworksManager.h"
#include "play/LookUpHint.h"
#include "play/SharedRocket.h"
#include "play/SkyRocketAim.h"
#include "play/UiUtils.h"

namespace glimora {
namespace {
// onFirstRun fills Instance only when it is empty, so the reset has to clear it before another
// launcher can register.
engine::StaticsReset resetRocketManager{"ARRocketManager", [] { ARRocketManager::ResetStatics(); }};
}  // namespace

void ARRocketManager::ResetStatics() {
  Instance = {};
}

void ARRocketManager::onCreated() {
  // FireRocketinAir reads the gyroscope's attitude when it publishes a launch.
  location::Gyroscope::setEnabled(true);
}

void ARRocketManager::onFirstRun() {
  if (!Instance) Instance = handleAs<ARRocketManager>();
  // The map is filled before the sharing objects exist, because onFireworkAdded passes it on to
  // show other players' rockets.
  fireworksData[FireworkType::SingleShotSkyRocket] = skyshotList;
  fireworksData[FireworkType::MultiShotSkyRocket] = multiShotList;
  // The setting is read once here; a later change does not create or drop this launcher's sharing
  // objects.
  if (DataBaseUtils::locationServiceEnabled()) {
    geoFireController = std::make_unique<GeoFireController>();
    fireworkManager = std::make_unique<FireworksManager>(*geoFireController, *this);
  }
}

void ARRocketManager::onDestroyed() {
  // The manager was built on a reference to the controller, so it goes first.
  fireworkManager.reset();
  geoFireController.reset();
  if (Instance.get() == this) Instance = {};
}

void ARRocketManager::onUpdate() {
  countdownLoop.Progress();
  // locationOn() comes last: the countdown advances without sharing too, and the null controller
  // is never called.
  if (countdownOnceForLocation.IsRunning() && countdownOnceForLocation.Progress() && locationOn()) {
    geoFireController->checkWithUpdatedLocation();
  }
}

void ARRocketManager::SetFireworkTypeAndID(FireworkType fireworkType, int selectedFireworkPosition,
                                           const engine::ObjectTemplate& fireworkPrefab) {
  selectedFireWorkType = fireworkType;
  selectedFireworkId = selectedFireworkPosition;
  selectedFireworkPrefab = fireworkPrefab;
}

void ARRocketManager::FireRocketOnTouch() {
  auto skyshot = FireworkSkyshotType::GetSkyShot(selectedFireWorkType, selectedFireworkId);
  // Logged before the lookup is checked, so a launch that finds no sky shot or template is counted
  // as well.
  cloud::Analytics::logEvent("firework_selected",
                             std::vector<cloud::Parameter>{{"type", toString(selectedFireWorkType)},
                                                           {"position", selectedFireworkId}});
  if (!skyshot) {
    // The strip only holds existing varieties; a stray position still launches its template.
    engine::Log::line("ARRocketManager: no sky shot " + toString(selectedFireWorkType) + " #" +
                      std::to_string(selectedFireworkId));
    skyshot = FireworkSkyshotType(toString(selectedFireWorkType), 0, "", selectedFireWorkType, "");
  }
  FireRocketinAir(selectedFireworkPrefab, *skyshot);
}

void ARRocketManager::FireRocketinAir(const engine::ObjectTemplate& prefab,
                                      const FireworkSkyshotType& skyshot) {
  if (!prefab.build) {
    engine::Log::line("ARRocketManager: no rocket selected to launch");
    // No timer is set on this path, so the end is reported right here.
    FireworkEnded();
    return;
  }
  fx::Camera* cam = nullptr;
  if (auto* origin = arSessionOrigin.get()) cam = origin->camera.get();
  if (!cam) cam = fx::Camera::mainOf(scene());
  engine::Vec3 position =
      cam ? cam->transform().position() + cam->transform().forward() * 0.05f : engine::Vec3(0.0f);
  // With neither a session camera nor a main camera, the rocket starts at the world origin,
  // unrotated.
  engine::Quat rotation = cam ? cam->transform().rotation() : engine::identityQuat();
  auto& rocket = scene().instantiate(prefab, position, rotation);
  if (skyshot.FireworkType == FireworkType::UsSkyRocket) {
    UiUtils::ChangeImageRotationForUsFireworks(rocket);
  }
  const SkyRocketAim aim = aimSkyRocket(rocket, cam);
  // Stays 0 without a particle system, so such a rocket is cleared after 5 s; a duration of 3
  // gives 8 s.
  double d = 0.0;
  if (auto* ps = UiUtils::GetFirstParticleSystemInObject(rocket)) {
    d = ps->main.duration;
    ps->play();
  }
  if (locationOn()) {
    float pitch = engine::wrapDegrees(engine::eulerAngles(location::Gyroscope::attitude()).y);
    fireworkManager->onFireworkBurstedByUser(rocket, skyshot, position, rotation, pitch);
  }
  // Launched with the phone pointing elsewhere, the player is shown where to look.
  if (!aim.inView) LookUpHint::In(scene()).Follow(aim.burstPoint, d + CLEAR_AFTER, cam);
  // Removal and end report use the same delay, so a change to one must be made to the other.
  scene().destroy(rocket, d + CLEAR_AFTER);
  // One timer per rocket: a name scheduled again would only move the earlier rocket's end.
  invoke("FireworkEnded#" + std::to_string(++launches_), d + CLEAR_AFTER,
         [this] { FireworkEnded(); });
  lastCreatedObject = rocket.handle();
}

void ARRocketManager::FireworkEnded() {
  ARFireworksManager::RocketEndedCallback();
}

void ARRocketManager::onFireworkAdded(Firework firework) {
  // Same camera choice as for a launch; showSharedRocket may be handed a null camera.
  fx::Camera* cam = nullptr;
  if (auto* origin = arSessionOrigin.get()) cam = origin->camera.get();
  if (!cam) cam = fx::Camera::mainOf(scene());
  showSharedRocket(scene(), fireworksData, firework, cam);
}

}  // namespace glimora
