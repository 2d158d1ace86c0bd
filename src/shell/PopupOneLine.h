// A one-line hint: a line of text, an optional icon and arrow, and a transparent button over
// the screen that takes the player's tap. The tap calls the caller's callback, then removes the
// popup at once (no slide-out).
//
// Template fields (set by the template): `oneLineComponent`, `transparentScreenButton`,
// `imageIcon`, `arrowImage`; any may be missing and is then skipped. Main thread only.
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

class PopupOneLine : public Popup {
 public:
  static constexpr const char* KIND = "PopupOneLine";

  engine::Handle<ui::Text> oneLineComponent;
  engine::Handle<ui::Button> transparentScreenButton;
  engine::Handle<ui::Image> imageIcon;
  engine::Handle<engine::SceneObject> arrowImage;

  ui::Text* OneLineComponent() const { return oneLineComponent.get(); }
  void OneLineComponent(ui::Text* label) {
    oneLineComponent = label ? label->handleAs<ui::Text>() : engine::Handle<ui::Text>();
  }

  // Sets the text; shows the arrow only if `showArrow`; shows `icon` in opaque white, or makes
  // the icon slot fully transparent without one; adds the tap handler to the screen button
  // (each call adds one more: a reused hint calls every callback it was given).
  void SetPopupUI(const std::string& oneLineText, bool showArrow,
                  std::shared_ptr<engine::Sprite> icon, std::function<void()> callback);

  std::string kindName() const override { return KIND; }
};

}  // namespace glimora
