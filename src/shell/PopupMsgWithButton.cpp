/*
 * Fills the message popup and gives both buttons a listener that removes it through a handle
 * rather than through `this`.
 */
#include "shell/PopupMsgWithButton.h"

namespace glimora {

void PopupMsgWithButton::SetPopupUI(const std::string& oneLineText,
                                    const std::string& buttonTextString,
                                    std::function<void()> callback) {
  texts_ = {oneLineText, buttonTextString};
  if (ui::Text* label = oneLineComponent.get()) label->setText(oneLineText);
  if (ui::Text* caption = buttonText.get()) caption->setText(buttonTextString);
  auto self = handleAs<PopupMsgWithButton>();
  if (ui::Button* b = button.get()) {
    b->addListener([self, callback = std::move(callback)] {
      if (callback) callback();
      // The callback may already have destroyed this popup; the handle then gives null and nothing
      // is destroyed twice.
      if (PopupMsgWithButton* p = self.get()) p->destroyAtOnce();
    });
  }
  if (ui::Button* bg = bg_button.get()) {
    bg->addListener([self] {
      if (PopupMsgWithButton* p = self.get()) p->destroyAtOnce();
    });
  }
}

}  // namespace glimora
