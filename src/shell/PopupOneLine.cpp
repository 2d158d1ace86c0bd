/*
 * Fills a one-line hint and makes a tap on its screen button run the callback and then destroy the
 * hint.
 */
#include "shell/PopupOneLine.h"

namespace glimora {

void PopupOneLine::SetPopupUI(const std::string& oneLineText, bool showArrow,
                              std::shared_ptr<engine::Sprite> icon,
                              std::function<void()> callback) {
  texts_ = {oneLineText};
  if (ui::Text* label = oneLineComponent.get()) label->setText(oneLineText);
  if (engine::SceneObject* arrow = arrowImage.get()) arrow->setActive(showArrow);
  if (ui::Image* image = imageIcon.get()) {
    if (icon) {
      image->setSprite(std::move(icon));
      image->setColor(ui::COLOR_WHITE);
    } else {
      // A clear tint hides whatever sprite the slot still holds, so a reused hint does not show
      // its earlier icon.
      image->setColor(ui::COLOR_CLEAR);
    }
  }
  if (ui::Button* button = transparentScreenButton.get()) {
    auto self = handleAs<PopupOneLine>();
    button->addListener([self, callback = std::move(callback)] {
      if (callback) callback();
      if (PopupOneLine* p = self.get()) p->destroyAtOnce();
    });
  }
}

}  // namespace glimora
