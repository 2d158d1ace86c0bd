/*
 * Builds the coin popups and the advert screen in code, with no layout files. A popup template is
 * a name plus a function that fills the object it is given: rectangles, images, texts and buttons
 * first, then the popup component, whose fields receive handles to those parts. The same builders
 * serve two routes, the resource paths and the prefab fields of the popup managers, so a layout
 * change reaches both. The coin burst's clip and sound are made once and shared, and tiles
 * generated for icons without a picture are kept in the resources for later calls.
 */
#include "content/ui/EconomyPopupTemplates.h"

#include <map>

#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "dussehra/PopupBonus_Dussehra.h"
#include "dussehra/PopupManager_Dussehra.h"
#include "economy/PopupBonus.h"
#include "economy/PopupManager.h"
#include "economy/PopupPurchaseCoins.h"
#include "economy/RewardedAdScreen.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ClipSynth.h"
#include "platform/ui/Canvas.h"
#include "shell/LoadingCircle.h"

namespace glimora::content {
namespace {

using engine::Vec2;
using namespace popup_layout;

// Besides the "+N" label, this colours the coin and login icon tiles and the tile of a name that
// the colour table lacks.
const ui::Color COIN_GOLD{1.0f, 0.84f, 0.1f, 1.0f};
const ui::Color DUSSEHRA_CARD{0.3f, 0.06f, 0.04f, 0.97f};

// The coin burst: "+N" rises and swells over 1.2 s, then hides. Shared by every popup.
std::shared_ptr<fx::AnimationClip> coinBurstClip() {
  // Built on the first call only; later calls return the same object, so a change made through one
  // popup's animation would show in the others too.
  static std::shared_ptr<fx::AnimationClip> clip = [] {
    auto c = std::make_shared<fx::AnimationClip>("coin_burst");
    // "Coins" must match the child name used in coinBurst. The first key switches on the label
    // that coinBurst leaves inactive, and the last one switches it off at 1.2 s, just as the rise
    // ends.
    c->setCurve("Coins", "active",
                fx::AnimationCurve{{0.0f, 1.0f, 0.0f, 0.0f}, {1.2f, 0.0f, 0.0f, 0.0f}});
    // Both axes carry the same curve so that the text keeps its proportions while it grows from
    // 0.6 to 1.2 in the first 0.4 s.
    c->setCurve("Coins", "localScale.x", fx::AnimationCurve::easeInOut(0.0f, 0.6f, 0.4f, 1.2f));
    c->setCurve("Coins", "localScale.y", fx::AnimationCurve::easeInOut(0.0f, 0.6f, 0.4f, 1.2f));
    // The label starts centred at height 0, which is where this curve begins, so it doesn't jump;
    // halfway, at 0.6 s, it has risen 80 units.
    c->setCurve("Coins", "localPosition.y", fx::AnimationCurve::linear(0.0f, 0.0f, 1.2f, 160.0f));
    c->wrapMode = fx::WrapMode::Once;
    return c;
  }();
  return clip;
}

// Generated on the first call and then shared by the bursts, like the animation clip.
std::shared_ptr<fx::AudioClip> coinClip() {
  static std::shared_ptr<fx::AudioClip> clip = fx::tone("coin_collect", 1318.5, 0.25, 0.5f);
  return clip;
}

// Plain pointers that own nothing, used only while a template is being built; the callers turn
// them into handles at once for the popup's fields.
struct CoinBurst {
  fx::Animation* animation;
  ui::Text* label;
  fx::AudioSource* sound;
};

// A "+N" label over the card with its animation and sound; hidden until played.
CoinBurst coinBurst(engine::SceneObject& r) {
  // The animation and the sound go on this parent, which stays active, and not on "Coins", which
  // the clip itself switches on and off.
  auto& burst = node(r, "CoinBurst", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 120});
  auto& coins =
      node(burst.object(), "Coins", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 120});
  ui::Text& label = popup_layout::label(coins, "", 72, COIN_GOLD);
  coins.object().setActive(false);
  auto& animation = burst.object().addComponent<fx::Animation>();
  // Automatic play is off here and for the sound below, so that opening a popup doesn't set off
  // the burst; it has to be played through the handles the popup receives.
  animation.playAutomatically = false;
  animation.setClip(coinBurstClip());
  auto& sound = burst.object().addComponent<fx::AudioSource>();
  sound.setPlayOnAwake(false);
  sound.setSpatialBlend(0.0f);
  sound.setClip(coinClip());
  return {&animation, &label, &sound};
}

// A text line stretched with the card's width, `top` being negative to go down from the upper
// edge. The size of -250 with the shift of 95 leaves 220 units free on the left and 30 on the
// right: on a 960-wide card the text runs from 220 to 930.
ui::Text& cardText(engine::SceneObject& r, const char* name, float top, float height, float size,
                   const ui::Color& color) {
  auto& rt = node(r, name, {0, 1}, {1, 1}, {0.5f, 1}, {95, top}, {-250, height});
  return label(rt, "", size, color, ui::TextAnchor::MiddleLeft);
}

// The parts every bonus card has, for PopupBonus and PopupBonus_Dussehra alike.
template <class Kind>
Kind& bonusCard(engine::SceneObject& r, bool withTitle, const ui::Color& cardColor) {
  // Kind can be any component that has the eight handle fields filled at the end. Without a title
  // the card is 200 units lower, and the lines below move up to match.
  root(r, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {960, withTitle ? 561.0f : 361.0f});
  image(*r.getComponent<ui::RectTransform>(), cardColor, true);
  const float side = withTitle ? 220.0f : 150.0f;
  auto& pic = node(r, "Image", {0, 1}, {0, 1}, {0, 1}, {30, -30}, {side, side});
  ui::Image& picture = image(pic, {1, 1, 1, 1}, false);  // the picture as drawn
  // With a title, the title starts at -40, the description at -160 and the prize at -224. Without
  // one, the description takes the title's place at -24 and the prize follows at -88, ending at
  // -148, which is 213 above the lower edge and clear of the buttons, whose tops are at 156.
  const float top = withTitle ? -40.0f : -24.0f;
  // The title is made even when it isn't wanted, with no height and no text, so that
  // bonusTitleComponent is set on both kinds of card.
  ui::Text& title = cardText(r, "Title", top, withTitle ? 110.0f : 0.0f, 44, ACCENT);
  const float below = withTitle ? top - 120.0f : top;
  ui::Text& description = cardText(r, "Description", below, 56, 42, INK);
  ui::Text& prize = cardText(r, "Prize", below - 64, 60, 34, INK);
  // The bonus texts give their sizes in the points of a canvas half as wide as this one.
  for (ui::Text* t : {&title, &description, &prize})
    t->setSizeTagScale(2.0f);
  ui::Text* claimCaption = nullptr;
  // The anchors at 0.3 and 0.7 of the width keep the two buttons apart: on the 960-wide card this
  // one covers 108 to 468 and the other 492 to 852.
  ui::Button& claim =
      button(r, "ClaimButton", {0.3f, 0}, {0.5f, 0}, {0, 64}, {360, 92}, "Claim", &claimCaption);
  ui::Text* raiseCaption = nullptr;
  ui::Button& raise =
      button(r, "RaiseButton", {0.7f, 0}, {0.5f, 0}, {0, 64}, {360, 92}, "", &raiseCaption);
  auto& noteRt = node(r, "Note", {0, 0}, {1, 0}, {0.5f, 0}, {0, 12}, {-60, 44});
  ui::Text& note = label(noteRt, "", 26, DIM_INK);

  // Added once the parts exist, and wired straight afterwards. The fields are still unset while
  // addComponent runs, so Kind can't use them that early.
  auto& kind = r.addComponent<Kind>();
  kind.bonusTitleComponent = title.handleAs<ui::Text>();
  kind.bonusDescriptionComponent = description.handleAs<ui::Text>();
  kind.bonusPrizeTextComponent = prize.handleAs<ui::Text>();
  kind.raiseButtonTextComponent = raiseCaption->handleAs<ui::Text>();
  kind.noteTextComponent = note.handleAs<ui::Text>();
  kind.imageComponent = picture.handleAs<ui::Image>();
  kind.claimButtonComponent = claim.handleAs<ui::Button>();
  kind.raiseButtonComponent = raise.handleAs<ui::Button>();
  return kind;
}

// Consulted only for names that have neither a stored sprite nor a drawn picture.
const std::map<std::string, ui::Color>& iconColours() {
  static const std::map<std::string, ui::Color> colours = {
      {"icon_phooljhadi_bomb", {0.98f, 0.55f, 0.1f, 1.0f}},
      {"icon_chakri", {0.95f, 0.3f, 0.6f, 1.0f}},
      {"icon_anar", {0.98f, 0.75f, 0.2f, 1.0f}},
      {"icon_multishot", {0.4f, 0.6f, 1.0f, 1.0f}},
      {"icon_diwali_special_rocket", {0.8f, 0.3f, 1.0f, 1.0f}},
      {"icon_rangoli", {0.2f, 0.85f, 0.6f, 1.0f}},
      {"icon_shared_experience", {0.3f, 0.85f, 0.95f, 1.0f}},
      {"icon_sky_lanterns", {1.0f, 0.6f, 0.3f, 1.0f}},
      {"icon_coins", COIN_GOLD},
      {"icon_detect_plane", {0.8f, 0.8f, 0.85f, 1.0f}},
      {"icon_login_bonus", COIN_GOLD},
  };
  return colours;
}

}  // namespace

// A sprite already stored under the path wins over the drawn picture, and the tile is the last
// resort. An unknown name therefore gets a gold tile instead of failing.
std::shared_ptr<engine::Sprite> economyIcon(const std::string& name) {
  const std::string path = "Sprites/UI/" + name;
  if (auto existing = engine::Resources::load<engine::Sprite>(path)) return existing;
  if (auto picture = iconSprite(name)) return picture;
  // Names without a picture get a plain tile of their colour.
  constexpr int SIDE = 32;
  auto texture = std::make_shared<engine::Texture>();
  texture->name = name;
  texture->width = SIDE;
  texture->height = SIDE;
  ui::Color c = COIN_GOLD;
  if (auto it = iconColours().find(name); it != iconColours().end()) c = it->second;
  // Adding 0.5 rounds to the nearest step: 0.98 becomes 250, where plain truncation would give
  // 249. Channels must lie within 0 to 1, as a result outside the byte's range has no defined
  // conversion.
  auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
  for (int i = 0; i < SIDE * SIDE; ++i) {
    texture->rgba.insert(texture->rgba.end(), {byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
  }
  auto sprite = engine::Sprite::whole(std::move(texture), name);
  // Storing the tile makes the next call for this name return at the first lookup, so the same
  // sprite is shared and no second texture is made.
  engine::Resources::add(path, sprite);
  return sprite;
}

// `withTitle` is captured by value because the function runs later, when the template is used. The
// burst is added after the card's parts so that it lies over them.
engine::ObjectTemplate bonusPopupTemplate(const std::string& name, bool withTitle) {
  return {name, [withTitle](engine::SceneObject& r) {
            auto& kind = bonusCard<PopupBonus>(r, withTitle, CARD);
            CoinBurst burst = coinBurst(r);
            kind.coinAnimation = burst.animation->handleAs<fx::Animation>();
            kind.coinAnimationText = burst.label->handleAs<ui::Text>();
            kind.coinAudioSource = burst.sound->handleAs<fx::AudioSource>();
          }};
}

// Always the low card without a title, and with no coin burst, so this popup has no coin animation
// or sound to wire.
engine::ObjectTemplate dussehraBonusPopupTemplate() {
  return {"DussehraBonusPopup",
          [](engine::SceneObject& r) { bonusCard<PopupBonus_Dussehra>(r, false, DUSSEHRA_CARD); }};
}

engine::ObjectTemplate purchaseCoinsPopupTemplate() {
  return {"PurchaseCoinsPopup", [](engine::SceneObject& r) {
            // Rests on the bottom edge (it slides in from below).
            root(r, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {1000, 621});
            image(*r.getComponent<ui::RectTransform>(), CARD, true);
            // The two boxes are hung from opposite edges and just fit the height of 621: the lower
            // one reaches from 30 to 355 and this one from 362 to 561, measured from the bottom.
            auto& top = node(r, "BoxTop", {0, 1}, {1, 1}, {0.5f, 1}, {0, -60}, {-40, 199});
            image(top, {0.2f, 0.16f, 0.34f, 1.0f}, false);
            auto& coin =
                node(top.object(), "Coin", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {30, 0}, {120, 120});
            image(coin, {1, 1, 1, 1}, false).setSprite(iconSprite("shape_coin"));
            // Fills the left half of the box after the coin. The box is 960 wide, so the coin ends
            // at 150, the amount runs from 170 to 480 and the button starts at 550.
            auto& amountRt =
                node(top.object(), "Amount", {0, 0}, {0.5f, 1}, {0, 0.5f}, {170, 0}, {-170, 0});
            ui::Text& amount = label(amountRt, "", 64, ACCENT, ui::TextAnchor::MiddleLeft);
            ui::Text* caption = nullptr;
            ui::Button& watch = button(top.object(), "WatchAdButton", {1, 0.5f}, {1, 0.5f},
                                       {-30, 0}, {380, 110}, "", &caption);
            auto& bottom = node(r, "BoxBottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {-40, 325});
            image(bottom, {0.16f, 0.13f, 0.28f, 1.0f}, false);
            auto& helpRt = node(bottom.object(), "ShareHelp", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0},
                                {-60, -40});
            ui::Text& help = label(helpRt, "", 36, DIM_INK);
            auto& close = node(r, "Close", {1, 1}, {1, 1}, {1, 1}, {-12, -8}, {72, 72});
            // The image takes touches because it is the only surface the close button has.
            image(close, DIM_INK, true).setSprite(iconSprite("shape_close"));
            auto& closeButton = close.object().addComponent<ui::Button>();
            CoinBurst burst = coinBurst(r);

            auto& kind = r.addComponent<PopupPurchaseCoins>();
            kind.closeButton = closeButton.handleAs<ui::Button>();
            kind.coinAnimation = burst.animation->handleAs<fx::Animation>();
            kind.coinAnimationText = burst.label->handleAs<ui::Text>();
            kind.coinAudioSource = burst.sound->handleAs<fx::AudioSource>();
            kind.shareOnAppHelpText = help.handleAs<ui::Text>();
            kind.boxTopRectTransform = top.handleAs<ui::RectTransform>();
            kind.boxBottomRectTransform = bottom.handleAs<ui::RectTransform>();
            kind.freeCoinsAmountText = amount.handleAs<ui::Text>();
            kind.freeCoinsRaiseAmountText = caption->handleAs<ui::Text>();
            kind.freeCoinsRaiseButtonComponent = watch.handleAs<ui::Button>();
          }};
}

void buildAdvertScreen(engine::Scene& scene) {
  // Over the scenes' canvases, the popups' and the loading panels' included.
  constexpr int ADVERT_CANVAS_ORDER = 1000;
  const ui::Color SHADE{0.02f, 0.01f, 0.05f, 0.94f};
  const ui::Color PANEL{0.16f, 0.12f, 0.3f, 1.0f};
  const ui::Color BADGE{0.99f, 0.84f, 0.09f, 1.0f};
  auto& rootObj = scene.createObject("AdvertScreen");
  auto& canvas = rootObj.addComponent<ui::Canvas>();
  canvas.setReferenceResolution({1080, 1920}, 1.0f);
  canvas.setSortingOrder(ADVERT_CANVAS_ORDER);

  // The advert: a shade that takes every touch, and the panel on it.
  auto& advert = node(rootObj, "Advert", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(advert, SHADE, true);
  auto& panel =
      node(advert.object(), "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 1040});
  image(panel, PANEL, false);
  auto& badge =
      node(panel.object(), "Badge", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -40}, {420, 110});
  image(badge, BADGE, false);
  auto& titleRt = node(badge.object(), "Title", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10});
  ui::Text& title = label(titleRt, RewardedAdScreen::TITLE, 64, {0.16f, 0.1f, 0.02f, 1.0f});
  // Markup is off for this screen's own texts, so tags in a message would be shown as written.
  title.setRichText(false);
  auto& bodyRt = node(panel.object(), "Body", {0, 1}, {1, 1}, {0.5f, 1}, {0, -190}, {-100, 170});
  label(bodyRt, "Light up the night\nA short video from a sponsor", 46, INK).setRichText(false);
  // Unlike its neighbours it is placed by its centre, so that turning it doesn't move it. It
  // covers 415 to 525 below the panel's top, between the body, which ends at 360, and the
  // countdown, which starts at 560.
  auto& spin =
      node(panel.object(), "Spinner", {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, -470}, {110, 110});
  image(spin, ACCENT, false).setSprite(iconSprite("shape_coin"));
  spin.object().addComponent<LoadingCircle>();
  auto& countRt =
      node(panel.object(), "Countdown", {0, 1}, {1, 1}, {0.5f, 1}, {0, -560}, {-100, 110});
  ui::Text& countdown = label(countRt, "", 54, INK);
  countdown.setRichText(false);
  auto& hintRt = node(panel.object(), "Hint", {0, 1}, {1, 1}, {0.5f, 1}, {0, -690}, {-100, 80});
  ui::Text& hint = label(hintRt, "", 38, DIM_INK);
  hint.setRichText(false);
  // Skip and Close have the same place and size, so only one of them should be active at a time;
  // otherwise one covers the other.
  ui::Button& skip = button(panel.object(), "SkipButton", {0.5f, 0}, {0.5f, 0}, {0, 50}, {420, 120},
                            "Skip", nullptr);
  ui::Button& close = button(panel.object(), "CloseButton", {0.5f, 0}, {0.5f, 0}, {0, 50},
                             {420, 120}, "Close", nullptr);

  // The notice: no advert to show, or one that failed to show.
  auto& notice = node(rootObj, "Notice", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(notice, SHADE, true);
  auto& card =
      node(notice.object(), "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 520});
  image(card, CARD, false);
  auto& msgRt = node(card.object(), "Message", {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-100, 250});
  ui::Text& message = label(msgRt, "", 46, INK);
  message.setRichText(false);
  ui::Button& ok = button(card.object(), "OkButton", {0.5f, 0}, {0.5f, 0}, {0, 50}, {360, 120},
                          RewardedAdScreen::OK, nullptr);

  // The two views and the spinner are handed over as whole objects, so that each can be switched
  // together with everything under it; the rest are handles to single components.
  auto& screen = rootObj.addComponent<RewardedAdScreen>();
  screen.advertView = advert.object().handle();
  screen.titleText = title.handleAs<ui::Text>();
  screen.countdownText = countdown.handleAs<ui::Text>();
  screen.hintText = hint.handleAs<ui::Text>();
  screen.skipButton = skip.handleAs<ui::Button>();
  screen.closeButton = close.handleAs<ui::Button>();
  screen.spinner = spin.object().handle();
  screen.noticeView = notice.object().handle();
  screen.noticeText = message.handleAs<ui::Text>();
  screen.noticeButton = ok.handleAs<ui::Button>();
}

// Has to run before a popup is loaded by one of these paths. The three titled bonus popups differ
// only in object name and path, not in layout.
void registerEconomyPopupTemplates() {
  engine::Resources::addTemplate(BONUS_POPUP_PATH, bonusPopupTemplate("BonusPopup", false));
  engine::Resources::addTemplate(SHARED_EXPERIENCE_BONUS_POPUP_PATH,
                                 bonusPopupTemplate("SharedExperienceBonusPopup", true));
  engine::Resources::addTemplate(SKY_LANTERN_BONUS_POPUP_PATH,
                                 bonusPopupTemplate("SkyLanternBonusPopup", true));
  engine::Resources::addTemplate(GREETING_BONUS_POPUP_PATH,
                                 bonusPopupTemplate("PhooljhadiBombBonusPopup", true));
  engine::Resources::addTemplate(PURCHASE_COINS_POPUP_PATH, purchaseCoinsPopupTemplate());
  engine::Resources::addTemplate(DUSSEHRA_BONUS_POPUP_PATH, dussehraBonusPopupTemplate());
}

// Builds its templates directly instead of loading them by path, so it doesn't depend on
// registerEconomyPopupTemplates having run. A different name or title choice for a popup must be
// entered in both functions.
void assignPopupManagerReferences(PopupManager& hub, ui::RectTransform& canvas) {
  hub.canvas = canvas.handleAs<ui::RectTransform>();
  hub.BonusPopupPrefab = bonusPopupTemplate("BonusPopup", false);
  hub.SharedExperienceBonusPopupPrefab = bonusPopupTemplate("SharedExperienceBonusPopup", true);
  hub.SkyLanternBonusPopupPrefab = bonusPopupTemplate("SkyLanternBonusPopup", true);
  hub.PooljhadiBombBonusPopup = bonusPopupTemplate("PhooljhadiBombBonusPopup", true);
  // This and RecordingHelpPopupPrefab come from one builder and differ only in where the popup
  // rests, at the centre or at the bottom.
  hub.GetCoinsPopupPrefab = msgWithButtonPopupTemplate(PopupRest::Centre);
  hub.InfoSharedExpPopupPrefab = infoSharedExpPopupTemplate();
  hub.OneLinePopupPrefab = oneLinePopupTemplate();
  hub.RecordingHelpPopupPrefab = msgWithButtonPopupTemplate(PopupRest::Bottom);
  hub.PurchaseCoinsPopupPrefab = purchaseCoinsPopupTemplate();
  hub.phooljhadiBombIcon = economyIcon("icon_phooljhadi_bomb");
  hub.chakriIcon = economyIcon("icon_chakri");
  hub.anarIcon = economyIcon("icon_anar");
  hub.multishotIcon = economyIcon("icon_multishot");
  hub.diwaliSpecialRocketIcon = economyIcon("icon_diwali_special_rocket");
  hub.rangoliIcon = economyIcon("icon_rangoli");
  hub.sharedExperienceIcon = economyIcon("icon_shared_experience");
  hub.skyLanternsIcon = economyIcon("icon_sky_lanterns");
  hub.spriteCoins = economyIcon("icon_coins");
  hub.detectPlaneIcon = economyIcon("icon_detect_plane");
}

// The Dussehra manager needs just its canvas, one bonus template and one icon, which falls back to
// a gold tile if there is no picture for it.
void assignPopupManagerDussehraReferences(PopupManager_Dussehra& hub, ui::RectTransform& canvas) {
  hub.canvas = canvas.handleAs<ui::RectTransform>();
  hub.BonusPopupPrefab = dussehraBonusPopupTemplate();
  hub.loginPopupIcon = economyIcon("icon_login_bonus");
}

}  // namespace glimora::content
