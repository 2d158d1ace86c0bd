/*
 * Drives the search for the effigy at two rates. Each frame onUpdate aims the arrow and turns the
 * effigy; once a second checkModelVisibilityOnScreen rescales it, tests its box against the
 * camera's view volume and passes the result to ManageRavanUtil. Both paths get the effigy from
 * ManageRavanUtil::currentRavan, which looks up currentIndexMarkerToFind in
 * SortMinimumDistance::indexSpawns. A slot of -1 there stops the check until onUpdate turns it
 * into 0. The arrow stays inactive until showArrowToRavan activates it, and LookAtUser works on
 * its own.
 */
#include "dussehra/LookAtObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "backend/RemoteConfigRepo.h"
#include "crackers/Burning_Effigy.h"
#include "dussehra/ManageRavanUtil.h"
#include "dussehra/SortMinimumDistance.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Camera.h"
#include "platform/fx/MeshLibrary.h"
#include "platform/fx/MeshRenderer.h"
#include "play/GameController.h"

namespace glimora {
namespace {

engine::StaticsReset resetLookAt{"LookAtObject", [] { LookAtObject::ResetStatics(); }};

constexpr const char* CHECK = "checkModelVisibilityOnScreen";

void setActive(const engine::Handle<engine::SceneObject>& h, bool active) {
  if (auto* o = h.get()) o->setActive(active);
}

// The eight corners of the unit box every primitive fills, placed by `m`.
void addBoxCorners(const engine::Mat4& m, std::vector<engine::Vec3>& out) {
  // The three low bits of `i` pick the signs of x, y and z: i = 5 (binary 101) gives (0.5, -0.5,
  // 0.5).
  for (int i = 0; i < 8; ++i) {
    engine::Vec4 c{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f};
    out.push_back(engine::Vec3(m * c));
  }
}

// Corners of the renderer's mesh in world space: the unit box of a primitive, or of each part of
// a defined shape.
std::vector<engine::Vec3> worldCorners(const fx::MeshRenderer& r) {
  std::vector<engine::Vec3> corners;
  const engine::Mat4 world = r.transform().localToWorld();
  if (const auto* parts = fx::MeshLibrary::find(r.mesh)) {
    for (const fx::MeshPart& p : *parts)
      addBoxCorners(world * p.transform, corners);
  } else {
    addBoxCorners(world, corners);
  }
  return corners;
}

// Whether the box of `corners` meets the view volume of `proj * view`: it does unless every
// corner lies beyond the same clip plane.
bool meetsFrustum(const std::vector<engine::Vec3>& corners, const engine::Mat4& viewProj) {
  if (corners.empty()) return false;
  // One counter for each clip plane. A large box may have every corner off screen, some to the
  // left and some to the right, and still cross the view, so it is rejected only when a single
  // counter reaches the number of corners.
  std::array<int, 6> outside{};
  for (const engine::Vec3& c : corners) {
    const engine::Vec4 p = viewProj * engine::Vec4(c, 1.0f);
    if (p.x < -p.w) ++outside[0];
    if (p.x > p.w) ++outside[1];
    if (p.y < -p.w) ++outside[2];
    if (p.y > p.w) ++outside[3];
    if (p.z < -p.w) ++outside[4];
    if (p.z > p.w) ++outside[5];
  }
  const int n = static_cast<int>(corners.size());
  return std::none_of(outside.begin(), outside.end(), [n](int k) { return k == n; });
}

}  // namespace

void LookAtObject::ResetStatics() {
  Instance = {};
}

float LookAtObject::scaleFor(double distance, float ratio) {
  // Written as a negated test so that NaN, which is not greater than anything, also falls back to
  // 1.
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
  // With ratio 4, a distance of 90 gives 22.5 and so 22, while 20 gives 5 and is raised to 15.
  // Both limits are whole numbers, so truncating can't leave the range.
  const double s = std::clamp(distance / static_cast<double>(ratio), static_cast<double>(MIN_SCALE),
                              static_cast<double>(MAX_SCALE));
  return static_cast<float>(std::trunc(s));
}

bool LookAtObject::isInView(const engine::SceneObject& ravan) {
  const fx::Camera* cam = fx::Camera::mainOf(ravan.scene());
  const engine::Transform* child = ravan.transform().child(RENDERER_CHILD);
  if (!cam || !child || !ravan.activeInHierarchy()) return false;
  const auto* renderer = child->object().getComponent<fx::MeshRenderer>();
  if (!renderer) return false;
  const engine::Mat4 viewProj = cam->projectionMatrix(cam->screenAspect()) * cam->viewMatrix();
  return meetsFrustum(worldCorners(*renderer), viewProj);
}

void LookAtObject::onFirstRun() {
  if (!Instance) Instance = handleAs<LookAtObject>();
  setActive(arrow, false);
}

void LookAtObject::onEnabled() {
  invokeRepeating(CHECK, CHECK_EVERY, CHECK_EVERY, [this] { checkModelVisibilityOnScreen(); });
}

void LookAtObject::onDestroyed() {
  // A second component must not clear the first one's registration.
  if (Instance.get() == this) Instance = {};
}

void LookAtObject::onUpdate() {
  ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  SortMinimumDistance* sort = SortMinimumDistance::Instance.get();
  if (!manage) return;
  const int pos = manage->currentIndexMarkerToFind;
  // Only -1 is replaced. The once-a-second check returns early on a negative slot, so this is what
  // lets it proceed, with the first effigy added.
  if (sort && pos >= 0 && pos < static_cast<int>(sort->indexSpawns.size()) &&
      sort->indexSpawns[static_cast<std::size_t>(pos)] == -1) {
    sort->indexSpawns[static_cast<std::size_t>(pos)] = 0;
  }
  engine::SceneObject* ravan = manage->currentRavan();
  if (!ravan) return;
  const engine::Vec3 target = ravan->transform().position();
  if (auto* a = arrow.get()) a->transform().lookAt(target);
  // The effigy faces the player: its forward axis points at this component's parent.
  const engine::Transform* parent = transform().parent();
  const engine::Vec3 player = parent ? parent->position() : transform().position();
  const engine::Vec3 forward = player - target;
  // The limit is on the squared length: closer than 0.0001 the rotation is left alone, since
  // normalizing a zero vector gives NaN.
  if (glm::dot(forward, forward) > 1e-8f)
    ravan->transform().setRotation(engine::lookRotation(glm::normalize(forward)));
}

void LookAtObject::checkModelVisibilityOnScreen() {
  // Checked first: the guide goes also when no effigy is left to look at.
  struct HideGuide {
    LookAtObject& look;
    // Runs at whichever return ends the check, after the body, so a sighting made in this same
    // call already hides the guide.
    ~HideGuide() {
      if (look.ravanSeen_ || Burning_Effigy::isDestroyedRavan) setActive(look.Panel_Guide, false);
    }
  } hideGuide{*this};
  ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  if (!manage) return;
  const SortMinimumDistance* sort = SortMinimumDistance::Instance.get();
  const int pos = manage->currentIndexMarkerToFind;
  if (sort && (pos < 0 || pos >= static_cast<int>(sort->indexSpawns.size()) ||
               sort->indexSpawns[static_cast<std::size_t>(pos)] < 0)) {
    return;
  }
  engine::SceneObject* ravan = manage->currentRavan();
  if (!ravan) return;
  // Must precede isInView, which reads the effigy's world transform: the box is then tested at its
  // new size.
  set_Ravan_Scale_Considering_Distance(pos);
  if (isInView(*ravan)) {
    ravanSeen_ = true;
    manage->Manage_Visibility_Timer(true);
    for (const auto& h : list_VisibleOnHideModel_FromFOV)
      setActive(h, false);
    setArrowVisibility(false);
  } else {
    // Lets the next sighting schedule the countdown again; the report below cancels one still
    // pending.
    isSevenPMAlertVisible = false;
    for (const auto& h : list_VisibleOnShowModel_FromFOV)
      setActive(h, false);
    // setArrowVisibility switches only the arrow's parts, so activeSelf tells whether the arrow
    // itself has been activated, not whether it is seen at the moment. Until then this list is not
    // shown from here.
    const bool arrowShown = arrow && arrow->activeSelf();
    if (arrowShown) {
      for (const auto& h : list_VisibleOnHideModel_FromFOV)
        setActive(h, true);
    }
    manage->Manage_Visibility_Timer(false);
    setArrowVisibility(true);
  }
}

void LookAtObject::set_Ravan_Scale_Considering_Distance(int /*position*/) {
  ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  if (!manage) return;
  engine::SceneObject* ravan = manage->currentRavan();
  const engine::SceneObject* cam = manage->arMainCamera.get();
  if (!ravan || !cam) return;
  const double d = glm::distance(ravan->transform().position(), cam->transform().position());
  const float ratio =
      GameController::Instance ? GameController::Instance->get_RavanRatio_RC() : 1.0f;
  const float s = scaleFor(d, ratio);
  ravan->transform().setLocalScale({s, s, s});
  if (auto* label = manage->lbl_RavanCount.get())
    label->setText(std::to_string(static_cast<int>(s)));
}

void LookAtObject::setArrowVisibility(bool isVisible) {
  engine::SceneObject* a = arrow.get();
  if (!a || a->transform().childCount() == 0) return;
  engine::Transform* holder = a->transform().child(0);
  for (int i = 0; i < holder->childCount() && i < 2; ++i)
    holder->child(i)->object().setActive(isVisible);
}

void LookAtObject::showArrowToRavan() {
  const GameController* game = GameController::Instance.get();
  // Until the game controller allows it the call does nothing and the loading overlay is left as
  // it is.
  if (!game || !game->isTimeToShowRavanArrow) return;
  setActive(arrow, true);
  setActive(Panel_Loading, false);
}

void LookAtUser::onCreated() {
  if (const fx::Camera* cam = fx::Camera::mainOf(scene()))
    camera = const_cast<fx::Camera*>(cam)->object().handle();
}

void LookAtUser::onUpdate() {
  // Covers a camera that did not exist at creation or has gone since.
  if (!camera) {
    if (fx::Camera* cam = fx::Camera::mainOf(scene())) camera = cam->object().handle();
  }
  if (const engine::SceneObject* cam = camera.get())
    transform().lookAt(cam->transform().position());
}

}  // namespace glimora
