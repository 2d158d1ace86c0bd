// Runtime permissions ("camera", "microphone"): their state, the system's request for one,
// and the app's page in the system settings.
//
// A permission is granted, not granted yet (the app may still ask), or denied for good (the
// system no longer shows its request; only the settings page can grant it). Granted state is
// the device's (engine::Device), so whatever else reads it agrees.
//
// `request` is the system's blocking request: the player answers before anything else
// happens. Who answers:
//   - an answer scripted in advance (`scriptAnswer`, the scenario step "permission");
//   - else the host's presenter (the desktop host's dialog);
//   - else the request waits, and the next scripted answer completes it.
// A permission already granted or denied for good is answered at once without asking, and
// so is one for hardware the device does not have (`setHardwareMissing`: a computer without a
// microphone has nothing to guard, and a recording then hears the game's own sound); such a
// permission reads as granted.
// Each request is traced as {"k": "permission", "op": "request", "name"} and its answer as
// {"op": "answer", "name", "result": "granted" | "denied" | "denied_for_good"}; opening the
// settings page as {"op": "open_settings"}. An answer given for missing hardware carries
// "device": "missing".
//
// Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace glimora::media {

enum class PermissionState { Granted, CanAsk, DeniedForGood };

// The texts used in traces and scenarios: "granted", "denied", "denied_for_good".
const char* toString(PermissionState state);
std::optional<PermissionState> permissionStateFromString(const std::string& text);

class Permissions {
 public:
  static constexpr const char* CAMERA = "camera";
  static constexpr const char* MICROPHONE = "microphone";

  static PermissionState state(const std::string& name);
  static bool isGranted(const std::string& name);
  static bool isDeniedForGood(const std::string& name);
  // Sets the state directly (the device's set-up, the settings page).
  static void setState(const std::string& name, PermissionState state);

  // Asks the player. `done` (may be empty) gets whether the permission is granted afterwards.
  using Done = std::function<void(bool granted)>;
  static void request(const std::string& name, Done done = {});
  // True while a request waits for its answer.
  static bool requestPending();

  // The answer to the next request of `name`; completes a waiting request of it at once.
  // `CanAsk` means "denied this time".
  static void scriptAnswer(const std::string& name, PermissionState answer);

  // A host that can ask the player itself (a dialog): it calls `answer` once, maybe later.
  using Presenter =
      std::function<void(const std::string& name, std::function<void(PermissionState)> answer)>;
  static void setPresenter(Presenter presenter);

  // The device has no hardware for `name` (or has it again when `missing` is false).
  static void setHardwareMissing(const std::string& name, bool missing = true);
  static bool hardwareMissing(const std::string& name);

  // Told of every change of state made through this class (answers, `setState`): a host that
  // remembers permissions across runs, as a phone's system does. One listener; empty removes.
  using Listener = std::function<void(const std::string& name, PermissionState state)>;
  static void setListener(Listener listener);

  // Opens the app's page in the system settings.
  static void openAppSettings();

  // Forgets denied-for-good marks, scripted answers, a waiting request, the presenter, the
  // listener and missing hardware (a clean slate; engine::Statics runs it). Granted states
  // belong to the device.
  static void reset();
};

}  // namespace glimora::media
