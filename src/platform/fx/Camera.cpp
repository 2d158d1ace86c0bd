/*
 * Picks a scene's main camera and converts between world points and screen pixels. Both directions
 * read the object's pose, the vertical field of view and the screen size on each call, so nothing
 * is cached. worldToScreenPoint goes through the view and projection matrices, while
 * screenPointToRay builds its direction straight from the field of view, so a change to the axes
 * or aspect in one must be matched in the other.
 */
#include "platform/fx/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace glimora::fx {

using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

Camera* Camera::mainOf(const engine::Scene& scene) {
  Camera* first = nullptr;
  for (Camera* camera : scene.findObjectsOfType<Camera>()) {
    if (!camera->isActiveAndEnabled()) continue;
    if (camera->object().tag() == "MainCamera") return camera;
    if (!first) first = camera;
  }
  return first;
}

float Camera::screenAspect() const {
  int h = engine::Screen::height();
  return h > 0 ? static_cast<float>(engine::Screen::width()) / static_cast<float>(h) : 1.0f;
}

// Our axes are left-handed with +z forward; OpenGL's view space looks down -z, so the view
// matrix flips z after undoing the camera's pose.
Mat4 Camera::viewMatrix() const {
  // The pose is rebuilt with unit scale, so scaling the camera object does not scale the view.
  Mat4 toCamera =
      glm::inverse(engine::trs(transform().position(), transform().rotation(), Vec3(1.0f)));
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * toCamera;
}

Mat4 Camera::projectionMatrix(float aspect) const {
  return glm::perspective(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

std::optional<Vec3> Camera::worldToScreenPoint(const Vec3& world) const {
  Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  // Tested before the divide below: clip.w equals this forward distance, so 0 would divide by zero
  // and a negative value would mirror the point.
  if (local.z <= 0.0f) return std::nullopt;
  Vec4 clip = projectionMatrix(screenAspect()) * viewMatrix() * Vec4(world, 1.0f);
  Vec2 ndc = Vec2(clip) / clip.w;
  auto w = static_cast<float>(engine::Screen::width());
  auto h = static_cast<float>(engine::Screen::height());
  return Vec3((ndc.x * 0.5f + 0.5f) * w, (ndc.y * 0.5f + 0.5f) * h, local.z);
}

Ray Camera::screenPointToRay(const Vec2& screen) const {
  auto w = static_cast<float>(engine::Screen::width());
  auto h = static_cast<float>(engine::Screen::height());
  float ndcX = w > 0 ? screen.x / w * 2.0f - 1.0f : 0.0f;
  float ndcY = h > 0 ? screen.y / h * 2.0f - 1.0f : 0.0f;
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // A point on the plane one unit ahead, where half the view's height is tanHalf: at 60 degrees
  // the middle of the top edge gives (0, 0.577, 1).
  Vec3 local(ndcX * tanHalf * screenAspect(), ndcY * tanHalf, 1.0f);
  return Ray{transform().position(), glm::normalize(transform().rotation() * local)};
}

}  // namespace glimora::fx
