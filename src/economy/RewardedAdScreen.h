// The rewarded advert as the player sees it: a full-screen "Advert" panel over everything else,
// drawn while the advertising service shows an advert. It says the advert is loading until it
// opens, then counts down to the reward; "Skip" closes it early (no reward), and where the
// player closes it after its end ("Close") the reward is granted. A notice on the same screen
// says when there was no advert to show (the controller's message, mirroring its dialog) or
// when the advert failed to show.
//
// The component presents adverts for the advertising service (`cloud::RewardedAds`); the first
// one that runs becomes `Instance`, survives scene loads with its canvas and presents every
// advert from then on; later ones remove themselves. Its parts are scene references set by the
// template that builds it.
//
// The back key belongs to this screen while it shows (`TakeBackKey`): it skips the advert or
// dismisses the notice; the scenes' own back-key handlers ask first.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cloud/RewardedAds.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace glimora {

class RewardedAdScreen : public engine::Component {
 public:
  static constexpr const char* TITLE = "Advert";
  static constexpr const char* TEST_TITLE = "Test advert";
  static constexpr const char* LOADING = "Loading advert\xE2\x80\xA6";
  static constexpr const char* FINISHED = "Reward earned: close the advert to collect it";
  static constexpr const char* SKIP_HINT = "Skip now and you get no reward";
  static constexpr const char* FAILED_TO_SHOW =
      "The advert could not be shown. No coins were taken; please try again later.";
  static constexpr const char* OK = "OK";

  // The first screen that ran; it presents every advert.
  static inline engine::Handle<RewardedAdScreen> Instance;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<engine::SceneObject> advertView;  // the advert panel and its shade
  engine::Handle<ui::Text> titleText;              // "Advert"
  engine::Handle<ui::Text> countdownText;          // loading, the countdown, the end
  engine::Handle<ui::Text> hintText;               // what skipping costs
  engine::Handle<ui::Button> skipButton;
  engine::Handle<ui::Button> closeButton;
  engine::Handle<engine::SceneObject> spinner;     // turns while the advert loads
  engine::Handle<engine::SceneObject> noticeView;  // the notice and its shade
  engine::Handle<ui::Text> noticeText;
  engine::Handle<ui::Button> noticeButton;

  // Shows `message` in the notice until the player dismisses it (its button or the back key).
  // When a dialog with this title and message is showing, dismissing the notice presses it,
  // and a dialog pressed elsewhere takes the notice with it.
  static void ShowNotice(const std::string& title, const std::string& message);
  // True when the screen shows and has taken this frame's back key.
  static bool TakeBackKey();
  // The advert or the notice is on screen.
  static bool OnScreen();

  // Draws one phase of the advert (the service's presenter).
  void Present(const cloud::AdScreenState& state);

  // Back to the initial class-wide state (engine::Statics runs it).
  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  void showNotice(const std::string& title, const std::string& message);
  void dismissNotice();
  void refreshCountdown();
  void setText(const engine::Handle<ui::Text>& text, const std::string& value);

  cloud::AdScreenState state_;
  bool advertUp_ = false;
  int shownSeconds_ = -1;
  // The dialog the notice mirrors, when it mirrors one.
  std::string dialogTitle_;
  std::string dialogMessage_;
  bool mirrorsDialog_ = false;
  std::int64_t backFrame_ = -1;  // the frame whose back key the screen took
};

}  // namespace glimora
