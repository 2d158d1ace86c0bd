// Scenario steps that drive the interface by element:
//
//   {"tap_ui": "Canvas/Popup/OkButton"}   taps the centre of an element, by "/" path from a
//                                         root or by name; fails when it is missing, inactive,
//                                         off screen, covered by another element or when the
//                                         interface input is off
//   {"drag": [540, 300], "to": [140, 300], "for": 0.4}
//                                         drags one finger from a point (or an element's
//                                         centre) to another over that many seconds (0.3 when
//                                         "for" is absent), moving every frame, then lifts it
//   {"type": "Asha"}                      types into the text field that has the keyboard (in
//                                         one frame); fails when no field has it
//
// Main thread only; call once at start-up (idempotent).
#pragma once

#include <string>

#include "platform/ui/Geometry.h"

namespace glimora::engine {
class Scene;
class SceneObject;
}  // namespace glimora::engine

namespace glimora::ui {

void registerUiScenarioSteps();

// The element a scenario names: a "/" path from a root, or a name (the first active object of
// that name in hierarchy order, else the first inactive one). Null when nothing matches.
// Inactive objects are found too, so a step can say why it cannot use one.
engine::SceneObject* findUiElement(engine::Scene& scene, const std::string& nameOrPath);

// Where a tap on the element lands, or why it cannot: empty `error` on success.
struct TapTarget {
  Vec2 point{0.0f};
  std::string error;
};
TapTarget tapTargetOf(engine::Scene& scene, const std::string& nameOrPath);

}  // namespace glimora::ui
