/*
 * Turns the selected carousel item into an object placed or lit in the AR scene. SetUpARActivity()
 * stores the template and kind, then SetPlacementTracking() opens the matching way to tap: plane
 * raycasts in onUpdate() for ground items, a full-screen button for the others. The manager's
 * start and end events come back here to set isFireworkRunning, fade the planes and lock the
 * button. Both tap paths share tapEnabled, which a timer re-arms, and
 * Manager::objectInstancePlaced, which decides whether a tap places or lights.
 */
#include "play/PlaceObjectWithScrollSelect.h"

#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapItem.h"
#include "carousel/ScrollSnapManager.h"
#include "crackers/SkyLantern.h"
#include "economy/GlimoraFirebaseAnalytics.h"
#include "economy/PopupManager.h"
#include "economy/UserRepo.h"
#include "platform/engine/Device.h"
#include "platform/engine/Input.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/fx/Camera.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "play/ARFireworksManager.h"

namespace glimora {
namespace {
engine::StaticsReset resetPlacement{"PlaceObjectWithScrollSelect",
                                    [] { PlaceObjectWithScrollSelect::ResetStatics(); }};
using Manager = ARFireworksManager;
using Placement = ItemData::Placement;

// True for the kinds whose firework blocks the tap button from its start to its end. Ground-to-air
// items, rangoli and lanterns are exempt, so their button is not locked by a burn.
bool locksTransparentButton() {
  auto kind = Manager::activeFireworksType;
  return Manager::ActiveFireworkPlacementType != Placement::GroundToAir &&
         kind != ARFireworksType::Rangoli && kind != ARFireworksType::Lanterns;
}
}  // namespace

// The values must match the initialisers in the class. These statics outlive any instance, so one
// left out here would carry its old value over the reset.
void PlaceObjectWithScrollSelect::ResetStatics() {
  Instance = {};
  s_Hits.clear();
  i_Hits.clear();
  transparentOnTapButton = {};
  isGroundTrackingOn = true;
  isAirTrackingOn = false;
  isGroundToAirTrackingOn = false;
  isFireworkRunning = false;
  isScrolling = false;
  objectToPlace = {};
  ActiveScrollSnapItemForGroundPlacement = {};
  tapEnabled = true;
  activeDecorType = DecorType::Rangoli;
  ObjectPlacedOnGroundEvent.clear();
}

// --- Lifecycle --------------------------------------------------------------------------------

void PlaceObjectWithScrollSelect::onCreated() {
  // A duplicate leaves before it connects to the events, otherwise each event would be handled
  // twice.
  if (Instance && Instance.get() != this) {
    scene().destroy(*this);
    return;
  }
  Instance = handleAs<PlaceObjectWithScrollSelect>();
  screenCenter = {static_cast<float>(engine::Screen::width() / 2),
                  static_cast<float>(engine::Screen::height() / 2)};
  started_ = Manager::OnFireworkStartedEvent.connect([this] { HandleOnFireworkStartedEvent(); });
  ended_ = Manager::OnFireworkEndEvent.connect([this] { HandleOnFireworkEndEvent(); });
  scroll_ = ScrollSnapContent::OnScrollActiveEvent.connect(
      [this](bool scrolling) { HandleOnScrollActiveEvent(scrolling); });
}

void PlaceObjectWithScrollSelect::onDestroyed() {
  // The handlers capture a raw this, so the connections are released together with the component.
  started_ = {};
  ended_ = {};
  scroll_ = {};
  // A duplicate that destroys itself also comes through here and must not clear the first one's
  // registration.
  if (Instance.get() == this) Instance = {};
}

void PlaceObjectWithScrollSelect::onUpdate() {
  // These two run ahead of the early returns, so taps are re-armed and the marker keeps moving
  // even when there is no touch or a firework is burning.
  IsTapEnabled();
  RangoliPlacementIndicator();

  engine::Vec2 touch;
  if (!TryGetTouchPosition(touch)) return;
  // A touch on a UI element belongs to that element; without this test it would also act on the
  // plane behind it.
  if (ui::EventSystem::isPointerOverGameObject()) return;
  if (!isGroundTrackingOn || isFireworkRunning || isScrolling) return;

  if (Manager::activeFireworksType == ARFireworksType::Rangoli) {
    // The touch only confirms. The spot comes from the indicator, which follows the screen centre,
    // not from where the finger is.
    if (tapEnabled && placementIndicator) {
      tapEnabled = false;
      Manager::PlaceDecorationsOnGround(*placementIndicator);
    }
    return;
  }
  ar::ARRaycastManager* caster = m_RaycastManager.get();
  // The cast comes before the tapEnabled test and the flag is cleared after both, so a touch that
  // misses the planes does not use up the tap.
  if (!caster || !caster->Raycast(touch, s_Hits, ar::TrackableType::PlaneWithinPolygon)) return;
  if (!tapEnabled) return;
  // A resting finger reports a touch on every frame; clearing the flag limits it to one action
  // until the timer re-arms.
  tapEnabled = false;
  ar::Pose pose = s_Hits.front().pose;
  // The first tap on a plane places the item and a later one lights it, wherever on the planes
  // that later tap lands.
  if (Manager::objectInstancePlaced) {
    Manager::ShowFireworks();
    return;
  }
  if (!isGroundTrackingOn) return;
  // A variant button carries no price of its own: the check asks for the price the light will
  // take, the main strip's item's.
  int price = 0;
  if (auto* item = ScrollSnapManager::ActiveScrollSnapItemParent.get()) {
    price = item->itemCostToUse;
  } else if (auto* item = ActiveScrollSnapItemForGroundPlacement.get()) {
    price = item->itemCostToUse;
  }
  // The answer may come after this component is gone, so the callback holds a handle and not this.
  // The pose is captured by value because the next raycast overwrites s_Hits.
  engine::Handle<PlaceObjectWithScrollSelect> self = handleAs<PlaceObjectWithScrollSelect>();
  UserRepo::CheckEnoughUserCoin(
      price,
      [self, pose] {
        if (auto* me = self.get()) me->placeAt(pose);
      },
      [](const std::string& message) {
        if (auto* hub = PopupManager::Instance.get()) hub->OpenGetCoinsPopup(message);
      });
}

void PlaceObjectWithScrollSelect::placeAt(const ar::Pose& pose) {
  // The balance may answer after the player changed their mind; never place two.
  if (Manager::objectInstancePlaced || !objectToPlace) return;
  auto& obj = scene().instantiate(objectToPlace, pose.position, pose.rotation);
  Manager::objectInstancePlaced = obj.handle();
  Manager::ShowLightPopup(true);
  ObjectPlacedOnGroundEvent.raise();
  GlimoraFirebaseAnalytics::LogFireworkPlaceEvent(obj.name());
  HideARPlaneByLowerOpacity(true);
}

// Re-arms taps on a free-running beat that a tap does not restart. With resetTimer at 0.5, a tap
// taken 0.4 s into the beat blocks the next for about 0.1 s, one taken at its start for the full
// 0.5 s.
void PlaceObjectWithScrollSelect::IsTapEnabled() {
  timer += static_cast<float>(engine::Time::deltaTime());
  if (timer >= resetTimer) {
    timer = 0.0f;
    tapEnabled = true;
  }
}

void PlaceObjectWithScrollSelect::RangoliPlacementIndicator() {
  if (Manager::activeFireworksType != ARFireworksType::Rangoli) return;
  ar::ARRaycastManager* caster = m_RaycastManager.get();
  PlacementIndicator* indicator = placementIndicator.get();
  if (!caster || !indicator) return;
  // Uses its own hit list, so s_Hits stays with the touch cast. On a miss the marker keeps its
  // last pose, and it is switched on only after a hit has given it one.
  if (!caster->Raycast(screenCenter, i_Hits, ar::TrackableType::PlaneWithinPolygon)) return;
  indicator->transform().setPositionAndRotation(i_Hits.front().pose.position,
                                                i_Hits.front().pose.rotation);
  if (!indicator->object().activeSelf()) indicator->object().setActive(true);
}

bool PlaceObjectWithScrollSelect::TryGetTouchPosition(engine::Vec2& touchPosition) {
  if (engine::Input::touchCount() > 0) {
    touchPosition = engine::Input::getTouch(0).position;
    return true;
  }
  touchPosition = engine::Vec2(0.0f);
  return false;
}

// --- Switching items --------------------------------------------------------------------------

void PlaceObjectWithScrollSelect::setFarClip(float distance) {
  // The camera may sit on or below the anchor, or on its direct parent; the anchor's side is
  // searched first. If neither has one, the clip distance stays as it is.
  if (auto* anchor = airObjectPositionTransform.get()) {
    if (auto* cam = anchor->getComponentInChildren<fx::Camera>(true))
      cam->farClipPlane = distance;
    else if (auto* up = anchor->transform().parent()) {
      if (auto* c = up->object().getComponent<fx::Camera>()) c->farClipPlane = distance;
    }
  }
}

void PlaceObjectWithScrollSelect::SetUpARActivity(const engine::ObjectTemplate& tpl,
                                                  Placement typeOfPlacement,
                                                  ARFireworksType fireworksType) {
  // These three come before SetPlacementTracking(), which for an air item instantiates
  // objectToPlace straight away.
  objectToPlace = tpl;
  Manager::activeFireworksType = fireworksType;
  Manager::ActiveFireworkPlacementType = typeOfPlacement;
  // The short range is set for every item, so that leaving a sky item brings it back from 680 to
  // 20; the GroundToAir case then raises it again.
  setFarClip(GROUND_FAR_CLIP);
  switch (typeOfPlacement) {
    case Placement::Ground:
      SetPlacementTracking(true, false, false);
      break;
    case Placement::Air:
      SetPlacementTracking(false, true, false);
      break;
    case Placement::GroundToAir:
      SetPlacementTracking(false, false, true);
      setFarClip(SKY_FAR_CLIP);
      break;
  }
}

void PlaceObjectWithScrollSelect::SetPlacementTracking(bool ground, bool air, bool groundToAir) {
  isGroundTrackingOn = ground;
  isAirTrackingOn = air;
  isGroundToAirTrackingOn = groundToAir;
  // The old button carries the click action of the previous mode, so it goes on every switch.
  // Clearing the handle lets the tests below create a new one.
  if (ui::Button* b = transparentOnTapButton.get()) {
    scene().destroy(b->object());
    transparentOnTapButton = {};
  }
  if (ar::ARPlaneManager* planes = m_ARPlaneManager.get()) {
    planes->setEnabled(ground);
    for (ar::ARPlane* p : planes->trackables())
      p->object().setActive(ground);
  }
  // Called in every mode: with false it creates nothing but still removes the previous item's
  // object, unless a firework is running.
  ShowAirObject(air);
  if (air && !transparentOnTapButton) {
    CreateTransparentOnTapScreenButton([this] {
      if (Manager::objectInstancePlaced && tapEnabled) {
        tapEnabled = false;
        Manager::ShowFireworks();
      } else {
        ShowAirObject(isAirTrackingOn);
      }
    });
  }
  // Needs no placed object, unlike the air button: a tap goes straight to the launch.
  if (groundToAir && !transparentOnTapButton) {
    CreateTransparentOnTapScreenButton([] {
      if (tapEnabled) {
        tapEnabled = false;
        Manager::ShowFireworks();
      }
    });
  }
}

engine::SceneObject* PlaceObjectWithScrollSelect::ShowAirObject(bool isVisible) {
  // Lanterns already released are left to fly; those still waiting are cleared with the item.
  for (SkyLantern* lantern : scene().findObjectsOfType<SkyLantern>(true)) {
    if (!lantern->isSkyLanternReleased) scene().destroy(lantern->object());
  }
  RemovePlacedObject();
  if (isVisible && objectToPlace) {
    engine::Transform* anchor =
        airObjectPositionTransform ? &airObjectPositionTransform->transform() : nullptr;
    // Parented to the anchor, so the object moves along with it; without an anchor it is created
    // with no parent.
    auto& obj = scene().instantiate(objectToPlace, anchor);
    Manager::objectInstancePlaced = obj.handle();
  }
  return Manager::objectInstancePlaced.get();
}

void PlaceObjectWithScrollSelect::RemovePlacedObject(Action action) {
  // During a burn nothing is removed and the action is not called either, so a caller cannot count
  // on it running.
  if (isFireworkRunning) return;
  if (auto* placed = Manager::objectInstancePlaced.get()) placed->scene().destroy(*placed);
  Manager::objectInstancePlaced = {};
  if (action) action();
}

// Switches the floor preview to the selected decoration. Handles and activeDecorType are read
// after the one-frame wait, since objects can vanish and the selection can change while the
// routine is suspended. For other kinds it only resets the previews.
engine::Routine PlaceObjectWithScrollSelect::ResetDecorIndicator(ARFireworksType kind) {
  if (auto* indicator = placementIndicator.get()) indicator->ResetDecorVisible();
  co_await engine::nextFrame();
  if (kind != ARFireworksType::Rangoli) co_return;
  PlacementIndicator* indicator = placementIndicator.get();
  if (!indicator) co_return;
  DecorItem* preview = indicator->SetDecorIndicator(activeDecorType, true);
  ScrollSnapItem* item = ActiveScrollSnapItemForGroundPlacement.get();
  if (preview && activeDecorType == DecorType::Rangoli && item) {
    ui::Image* icon = item->icon.get();
    if (icon && icon->sprite()) {
      // The pattern as it lies on the floor, where the content has one for this icon (the
      // icon itself sits on a round badge); the icon otherwise.
      const auto& sprite = *icon->sprite();
      auto onFloor = engine::Resources::load<engine::Texture>(FLOOR_PICTURES + sprite.name);
      preview->SetTexure(onFloor ? onFloor : sprite.texture);
    }
  }
}

// --- Planes and the tap button ----------------------------------------------------------------

void PlaceObjectWithScrollSelect::HideARPlaneByLowerOpacity(bool hide) {
  // Changes only the tint's alpha, 0 when hidden and 0.7 when shown. The plane objects stay
  // active, because the tap that lights a placed item still has to hit a plane.
  ar::ARPlaneManager* planes = m_ARPlaneManager.get();
  if (!planes) return;
  for (ar::ARPlane* p : planes->trackables()) {
    auto* r = p->object().getComponent<fx::MeshRenderer>();
    if (!r || r->sharedMaterials().empty() || !r->sharedMaterials().front()) continue;
    r->sharedMaterials().front()->setColor(
        "_TexTintColor", fx::Color(1.0f, 1.0f, 1.0f, hide ? 0.0f : PLANE_SHOWN_ALPHA));
  }
}

ui::Button* PlaceObjectWithScrollSelect::CreateTransparentOnTapScreenButton(Action onClick) {
  PopupManager* hub = PopupManager::Instance.get();
  ui::RectTransform* canvas = hub ? hub->canvas.get() : nullptr;
  if (!canvas) return nullptr;
  auto& obj = scene().createObject(TRANSPARENT_BUTTON_NAME, &canvas->object().transform());
  auto& rect = obj.addComponent<ui::RectTransform>();
  auto& image = obj.addComponent<ui::Image>();
  // Fully transparent: the image is there to give the button an area to touch, not to be seen.
  image.setColor({0.0f, 0.0f, 0.0f, 0.0f});
  auto& button = obj.addComponent<ui::Button>();
  // As first sibling it lies beneath the rest of the canvas, so the other controls get their
  // touches before it does.
  rect.setAsFirstSibling();
  rect.setLocalScale({1.0f, 1.0f, 1.0f});
  rect.setPivot({0.5f, 0.5f});
  rect.setAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
  rect.setOffsetMin({0.0f, 0.0f});
  rect.setOffsetMax({0.0f, 0.0f});
  engine::Handle<ui::Button> handle = button.handleAs<ui::Button>();
  // Each click also starts a one-second lock on the button. The handle is captured because a mode
  // switch may destroy the button meanwhile.
  button.addListener([this, handle, onClick] {
    startRoutine(DisableButtonInteractionForSeconds(handle, 1.0f));
    if (onClick) onClick();
  });
  transparentOnTapButton = handle;
  return &button;
}

engine::Routine PlaceObjectWithScrollSelect::DisableButtonInteractionForSeconds(
    engine::Handle<ui::Button> button, float sec) {
  if (auto* b = button.get()) b->setInteractable(false);
  co_await engine::wait(sec);
  // Looked up again after the wait, as the click's own action or a mode switch may have removed
  // the button.
  if (auto* b = button.get()) b->setInteractable(true);
}

// --- Events -----------------------------------------------------------------------------------

void PlaceObjectWithScrollSelect::HandleOnScrollActiveEvent(bool scrolling) {
  isScrolling = scrolling;
}

void PlaceObjectWithScrollSelect::HandleOnFireworkStartedEvent() {
  // Lanterns do not count as running, so placed objects can still be removed and items tapped
  // while they are in the air.
  if (Manager::activeFireworksType != ARFireworksType::Lanterns) isFireworkRunning = true;
  HideARPlaneByLowerOpacity(true);
  if (locksTransparentButton()) {
    if (auto* b = transparentOnTapButton.get()) b->setInteractable(false);
  }
}

// Undoes the start handler step by step. Both must exempt the same kinds, or isFireworkRunning
// would stay set and go on blocking ground taps and removal.
void PlaceObjectWithScrollSelect::HandleOnFireworkEndEvent() {
  if (Manager::activeFireworksType != ARFireworksType::Lanterns) isFireworkRunning = false;
  HideARPlaneByLowerOpacity(false);
  if (locksTransparentButton()) {
    if (auto* b = transparentOnTapButton.get()) b->setInteractable(true);
  }
}

}  // namespace glimora
