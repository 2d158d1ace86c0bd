#include "carousel/FireworkItemScript.h"

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Sprite.h"

// The pager item's tap detector belongs to the game screen; builds without it have icon tiles
// that show but report no taps.
#include "shell/ImageClickDetectionScript.h"

namespace glimora {

void FireworkItemScript::UpdateUi(const std::string& spriteName, std::int32_t pos) {
  position = pos;
  if (ui::Image* icon = image.get()) {
    auto sprite = engine::Resources::load<engine::Sprite>(spriteName);
    if (!sprite) engine::Log::line("FireworkItemScript: no icon at " + spriteName);
    icon->setSprite(sprite);
  }
  if (auto* detector = getComponentInParent<ImageClickDetectionScript>()) {
    click_ = detector->onClick.connect([this] { OnClicked(); });
  }
}

void FireworkItemScript::OnClicked() {
  if (itemClickEvent) itemClickEvent(position);
}

}  // namespace glimora
