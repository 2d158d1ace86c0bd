/*
 * Fills the shared-experience card and keeps its two texts for the trace.
 */
#include "shell/PopupInfoSharedExp.h"

namespace glimora {

void PopupInfoSharedExp::SetPopupUI(std::shared_ptr<engine::Sprite> imageSprite,
                                    const std::string& title, const std::string& description,
                                    std::function<void()> closeButtonCallback) {
  texts_ = {title, description};
  if (ui::Image* i = image.get()) i->setSprite(std::move(imageSprite));
  if (ui::Text* t = titleComponent.get()) t->setText(title);
  if (ui::Text* d = descriptionComponent.get()) d->setText(description);
  // With an empty callback no listener is added, so a tap on the close button then has no effect
  // from here.
  if (ui::Button* close = closeButtonComponent.get(); close && closeButtonCallback) {
    close->addListener(std::move(closeButtonCallback));
  }
}

}  // namespace glimora
