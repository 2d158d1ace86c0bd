/*
 * Paints, toggles and shows a decoration through its handle, coping with an object that is gone.
 */
#include "crackers/DecorItem.h"

#include "platform/engine/Log.h"
#include "platform/fx/MeshRenderer.h"

namespace glimora {

void DecorItem::SetTexure(std::shared_ptr<engine::Texture> texture) {
  auto* obj = decorObject.get();
  // Both a missing object and a missing renderer end up as null here, so one check covers them.
  auto* renderer = obj ? obj->getComponent<fx::MeshRenderer>() : nullptr;
  if (!renderer) {
    engine::Log::line("DecorItem on '" + object().path() + "' has no decoration mesh to paint");
    return;
  }
  renderer->material().setMainTexture(std::move(texture));
}

bool DecorItem::ToggleDecor() {
  auto* obj = decorObject.get();
  if (!obj) return false;
  obj->setActive(!obj->activeSelf());
  // Read back after the change, so the caller gets the new state.
  return obj->activeSelf();
}

void DecorItem::SetDecorVisible(bool isOn) {
  if (auto* obj = decorObject.get()) obj->setActive(isOn);
}

}  // namespace glimora
