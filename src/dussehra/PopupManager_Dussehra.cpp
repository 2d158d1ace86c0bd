/*
 * Runs the login-bonus popup from creation to game start. `CreateBonusPopup` builds the popup with
 * two button callbacks and shows it after a delay. A confirmed claim or a completed advert ends in
 * one shared closing step, which records the bonus as seen, hides the popup and asks the home
 * screen for the game. Callbacks and routines hold handles and look them up again when they run,
 * because the hub or popup may be gone by then.
 */
#include "dussehra/PopupManager_Dussehra.h"

#include <memory>
#include <string>

#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/UserRepo.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {

engine::StaticsReset resetPopupManagerDussehra{"PopupManager_Dussehra",
                                               [] { PopupManager_Dussehra::ResetStatics(); }};

constexpr float SHOW_DELAY = 0.5f;
constexpr float HIDE_DELAY = 1.0f;
// Counted from the same moment as `HIDE_DELAY`: the popup starts to leave at 1.0 s and its slide
// takes 0.2 s, so the load begins at 1.2 s, when the slide is due to end.
constexpr double LOAD_GAME_DELAY = 1.2;

void log(const std::string& text) {
  engine::Log::line(text);
}

// Switches both buttons together, so neither can be pressed while the other's action is closing
// the popup. A button the template lacks is skipped.
void setButtons(PopupBonus_Dussehra& p, bool interactable) {
  if (ui::Button* b = p.claimButtonComponent.get()) b->setInteractable(interactable);
  if (ui::Button* b = p.raiseButtonComponent.get()) b->setInteractable(interactable);
}

}  // namespace

void PopupManager_Dussehra::ResetStatics() {
  Instance = {};
  playHomeCoinSound = {};
}

void PopupManager_Dussehra::onCreated() {
  // A later hub leaves `Instance` alone while the first is still alive.
  if (!Instance) Instance = handleAs<PopupManager_Dussehra>();
}

void PopupManager_Dussehra::CreateBonusPopup() {
  ui::RectTransform* c = canvas.get();
  // Checked before any callback or popup is made, so a missing reference leaves nothing half
  // built.
  if (!c || !loginPopupIcon) {
    log(MISSING_CANVAS_OR_IMAGE);
    return;
  }
  const std::int64_t bonus = UserRepo::loginBonusCoins();
  auto self = handleAs<PopupManager_Dussehra>();

  // Seen, hidden after a second, the game loaded a little after that.
  auto finish = [](PopupManager_Dussehra& hub, PopupBonus_Dussehra& popup) {
    // The seen mark is written before the timers start, so it does not depend on the hide or the
    // load running.
    engine::Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 1);
    setButtons(popup, false);
    hub.startRoutine("HidePopupAfterSeconds",
                     hub.HidePopupAfterSeconds(popup.handleAs<Popup_Dussehra>(), HIDE_DELAY));
    hub.invoke("loadDussehra_GameScene", LOAD_GAME_DELAY,
               [h = &hub] { h->loadDussehra_GameScene(); });
  };

  // Each popup's buttons act on that popup (a second popup may stand over it).
  auto cell = std::make_shared<engine::Handle<PopupBonus_Dussehra>>();
  auto claim = [self, cell, finish] {
    PopupBonus_Dussehra* popup = cell->get();
    if (!popup || !self) return;
    setButtons(*popup, false);  // one claim at a time
    // The bonus itself came with the new record; this only rewrites it.
    UserRepo::OnCoinsAddedUpdateDatabase(
        0,
        [self, cell, finish] {
          PopupManager_Dussehra* hub = self.get();
          PopupBonus_Dussehra* p = cell->get();
          if (!hub || !p) return;
          if (playHomeCoinSound) {
            playHomeCoinSound();
          } else {
            log("login bonus: the home screen has no coin sound to play");
          }
          finish(*hub, *p);
        },
        [cell](const std::string& message) {
          // A failed write leaves the popup open and turns the buttons back on, so the player can
          // claim again.
          log("login bonus not confirmed: " + message);
          if (PopupBonus_Dussehra* p = cell->get()) setButtons(*p, true);
        });
  };
  auto raise = [self, cell, finish] {
    if (!cell->get()) return;
    // The closing step runs only from the advert's completion callback; until then the popup stays
    // as it is.
    GoogleAd_Controller_Glimora::Show_Reward_Ad(0, RAISE_COINS, [self, cell, finish] {
      PopupManager_Dussehra* hub = self.get();
      PopupBonus_Dussehra* p = cell->get();
      if (hub && p) finish(*hub, *p);
    });
  };

  // The amount is set in the text here, so a bonus of 25 reads "You earned 25 coins", while the
  // raise amount goes in as the bare number "50".
  PopupBonus_Dussehra* popup = Popup_Dussehra::CreateBonusPopup(
      BonusPopupPrefab, *c, "", "Login Bonus", loginPopupIcon,
      "<size=16>You earned</size> <size=24><color=#fcd517>" + std::to_string(bonus) +
          "</color> coins</size>",
      std::to_string(RAISE_COINS),
      "Next feature unlocks <b><color=#fcd517>toady after Dussehra!</color></b>",
      Popup_Dussehra::PopupSlideInDirection::BottomMiddle, claim, raise);
  // On failure the cell stays empty, `bonusPopup` keeps its earlier value and no show is
  // scheduled.
  if (!popup) return;
  *cell = popup->handleAs<PopupBonus_Dussehra>();
  bonusPopup = *cell;
  startRoutine("ShowPopupAfterSeconds",
               ShowPopupAfterSeconds(popup->handleAs<Popup_Dussehra>(), SHOW_DELAY));
}

void PopupManager_Dussehra::loadDussehra_GameScene() {
  if (UserRepo::screens.loadGameScene) {
    UserRepo::screens.loadGameScene();
  } else {
    log("login bonus: no home screen to load the game");
  }
}

// The handle is a by-value parameter, so the routine keeps its own copy across the wait and looks
// the popup up only afterwards.
engine::Routine PopupManager_Dussehra::ShowPopupAfterSeconds(engine::Handle<Popup_Dussehra> popup,
                                                             float seconds) {
  co_await engine::wait(seconds);
  if (Popup_Dussehra* p = popup.get()) p->Show();
}

engine::Routine PopupManager_Dussehra::HidePopupAfterSeconds(engine::Handle<Popup_Dussehra> popup,
                                                             float seconds) {
  co_await engine::wait(seconds);
  if (Popup_Dussehra* p = popup.get()) p->Hide();
}

}  // namespace glimora
