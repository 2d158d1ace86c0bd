/*
 * Ties the carousel, the coin payment and the fireworks together. Selecting an item stores its
 * template for placing or for the rocket launcher, then shows a hint whose action either allows
 * placement or calls `ShowFireworks`. That checks the state, takes the payment where one is due
 * and calls `StartFireworks`, which starts the placed object or raises a rocket event; this class
 * listens to those events itself and ends in `FireRocket`. Much of the state is static, so the
 * static steps work without an instance, and `ResetStatics` must put it back.
 */
#include "play/ARFireworksManager.h"

#include "backend/DataBaseUtils.h"
#include "backend/GeoFireController.h"
#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapItem.h"
#include "carousel/ScrollSnapManager.h"
#include "crackers/DecorItem.h"
#include "crackers/ICrackers.h"
#include "crackers/MagicWand.h"
#include "crackers/Phooljhadi.h"
#include "economy/GlimoraFirebaseAnalytics.h"
#include "economy/PopupManager.h"
#include "economy/UserRepo.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/ui/RectTransform.h"
#include "play/ARRocketManager.h"
#include "play/PlaceObjectWithScrollSelect.h"
#include "play/PlacementIndicator.h"
#include "shell/Popup.h"
#include "shell/PopupMsgWithButton.h"

#include <map>
#include <optional>

namespace glimora {
namespace {
engine::StaticsReset resetFireworksManager{"ARFireworksManager",
                                           [] { ARFireworksManager::ResetStatics(); }};

using Placement = ItemData::Placement;
using Place = PlaceObjectWithScrollSelect;

ScrollSnapContent* mainStrip() {
  if (auto* m = ScrollSnapManager::Instance.get()) return m->mainScrollSnapContent.get();
  return nullptr;
}

// The price of the item in the centre of the main strip (variants carry their parent's).
int activePrice() {
  if (auto* strip = mainStrip()) {
    if (auto* item = strip->ActiveScrollSnapItem.get()) return item->itemCostToUse;
  }
  // Without a strip or a centred item the parent item sets the price; with no parent item either,
  // the price is 0.
  if (auto* item = ScrollSnapManager::ActiveScrollSnapItemParent.get()) return item->itemCostToUse;
  return 0;
}

// The decoration kind a template's decoration component carries, read once per template by
// building it under an inactive holder (so nothing of it runs) and throwing it away.
std::optional<DecorType> decorTypeOf(const engine::ObjectTemplate& tpl) {
  static std::map<std::string, DecorType> known;
  // The cache is keyed by name alone, so two templates with the same name share one answer.
  if (auto it = known.find(tpl.name); it != known.end()) return it->second;
  engine::Scene* scene = engine::Scene::current();
  if (!scene || !tpl.build) return std::nullopt;
  auto& holder = scene->createObject("decor-probe");
  // The holder must be inactive before the template is built under it, or the template's
  // components could start running.
  holder.setActive(false);
  auto& obj = scene->instantiate(tpl, &holder.transform());
  std::optional<DecorType> type;
  // The value is copied out here because the component is destroyed together with the holder.
  if (auto* decor = obj.getComponentInChildren<DecorItem>(true)) type = decor->decorType;
  scene->destroyImmediate(holder);
  // Only a found kind is remembered; a template without a decoration component is built and
  // searched again on the next call.
  if (type) known[tpl.name] = *type;
  return type;
}

}  // namespace

engine::Scene* ARFireworksManager::scene_() {
  return engine::Scene::current();
}

// --- Lifecycle --------------------------------------------------------------------------------

void ARFireworksManager::onCreated() {
  // The first live manager keeps the place; a later one does not replace it.
  if (!Instance) Instance = handleAs<ARFireworksManager>();
  // The lambdas capture a bare `this`, so the connections are held in members and `onDestroyed`
  // must let go of them before the object is gone.
  single_ = OnSingleShotRocketLaunchEvent.connect([this] { ShowSingleShotRocket(); });
  multi_ = OnMultiShotRocketLaunchEvent.connect([this] { ShowMultiShotRocket(); });
  diwali_ = OnDiwaliShotRocketLaunchEvent.connect([this] { ShowDiwaliShotRocket(); });
  parentSel_ = ScrollSnapContent::OnParentScrollSelectItemEvent.connect(
      [this](ScrollSnapContent& c, int pos, bool tracking) {
        SelectParentPrefabToInstance(c, pos, tracking);
      });
  childSel_ = ScrollSnapContent::OnChildScrollSelectItemEvent.connect(
      [this](ScrollSnapContent& c, ScrollSnapContent& parent, int pos, bool tracking) {
        SelectChildPrefabToInstance(c, parent, pos, tracking);
      });
  // Drops the handles only; the objects they refer to are not destroyed here.
  placedObjects.clear();
}

void ARFireworksManager::onFirstRun() {
  // Shared rockets follow only if the rocket launcher made its controller before this runs.
  if (DataBaseUtils::locationServiceEnabled() && GeoFireController::Instance) {
    GeoFireController::Instance->isSharedRocketEnabled = true;
  }
}

void ARFireworksManager::onUpdate() {
  IsRocketEnabledToFire();
}

void ARFireworksManager::onDestroyed() {
  single_ = {};
  multi_ = {};
  diwali_ = {};
  parentSel_ = {};
  childSel_ = {};
  // Cleared only by the manager that holds the place, so destroying another one leaves `Instance`
  // valid.
  if (Instance.get() == this) Instance = {};
}

// Returns nothing: it advances the timer and sets the flag again at each full interval. The timer
// runs on regardless of shots, so the wait after a shot depends on where in the interval it fell.
// With an interval of 3 seconds, a shot at 2.5 is followed by a new permission about half a second
// later.
void ARFireworksManager::IsRocketEnabledToFire() {
  timer += static_cast<float>(engine::Time::deltaTime());
  if (timer >= resetTimer) {
    timer = 0.0f;
    isRocketEnabledToFire = true;
  }
}

// --- Selection --------------------------------------------------------------------------------

void ARFireworksManager::SelectParentPrefabToInstance(ScrollSnapContent& content, int snapPosition,
                                                      bool) {
  ScrollSnapItem* item = content.ActiveScrollSnapItem.get();
  if (!item) return;
  // Held as a handle, not a reference, so the callback can check that the strip still exists.
  engine::Handle<ScrollSnapContent> strip = content.handleAs<ScrollSnapContent>();
  ARFireworksType kind = item->fireworksType;
  // The template is stored first and the callback runs afterwards, so the hint and the indicator
  // reset already meet the new selection.
  SelectPrefabToInstance(*item, kind, item->itemToCreateInAR, snapPosition, false,
                         [this, strip, kind] {
                           if (auto* s = strip.get()) ShowPlaceObjectPopup(*s, 0, false);
                           if (auto* place = Place::Instance.get()) {
                             startRoutine("ResetDecorIndicator", place->ResetDecorIndicator(kind));
                           }
                         });
}

void ARFireworksManager::SelectChildPrefabToInstance(ScrollSnapContent& content,
                                                     ScrollSnapContent& parent, int snapPosition,
                                                     bool) {
  ScrollSnapItem* item = content.ActiveScrollSnapItem.get();
  ScrollSnapItem* parentItem = parent.ActiveScrollSnapItem.get();
  if (!item || !parentItem) return;
  // For a variant the template comes from the child item, while the kind and the hint come from
  // the parent. Variants therefore behave as their parent's kind, whatever their own item says.
  engine::Handle<ScrollSnapContent> strip = parent.handleAs<ScrollSnapContent>();
  ARFireworksType kind = parentItem->fireworksType;
  SelectPrefabToInstance(*item, kind, item->itemToCreateInAR, snapPosition, false,
                         [this, strip, kind] {
                           if (auto* s = strip.get()) ShowPlaceObjectPopup(*s, 0, false);
                           if (auto* place = Place::Instance.get()) {
                             startRoutine("ResetDecorIndicator", place->ResetDecorIndicator(kind));
                           }
                         });
}

void ARFireworksManager::SelectPrefabToInstance(ScrollSnapItem& item, ARFireworksType kind,
                                                const engine::ObjectTemplate& prefab,
                                                int snapPosition, bool, Action callback) {
  // The kind decides who receives the template: `objectToPlace` for things that are placed or
  // held, the rocket manager for rockets. A rocket selection leaves `objectToPlace` as it was.
  switch (kind) {
    case ARFireworksType::Phooljhadi:
    case ARFireworksType::Lanterns:
      Place::objectToPlace = prefab;
      break;
    case ARFireworksType::RocketSingle:
    // The Diwali special is passed on as a single-shot rocket; the snap position and the template
    // tell it apart from the others.
    case ARFireworksType::RocketDiwaliSpecial:
      if (auto* r = ARRocketManager::Instance.get()) {
        r->SetFireworkTypeAndID(FireworkType::SingleShotSkyRocket, snapPosition, prefab);
      }
      break;
    case ARFireworksType::RocketMultiple:
      if (auto* r = ARRocketManager::Instance.get()) {
        r->SetFireworkTypeAndID(FireworkType::MultiShotSkyRocket, snapPosition, prefab);
      }
      break;
    default:
      Place::objectToPlace = prefab;
      // Ground kinds also remember the carousel item itself, which the two kinds in the first case
      // do not.
      Place::ActiveScrollSnapItemForGroundPlacement = item.handleAs<ScrollSnapItem>();
      if (kind == ARFireworksType::Rangoli) {
        // When the template has no decoration kind, the previous `activeDecorType` stays in force.
        if (auto type = decorTypeOf(prefab)) Place::activeDecorType = *type;
      }
      break;
  }
  // Called directly, before this method returns, and also when no rocket manager exists.
  if (callback) callback();
}

// The three launch handlers do the same thing, because the kind of rocket was already given to the
// rocket manager at selection.
void ARFireworksManager::ShowSingleShotRocket() {
  FireRocket();
}
void ARFireworksManager::ShowMultiShotRocket() {
  FireRocket();
}
void ARFireworksManager::ShowDiwaliShotRocket() {
  FireRocket();
}

// --- Hints ------------------------------------------------------------------------------------

void ARFireworksManager::ShowPlaceObjectPopup(ScrollSnapContent& content, int, bool) {
  ScrollSnapItem* item = content.ActiveScrollSnapItem.get();
  if (!item) return;
  ARFireworksType kind = item->fireworksType;
  // Stands before the same-kind check below, so the air object is shown on each lantern selection
  // and not only on the first.
  if (kind == ARFireworksType::Lanterns && !objectInstancePlaced) {
    if (auto* place = Place::Instance.get()) place->ShowAirObject(true);
  }
  // Moving between variants of one kind keeps the current hint. `prev` changes only when the kind
  // does, and it does so even if no popup manager is there to show the hint.
  if (kind == prev) return;
  prev = kind;
  PopupManager* hub = PopupManager::Instance.get();
  std::shared_ptr<engine::Sprite> planeIcon = hub ? hub->detectPlaneIcon : nullptr;
  // Ground kinds get an action that ends the scrolling state so that a spot can be chosen; the
  // others get one that goes straight to `ShowFireworks`.
  auto allowPlacement = [] { Place::isScrolling = false; };
  auto light = [] { ShowFireworks(); };
  switch (kind) {
    case ARFireworksType::Anar:
      ShowOneLineARHelpPopup("Select an area to place the anar", false, planeIcon, allowPlacement);
      break;
    case ARFireworksType::Bomb:
      ShowOneLineARHelpPopup("Select an area to place the bomb", false, planeIcon, allowPlacement);
      break;
    case ARFireworksType::Chakri:
      ShowOneLineARHelpPopup("Select an area to place the chakri", false, planeIcon,
                             allowPlacement);
      break;
    case ARFireworksType::Phooljhadi:
      ShowOneLineARHelpPopup("Tap to light", false, nullptr, light);
      break;
    case ARFireworksType::RocketSingle:
    case ARFireworksType::RocketMultiple:
    case ARFireworksType::RocketDiwaliSpecial:
      ShowOneLineARHelpPopup("Tap on screen to launch", false, nullptr, light);
      break;
    case ARFireworksType::Rangoli:
      ShowOneLineARHelpPopup("Select an area to place the rangoli", false, nullptr, allowPlacement);
      break;
    case ARFireworksType::Lanterns:
      ShowOneLineARHelpPopup("Tap on screen to launch the Lantern", false, nullptr, light);
      break;
  }
}

PopupOneLine* ARFireworksManager::ShowOneLineARHelpPopup(const std::string& helpText,
                                                         bool showArrow,
                                                         std::shared_ptr<engine::Sprite> icon,
                                                         Action action) {
  // Creates a popup only when none is on screen. A one-line popup already there is given the new
  // text and action instead, and a popup of another type is left alone, in which case the result
  // is the last one-line popup, or null if that is gone.
  PopupManager* hub = PopupManager::Instance.get();
  if (!hub) return nullptr;
  ui::RectTransform* onScreen = Popup::popupInstanceRect.get();
  if (!onScreen) {
    PopupOneLine* p = hub->CreateOneLinePopup(helpText, showArrow, icon, std::move(action));
    popupOneLine = p ? p->handleAs<PopupOneLine>() : engine::Handle<PopupOneLine>();
    if (p && Place::transparentOnTapButton) {
      // Index 1 makes it the second sibling, so elements after it are drawn over it and are hit
      // first.
      if (auto* rect = p->object().getComponent<ui::RectTransform>()) rect->setSiblingIndex(1);
    }
  } else if (auto* line = onScreen->object().getComponent<PopupOneLine>()) {
    line->SetPopupUI(helpText, false, icon, std::move(action));
    popupOneLine = line->handleAs<PopupOneLine>();
  }
  return popupOneLine.get();
}

void ARFireworksManager::ShowLightPopup(bool showPopupInAR) {
  if (!showPopupInAR || !objectInstancePlaced) return;
  const engine::ObjectTemplate* tpl = engine::Resources::loadTemplate(TOOLTIP_PATH);
  if (!tpl) {
    engine::Log::line("ARFireworksManager: no tooltip at " + std::string(TOOLTIP_PATH));
    return;
  }
  // Made a child of the placed object, so the tooltip moves with it.
  auto& tip = objectInstancePlaced->scene().instantiate(*tpl, &objectInstancePlaced->transform());
  tooltip = tip.handle();
}

// --- Lighting ---------------------------------------------------------------------------------

void ARFireworksManager::ShowFireworks() {
  // A ground firework needs a placed object. Without one the player gets the placing hint, and the
  // method returns before any coins are taken.
  if (!objectInstancePlaced && ActiveFireworkPlacementType == Placement::Ground) {
    if (auto* strip = mainStrip()) ShowPlaceObjectPopup(*strip, 0, false);
    return;
  }
  // A payment already under way answers for this firework: a second one would charge twice.
  if (UserRepo::deductionInFlight()) return;
  ScrollSnapItem* parent = ScrollSnapManager::ActiveScrollSnapItemParent.get();
  if (parent && parent->isOneTimeCost) {
    // Copied as a string because the payment callback may run after the carousel item is gone.
    const std::string key = parent->ONE_TIME_PURCHASE_FLAG;
    // Any value other than 0 means the item has been paid for, so it starts without a new
    // deduction.
    if (engine::Prefs::getInt(key, 0) != 0) {
      StartFireworks();
    } else {
      DeductUserCoinThenShowFireworks([key] {
        // Written only once the deduction has gone through; a refused payment leaves the item
        // unpaid and the next try asks again.
        engine::Prefs::setInt(key, 1);
        StartFireworks();
      });
    }
    return;
  }
  // Tested before paying, because `FireRocket` ignores a launch while this flag is false and the
  // coins would be spent on nothing. This path applies it to the other kinds as well as to
  // rockets.
  if (!isRocketEnabledToFire) return;
  DeductUserCoinThenShowFireworks([] { StartFireworks(); });
}

void ARFireworksManager::DeductUserCoinThenShowFireworks(Action then) {
  // `then` is run from the first callback alone. The second opens the coins popup instead, so
  // whatever the caller put in `then`, such as setting the purchase flag, does not happen.
  UserRepo::onDeductCoin_SendMessage(
      activePrice(),
      [then] {
        if (then) then();
      },
      [](const std::string&) {
        if (auto* hub = PopupManager::Instance.get()) hub->OpenGetCoinsPopup(NOT_ENOUGH_COINS);
      });
}

void ARFireworksManager::StartFireworks() {
  GlimoraFirebaseAnalytics::LogFireworkFireEvent(toString(activeFireworksType));
  // Raised before anything is lit, so listeners run while the tooltip and the placed object are
  // still as they were.
  OnFireworkStartedEvent.raise();
  if (tooltip) {
    tooltip->scene().destroy(*tooltip);
    // Emptied straight away, so a second start does not ask for the same tooltip to be destroyed
    // again.
    tooltip = {};
  }
  switch (activeFireworksType) {
    case ARFireworksType::Anar:
    case ARFireworksType::Bomb:
    case ARFireworksType::Chakri:
    case ARFireworksType::Phooljhadi:
    case ARFireworksType::Lanterns:
      if (objectInstancePlaced) {
        // The component on the object itself has priority; the children are searched only when it
        // has none.
        if (auto* cracker = objectInstancePlaced->getComponent<ICrackers>()) {
          cracker->StartFireworks();
        } else if (auto* inChild = objectInstancePlaced->getComponentInChildren<ICrackers>(true)) {
          inChild->StartFireworks();
        }
      }
      break;
    case ARFireworksType::RocketSingle:
      // Rockets are launched through an event and need nothing placed. While a placed object
      // exists, no launch is raised.
      if (!objectInstancePlaced) OnSingleShotRocketLaunchEvent.raise();
      break;
    case ARFireworksType::RocketMultiple:
      if (!objectInstancePlaced) OnMultiShotRocketLaunchEvent.raise();
      break;
    case ARFireworksType::RocketDiwaliSpecial:
      if (!objectInstancePlaced) OnDiwaliShotRocketLaunchEvent.raise();
      break;
    // A rangoli has nothing to light; its placing and payment run through
    // `PlaceDecorationsOnGround`.
    case ARFireworksType::Rangoli:
      break;
  }
  // Lets go of the lantern without destroying it: it can go on flying, and the next lantern
  // selection finds nothing placed and shows the air object again.
  if (activeFireworksType == ARFireworksType::Lanterns) objectInstancePlaced = {};
}

void ARFireworksManager::FireRocket() {
  if (!isRocketEnabledToFire) return;
  // Taken back before the launch, so further calls do nothing until the timer in
  // `IsRocketEnabledToFire` sets it again.
  isRocketEnabledToFire = false;
  if (auto* r = ARRocketManager::Instance.get()) r->FireRocketOnTouch();
}

void ARFireworksManager::FireworkEndedCallback(std::function<void()> action) {
  // Only ground fireworks are destroyed here; an object of another placement type stays
  // referenced. The handle is emptied before the event and the action, so both find the place free
  // for a new object.
  if (ActiveFireworkPlacementType == Placement::Ground && objectInstancePlaced) {
    objectInstancePlaced->scene().destroy(*objectInstancePlaced);
    objectInstancePlaced = {};
  }
  OnFireworkEndEvent.raise();
  if (action) action();
}

void ARFireworksManager::RocketEndedCallback() {
  // A rocket that ends while a ground firework is still burning must not announce the end, since
  // listeners would take the running firework as finished.
  if (objectInstancePlaced && ActiveFireworkPlacementType == Placement::Ground &&
      Place::isFireworkRunning) {
    return;
  }
  OnFireworkEndEvent.raise();
}

// --- Decorations ------------------------------------------------------------------------------

void ARFireworksManager::placeDecoration() {
  PlacementIndicator* indicator = nullptr;
  if (auto* place = Place::Instance.get()) indicator = place->placementIndicator.get();
  engine::Scene* scene = scene_();
  if (!scene || !Place::objectToPlace.build) return;
  // Without an indicator the decoration is placed at the origin, unrotated.
  engine::Vec3 pos = indicator ? indicator->transform().position() : engine::Vec3(0.0f);
  engine::Quat rot = indicator ? indicator->transform().rotation() : engine::identityQuat();
  auto& obj = scene->instantiate(Place::objectToPlace, pos, rot);
  // Recorded before the event is raised, so listeners find the new decoration in the list.
  placedObjects.push_back(obj.handle());
  OnARWorldMapSavedEvent.raise();
}

void ARFireworksManager::PlaceDecorationsOnGround(PlacementIndicator&) {
  // Going through the end callback first destroys the object placed on the ground and raises the
  // end event; only then does the payment start and the lasting decoration get built.
  FireworkEndedCallback([] {
    ScrollSnapItem* parent = ScrollSnapManager::ActiveScrollSnapItemParent.get();
    // Taken now, because the active type may have changed by the time the payment answers.
    const std::string kindName = toString(activeFireworksType);
    if (!parent || !parent->isOneTimeCost) {
      // An item with a repeated cost is charged for each placement, and it is built and logged
      // only after the deduction succeeds.
      DeductUserCoinThenShowFireworks([kindName] {
        placeDecoration();
        GlimoraFirebaseAnalytics::LogFireworkFireEvent(kindName);
      });
      return;
    }
    // The same purchase flag as in `ShowFireworks`, so an item paid for in one place is free in
    // the other.
    const std::string key = parent->ONE_TIME_PURCHASE_FLAG;
    if (engine::Prefs::getInt(key, 0) != 0) {
      placeDecoration();
    } else {
      DeductUserCoinThenShowFireworks([key] {
        engine::Prefs::setInt(key, 1);
        placeDecoration();
      });
    }
    GlimoraFirebaseAnalytics::LogFireworkFireEvent(kindName);
  });
}

// --- Clearing ---------------------------------------------------------------------------------

void ARFireworksManager::ClearPlacedObjects() {
  engine::Scene* scene = scene_();
  if (!scene) return;
  // Objects are found by component type, not through `placedObjects`, which this method neither
  // reads nor empties.
  for (auto* s : scene->findObjectsOfType<Phooljhadi>(true))
    scene->destroy(s->object());
  for (auto* w : scene->findObjectsOfType<MagicWand>(true))
    scene->destroy(w->object());
}

void ARFireworksManager::Clear_GetCoinsPopup() {
  engine::Scene* scene = scene_();
  if (!scene) return;
  // All popups of this type are destroyed, but the shared popup handles are emptied only if one of
  // them is the popup on screen. A popup of another type keeps its handle and its background.
  for (auto* p : scene->findObjectsOfType<PopupMsgWithButton>(true)) {
    if (Popup::popupInstanceRect.get() == p->object().getComponent<ui::RectTransform>()) {
      // It was the popup on screen: its dimming background goes with it, or it would keep
      // taking the taps meant for the carousel.
      Popup::popupInstanceRect = {};
      if (ui::RectTransform* bg = Popup::transparentBlackBG.get()) scene->destroy(bg->object());
      Popup::transparentBlackBG = {};
    }
    scene->destroy(p->object());
  }
}

// Returns the shared state to its starting values. Handles are emptied without destroying what
// they refer to, so scene objects have to be removed by other means.
void ARFireworksManager::ResetStatics() {
  activeFireworksType = ARFireworksType::Anar;
  ActiveFireworkPlacementType = ItemData::Placement::Ground;
  objectInstancePlaced = {};
  placedObjects.clear();
  isRocketEnabledToFire = true;
  tooltip = {};
  isLanternReleasedOnce = false;
  rocketGravityMultiplier = 1.0f;
  prev = ARFireworksType::Anar;
  popupOneLine = {};
  Instance = {};
  // Clearing drops all subscribers, a living manager's own launch handlers included; they are
  // connected again only when a manager runs `onCreated`.
  OnSingleShotRocketLaunchEvent.clear();
  OnMultiShotRocketLaunchEvent.clear();
  OnDiwaliShotRocketLaunchEvent.clear();
  OnFireworkStartedEvent.clear();
  OnFireworkEndEvent.clear();
  OnARWorldMapSavedEvent.clear();
}

}  // namespace glimora
