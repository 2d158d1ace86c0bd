// The Dussehra-styled bonus popup (the login bonus): picture, headline, description, the
// prize as given, a claim button, a raise button that offers more coins for watching an
// advert, and a note.
//
// Template fields (any may be missing and is then skipped): `bonusTitleComponent`,
// `bonusDescriptionComponent`, `bonusPrizeTextComponent`, `raiseButtonTextComponent`,
// `noteTextComponent`, `imageComponent`, `claimButtonComponent`, `raiseButtonComponent`.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dussehra/Popup_Dussehra.h"
#include "economy/PopupBonus.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace glimora {

class PopupBonus_Dussehra : public Popup_Dussehra, public BonusPopupFields {
 public:
  static constexpr const char* KIND = "PopupBonus_Dussehra";

  // Title, description, image, prize (as passed) and note; the raise caption "Raise by " and
  // `raiseButtonText`; the buttons call their callbacks.
  void SetPopupUI(const std::string& bonusTitle, const std::string& bonusDescription,
                  std::shared_ptr<engine::Sprite> sprite, const std::string& bonusPrizeText,
                  const std::string& raiseButtonText, const std::string& noteText,
                  std::function<void()> claimButtonCallback,
                  std::function<void()> raiseButtonCallback);

  std::string kindName() const override { return KIND; }
};

}  // namespace glimora
