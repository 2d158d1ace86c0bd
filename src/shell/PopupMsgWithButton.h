// A message with one button: the button calls the caller's callback, then removes the popup
// at once; a tap on the background button removes it at once without the callback.
//
// Template fields: `oneLineComponent`, `button`, `buttonText`, `bg_button`; each is optional
// and skipped when the template lacks it. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "shell/Popup.h"

namespace glimora {

class PopupMsgWithButton : public Popup {
 public:
  static constexpr const char* KIND = "PopupMsgWithButton";

  engine::Handle<ui::Text> oneLineComponent;
  engine::Handle<ui::Button> button;
  engine::Handle<ui::Text> buttonText;
  engine::Handle<ui::Button> bg_button;

  void SetPopupUI(const std::string& oneLineText, const std::string& buttonTextString,
                  std::function<void()> callback);

  std::string kindName() const override { return KIND; }
};

}  // namespace glimora
