/*
 * Checks a light's settings as they are stored and works out the colour it emits from colour,
 * temperature and intensity.
 */
#include "platform/fx/Light.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/fx/AudioSettings.h"

namespace glimora::fx {

void Light::setIntensity(float intensity) {
  intensity_ =
      checkedSetting("light intensity", intensity, 0.0f, std::numeric_limits<float>::max());
}

void Light::setColor(const Color& color) {
  // Called for the check alone: the results are dropped, so channels above 1 are stored as given,
  // while the line below raises negative ones to 0.
  for (int i = 0; i < 4; ++i)
    checkedSetting("light colour", color[i], 0.0f, 1.0f);
  color_ = glm::max(color, Color(0.0f));
}

void Light::setRange(float range) {
  range_ = checkedSetting("light range", range, 0.0f, std::numeric_limits<float>::max());
}

void Light::setSpotAngle(float degrees) {
  spotAngle_ = checkedSetting("spot angle", degrees, 1.0f, 179.0f);
}

void Light::setColorTemperature(float kelvin) {
  temperature_ = checkedSetting("colour temperature", kelvin, 1000.0f, 40000.0f);
}

Color Light::emitted() const {
  if (!isActiveAndEnabled()) return COLOR_BLACK;
  Color c = color_;
  if (useTemperature_) c *= colorFromTemperature(temperature_);
  // Intensity is applied last and not capped, so channels may exceed 1.
  return Color(engine::Vec3(c) * intensity_, 1.0f);
}

Color Light::colorFromTemperature(float kelvin) {
  // A fit of the Planckian locus in sRGB, good to a few percent over 1000..40000 K.
  const double t = std::clamp(static_cast<double>(kelvin), 1000.0, 40000.0) / 100.0;
  double r, g, b;
  // The fit takes hundreds of kelvin and gives channels on a 0..255 scale. It splits at 6600 K:
  // red is full below, blue above.
  if (t <= 66.0) {
    r = 255.0;
    g = 99.4708025861 * std::log(t) - 161.1195681661;
    // The cut-off also avoids the logarithm of 0 at 1000 K, where t is 10.
    b = t <= 19.0 ? 0.0 : 138.5177312231 * std::log(t - 10.0) - 305.0447927307;
  } else {
    r = 329.698727446 * std::pow(t - 60.0, -0.1332047592);
    g = 288.1221695283 * std::pow(t - 60.0, -0.0755148492);
    b = 255.0;
  }
  engine::Vec3 c(std::clamp(r, 0.0, 255.0), std::clamp(g, 0.0, 255.0), std::clamp(b, 0.0, 255.0));
  // Red or blue is 255 in either branch, so this is never 0. At 2000 K green is about 137, giving
  // 0.54.
  const float top = std::max({c.x, c.y, c.z});
  return Color(c / top, 1.0f);
}

}  // namespace glimora::fx
