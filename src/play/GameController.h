// The controller of the Dussehra scene (scene 1): the AR ray casting, the sky-rocket tables by
// family, the tap loop that launches the selected sky rocket or the fire show, the interface
// panels that lie over the AR view, the closing rockets after the effigy has burnt, and the
// effigy's placement (found through the effigy index within 300 m, restored from the saved
// location, or placed by default about 100 m north-east of the player and published).
//
// Taps launch only while `_isFireworksEnable()` is true; `gameScreenLoaded` (the game screen,
// once its guide is done) turns it on. A tap is the interface's when a panel is open, when it
// falls in the bottom 29 % of the screen, or when the touch belongs to any interface element
// (it began over a button, the record button, a greeting, the chat, the pager, a popup: the
// interface input system's `isPointerOverGameObject`), so a tap on a control never launches.
//
// Effigy entries come from other players: an entry whose id is not a plain key or whose
// coordinates are not finite and in range is skipped. `Instance` is the first controller that
// starts. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/GeoFireController.h"
#include "backend/geo/GeoLocation.h"
#include "carousel/FireworkSkyshotType.h"
#include "platform/ar/ARSession.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Input.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioSource.h"
#include "platform/location/PlaceAtLocation.h"
#include "platform/ui/Text.h"
#include "play/FireworkType.h"
#include "play/FireworksManager.h"
#include "util/Countdown.h"

namespace glimora {

class RavanaRepository;

class GameController : public engine::Component, public FireworksManager::FireworksListener {
 public:
  static constexpr double FIRE_SHOW_DURATION = 360.0;  // seconds until the show is removed
  static constexpr float CONTROLS_BOTTOM = 0.17f;      // of the screen height
  static constexpr float CONTROLS_BAR = 0.12f;         // of the screen height
  static constexpr float ROCKET_CLEAR_AFTER = 5.0f;    // seconds after the particles' duration
  static constexpr double RAVAN_QUERY_WAIT = 5.0;      // seconds before the default effigy
  static constexpr float RAVAN_BASE_SCALE = 30.0f;
  static constexpr float DEFAULT_RAVAN_DISTANCE = 60.0f;  // local z without a location fix
  static constexpr double DEFAULT_RAVAN_OFFSET = 0.0009;  // degrees north and east
  static constexpr double SLOW_LOCATION_UPDATES = 3600.0;

  // --- Class-wide state ---
  static inline engine::Handle<GameController> Instance;
  static inline engine::ClassEvent<GameController> onPlacedObject;
  static inline std::vector<ar::ARRaycastHit> s_Hits;
  // Tags of controls that keep their taps; every element keeps its taps, tagged or not.
  static inline const std::array<const char*, 3> blokedTagsArray{"BlockClick", "SlidingPanel",
                                                                 "RecordButton"};
  static inline const std::set<std::string> blokedTagsSet{"BlockClick", "SlidingPanel",
                                                          "RecordButton"};
  static inline std::set<std::string> activePanels;

  // --- Set with the scene ---
  engine::ObjectTemplate m_PlacedPrefab;
  std::vector<engine::ObjectTemplate> skyshotList, multiShotList, usFireworksList;
  engine::ObjectTemplate fullShowObject;
  engine::Handle<engine::SceneObject> musicObject;
  std::shared_ptr<fx::AudioClip> coin_drop;
  engine::ObjectTemplate p_DussehraFinishRocket, p_Diwali_Spcl_Bow;
  engine::Handle<engine::SceneObject> lbl_HappyDussehraMessage;
  engine::Handle<engine::SceneObject> eventSystem;  // the interface input, off while closing
  engine::ObjectTemplate ravanaPrefab;
  engine::Handle<engine::SceneObject> parent_Ravan;
  int countRavan = 1;
  std::vector<location::GeoPosition> locations_spawnedObjects;
  bool isTimeToShowRavanArrow = false;
  bool stopGeoFireRavanQuery = false;
  // Asks the game screen for the effigy again (its OnAddRavanaClicked); used after a failed
  // effigy query. Without one the controller repeats the request itself.
  std::function<void()> requestRavana;

  // --- Own state ---
  engine::Handle<ar::ARSessionOrigin> arSessionOrigin;
  engine::Handle<ar::ARRaycastManager> m_RaycastManager;
  engine::Handle<engine::SceneObject> spawnedObject;
  engine::Handle<engine::SceneObject> lastCreatedObject;
  engine::Handle<engine::SceneObject> lastCreatedFireshowObject;
  FireworkType selectedFireWorkType = FireworkType::SingleShotSkyRocket;
  int selectedFireworkId = 0;
  std::map<FireworkType, std::vector<engine::ObjectTemplate>> fireworksData;
  bool fireshowHelperVisible = false;
  bool isFired_BowRocket = false;
  Countdown countdownLoop{true, 10.0f};
  Countdown countdownOnceForLocation{false, 5.0f};
  std::unique_ptr<GeoFireController> geoFireController;
  std::unique_ptr<RavanaRepository> ravanaRepository;
  std::unique_ptr<FireworksManager> fireworkManager;

  GameController();
  ~GameController() override;

  bool _isFireworksEnable() const { return isFireworksEnable_; }
  void _isFireworksEnable(bool value) { isFireworksEnable_ = value; }

  // --- Taps and launches ---
  bool IsTapConsumedByOtherObject(const engine::Touch& touch) const;
  void TracePlane(const engine::Touch& touch);
  void PlaceFireShowObject(const engine::Touch& touch);
  void FireRocketOnTouch(const engine::Touch& touch);
  void FireRocketinAir(const engine::ObjectTemplate& prefab, const FireworkSkyshotType& skyshot);
  void onFireworkAdded(Firework firework) override;
  // The closing sequence: the given rocket, then the bow rocket, then the scene is left.
  void FireMultiShot_Rocket(const engine::ObjectTemplate& prefab);

  // --- Panels and the screen ---
  void onPanelOverlayAddedOverGame(const std::string& panel);
  void onPanelOverlayRemoved(const std::string& panel);
  // The game screen has loaded (after its guide): the arrow may show and taps launch.
  void gameScreenLoaded();
  void playSoundCoin();

  // --- Location listeners ---
  void Restart();
  void RegisterLocationProviderListeners();
  void RemoveLocationProviderListeners();

  // --- The effigy ---
  void showRavana();
  void showRavana_From_PP(const location::GeoPosition& saved);
  void Place_Default_Ravan();
  float get_RavanRatio_RC() const;
  float get_RavanHeight_RC() const;
  // The choice made once the game screen has loaded: the saved effigy when "ravan_lock" is 1,
  // else the effigy index when location is on, else the default effigy.
  void chooseRavanaPath();
  // Logs "ravana_requested", sends "show_ravana" and, 5 s later, closes the query for new
  // entries and sends "place_default_ravan".
  void requestRavanaFromIndex();
  // Creates an effigy at a location from the index or the saved location; false (nothing
  // created) for coordinates that are not finite or out of range.
  bool createRavanAt(double lat, double lng);

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onEnabled() override;
  void onFirstRun() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  engine::Routine removeFireShow(double seconds);
  engine::Routine closingRockets(engine::ObjectTemplate prefab);
  engine::SceneObject& makeRavan();
  void anchorRavan(engine::SceneObject& ravan, double lat, double lng);
  void registerRavan(engine::SceneObject& ravan, const std::string& label);
  bool locationOn() const { return static_cast<bool>(fireworkManager); }
  bool sharedRocketsOn() const;

  bool isFireworksEnable_ = false;
  engine::Connection locationListener_;
  std::uint64_t launches_ = 0;
};

}  // namespace glimora
