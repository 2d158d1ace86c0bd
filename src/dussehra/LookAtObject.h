// Helps the player find and see the effigy: keeps the current effigy facing the player,
// rescales it once a second by its distance (distance / "ravan_scale", held to 15..150),
// points an on-screen arrow at it, and reports once a second whether it is in view (its
// renderer's bounds against the camera's view frustum) to the schedule.
//
// `Instance` is the first one that starts. Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"

namespace glimora {

class LookAtObject : public engine::Component {
 public:
  static constexpr float MIN_SCALE = 15.0f;
  static constexpr float MAX_SCALE = 150.0f;
  static constexpr double CHECK_EVERY = 1.0;  // seconds
  static constexpr int RENDERER_CHILD = 2;    // the effigy's child whose renderer is tested

  static inline engine::Handle<LookAtObject> Instance;

  // The pointer arrow; its child 0 holds the arrow's two visible parts.
  engine::Handle<engine::SceneObject> arrow;
  std::vector<engine::Handle<engine::SceneObject>> list_VisibleOnShowModel_FromFOV;
  std::vector<engine::Handle<engine::SceneObject>> list_VisibleOnHideModel_FromFOV;
  bool isSevenPMAlertVisible = false;
  engine::Handle<engine::SceneObject> seventPM_Note;
  // The game screen's loading overlay, hidden once the effigy is chosen (wired by the scene).
  engine::Handle<engine::SceneObject> Panel_Loading;
  // The game screen's "look around" guide: it has done its job once the effigy has been in
  // view, and after the burning; from then on every check keeps it hidden (wired by the scene).
  engine::Handle<engine::SceneObject> Panel_Guide;

  void showArrowToRavan();
  void checkModelVisibilityOnScreen();
  void set_Ravan_Scale_Considering_Distance(int position);
  void setArrowVisibility(bool isVisible);
  // Whether the renderer on the effigy's child 2 lies at least partly in the main camera's view.
  static bool isInView(const engine::SceneObject& ravan);
  // The scale for an effigy `distance` metres away with the remote ratio.
  static float scaleFor(double distance, float ratio);

  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onEnabled() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  bool ravanSeen_ = false;
};

// Keeps its object facing the main camera.
class LookAtUser : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> camera;

 protected:
  void onCreated() override;
  void onUpdate() override;
};

}  // namespace glimora
