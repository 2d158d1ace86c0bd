// Lights that flicker like a flame: each frame a new random level from 0 to 1 joins the last
// few and the light's intensity becomes their mean, so the flicker is smoothed over the last
// 2 frames (a quick, restless flicker: the sky lantern's flame, `glimora::FlickeringLight`) or
// the last 20 (a steadier one: the sparkler's and the floor lamps' flames, the class of the
// same name in `glimora::Sparkler_Firework`). The two are separate components with the
// same behaviour and field names; templates pick one by its namespace. Per-frame work is
// onUpdate. Main thread only.
#pragma once

#include <array>
#include <cstddef>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/Light.h"

namespace glimora {
namespace crackers {

// The flicker over the last N samples.
template <std::size_t N>
class SmoothedFlicker : public engine::Component {
 public:
  engine::Handle<fx::Light> flickeringLight;
  std::array<float, N> smoothing{};  // the last samples, oldest first; all 0 at first run

 protected:
  void onFirstRun() override { smoothing.fill(0.0f); }
  void onUpdate() override;
};

// Draws one sample (the engine's seeded random numbers), for the template above.
float flickerSample();

template <std::size_t N>
void SmoothedFlicker<N>::onUpdate() {
  float sum = 0.0f;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    smoothing[i] = smoothing[i + 1];
    sum += smoothing[i];
  }
  smoothing[N - 1] = flickerSample();
  sum += smoothing[N - 1];
  if (auto* light = flickeringLight.get()) light->setIntensity(sum / static_cast<float>(N));
}

}  // namespace crackers

// The quick flicker, over the last 2 frames.
class FlickeringLight : public crackers::SmoothedFlicker<2> {};

namespace Sparkler_Firework {
// The steadier flicker, over the last 20 frames.
class FlickeringLight : public crackers::SmoothedFlicker<20> {};
}  // namespace Sparkler_Firework

}  // namespace glimora
