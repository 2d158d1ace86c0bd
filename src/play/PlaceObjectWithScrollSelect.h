// Placement in the Diwali scene: it owns plane tracking, turns taps on detected planes into
// placements and light requests, shows sparklers and lanterns in front of the camera, steers the
// decoration indicator from the screen centre, lays the invisible full-screen tap button for
// items lit by a tap anywhere, and fades the planes while a firework burns.
//
// One per scene (a second destroys itself). Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/ar/ARSession.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Button.h"
#include "play/ARFireworksType.h"
#include "play/DecorType.h"
#include "play/ItemData.h"
#include "play/PlacementIndicator.h"

namespace glimora {

class ScrollSnapItem;

class PlaceObjectWithScrollSelect : public engine::Component {
 public:
  using Action = std::function<void()>;
  static constexpr float GROUND_FAR_CLIP = 20.0f;
  static constexpr float SKY_FAR_CLIP = 680.0f;
  static constexpr float PLANE_SHOWN_ALPHA = 0.7f;
  static constexpr const char* TRANSPARENT_BUTTON_NAME = "transparent-button";

  static inline engine::Handle<PlaceObjectWithScrollSelect> Instance;
  static inline std::vector<ar::ARRaycastHit> s_Hits;
  static inline std::vector<ar::ARRaycastHit> i_Hits;
  static inline engine::Handle<ui::Button> transparentOnTapButton;
  static inline bool isGroundTrackingOn = true;
  static inline bool isAirTrackingOn = false;
  static inline bool isGroundToAirTrackingOn = false;
  static inline bool isFireworkRunning = false;
  static inline bool isScrolling = false;
  static inline engine::ObjectTemplate objectToPlace;
  static inline engine::Handle<ScrollSnapItem> ActiveScrollSnapItemForGroundPlacement;
  static inline bool tapEnabled = true;
  static inline DecorType activeDecorType = DecorType::Rangoli;
  static inline engine::ClassEvent<PlaceObjectWithScrollSelect> ObjectPlacedOnGroundEvent;

  // Scene references.
  engine::Handle<ar::ARRaycastManager> m_RaycastManager;
  engine::Handle<ar::ARPlaneManager> m_ARPlaneManager;
  engine::Handle<engine::SceneObject> airObjectPositionTransform;
  engine::Handle<PlacementIndicator> placementIndicator;

  float timer = 0.0f;
  float resetTimer = 0.5f;
  engine::Vec2 screenCenter{0.0f};

  void SetUpARActivity(const engine::ObjectTemplate& tpl, ItemData::Placement typeOfPlacement,
                       ARFireworksType fireworksType);
  void SetPlacementTracking(bool isGroundOn, bool isAirOn, bool isGroundToAirOn);
  engine::SceneObject* ShowAirObject(bool isVisible);
  static void RemovePlacedObject(Action action = nullptr);
  engine::Routine ResetDecorIndicator(ARFireworksType fireworksType);
  void HideARPlaneByLowerOpacity(bool hideARPlane);
  ui::Button* CreateTransparentOnTapScreenButton(Action onClick);
  engine::Routine DisableButtonInteractionForSeconds(engine::Handle<ui::Button> button, float sec);
  static bool TryGetTouchPosition(engine::Vec2& touchPosition);

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  void IsTapEnabled();
  void RangoliPlacementIndicator();
  void HandleOnScrollActiveEvent(bool scrolling);
  void HandleOnFireworkStartedEvent();
  void HandleOnFireworkEndEvent();
  void setFarClip(float distance);
  void placeAt(const ar::Pose& pose);

  engine::Connection started_, ended_, scroll_;
};

}  // namespace glimora
