// A floor decoration (rangoli, diya, candles) on a decoration template and on each decoration
// indicator under the placement indicator: its kind, and the object that shows it. Placement
// shows, hides and paints it; it does nothing by itself. Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "play/DecorType.h"

namespace glimora {

// Where the content keeps, by an icon's sprite name, the picture a decoration shows on the floor
// for that icon (a rangoli's pattern without the icon's badge): "Textures/Floor/<sprite name>".
inline constexpr const char* FLOOR_PICTURES = "Textures/Floor/";

class DecorItem : public engine::Component {
 public:
  DecorType decorType = DecorType::Rangoli;
  engine::Handle<engine::SceneObject> decorObject;  // shows the decoration, with a mesh renderer

  // Paints the first material of the decoration's mesh renderer with `texture` (its own copy
  // of the material, so other decorations keep theirs). Logs and changes nothing when the
  // decoration object or its mesh renderer is missing.
  void SetTexure(std::shared_ptr<engine::Texture> texture);
  // Shows a hidden decoration or hides a shown one; returns whether it is shown now (false
  // when there is no decoration object).
  bool ToggleDecor();
  void SetDecorVisible(bool isOn);
};

}  // namespace glimora
