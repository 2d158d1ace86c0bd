/*
 * Fills a greeting card with its caller's texts and picture and wires its one button. The texts
 * are also kept in `texts_`, title first, because the trace reports the first entry as the popup's
 * main text.
 */
#include "shell/PopupGreetings.h"

namespace glimora {

void PopupGreetings::SetPopupUI(const std::string& greetingTitle,
                                const std::string& greetingDescription,
                                std::shared_ptr<engine::Sprite> sprite,
                                const std::string& smallText, const std::string& prizeText,
                                const std::string& buttonText, const std::string& noteText,
                                std::function<void()> buttonCallback) {
  texts_ = {greetingTitle, greetingDescription, smallText, prizeText, buttonText, noteText};
  auto set = [](const engine::Handle<ui::Text>& h, const std::string& text) {
    if (ui::Text* t = h.get()) t->setText(text);
  };
  set(greetingTitleComponent, greetingTitle);
  set(greetingDescriptionComponent, greetingDescription);
  if (ui::Image* i = imageComponent.get()) i->setSprite(std::move(sprite));
  set(smallTextComponent, smallText);
  set(prizeTextComponent, prizeText);
  set(buttonTextComponent, buttonText);
  set(noteTextComponent, noteText);
  if (ui::Button* b = buttonComponent.get()) {
    b->addListener([callback = std::move(buttonCallback)] {
      if (callback) callback();
      // Static, so the listener holds no `this` and still works if the callback has already
      // destroyed this card.
      HideCurrent({});
    });
  }
}

}  // namespace glimora
