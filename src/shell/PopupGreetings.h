// The greeting card: title, description, picture, small text, prize, note and one button.
// The button calls the caller's callback, then hides the current popup.
//
// Template fields: `greetingTitleComponent`, `greetingDescriptionComponent`,
// `imageComponent`, `smallTextComponent`, `prizeTextComponent`, `buttonComponent`,
// `buttonTextComponent`, `noteTextComponent` (the labels are rich text); a missing one is
// skipped. Main thread only.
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

class PopupGreetings : public Popup {
 public:
  static constexpr const char* KIND = "PopupGreetings";

  engine::Handle<ui::Text> greetingTitleComponent;
  engine::Handle<ui::Text> greetingDescriptionComponent;
  engine::Handle<ui::Image> imageComponent;
  engine::Handle<ui::Text> smallTextComponent;
  engine::Handle<ui::Text> prizeTextComponent;
  engine::Handle<ui::Button> buttonComponent;
  engine::Handle<ui::Text> buttonTextComponent;
  engine::Handle<ui::Text> noteTextComponent;

  void SetPopupUI(const std::string& greetingTitle, const std::string& greetingDescription,
                  std::shared_ptr<engine::Sprite> sprite, const std::string& smallText,
                  const std::string& prizeText, const std::string& buttonText,
                  const std::string& noteText, std::function<void()> buttonCallback);

  std::string kindName() const override { return KIND; }
};

}  // namespace glimora
