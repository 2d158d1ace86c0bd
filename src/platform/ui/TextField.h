// A one-line text field: the player taps it to give it the keyboard, types, deletes with
// Backspace and confirms with Enter.
//
// The field has keyboard focus while it is the EventSystem's selected object: pressing it
// selects it, pressing anything else takes the focus away, `focus()` gives it from code. While
// it has focus it tells the input that text is being taken (engine::Input::textInputActive),
// so the host reports the Backspace key as Backspace rather than as the back key.
//
// The label (`setLabel`, a Text, usually a child) shows the value followed by a caret while
// focused, or the placeholder in its own colour while the value is empty and the field is not
// focused. Rich text is switched off on the label, so what the player types is shown as typed.
//
// The value is UTF-8; typed control characters are dropped and the value never grows past
// `maxLength` characters (code points). `onValueChanged` follows every change made by typing or
// deleting; `onSubmit` is raised by Enter, with the value. `setText` changes the value without
// raising either. Keys and text of the frame in which `focus` gives it the keyboard are not
// its own (the Enter that moved the focus here from another field, say).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Selectable.h"

namespace glimora::ui {

class Text;

class TextField final : public Selectable {
 public:
  static constexpr const char* CARET = "|";

  const std::string& text() const { return text_; }
  // Cut to `maxLength` characters.
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text);
  std::size_t maxLength() const { return maxLength_; }
  // At least 1; a longer value is cut.
  void setMaxLength(std::size_t characters);

  Text* label() const { return label_.get(); }
  void setLabel(Text* label);
  Color textColor = COLOR_WHITE;
  Color placeholderColor{1.0f, 1.0f, 1.0f, 0.5f};

  bool isFocused() const;
  void focus();
  // Gives up the focus when it has it.
  void blur();

  engine::Event<const std::string&> onValueChanged;
  engine::Event<const std::string&> onSubmit;

  // The number of characters (code points) of a UTF-8 text.
  static std::size_t characterCount(const std::string& text);

 protected:
  void onUpdate() override;
  void onDisabled() override;

 private:
  void refresh();
  std::string text_;
  std::string placeholder_;
  std::size_t maxLength_ = 64;
  engine::Handle<Text> label_;
  bool shownFocused_ = false;
  std::int64_t focusFrame_ = -1;  // when `focus` last gave it the keyboard
};

}  // namespace glimora::ui
