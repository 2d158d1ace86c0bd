// One icon tile of the game screen's sky-shot pager: the variety's icon over a highlight
// background, and the tile's index in the pager.
//
// `UpdateUi` stores the index, loads the icon sprite from the resources and subscribes
// `OnClicked` to the tap event of the nearest tap detector above the tile (the pager item's
// ImageClickDetectionScript), so a tap, told apart from a drag of the pager, reports the index
// through `itemClickEvent`.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Image.h"

namespace glimora {

class FireworkItemScript : public engine::Component {
 public:
  engine::Handle<ui::Image> image;
  engine::Handle<ui::Image> bgImage;
  std::int32_t position = 0;
  std::function<void(std::int32_t)> itemClickEvent;

  // An unknown sprite path leaves the icon empty (logged).
  void UpdateUi(const std::string& spriteName, std::int32_t position);
  void OnClicked();

 private:
  engine::Connection click_;
};

}  // namespace glimora
