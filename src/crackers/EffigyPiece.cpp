#include "crackers/EffigyPiece.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/Physics.h"

namespace glimora::crackers {
namespace {

const fx::Color CHARCOAL{0.09f, 0.075f, 0.07f, 1.0f};
const engine::Vec3 EMBER{1.0f, 0.3f, 0.04f};

engine::Quat turn(const engine::Vec3& radiansAboutAxes, float dt) {
  const float rate = glm::length(radiansAboutAxes);
  if (rate < 1e-6f) return engine::identityQuat();
  return glm::angleAxis(rate * dt, radiansAboutAxes / rate);
}

}  // namespace

void EffigyPiece::onEnabled() {
  // The fall is for good: hidden and shown again, a piece carries on from where it was.
  if (haveRest_) return;
  restPosition_ = transform().localPosition();
  restRotation_ = transform().localRotation();
  haveRest_ = true;
  restart();
}

void EffigyPiece::restart() {
  transform().setLocalPosition(restPosition_);
  transform().setLocalRotation(restRotation_);
  phase_ = Phase::Waiting;
  age_ = 0.0f;
  landedAt_ = -1.0f;
  angle_ = 0.0f;
  angularSpeed_ = 0.0f;
  velocity_ = engine::Vec3(0.0f);
  spinNow_ = engine::Vec3(0.0f);
  bounces_ = 0;
  if (auto* f = flames.get()) f->emission.rateOverTime = flameRate;
  paint();
}

void EffigyPiece::onUpdate() {
  const float dt = static_cast<float>(engine::Time::deltaTime());
  if (dt <= 0.0f) return;
  age_ += dt;
  // Gravity in the parent's units: a figure scaled up a hundredfold falls a hundred times
  // slower in its own space, as a real one of that size would.
  float scale = 1.0f;
  if (const engine::Transform* parent = transform().parent()) scale = parent->lossyScale().y;
  if (!(scale > 1e-6f)) scale = 1.0f;
  const float gravity = -fx::Physics::gravity().y / scale;

  if (phase_ == Phase::Waiting && age_ >= delay) {
    phase_ = Phase::Tipping;
    angle_ = tipStart;
  }
  if (phase_ == Phase::Tipping) tip(dt, gravity);
  if (phase_ == Phase::Falling) fall(dt, gravity);

  if (auto* f = flames.get(); f && landedAt_ >= 0.0f) {
    const float left = 1.0f - sinceLanding() / std::max(fadeFlamesFor, 1e-3f);
    if (left > 0.0f) {
      f->emission.rateOverTime = flameRate * left;
    } else if (f->isEmitting()) {
      f->stop();
    }
  }
  paint();
}

// An upright post falling over about its foot: the lean grows as sin(lean) * g / length.
void EffigyPiece::tip(float dt, float gravity) {
  const engine::Vec3 axis = glm::normalize(tipAxis);
  const engine::Vec3 arm = restPosition_ - hinge;
  const float length = std::max(glm::length(arm - axis * glm::dot(arm, axis)), 1e-4f);
  angularSpeed_ += gravity / length * std::sin(angle_) * dt;
  angle_ += angularSpeed_ * dt;
  const engine::Quat lean = glm::angleAxis(angle_, axis);
  transform().setLocalPosition(hinge + lean * arm);
  transform().setLocalRotation(lean * restRotation_);
  if (angle_ >= breakAngle) {
    // It breaks off moving as it was, plus the throw of the fire.
    velocity_ = glm::cross(axis * angularSpeed_, lean * arm) + kick;
    spinNow_ = axis * angularSpeed_ + spin;
    phase_ = Phase::Falling;
  }
}

void EffigyPiece::fall(float dt, float gravity) {
  velocity_.y -= gravity * dt;
  engine::Vec3 p = transform().localPosition() + velocity_ * dt;
  transform().setLocalRotation(turn(spinNow_, dt) * transform().localRotation());
  if (p.y - lowest <= groundY) {
    p.y = groundY + lowest;
    if (landedAt_ < 0.0f) land();
    if (velocity_.y < 0.0f) {
      velocity_.y = -velocity_.y * bounce;
      velocity_.x *= 0.4f;
      velocity_.z *= 0.4f;
      spinNow_ *= 0.4f;
      ++bounces_;
    }
    // Too slow to leave the ground again: it lies where it fell.
    if (bounces_ >= 3 || velocity_.y * velocity_.y < 2.0f * gravity * lowest * 0.1f) {
      velocity_ = engine::Vec3(0.0f);
      spinNow_ = engine::Vec3(0.0f);
      phase_ = Phase::Lying;
    }
  }
  transform().setLocalPosition(p);
}

void EffigyPiece::land() {
  landedAt_ = age_;
  if (auto* burst = impact.get()) burst->play();
}

// The paint chars from its own colours to charcoal; embers glow through the char and flicker.
void EffigyPiece::paint() {
  auto* r = object().getComponent<fx::MeshRenderer>();
  if (!r) return;
  fx::Material& m = r->material();
  const float k = std::clamp((age_ - charAfter) / std::max(charFor, 1e-3f), 0.0f, 1.0f);
  const fx::Color painted = fx::COLOR_WHITE;
  m.setMainColor(painted * (1.0f - k) + CHARCOAL * k);
  const float flicker = 0.7f + 0.3f * std::sin(age_ * 5.3f + restPosition_.x * 400.0f);
  const float glow = (0.1f + 0.18f * k) * flicker;
  m.setColor("_EmissionColor", fx::Color{EMBER.x * glow, EMBER.y * glow, EMBER.z * glow, 1.0f});
}

}  // namespace glimora::crackers
