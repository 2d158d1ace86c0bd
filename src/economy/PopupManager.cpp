/*
 * Builds the game's bonus, greeting, hint, info and coin-offer popups and decides when each one
 * appears and goes. Most openers follow one path: check the canvas, make an empty cell for the
 * button handlers, let a factory build the popup, fill the cell, then show the popup at once or
 * after a short wait. Coins are credited through UserRepo directly or by way of the advert
 * controller, and the coin animation starts only when the credit is confirmed. Stored preference
 * flags remember which bonuses are still due. Popups and the manager may be gone by the time an
 * answer or a timer arrives, so handlers hold handles and check them first.
 */
#include "economy/PopupManager.h"

#include <charconv>

#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/RewardedAdScreen.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/engine/App.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"
#include "play/ARFireworksManager.h"
#include "shell/PopupInfoSharedExp.h"

namespace glimora {
namespace {

using Dir = Popup::PopupSlideInDirection;

engine::StaticsReset resetPopupManager{"PopupManager", [] { PopupManager::ResetStatics(); }};

constexpr float BONUS_SHOW_DELAY = 0.1f;
constexpr float GREETING_SHOW_DELAY = 0.5f;
constexpr float OFFER_SHOW_DELAY = 0.1f;
// Seconds the popup stays after a confirmed credit, so that the coin animation can be seen before
// the slide-out.
constexpr float HIDE_AFTER_CREDIT = 1.0f;
constexpr float GREETING_HEIGHT = 561.0f;
constexpr float INFO_CARD_HEIGHT = 461.0f;
constexpr double HINT_DELAY = 1.0;

void log(const std::string& text) {
  engine::Log::line(text);
}

// A whole number of coins written as text ("400"); nothing else.
std::optional<int> wholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character it cannot read: "40x" gives 40 with ptr on the "x", so
  // ptr must reach the end. A number too large for int sets ec. A minus sign is accepted, which is
  // why OpenBonusPopup also tests for negative amounts.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A popup filled in after its factory returns: the buttons' handlers are made before the
// popup exists, so they reach it through this cell.
template <class Kind>
using Cell = std::shared_ptr<engine::Handle<Kind>>;

template <class Kind>
Cell<Kind> makeCell() {
  // Starts with an empty handle, so a handler that runs before fill finds no popup and does
  // nothing.
  return std::make_shared<engine::Handle<Kind>>();
}

template <class Kind>
void fill(const Cell<Kind>& cell, Kind* popup) {
  // The handlers share the cell, so this one write gives the popup to all their copies. A null
  // popup leaves the cell empty.
  if (popup) *cell = popup->template handleAs<Kind>();
}

// Removes a popup at once, with the dimming background it brought (left behind, the
// transparent background would swallow every tap on the screen).
void removeAtOnce(Popup& popup) {
  // Fetched first, because the popup cannot be asked for its scene once its object is destroyed.
  engine::Scene& scene = popup.scene();
  scene.destroyImmediate(popup.object());
  // Popup keeps this handle and the background's class-wide; both are emptied so that later code
  // does not take them for a popup still open.
  Popup::popupInstanceRect = {};
  if (ui::RectTransform* bg = Popup::transparentBlackBG.get()) scene.destroyImmediate(bg->object());
  Popup::transparentBlackBG = {};
}

}  // namespace

void PopupManager::ResetStatics() {
  Instance = {};
  bonusPopupDataToShow.reset();
}

void PopupManager::LightPlacedFirework() {
  // The one place the "Tap to light" hint lights the placed firework: the firework manager's
  // light request, with its payment and gates.
  ARFireworksManager::ShowFireworks();
}

// --- Lifecycle --------------------------------------------------------------------------------

void PopupManager::onCreated() {
  if (!Instance) Instance = handleAs<PopupManager>();
}

void PopupManager::onUpdate() {
  if (!engine::Input::getKeyDown(engine::Key::Back)) return;
  // One press of Back does one thing: the advert screen gets it first, then the open popup, and
  // only when neither takes it does the game quit.
  if (RewardedAdScreen::TakeBackKey()) return;
  if (Popup::CloseCurrentOnBack()) return;
  engine::App::quit();
}

void PopupManager::onFirstRun() {
  // Comes first, since both loops below walk the table.
  buildBonusTable();
  // The flag reads as 1 when it was never stored, so the first run marks each bonus as due and
  // then clears the flag. Later runs leave the bonus flags alone, which keeps claimed bonuses
  // claimed.
  if (engine::Prefs::getInt(RESET_BONUS_DATA_PREFS, 1) == 1) {
    engine::Prefs::setInt(RESET_BONUS_DATA_PREFS, 0);
    for (const BonusPopupData& d : bonusPopupDatas)
      engine::Prefs::setInt(d.showPopupString, 1);
  }
  for (const BonusPopupData& d : bonusPopupDatas) {
    log(d.showPopupString + " : " + std::to_string(engine::Prefs::getInt(d.showPopupString, 1)));
  }
}

void PopupManager::buildBonusTable() {
  using T = ARFireworksType;
  const std::string yellow = "Next feature unlocks on <b><color=yellow>";
  const std::string end = "</color></b>";
  // Prize and raise are texts that OpenBonusPopup parses strictly: "1000" works, "1,000" would
  // stop the popup from opening. The "show_..." text is the preference key, 1 while the bonus is
  // due and 0 once it is paid. A renamed key has no stored value and reads as 1, so players who
  // already claimed that bonus would be offered it again.
  bonusPopupDatas = {
      {T::Chakri, BonusPopupPrefab, chakriIcon, "", "Chakri Unlocked", "400", "50",
       yellow + "31st Oct" + end, "show_chakri_unlocked_feature_bonus_popup", 361},
      {T::Anar, BonusPopupPrefab, anarIcon, "", "Anar Unlocked", "500", "50",
       yellow + "03rd Nov" + end, "show_anar_unlocked_feature_bonus_popup", 361},
      {T::RocketSingle, SharedExperienceBonusPopupPrefab, sharedExperienceIcon,
       "<size=16>Launching</size>\nShared Experience", "Single Shot Rocket", "600", "50",
       yellow + "06th Nov" + end, "show_rocket_one_unlocked_feature_bonus_popup", 561},
      {T::RocketMultiple, BonusPopupPrefab, multishotIcon, "", "Multi Rocket Unlocked", "700", "50",
       yellow + "09th Nov" + end, "show_rocket_two_unlocked_feature_bonus_popup", 361},
      {T::RocketDiwaliSpecial, BonusPopupPrefab, diwaliSpecialRocketIcon, "",
       "Special Rocket Unlocked", "800", "50", yellow + "12th Nov" + end,
       "show_rocket_three_unlocked_feature_bonus_popup", 361},
      {T::Rangoli, BonusPopupPrefab, rangoliIcon, "", "Decor Unlocked", "900", "50",
       yellow + "14th Nov" + end, "show_rangoli_unlocked_feature_bonus_popup", 361},
      {T::Lanterns, SkyLanternBonusPopupPrefab, skyLanternsIcon, "Wish you a very\nHappy Diwali",
       "Sky Lantern Unlocked", "1000", "50", "A new firework every third day",
       "show_lantern_unlocked_feature_bonus_popup", 561},
  };
}

// --- Bonuses ----------------------------------------------------------------------------------

std::optional<BonusPopupData> PopupManager::SetBonusPopupDataToShow(
    ARFireworksType type, std::function<void(const std::optional<BonusPopupData>&)> callback) {
  // Cleared first, so a type without a row gives an empty result and not the previous choice. The
  // due flag is not looked at here; OpenBonusPopup does that.
  bonusPopupDataToShow.reset();
  for (const BonusPopupData& d : bonusPopupDatas) {
    if (d.type == type) {
      bonusPopupDataToShow = d;
      break;
    }
  }
  if (callback) callback(bonusPopupDataToShow);
  return bonusPopupDataToShow;
}

void PopupManager::OpenBonusPopup(const BonusPopupData& data) {
  const auto amount = wholeNumber(data.prize);
  const auto raise = wholeNumber(data.raise);
  // Refused before anything is built, so a bad row never reaches the screen or the ledger.
  if (!amount || !raise || *amount < 0 || *raise < 0) {
    log("bonus \"" + data.showPopupString + "\": the prize \"" + data.prize +
        "\" and the raise \"" + data.raise + "\" must be whole numbers of coins; no popup");
    return;
  }
  ui::RectTransform* c = canvas.get();
  if (!c || !data.icon) {
    log(MISSING_CANVAS_OR_IMAGE);
    return;
  }
  // Copied because the handlers run long after this call, when the data reference may no longer be
  // valid.
  const std::string key = data.showPopupString;
  auto self = handleAs<PopupManager>();
  auto cell = makeCell<PopupBonus>();

  // The buttons stop taking taps once coins are on their way, so one bonus never pays twice.
  auto claim = [cell, self, key, amount = *amount] {
    PopupBonus* p = cell->get();
    if (!p) return;
    // The argument is the interactable state, whatever the method's name suggests: false stops the
    // taps.
    p->DisableClaimButton(false);
    p->DisableAdRewardButton(false);
    UserRepo::OnCoinsAddedUpdateDatabase(
        amount,
        [cell, self, key, amount] {
          // Cleared only after the credit is confirmed, and before the popup is checked, so the
          // bonus counts as claimed even if its popup has closed meanwhile.
          engine::Prefs::setInt(key, 0);
          PopupBonus* q = cell->get();
          if (!q) return;
          q->PlayCoinAnimation(amount);
          if (PopupManager* hub = self.get()) hub->startHideAfter(*q, HIDE_AFTER_CREDIT);
        },
        [cell](const std::string& message) {
          log("bonus not credited: " + message);
          // The flag stays at 1, so the bonus can be offered again.
          if (PopupBonus* q = cell->get()) q->Hide();
        });
  };
  auto raiseByAdvert = [cell, self, key, amount = *amount, raise = *raise] {
    if (!cell->get()) return;
    // The advert controller does the crediting, so this handler must not add coins itself. With a
    // prize of 400 and a raise of 50 it credits 450, the same total the animation shows.
    GoogleAd_Controller_Glimora::Show_Reward_Ad(
        amount, raise,
        [cell, self, key, total = amount + raise] {
          engine::Prefs::setInt(key, 0);
          PopupBonus* q = cell->get();
          if (!q) return;
          q->DisableClaimButton(false);
          q->DisableAdRewardButton(false);
          q->PlayCoinAnimation(total);
          if (PopupManager* hub = self.get()) hub->startHideAfter(*q, HIDE_AFTER_CREDIT);
        },
        [cell] {
          // Runs when no advert is ready. Nothing was paid, so the flag stays at 1.
          if (PopupBonus* q = cell->get()) q->Hide();
        });
  };

  PopupBonus* popup = PopupBonus::CreateBonusPopup(
      data.popupPrefab, *c, data.title, data.description, data.icon, data.prize, data.raise,
      data.note, static_cast<float>(data.popupHeight), Dir::BottomMiddle, claim, raiseByAdvert);
  if (!popup) return;
  fill(cell, popup);
  // The popup is already built at this point but not shown, so a bonus that was paid before is
  // taken away without appearing.
  if (engine::Prefs::getInt(key, 1) == 1) {
    startShowAfter(*popup, BONUS_SHOW_DELAY);
  } else {
    removeAtOnce(*popup);
  }
}

void PopupManager::CreateGreetingsPopup(Action) {
  ui::RectTransform* c = canvas.get();
  if (!c || !phooljhadiBombIcon) {
    log(MISSING_CANVAS_OR_IMAGE);
    return;
  }
  auto self = handleAs<PopupManager>();
  auto cell = makeCell<PopupBonus>();
  auto claim = [cell, self] {
    PopupBonus* p = cell->get();
    if (!p) return;
    p->DisableClaimButton(false);  // one slide-out, one hint
    // The flag and the hint wait for Hide's callback, so the hint's routine is not started by the
    // tap itself.
    p->Hide([self] {
      engine::Prefs::setInt(SHOW_PHOOLJHADI_BOMB_UNLOCKED_FEATURE_POPUP, 0);
      if (PopupManager* hub = self.get()) {
        hub->startRoutine("OpenPhooljadiPopup", hub->OpenPhooljadiPopup());
      }
    });
  };
  // The greeting pays nothing: prize and raise are empty and the raise button's handler does
  // nothing. It therefore skips the number check that OpenBonusPopup makes.
  PopupBonus* popup = PopupBonus::CreateBonusPopup(
      PooljhadiBombBonusPopup, *c, "Launching\nAR Fireworks", "Phooljhadi & Bomb\nUnlocked",
      phooljhadiBombIcon, "", "", " ", GREETING_HEIGHT, Dir::BottomMiddle, claim, [] {});
  if (!popup) return;
  fill(cell, popup);
  startShowAfter(*popup, GREETING_SHOW_DELAY);
}

// --- Cards and hints --------------------------------------------------------------------------

void PopupManager::OpenInfoSharedExpPopup() {
  ui::RectTransform* c = canvas.get();
  if (!c) {
    log(MISSING_CANVAS);
    return;
  }
  auto cell = makeCell<PopupInfoSharedExp>();
  PopupInfoSharedExp* card = Popup::CreateInfoSharedExpPopup(
      InfoSharedExpPopupPrefab, *c, "Shared fireworks\nexperience",
      "Enjoy eachother\u2019s rockets shots on\nyour phone", sharedExperienceIcon,
      Dir::BottomMiddle,
      [cell] {
        if (PopupInfoSharedExp* p = cell->get()) p->Hide();
      },
      INFO_CARD_HEIGHT);
  if (!card) return;
  // Filled before Show, so the button has a popup to hide by the time it can be tapped.
  fill(cell, card);
  card->Show();
}

void PopupManager::OnProfileButtonPressed() {
  cloud::Analytics::logEvent("profile_tap_diwali");
  // The profile button leads to the coin offer.
  OpenPurchaseCoinsPopup();
}

PopupOneLine* PopupManager::CreateOneLinePopup(const std::string& oneLineText, bool showArrow,
                                               std::shared_ptr<engine::Sprite> icon,
                                               Action onTapScreenCallback) {
  ui::RectTransform* c = canvas.get();
  if (!c) {
    log(MISSING_CANVAS);
    return nullptr;
  }
  PopupOneLine* hint =
      Popup::CreateOneLinePopup(OneLinePopupPrefab, *c, oneLineText, showArrow, std::move(icon),
                                Dir::Bottom, std::move(onTapScreenCallback));
  // The hint is already showing when it is returned. The result is null without a canvas or when
  // the factory makes nothing, so callers must check it.
  if (hint) hint->Show();
  return hint;
}

PopupMsgWithButton* PopupManager::CreateRecordingHelpPopup(const std::string& oneLineText,
                                                           const std::string& buttonTextString,
                                                           Action onTapScreenCallback) {
  ui::RectTransform* c = canvas.get();
  if (!c) {
    log(MISSING_CANVAS);
    return nullptr;
  }
  PopupMsgWithButton* popup =
      Popup::CreateMsgWithButtonPopup(RecordingHelpPopupPrefab, *c, oneLineText, buttonTextString,
                                      Dir::Bottom, [callback = std::move(onTapScreenCallback)] {
                                        // Stored before the caller's callback runs, so the
                                        // callback already sees the help as acknowledged.
                                        engine::Prefs::setInt(RECORDING_HELP_POPUP, 1);
                                        if (callback) callback();
                                      });
  if (popup) popup->Show();
  return popup;
}

engine::Routine PopupManager::OpenRecordingHelpPopup(Action action) {
  // A frame's wait lets the popup whose tap led here finish removing itself.
  co_await engine::nextFrame();
  // The handler below is made before the popup exists, so it finds the popup to hide through this
  // cell.
  auto cell = makeCell<PopupMsgWithButton>();
  PopupMsgWithButton* popup =
      CreateRecordingHelpPopup("Tap to record and share", "Okay", [action, cell] {
        if (action) action();
        if (PopupMsgWithButton* p = cell->get()) p->Hide();
      });
  if (!popup) co_return;
  fill(cell, popup);
  if (auto* rect = popup->getComponent<ui::RectTransform>()) rect->setAsLastSibling();
}

engine::Routine PopupManager::OpenPhooljadiPopup() {
  co_await engine::wait(HINT_DELAY);
  // The tap can come long after this routine has ended, so the handler keeps a handle and checks
  // that the manager still exists.
  auto self = handleAs<PopupManager>();
  PopupOneLine* hint = CreateOneLinePopup("Tap to light", true, nullptr, [self] {
    // Set to 0 before lighting, so the check below opens the recording help unless the flag has
    // become 1 in the meantime.
    engine::Prefs::setInt(RECORDING_HELP_POPUP, 0);
    LightPlacedFirework();
    if (engine::Prefs::getInt(RECORDING_HELP_POPUP, 0) == 0) {
      if (PopupManager* hub = self.get()) {
        hub->startRoutine("OpenRecordingHelpPopup", hub->OpenRecordingHelpPopup({}));
      }
    }
  });
  if (!hint) co_return;
  if (auto* rect = hint->getComponent<ui::RectTransform>()) rect->setSiblingIndex(1);
}

// Takes a handle and not a reference because the popup may be removed during the wait; then
// nothing is shown.
engine::Routine PopupManager::ShowPopupAfterSeconds(engine::Handle<Popup> popup, float seconds) {
  co_await engine::wait(seconds);
  if (Popup* p = popup.get()) p->Show();
}

engine::Routine PopupManager::HidePopupAfterSeconds(engine::Handle<Popup> popup, float seconds) {
  co_await engine::wait(seconds);
  // A popup the player has already closed and that no longer exists is skipped.
  if (Popup* p = popup.get()) p->Hide();
}

void PopupManager::startShowAfter(Popup& popup, float seconds) {
  // The reference is used only to make the handle, before the wait begins, so the caller's popup
  // need not outlive the delay.
  startRoutine("ShowPopupAfterSeconds", ShowPopupAfterSeconds(popup.handleAs<Popup>(), seconds));
}

void PopupManager::startHideAfter(Popup& popup, float seconds) {
  startRoutine("HidePopupAfterSeconds", HidePopupAfterSeconds(popup.handleAs<Popup>(), seconds));
}

// --- Coin offers ------------------------------------------------------------------------------

void PopupManager::OpenPurchaseCoinsPopup() {
  ui::RectTransform* c = canvas.get();
  if (!c || !spriteCoins) {
    log(MISSING_CANVAS_OR_IMAGE);
    return;
  }
  auto self = handleAs<PopupManager>();
  auto cell = makeCell<PopupPurchaseCoins>();
  auto watchAd = [cell, self] {
    if (!cell->get()) return;
    // The raise is 0, so the reward is exactly FREE_COINS_AMOUNT. The first handler runs after the
    // coins are credited, the second when no advert is ready.
    GoogleAd_Controller_Glimora::Show_Reward_Ad(
        FREE_COINS_AMOUNT, 0,
        [cell, self] {
          PopupPurchaseCoins* p = cell->get();
          // The coins are already in the account here; a closed popup only means that the
          // animation is skipped.
          if (!p) return;
          p->PlayCoinAnimation(FREE_COINS_AMOUNT);
          if (PopupManager* hub = self.get()) hub->startHideAfter(*p, HIDE_AFTER_CREDIT);
        },
        [cell] {
          // Only the offer is hidden here; Show_Reward_Ad itself tells the player that there is no
          // advert.
          if (PopupPurchaseCoins* p = cell->get()) p->Hide();
        });
  };
  PopupPurchaseCoins* offer = PopupPurchaseCoins::CreatePurchaseCoinsPopup(
      PurchaseCoinsPopupPrefab, *c, FREE_COINS_AMOUNT, 0, watchAd, Dir::Bottom);
  if (!offer) return;
  fill(cell, offer);
  startShowAfter(*offer, OFFER_SHOW_DELAY);
}

void PopupManager::OpenGetCoinsPopup(const std::string& msg) {
  ui::RectTransform* c = canvas.get();
  if (!c) {
    log(MISSING_CANVAS);
    return;
  }
  auto self = handleAs<PopupManager>();
  auto cell = makeCell<PopupMsgWithButton>();
  // The prompt's button removes the prompt at once right after this handler, which would
  // cut a slide-out short before its end; so the offer does not wait for one: the prompt is
  // asked to hide, and the offer opens in the next frame, once the prompt has gone.
  PopupMsgWithButton* prompt = Popup::CreateMsgWithButtonPopup(
      GetCoinsPopupPrefab, *c, msg, "Get Coins", Dir::BottomMiddle, [cell, self] {
        if (PopupMsgWithButton* p = cell->get()) p->Hide();
        if (PopupManager* hub = self.get()) {
          // The manager is passed as a parameter and not captured: a coroutine keeps copies of its
          // parameters, while captures live in the lambda object, which is gone at the end of this
          // statement, before the routine resumes.
          hub->startRoutine("OpenPurchaseCoinsPopup", [](PopupManager* h) -> engine::Routine {
            co_await engine::nextFrame();
            h->OpenPurchaseCoinsPopup();
          }(hub));
        }
      });
  if (!prompt) return;
  // As with the other popups, the cell is filled before Show, so a tap on "Get Coins" finds the
  // prompt to hide.
  fill(cell, prompt);
  prompt->Show();
}

}  // namespace glimora
