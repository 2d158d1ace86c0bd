/*
 * Rewrites the sideways drift of a new rocket's particle shell so that it bursts ahead of the
 * camera, and predicts where that will be. aimSkyRocket() reads lifetime, climb and gravity from
 * the root particle system, chooses heading and distance from the camera, and writes the x and z
 * velocities back. cameraSees() then tells whether the burst lies in the picture. A rocket without
 * a usable shell is left unchanged and gets the default result.
 */
#include "play/SkyRocketAim.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Device.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Camera.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {
namespace {

constexpr float GRAVITY = 9.8f;
// Below this pitch the burst cannot be brought into the picture by the drift.
constexpr float MIN_AIM_PITCH = 8.0f;
// Where the burst's centre is put above the view's centre, and the elevations it is kept in.
constexpr float AIM_ABOVE_CENTRE = 9.0f, MIN_ELEVATION = 18.0f, MAX_ELEVATION = 84.0f;
// The distance the templates' star sizes are made for; further bursts get larger stars.
constexpr float DESIGN_DISTANCE = 100.0f;

// A random range counts as its middle, so the prediction holds for the average rocket.
float constantOf(const fx::MinMaxCurve& c) {
  return c.mode == fx::CurveMode::TwoConstants ? 0.5f * (c.constantMin + c.constantMax)
                                               : c.constant;
}

// Sets an axis to `value`, keeping a random spread around it.
void setAxis(fx::MinMaxCurve& axis, float value) {
  // The width of the range is kept: 2 to 4 set to 10 becomes 9 to 11.
  if (axis.mode == fx::CurveMode::TwoConstants) {
    const float half = 0.5f * (axis.constantMax - axis.constantMin);
    axis.constantMin = value - half;
    axis.constantMax = value + half;
    axis.constant = axis.constantMax;
  } else {
    axis = fx::MinMaxCurve(value);
  }
}

}  // namespace

bool cameraSees(const fx::Camera& camera, const engine::Vec3& point, float margin) {
  const auto at = camera.worldToScreenPoint(point);
  // Points behind the camera have no positive depth and are refused before their screen position
  // is compared.
  if (!at || at->z <= 0.0f) return false;
  const auto w = static_cast<float>(engine::Screen::width());
  const auto h = static_cast<float>(engine::Screen::height());
  return at->x >= w * margin && at->x <= w * (1.0f - margin) && at->y >= h * margin &&
         at->y <= h * (1.0f - margin);
}

SkyRocketAim aimSkyRocket(engine::SceneObject& rocket, const fx::Camera* camera) {
  SkyRocketAim aim;
  auto* shell = rocket.getComponent<fx::ParticleSystem>();
  if (!shell || !shell->velocityOverLifetime.enabled ||
      shell->velocityOverLifetime.space != fx::SimulationSpace::World)
    return aim;
  const engine::Vec3 start = rocket.transform().position();
  const float t = constantOf(shell->main.startLifetime);
  const float climb = constantOf(shell->velocityOverLifetime.y);
  const float g = constantOf(shell->main.gravityModifier);
  // Height at the end of the shell's life: climb 30, lifetime 4 and gravity 1 give 120 - 78.4 =
  // 41.6.
  const float height = climb * t - 0.5f * g * GRAVITY * t * t;
  const float drift = std::hypot(constantOf(shell->velocityOverLifetime.x),
                                 constantOf(shell->velocityOverLifetime.z));
  // Written as negated comparisons so that NaN is refused too; t is a divisor below.
  if (!(t > 0.0f) || !(height > 0.0f)) return aim;

  engine::Vec3 heading = engine::VEC_FORWARD;
  float pitch = 0.0f;
  if (camera) {
    const engine::Vec3 f = camera->transform().forward();
    pitch = glm::degrees(std::asin(std::clamp(f.y, -1.0f, 1.0f)));
    // Looking nearly straight up or down, the top of the screen says which way is ahead.
    engine::Vec3 flat(f.x, 0.0f, f.z);
    if (glm::length(flat) < 0.2f) {
      // Looking down, the camera's up vector points ahead; looking up, it points behind and is
      // flipped.
      const engine::Vec3 up = camera->transform().up() * (f.y > 0.0f ? -1.0f : 1.0f);
      flat = engine::Vec3(up.x, 0.0f, up.z);
    }
    if (glm::length(flat) > 1e-4f) heading = glm::normalize(flat);
  }
  float distance = drift * t;
  if (pitch >= MIN_AIM_PITCH) {
    const float elevation = std::clamp(pitch + AIM_ABOVE_CENTRE, MIN_ELEVATION, MAX_ELEVATION);
    // A pitch of 30 gives elevation 39, so a height of 81 is reached about 100 away. The upper
    // clamp keeps the tangent finite.
    distance = height / std::tan(glm::radians(elevation));
  }
  const float speed = distance / t;
  setAxis(shell->velocityOverLifetime.x, heading.x * speed);
  setAxis(shell->velocityOverLifetime.z, heading.z * speed);

  aim.burstPoint = start + heading * distance + engine::Vec3(0.0f, height, 0.0f);
  aim.elevation = glm::degrees(std::atan2(height, distance));
  if (camera) {
    const float range = glm::length(aim.burstPoint - camera->transform().position());
    // Sizes grow in proportion: at range 150 they are multiplied by 1.5. Nearer bursts are not
    // shrunk, and the shell and launch sparks keep their size.
    if (range > DESIGN_DISTANCE) {
      const float k = range / DESIGN_DISTANCE;
      for (auto* ps : rocket.getComponentsInChildren<fx::ParticleSystem>(true)) {
        if (ps == shell || ps->object().name() == "LaunchSparks") continue;
        fx::MinMaxCurve& size = ps->main.startSize;
        size.constant *= k;
        size.constantMin *= k;
        size.constantMax *= k;
        size.curveMultiplier *= k;
      }
    }
    aim.inView = cameraSees(*camera, aim.burstPoint);
  }
  return aim;
}

}  // namespace glimora
