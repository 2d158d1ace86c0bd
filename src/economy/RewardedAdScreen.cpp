/*
 * Draws a rewarded advert phase by phase and shows a notice on the same screen, which can stand in
 * for a media dialog. The first instance to run registers itself as presenter with
 * cloud::RewardedAds, which then drives Present; the buttons and the back key only ask that
 * service to close the advert, and the panel goes down when a closing phase comes back. Between
 * phases, onUpdate keeps the countdown current, drops a notice whose dialog has gone and handles
 * the back key. Scene back-key handlers call TakeBackKey, which works whether they run before or
 * after this screen in a frame.
 */
#include "economy/RewardedAdScreen.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/media/Dialog.h"

namespace glimora {
namespace {

engine::StaticsReset resetAdScreen{"RewardedAdScreen", [] { RewardedAdScreen::ResetStatics(); }};

// Does nothing for an empty handle or an object already in the wanted state, so callers need no
// checks of their own.
void setActive(const engine::Handle<engine::SceneObject>& object, bool on) {
  if (engine::SceneObject* o = object.get(); o && o->activeSelf() != on) o->setActive(on);
}

template <class T>
void setActive(const engine::Handle<T>& part, bool on) {
  if (T* p = part.get(); p && p->object().activeSelf() != on) p->object().setActive(on);
}

}  // namespace

void RewardedAdScreen::ResetStatics() {
  Instance = {};
}

void RewardedAdScreen::ShowNotice(const std::string& title, const std::string& message) {
  if (RewardedAdScreen* screen = Instance.get()) screen->showNotice(title, message);
}

bool RewardedAdScreen::OnScreen() {
  RewardedAdScreen* screen = Instance.get();
  if (!screen) return false;
  engine::SceneObject* notice = screen->noticeView.get();
  return screen->advertUp_ || (notice && notice->activeSelf());
}

// Reads the key without consuming it, so several callers in one frame get the same answer.
bool RewardedAdScreen::TakeBackKey() {
  if (!engine::Input::getKeyDown(engine::Key::Back)) return false;
  RewardedAdScreen* screen = Instance.get();
  if (!screen) return false;
  // Whichever runs first this frame, the screen or the scene's handler, the key is the
  // screen's while it shows.
  return OnScreen() || screen->backFrame_ == engine::Time::frameCount();
}

void RewardedAdScreen::onFirstRun() {
  // A duplicate leaves before it registers anything, so the listeners and the presenter stay with
  // the first screen.
  if (Instance && Instance.get() != this) {
    // The screen of an earlier scene presents the adverts already.
    object().scene().destroy(object());
    return;
  }
  Instance = handleAs<RewardedAdScreen>();
  object().keepOnSceneLoad();
  setActive(advertView, false);
  setActive(noticeView, false);
  auto self = handleAs<RewardedAdScreen>();
  if (ui::Button* skip = skipButton.get()) {
    skip->addListener([] { cloud::RewardedAds::closeShowing(); });
  }
  if (ui::Button* close = closeButton.get()) {
    close->addListener([] { cloud::RewardedAds::closeShowing(); });
  }
  if (ui::Button* ok = noticeButton.get()) {
    // The listener holds a handle rather than `this`, so a press after the screen is gone does
    // nothing.
    ok->addListener([self] {
      if (RewardedAdScreen* s = self.get()) s->dismissNotice();
    });
  }
  cloud::RewardedAds::setPresenter([self](const cloud::AdScreenState& state) {
    if (RewardedAdScreen* s = self.get()) s->Present(state);
  });
}

void RewardedAdScreen::onDestroyed() {
  // A duplicate that removed itself also ends up here; without this check it would unregister the
  // live screen's presenter.
  if (Instance.get() != this) return;
  Instance = {};
  cloud::RewardedAds::setPresenter({});
}

void RewardedAdScreen::setText(const engine::Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.get(); t && t->text() != value) t->setText(value);
}

void RewardedAdScreen::Present(const cloud::AdScreenState& state) {
  using Phase = cloud::AdScreenState::Phase;
  state_ = state;
  // No countdown value is -1, so the next refresh writes its text even if the number matches the
  // last one shown.
  shownSeconds_ = -1;
  switch (state.phase) {
    case Phase::Opening:
      advertUp_ = true;
      setActive(advertView, true);
      setText(titleText, state.test ? TEST_TITLE : TITLE);
      setText(countdownText, LOADING);
      setText(hintText, "");
      setActive(spinner, true);
      // The player may give up on an advert that does not load.
      setActive(skipButton, true);
      setActive(closeButton, false);
      break;
    // Leaves advertUp_ and the panel as they are, so it relies on Opening having come first.
    case Phase::Playing:
      setActive(spinner, false);
      setText(hintText, SKIP_HINT);
      setActive(skipButton, true);
      setActive(closeButton, false);
      refreshCountdown();
      break;
    case Phase::Finished:
      setActive(spinner, false);
      setText(countdownText, FINISHED);
      setText(hintText, "");
      setActive(skipButton, false);
      setActive(closeButton, true);
      break;
    case Phase::Closed:
      advertUp_ = false;
      setActive(advertView, false);
      break;
    case Phase::FailedToShow:
      advertUp_ = false;
      setActive(advertView, false);
      engine::Log::line("ads: the advert could not be shown: " + state.error);
      showNotice("", FAILED_TO_SHOW);
      break;
  }
}

void RewardedAdScreen::refreshCountdown() {
  if (state_.phase != cloud::AdScreenState::Phase::Playing) return;
  const double left = std::max(0.0, state_.endsAt - engine::Time::time());
  // Rounds up, so 4.2 s left reads 5 and 0 appears only at the end. Subtracting EPSILON stops a
  // hair over 5.0 from reading 6.
  const int seconds = static_cast<int>(std::ceil(left - engine::Time::EPSILON));
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  setText(countdownText, "Reward in " + std::to_string(seconds) + " s");
}

void RewardedAdScreen::showNotice(const std::string& title, const std::string& message) {
  dialogTitle_ = title;
  dialogMessage_ = message;
  // The message of a dialog that is showing now: the notice is that dialog on screen.
  auto dialog = media::Dialog::current();
  // Both texts must match, since they are the only link between the notice and the dialog.
  mirrorsDialog_ = dialog && dialog->title == title && dialog->message == message;
  setText(noticeText, message);
  setActive(noticeView, true);
}

void RewardedAdScreen::dismissNotice() {
  engine::SceneObject* notice = noticeView.get();
  if (!notice || !notice->activeSelf()) return;
  setActive(noticeView, false);
  if (!mirrorsDialog_) return;
  // Cleared before the press, so whatever the press sets off finds the mirroring already ended.
  mirrorsDialog_ = false;
  auto dialog = media::Dialog::current();
  if (dialog && dialog->title == dialogTitle_ && dialog->message == dialogMessage_)
    media::Dialog::pressButton();
}

void RewardedAdScreen::onUpdate() {
  refreshCountdown();
  if (mirrorsDialog_) {
    // The dialog was answered elsewhere (the host's own dialog, a script).
    auto dialog = media::Dialog::current();
    // A different dialog counts as an answer too: the notice closes without pressing the new one.
    if (!dialog || dialog->title != dialogTitle_ || dialog->message != dialogMessage_) {
      mirrorsDialog_ = false;
      setActive(noticeView, false);
    }
  }
  if (!engine::Input::getKeyDown(engine::Key::Back)) return;
  engine::SceneObject* notice = noticeView.get();
  if (notice && notice->activeSelf()) {
    // Recorded before the notice closes: if the key falls in frame 120 and a scene handler runs
    // later in that frame, OnScreen may already be false, yet TakeBackKey still matches 120.
    backFrame_ = engine::Time::frameCount();
    dismissNotice();
  } else if (advertUp_) {
    backFrame_ = engine::Time::frameCount();
    // Back on an advert leaves it, as skipping does; on its end screen it collects.
    cloud::RewardedAds::closeShowing();
  }
}

}  // namespace glimora
