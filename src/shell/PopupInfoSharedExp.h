// The shared-experience info card: an image, a title and a description (rich text), and a
// close button that only calls the caller's callback (the caller hides the card).
//
// Template fields: `image`, `titleComponent`, `descriptionComponent`,
// `closeButtonComponent`; a missing one is skipped. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "shell/Popup.h"

namespace glimora {

class PopupInfoSharedExp : public Popup {
 public:
  static constexpr const char* KIND = "PopupInfoSharedExp";

  engine::Handle<ui::Image> image;
  engine::Handle<ui::Text> titleComponent;
  engine::Handle<ui::Text> descriptionComponent;
  engine::Handle<ui::Button> closeButtonComponent;

  void SetPopupUI(std::shared_ptr<engine::Sprite> imageSprite, const std::string& title,
                  const std::string& description, std::function<void()> closeButtonCallback);

  std::string kindName() const override { return KIND; }
};

}  // namespace glimora
