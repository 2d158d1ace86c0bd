/*
 * Edits a UTF-8 value frame by frame and mirrors it in a label. Text set from code and text typed
 * by the player pass through the same two filters, control characters first and length second, and
 * both end in `refresh`, the one place that writes the label. Focus is not stored here: it is
 * asked of the EventSystem each time, and `shownFocused_` only remembers what the label last drew.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"

namespace glimora::ui {
namespace {

// The bytes after the first in a UTF-8 character have 10 as their top two bits. For 0xC3 0xA9,
// masking gives 0xC0 (a first byte) and 0x80 (a continuation).
bool continuationByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The first `count` characters of `text`.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continuationByte(static_cast<unsigned char>(text[i]))) continue;
    // Stops at the first byte of the character after the last one wanted, so a multi-byte
    // character is not split. With bytes 61 C3 A9 62 and a count of 2, it returns the first three
    // bytes.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// Typed text without control characters (a pasted line break, a stray tab).
std::string printable(const std::string& typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::size_t TextField::characterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !continuationByte(static_cast<unsigned char>(c));
  }));
}

void TextField::setText(std::string text) {
  text_ = firstCharacters(printable(text), maxLength_);
  refresh();
}

void TextField::setPlaceholder(std::string text) {
  placeholder_ = std::move(text);
  refresh();
}

void TextField::setMaxLength(std::size_t characters) {
  maxLength_ = std::max<std::size_t>(1, characters);
  text_ = firstCharacters(text_, maxLength_);
  refresh();
}

void TextField::setLabel(Text* label) {
  label_ = label ? label->handleAs<Text>() : engine::Handle<Text>();
  if (label) label->setRichText(false);
  refresh();
}

bool TextField::isFocused() const {
  EventSystem* es = EventSystem::of(const_cast<TextField*>(this)->scene());
  return es && isInteractable() && es->currentSelectedObject() == &object();
}

void TextField::focus() {
  if (!isInteractable()) return;
  if (EventSystem* es = EventSystem::of(scene())) es->setSelectedObject(&object());
  focusFrame_ = engine::Time::frameCount();
  refresh();
}

void TextField::blur() {
  EventSystem* es = EventSystem::of(scene());
  // Clears the selection only if it is this field, so disabling an unfocused field leaves another
  // element selected.
  if (es && es->currentSelectedObject() == &object()) es->setSelectedObject(nullptr);
  refresh();
}

void TextField::onDisabled() {
  blur();
}

void TextField::onUpdate() {
  const bool focused = isFocused();
  // Keys of the frame in which the focus arrived belong to whoever gave it (Enter in the field
  // before, tapping this one), not to this field.
  const bool settled = focused && focusFrame_ != engine::Time::frameCount();
  if (focused) engine::Input::setTextInputActive(true);
  if (settled) {
    std::string changed = text_;
    if (engine::Input::getKeyDown(engine::Key::Backspace) && !changed.empty()) {
      // Walks back to the character's first byte, so one Backspace removes a whole character and
      // not half of it.
      std::size_t cut = changed.size() - 1;
      while (cut > 0 && continuationByte(static_cast<unsigned char>(changed[cut])))
        --cut;
      changed.erase(cut);
    }
    const std::string typed = printable(engine::Input::textTyped());
    if (!typed.empty()) {
      // Counted after the Backspace: a full field of 64 drops to 63 and has room for one character
      // typed in the same frame.
      const std::size_t room = maxLength_ - std::min(maxLength_, characterCount(changed));
      changed += firstCharacters(typed, room);
    }
    if (changed != text_) {
      text_ = std::move(changed);
      refresh();
      onValueChanged.raise(text_);
    }
    // Comes after the edit, so Enter submits text typed in the same frame.
    if (engine::Input::getKeyDown(engine::Key::Enter)) onSubmit.raise(text_);
  }
  // The EventSystem can move the focus without `focus` or `blur` being called; this catches it and
  // redraws the caret.
  if (focused != shownFocused_) refresh();
}

void TextField::refresh() {
  shownFocused_ = isActiveAndEnabled() && isFocused();
  Text* t = label_.get();
  if (!t) return;
  if (text_.empty() && !shownFocused_) {
    t->setText(placeholder_);
    t->setColor(placeholderColor);
  } else {
    t->setText(shownFocused_ ? text_ + CARET : text_);
    t->setColor(textColor);
  }
}

}  // namespace glimora::ui
