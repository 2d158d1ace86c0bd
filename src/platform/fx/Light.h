// Lights: a point, spot or directional light with colour, intensity, range and an optional
// colour temperature. Plain settings that renderers read; the light of the room (AR light
// estimate) is not this. Setters clamp (intensity >= 0, range >= 0, spot angle 1..179,
// temperature 1000..40000 K) and throw std::invalid_argument for a value that is not finite.
// Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/fx/Color.h"

namespace glimora::fx {

enum class LightType { Point, Spot, Directional };

class Light : public engine::Component {
 public:
  LightType type() const { return type_; }
  void setType(LightType type) { type_ = type; }
  float intensity() const { return intensity_; }
  void setIntensity(float intensity);
  const Color& color() const { return color_; }
  void setColor(const Color& color);
  float range() const { return range_; }
  void setRange(float range);
  float spotAngle() const { return spotAngle_; }
  void setSpotAngle(float degrees);
  // Kelvin; used only while useColorTemperature() is on.
  float colorTemperature() const { return temperature_; }
  void setColorTemperature(float kelvin);
  bool useColorTemperature() const { return useTemperature_; }
  void setUseColorTemperature(bool use) { useTemperature_ = use; }

  // What the light emits: colour (tinted by the temperature when used) times intensity,
  // alpha 1. An unlit light (disabled, inactive) emits black.
  Color emitted() const;

  // The colour of a black body at `kelvin` (1000..40000), normalised so its largest channel
  // is 1: about (1, 0.54, 0.16) at 2000 K, white near 6600 K, bluish above.
  static Color colorFromTemperature(float kelvin);

 private:
  LightType type_ = LightType::Point;
  float intensity_ = 1.0f;
  Color color_ = COLOR_WHITE;
  float range_ = 10.0f;
  float spotAngle_ = 30.0f;
  float temperature_ = 6570.0f;
  bool useTemperature_ = false;
};

}  // namespace glimora::fx
