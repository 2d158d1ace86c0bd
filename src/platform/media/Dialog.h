// The native message dialog: a title, a message and one button, shown over the game.
//
// On the phone the system draws it; on desktop and headless the dialog is recorded (trace
// "dialog" {"op": "show", "title", "message", "button"}) and stays showing until its button is
// pressed (`pressButton`, or the desktop host's presenter), which traces {"op": "dismiss"} and
// runs the caller's action. Dialogs asked for while one is showing wait their turn, as the
// system stacks them.
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace glimora::media {

struct DialogRequest {
  std::string title;
  std::string message;
  std::string button;
};

class Dialog {
 public:
  static constexpr const char* DEFAULT_BUTTON = "OK";

  // Shows a dialog; `onButton` (may be empty) runs when the player presses its button.
  // REQUIRES: a non-empty message (an empty one is refused with a log line; nothing shows).
  static void show(const std::string& title, const std::string& message,
                   const std::string& button = DEFAULT_BUTTON, std::function<void()> onButton = {});

  // The dialog showing now, if any.
  static std::optional<DialogRequest> current();
  // Dialogs showing or waiting.
  static std::size_t count();
  // Presses the showing dialog's button, as the player would; nothing when none shows.
  static void pressButton();

  // A host that can draw dialogs is handed each one as it comes to the front, with the
  // function to call when its button is pressed.
  using Presenter = std::function<void(const DialogRequest&, std::function<void()> pressed)>;
  static void setPresenter(Presenter presenter);

  // Drops every dialog without running actions (a clean slate; engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::media
