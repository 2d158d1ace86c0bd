/*
 * Drives one AR scene from three inputs: touches polled each frame, messages from the event bus,
 * and timed routines. First run fills the rocket tables and, when location is on, builds the
 * location-dependent members; the presence of fireworkManager then stands for "location is on" in
 * later checks. A tapped rocket is launched locally and handed to that bridge, which returns other
 * players' records through onFireworkAdded. Effigies from the index or the saved location pass
 * through createRavanAt, while the default one has its own method; both paths share the same
 * building, anchoring and registering helpers and the countRavan counter.
 */
#include "play/GameController.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "backend/DataBaseUtils.h"
#include "backend/RemoteConfigRepo.h"
#include "crackers/Burning_Effigy.h"
#include "dussehra/ManageRavanUtil.h"
#include "dussehra/RavanaData.h"
#include "dussehra/RavanaRepository.h"
#include "dussehra/SortMinimumDistance.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Camera.h"
#include "platform/location/Gyroscope.h"
#include "platform/location/LocationProvider.h"
#include "platform/ui/EventSystem.h"
#include "play/LookUpHint.h"
#include "play/SharedRocket.h"
#include "play/SkyRocketAim.h"
#include "play/UiUtils.h"
#include "shell/AppManager.h"
#include "shell/SceneLoader.h"
#include "video/VideoRecorderUI.h"

namespace glimora {
namespace {

engine::StaticsReset resetGameController{"GameController", [] { GameController::ResetStatics(); }};

constexpr int DUSSEHRA_SCENE_INDEX = 1;
constexpr const char* DIWALI_SCENE_NAME = "GameScene_Diwali";
// Payload for messages that only signal; the handlers in this controller ignore it.
constexpr const char* EMPTY = "";

void log(const std::string& line) {
  engine::Log::line(line);
}

// The shortest text that reads back as the same number, with a decimal point.
std::string shortest(double v) {
  // to_chars ignores the locale, so the separator is a point everywhere: 28.6 gives "28.6" and 1.0
  // gives "1". The shortest form of a double fits easily in 64 characters, so to_string is only a
  // fallback.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// A remote number; its built-in default while the configuration has neither a default nor a
// fetched value for it.
double remoteNumber(const char* key, double fallback) {
  cloud::ConfigValue value = cloud::RemoteConfig::defaultInstance().getValue(key);
  if (value.source() == cloud::ValueSource::Static) return fallback;
  const double v = value.asDouble();
  // Infinity or NaN would otherwise spread into scales and heights, so it counts as no value.
  return std::isfinite(v) ? v : fallback;
}

// A remote number read as text and parsed as a single-precision number (0 when unreadable).
float remoteFloat(const char* key, double fallback) {
  // Narrowing through text lets from_chars report a value that a float cannot hold. A remote 1e39
  // is a finite double but overflows a float, so the result is 0, not infinity.
  const std::string text = shortest(remoteNumber(key, fallback));
  float v = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return 0.0f;
  return v;
}

// Both coordinates must be above zero, so a reading of 0, 0 is refused along with southern and
// western positions. Place_Default_Ravan then keeps its effigy at the local distance and publishes
// nothing.
bool usableFix(double lat, double lng) {
  return std::isfinite(lat) && std::isfinite(lng) && lat > 0.0 && lng > 0.0 && lat <= 90.0 &&
         lng <= 180.0;
}

// Prefers the camera of the AR origin over the main camera of the scene. The result can be null,
// and the launch code then starts rockets at the world origin without rotation.
fx::Camera* arCamera(const engine::Handle<ar::ARSessionOrigin>& origin, engine::Scene& scene) {
  if (auto* o = origin.get())
    if (auto* cam = o->camera.get()) return cam;
  return fx::Camera::mainOf(scene);
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// RavanaRepository, and unique_ptr needs the complete type to delete it.
GameController::GameController() = default;
GameController::~GameController() = default;

void GameController::ResetStatics() {
  Instance = {};
  s_Hits.clear();
  activePanels.clear();
}

// --- Lifecycle -------------------------------------------------------------------------------

void GameController::onCreated() {
  // Both components are looked up on the controller's own object. Without a ray caster TracePlane
  // ignores the tap, and without an origin arCamera falls back to the main camera.
  if (auto* caster = object().getComponent<ar::ARRaycastManager>())
    m_RaycastManager = caster->handleAs<ar::ARRaycastManager>();
  if (auto* origin = object().getComponent<ar::ARSessionOrigin>())
    arSessionOrigin = origin->handleAs<ar::ARSessionOrigin>();
  countdownLoop = Countdown(true, 10.0f);
  countdownOnceForLocation = Countdown(false, 5.0f);
  // FireRocketinAir reads the gyroscope's attitude for the pitch of a shared launch.
  location::Gyroscope::setEnabled(true);
}

void GameController::onEnabled() {
  listen<std::string>("panel_added",
                      [this](const std::string& p) { onPanelOverlayAddedOverGame(p); });
  listen<std::string>("panel_removed", [this](const std::string& p) { onPanelOverlayRemoved(p); });
  listen<int>("firework_selected_position", [this](const int& v) { selectedFireworkId = v; });
  // A new family resets the position to 0, because the old index may lie beyond the new family's
  // list. A sender that sets both must therefore publish the type first and the position second.
  listen<FireworkType>("firework_type_changed", [this](const FireworkType& t) {
    selectedFireWorkType = t;
    selectedFireworkId = 0;
  });
  listen<std::string>("fire_show_helper_shown",
                      [this](const std::string&) { fireshowHelperVisible = true; });
  // requestRavanaFromIndex publishes this message and the next one, so the controller reaches its
  // own query and its default effigy through the bus.
  listen<std::string>("show_ravana", [this](const std::string&) { showRavana(); });
  listen<std::string>("place_default_ravan", [this](const std::string&) { Place_Default_Ravan(); });
}

void GameController::onFirstRun() {
  if (!Instance) Instance = handleAs<GameController>();
  // The lists are copied, so a change to them after this point does not reach the launch table.
  // GroundRocket and FireShow get no entry; onUpdate handles them without the table.
  fireworksData[FireworkType::SingleShotSkyRocket] = skyshotList;
  fireworksData[FireworkType::MultiShotSkyRocket] = multiShotList;
  fireworksData[FireworkType::UsSkyRocket] = usFireworksList;
  if (DataBaseUtils::locationServiceEnabled()) {
    geoFireController = std::make_unique<GeoFireController>();
    // This scene has no firework manager to switch shared rockets on, so its controller does:
    // without it no sky rocket would ever launch here.
    geoFireController->isSharedRocketEnabled = true;
    // The callbacks hold a handle instead of this, since they may run after the controller has
    // gone. The first then answers "stop", and the second does nothing.
    auto self = handleAs<GameController>();
    ravanaRepository =
        std::make_unique<RavanaRepository>([self] { return !self || self->stopGeoFireRavanQuery; },
                                           [self] {
                                             if (GameController* g = self.get()) {
                                               if (g->requestRavana)
                                                 g->requestRavana();
                                               else
                                                 g->requestRavanaFromIndex();
                                             }
                                           });
    RegisterLocationProviderListeners();
    // Built after geoFireController because it keeps a reference to it. From here on locationOn is
    // true, which also implies that geoFireController is set.
    fireworkManager = std::make_unique<FireworksManager>(*geoFireController, *this);
  }
  VideoRecorderUI::isRecordingEnabled = true;
}

void GameController::onDestroyed() {
  RemoveLocationProviderListeners();
  // The bridge goes first because it refers to geoFireController, which must outlive it.
  fireworkManager.reset();
  ravanaRepository.reset();
  geoFireController.reset();
  // A second controller that ends must not clear the handle of the one that claimed Instance
  // first.
  if (Instance.get() == this) Instance = {};
}

// The switch is read from the class-wide GeoFireController::Instance, while locationOn covers this
// controller's own member. Callers may use geoFireController after a true result.
bool GameController::sharedRocketsOn() const {
  return locationOn() && GeoFireController::Instance &&
         GeoFireController::Instance->isSharedRocketEnabled;
}

void GameController::onUpdate() {
  // The countdowns advance before the tap checks, so they go on while launching is off or nobody
  // touches the screen.
  countdownLoop.Progress();
  if (countdownOnceForLocation.IsRunning() && countdownOnceForLocation.Progress() &&
      sharedRocketsOn()) {
    geoFireController->checkWithUpdatedLocation();
  }
  if (!isFireworksEnable_ || engine::Input::touchCount() == 0) return;
  // Only the first touch counts, and only in the frame in which it begins, so a held or dragged
  // finger acts once.
  const engine::Touch touch = engine::Input::getTouch(0);
  if (touch.phase != engine::TouchPhase::Began) return;
  // Tested before the helper is dismissed, so a tap on a control leaves the helper open.
  if (IsTapConsumedByOtherObject(touch)) return;
  // There is no return here: the tap that closes the helper also goes on to launch.
  if (fireshowHelperVisible) {
    fireshowHelperVisible = false;
    engine::EventBus::publish("remove_fireshow_helper", EMPTY);
  }
  switch (selectedFireWorkType) {
    case FireworkType::FireShow:
      // While a show object exists, further taps do nothing; removeFireShow empties the handle
      // when the show ends.
      if (!lastCreatedFireshowObject) {
        engine::EventBus::publish("fire_show_started", EMPTY);
        PlaceFireShowObject(touch);
      }
      break;
    case FireworkType::SingleShotSkyRocket:
    case FireworkType::MultiShotSkyRocket:
    case FireworkType::UsSkyRocket:
      if (sharedRocketsOn()) FireRocketOnTouch(touch);
      break;
    case FireworkType::GroundRocket:
      TracePlane(touch);
      break;
    default:
      break;
  }
}

// --- Taps ------------------------------------------------------------------------------------

bool GameController::IsTapConsumedByOtherObject(const engine::Touch& touch) const {
  if (!activePanels.empty()) return true;
  // On a screen 2000 high the limit is 340 + 240 = 580. A tap at y 500 belongs to the controls,
  // and one at 600 goes on to the pointer check.
  const float h = static_cast<float>(engine::Screen::height());
  if (touch.position.y < h * CONTROLS_BOTTOM + h * CONTROLS_BAR) return true;
  return ui::EventSystem::isPointerOverGameObject(touch.fingerId);
}

void GameController::TracePlane(const engine::Touch& touch) {
  const ar::ARRaycastManager* caster = m_RaycastManager.get();
  if (!caster || !m_PlacedPrefab) return;
  if (!caster->Raycast(touch.position, s_Hits, ar::TrackableType::PlaneWithinPolygon)) return;
  // Takes the first hit. Reading front() relies on a successful Raycast leaving at least one entry
  // in the shared s_Hits.
  const ar::Pose& pose = s_Hits.front().pose;
  auto& placed = scene().instantiate(m_PlacedPrefab, pose.position, pose.rotation);
  spawnedObject = placed.handle();
  if (!onPlacedObject.empty()) onPlacedObject.raise();
}

void GameController::PlaceFireShowObject(const engine::Touch&) {
  cloud::Analytics::logEvent("fire_show_played");
  if (auto* music = musicObject.get()) music->setActive(true);
  // Started before the template check, so the music switched on above is also switched off when
  // there is no show to place.
  startRoutine("removeFireShow", removeFireShow(FIRE_SHOW_DURATION));
  if (!fullShowObject) {
    log("GameController: the scene has no fire show");
    return;
  }
  auto& show = scene().instantiate(fullShowObject);
  // The target lies 100 units along world z from the controller's object, whichever way the camera
  // looks.
  const engine::Vec3 target = transform().position() + engine::Vec3(0.0f, 0.0f, 100.0f);
  if (auto* origin = arSessionOrigin.get()) {
    origin->MakeContentAppearAt(show.transform(), target, engine::identityQuat());
  } else {
    show.transform().setPosition(target);
  }
  lastCreatedFireshowObject = show.handle();
}

engine::Routine GameController::removeFireShow(double seconds) {
  co_await engine::wait(seconds);
  engine::EventBus::publish("fire_show_removed", EMPTY);
  // The handles are read again after the wait, because the music or the show may have been
  // destroyed in those minutes.
  if (auto* music = musicObject.get()) music->setActive(false);
  if (auto* show = lastCreatedFireshowObject.get()) scene().destroy(*show);
  lastCreatedFireshowObject = {};
}

void GameController::FireRocketOnTouch(const engine::Touch&) {
  auto skyshot = FireworkSkyshotType::GetSkyShot(selectedFireWorkType, selectedFireworkId);
  cloud::Analytics::logEvent("firework_selected",
                             std::vector<cloud::Parameter>{{"type", toString(selectedFireWorkType)},
                                                           {"position", selectedFireworkId}});
  auto it = fireworksData.find(selectedFireWorkType);
  // The index comes from a message, so it is checked against the list: three templates allow 0 to
  // 2. A family without a table entry ends here too.
  if (it == fireworksData.end() || selectedFireworkId < 0 ||
      static_cast<std::size_t>(selectedFireworkId) >= it->second.size()) {
    log("GameController: no rocket " + toString(selectedFireWorkType) + " #" +
        std::to_string(selectedFireworkId));
    return;
  }
  // A rocket without a carousel entry still launches, with a record made from its family and
  // position, so the bridge always has a type to publish.
  if (!skyshot)
    skyshot = FireworkSkyshotType(toString(selectedFireWorkType), selectedFireworkId, "",
                                  selectedFireWorkType, "");
  FireRocketinAir(it->second[static_cast<std::size_t>(selectedFireworkId)], *skyshot);
}

void GameController::FireRocketinAir(const engine::ObjectTemplate& prefab,
                                     const FireworkSkyshotType& skyshot) {
  if (!prefab) {
    log("GameController: no rocket template to launch");
    return;
  }
  fx::Camera* cam = arCamera(arSessionOrigin, scene());
  // The start point is 0.05 units in front of the camera. This pose, not the rocket's own
  // transform after aiming, is what the bridge receives.
  const engine::Vec3 position =
      cam ? cam->transform().position() + cam->transform().forward() * 0.05f : engine::Vec3(0.0f);
  const engine::Quat rotation = cam ? cam->transform().rotation() : engine::identityQuat();
  auto& rocket = scene().instantiate(prefab, position, rotation);
  if (skyshot.FireworkType == FireworkType::UsSkyRocket)
    UiUtils::ChangeImageRotationForUsFireworks(rocket);
  const SkyRocketAim aim = aimSkyRocket(rocket, cam);
  // Stays 0 when the rocket has no particle system. The object is then cleared after 5 seconds;
  // with a duration of 3 it is cleared after 8, and the look-up hint gets the same time.
  double d = 0.0;
  if (auto* ps = UiUtils::GetFirstParticleSystemInObject(rocket)) {
    d = ps->main.duration;
    ps->play();
  }
  // The bridge exists only when location was on at first run, so this test also guards the
  // pointer.
  if (locationOn()) {
    const float pitch = engine::wrapDegrees(engine::eulerAngles(location::Gyroscope::attitude()).y);
    fireworkManager->onFireworkBurstedByUser(rocket, skyshot, position, rotation, pitch);
  }
  // Launched with the phone pointing elsewhere, the player is shown where to look.
  if (!aim.inView) LookUpHint::In(scene()).Follow(aim.burstPoint, d + ROCKET_CLEAR_AFTER, cam);
  scene().destroy(rocket, d + ROCKET_CLEAR_AFTER);
  lastCreatedObject = rocket.handle();
}

void GameController::onFireworkAdded(Firework firework) {
  // Checked for every record, since sharing can be switched off after the bridge was built.
  if (!sharedRocketsOn()) return;
  showSharedRocket(scene(), fireworksData, firework, arCamera(arSessionOrigin, scene()));
}

// --- The closing sequence --------------------------------------------------------------------

void GameController::FireMultiShot_Rocket(const engine::ObjectTemplate& prefab) {
  startRoutine("FireMultiShot_Rocket", closingRockets(prefab));
}

// The template is taken by value because the coroutine outlives the call; a reference could dangle
// after the first wait. The routine runs twice: the first pass ends by starting the bow rocket,
// and the second restores the input and leaves the scene.
engine::Routine GameController::closingRockets(engine::ObjectTemplate prefab) {
  ui::EventSystem* input = nullptr;
  if (auto* es = eventSystem.get()) input = es->getComponent<ui::EventSystem>();
  if (!input) input = ui::EventSystem::of(scene());
  // Kept as a handle, since the input system may disappear during the waits.
  auto inputHandle = input ? input->handleAs<ui::EventSystem>() : engine::Handle<ui::EventSystem>();
  if (auto* in = inputHandle.get()) in->setEnabled(false);
  co_await engine::wait(1.0);
  if (auto* label = lbl_HappyDussehraMessage.get()) label->setActive(true);
  co_await engine::wait(2.0);
  double d = 0.0;
  if (prefab) {
    // The camera is looked up after the waits, so the rocket starts from where the player stands
    // now.
    fx::Camera* cam = arCamera(arSessionOrigin, scene());
    const engine::Vec3 position =
        cam ? cam->transform().position() + cam->transform().forward() * 0.05f : engine::Vec3(0.0f);
    const engine::Quat rotation = cam ? cam->transform().rotation() : engine::identityQuat();
    auto& rocket = scene().instantiate(prefab, position, rotation);
    if (auto* ps = UiUtils::GetFirstParticleSystemInObject(rocket)) {
      d = ps->main.duration;
      ps->play();
    }
    scene().destroy(rocket, d + 5.0);
  } else {
    log("GameController: no closing rocket template");
  }
  // With a duration of 2 a pass lasts 1 + 2 + 5 = 8 seconds. The rocket itself is cleared 2
  // seconds after this wait ends, unless the scene is left sooner.
  co_await engine::wait(d + 3.0);
  // The flag is set before the restart, otherwise the sequence would repeat without end. Returning
  // here keeps the input off and the message visible through the second pass.
  if (!isFired_BowRocket) {
    isFired_BowRocket = true;
    FireMultiShot_Rocket(p_Diwali_Spcl_Bow);
    co_return;
  }
  if (auto* label = lbl_HappyDussehraMessage.get()) label->setActive(false);
  if (auto* in = inputHandle.get()) in->setEnabled(true);
  // This flag is class-wide and would otherwise carry the burnt state into the next scene.
  Burning_Effigy::isDestroyedRavan = false;
  // A player who chose the Dussehra view by hand gets that scene again; others go to the Diwali
  // scene, with a cross-fade when a loader exists and directly when not.
  const AppManager* app = AppManager::Instance.get();
  if (app && app->isManualSelect_DussehraView) {
    scene().loadScene(DUSSEHRA_SCENE_INDEX);
  } else if (SceneLoader* loader = SceneLoader::Instance.get()) {
    loader->OpenSceneWithCrossFadeAnimation(DIWALI_SCENE_NAME);
  } else {
    scene().loadScene(DIWALI_SCENE_NAME);
  }
}

// --- Panels and the screen -------------------------------------------------------------------

void GameController::onPanelOverlayAddedOverGame(const std::string& panel) {
  // A set holds each name once, so a panel announced twice is cleared by a single removal.
  activePanels.insert(panel);
}

void GameController::onPanelOverlayRemoved(const std::string& panel) {
  activePanels.erase(panel);
}

void GameController::gameScreenLoaded() {
  isTimeToShowRavanArrow = true;
  isFireworksEnable_ = true;
}

void GameController::playSoundCoin() {
  fx::AudioSource* source = object().getComponent<fx::AudioSource>();
  // The source is added on first use and found by getComponent on later calls.
  if (!source) source = &object().addComponent<fx::AudioSource>();
  if (coin_drop) source->playOneShot(coin_drop);
}

// --- Location listeners ----------------------------------------------------------------------

void GameController::RegisterLocationProviderListeners() {
  // The readings are not used; the listener keeps the provider reporting.
  locationListener_ = location::LocationProvider::OnLocationUpdated.connect(
      [](const location::LocationReading&) {});
}

void GameController::RemoveLocationProviderListeners() {
  locationListener_ = {};
}

void GameController::Restart() {
  if (!locationOn()) return;
  RemoveLocationProviderListeners();
  (void)location::LocationProvider::current();
}

// --- The effigy ------------------------------------------------------------------------------

float GameController::get_RavanRatio_RC() const {
  return remoteFloat(RemoteConfigRepo::RAVAN_SCALE, 1.0);
}

float GameController::get_RavanHeight_RC() const {
  return remoteFloat(RemoteConfigRepo::RAVAN_HEIGHT, 0.0);
}

engine::SceneObject& GameController::makeRavan() {
  engine::Transform* parent = parent_Ravan ? &parent_Ravan->transform() : nullptr;
  auto& ravan = scene().instantiate(ravanaPrefab, parent);
  // The remote ratio multiplies the base scale of 30, so 0.5 gives 15 on all three axes.
  const float s = RAVAN_BASE_SCALE * get_RavanRatio_RC();
  ravan.transform().setLocalScale({s, s, s});
  return ravan;
}

void GameController::anchorRavan(engine::SceneObject& ravan, double lat, double lng) {
  const float height = get_RavanHeight_RC();
  location::GeoPosition where{lat, lng, static_cast<double>(height),
                              location::AltitudeMode::DeviceRelative};
  locations_spawnedObjects.push_back(where);
  // One location update without smoothing or averaging sets the effigy down once, so later
  // readings do not move it about. It stays visible while it waits for that placement.
  location::PlaceAtOptions options;
  options.movementSmoothing = 0.0f;
  options.maxNumberOfLocationUpdates = 1;
  options.useMovingAverage = false;
  options.hideObjectUntilItIsPlaced = false;
  location::PlaceAtLocation::AddPlaceAtComponent(ravan, where, options);
  // This is a setting of the whole provider, so it slows the readings for its other users as well.
  if (height > 0.0f) location::LocationProvider::setTimeBetweenUpdates(SLOW_LOCATION_UPDATES);
}

void GameController::registerRavan(engine::SceneObject& ravan, const std::string& label) {
  if (ManageRavanUtil* manage = ManageRavanUtil::Instance.get()) {
    manage->addRavan(ravan);
    if (auto* text = manage->lbl_RavanCount.get()) text->setText(label);
  } else {
    log("GameController: no effigy schedule in the scene for " + ravan.name());
  }
}

bool GameController::createRavanAt(double lat, double lng) {
  // Entries from the index and the saved location are both checked here, before anything is
  // created or counted.
  if (!std::isfinite(lat) || !std::isfinite(lng) || !GeoLocation::coordinatesValid(lat, lng)) {
    log("GameController: skipped an effigy at " + shortest(lat) + ", " + shortest(lng) +
        " (not a position)");
    return false;
  }
  if (!ravanaPrefab) {
    log("GameController: the scene has no effigy template");
    return false;
  }
  auto& ravan = makeRavan();
  // The name takes the counter before it grows, the label after. The first effigy at 28.6, 77.2 is
  // named "ravan_128.6,77.2", the leading 1 being the counter, and its label reads "2".
  ravan.setName("ravan_" + std::to_string(countRavan) + shortest(lat) + "," + shortest(lng));
  ++countRavan;
  anchorRavan(ravan, lat, lng);
  registerRavan(ravan, std::to_string(countRavan));
  return true;
}

void GameController::showRavana() {
  if (!DataBaseUtils::locationServiceEnabled() || !ravanaRepository) return;
  const double lat = location::LocationProvider::latitude();
  const double lng = location::LocationProvider::longitude();
  if (lat > 0.0 && lng > 0.0) UserRepo::setUserLatLong(shortest(lat), shortest(lng));
  auto self = handleAs<GameController>();
  // The listener is set before the query opens, so the first results already find it.
  ravanaRepository->ravanaKeyListener = [self](const GeoLocation& where) {
    GameController* g = self.get();
    if (!g) return;
    cloud::Analytics::logEvent("ravan_place_by_geofire", "location",
                               shortest(where.latitude) + ", " + shortest(where.longitude));
    if (g->createRavanAt(where.latitude, where.longitude)) {
      // Replaces the plain number that registerRavan has just written; the underscore appears only
      // for effigies from the index.
      if (ManageRavanUtil* manage = ManageRavanUtil::Instance.get())
        if (auto* text = manage->lbl_RavanCount.get())
          text->setText("_" + std::to_string(g->countRavan));
    }
  };
  ravanaRepository->createGeoQueryForRavana(lat, lng);
}

void GameController::showRavana_From_PP(const location::GeoPosition& saved) {
  if (!DataBaseUtils::locationServiceEnabled()) {
    // Without location the saved place cannot be shown; the player still gets an effigy.
    Place_Default_Ravan();
    return;
  }
  cloud::Analytics::logEvent("ravan_place_by_PP", "location",
                             shortest(saved.latitude) + ", " + shortest(saved.longitude));
  createRavanAt(saved.latitude, saved.longitude);
}

void GameController::Place_Default_Ravan() {
  const ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  // countRavan starts at 1, so a value above 1 means that this controller has already created an
  // effigy. The timed request thus adds no default when the index found one.
  if (countRavan > 1 || (manage && !manage->_spawnedObjects.empty())) return;
  if (!ravanaPrefab) {
    log("GameController: the scene has no effigy template");
    return;
  }
  cloud::Analytics::logEvent("ravan_place_by_default");
  auto& ravan = makeRavan();
  // A first position that needs no location; anchorRavan takes over below when there is a usable
  // fix.
  ravan.transform().setLocalPosition({0.0f, 0.0f, DEFAULT_RAVAN_DISTANCE});
  ravan.setName("default_ravan");
  ++countRavan;
  const double curLat = location::LocationProvider::latitude();
  const double curLng = location::LocationProvider::longitude();
  if (locationOn() && location::LocationProvider::hasFix() && usableFix(curLat, curLng)) {
    std::string deviceId = UserRepo::getUser().deviceId;
    if (!RavanaData::isValidId(deviceId)) deviceId = engine::Device::identifier();
    const std::string id =
        "BY_USER_ID_" + deviceId + "_" + std::to_string(engine::Random::range(0, 1000000));
    // Rounds through text to four decimals, about 11 m of latitude: 28.61394 becomes 28.6139. With
    // the offset added, the effigy's latitude is about 28.6148.
    auto round4 = [](double v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.4f", v);
      double r = v;
      std::from_chars(buf, buf + std::char_traits<char>::length(buf), r);
      return r;
    };
    const double lat = round4(curLat) + DEFAULT_RAVAN_OFFSET;
    const double lng = round4(curLng) + DEFAULT_RAVAN_OFFSET;
    // The offset can push a valid reading out of range: 89.9995 becomes 90.0004. The effigy then
    // stays at its local position and is not published.
    if (RavanaData::isValidId(id) && GeoLocation::coordinatesValid(lat, lng)) {
      RavanaData list;
      list.data.push_back({id, shortest(lat), shortest(lng)});
      geoFireController->addLocationKeys_DYNAMIC_RAVAN_DATA_PLACED_BY_USER(list.toJson());
      anchorRavan(ravan, lat, lng);
    }
  }
  registerRavan(ravan, std::to_string(countRavan));
}

void GameController::requestRavanaFromIndex() {
  cloud::Analytics::logEvent("ravana_requested");
  engine::EventBus::publish("show_ravana", EMPTY);
  // The stop flag is raised before the default is requested, so the repository's stop callback
  // already answers true when the default effigy is created.
  invoke("stopGeoFireQueryRavan", RAVAN_QUERY_WAIT, [this] {
    stopGeoFireRavanQuery = true;
    engine::EventBus::publish("place_default_ravan", EMPTY);
  });
}

void GameController::chooseRavanaPath() {
  // The number is reduced to its leading integer: the fallback 1.0 becomes "1" and locks, 1.5 also
  // gives 1, and 0.5 gives 0. Text that does not start with an integer leaves the lock at 0.
  const std::string lockText = shortest(remoteNumber(RemoteConfigRepo::RAVAN_LOCK, 1.0));
  int lock = 0;
  std::from_chars(lockText.data(), lockText.data() + lockText.size(), lock);
  const location::GeoPosition saved = SortMinimumDistance::getRavanLocation_PP();
  // The saved place wins only when the lock is exactly 1 and both coordinates are above zero;
  // otherwise the choice falls to the index or the default.
  if (saved.latitude > 0.0 && lock == 1 && saved.longitude > 0.0) {
    showRavana_From_PP(saved);
  } else if (DataBaseUtils::locationServiceEnabled()) {
    if (requestRavana)
      requestRavana();
    else
      requestRavanaFromIndex();
  } else {
    Place_Default_Ravan();
  }
}

}  // namespace glimora
