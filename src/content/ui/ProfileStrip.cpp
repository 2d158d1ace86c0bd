/*
 * Builds the player card, the round festival badge and a hidden loading overlay as three separate
 * children of one canvas. A single component on the card receives handles to the texts, images and
 * animation of all three, so the badge and overlay are driven from the card's object. Sizes inside
 * the card derive from its height and those in the badge from its side, so another layout rescales
 * both. Texts start empty and the deduction clip waits to be played.
 */
#include "content/ui/ProfileStrip.h"

#include <memory>

#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "economy/UserInformation.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AnimationClip.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace glimora::content {
namespace {

using engine::Vec2;
using namespace popup_layout;

const ui::Color STRIP{0.08f, 0.05f, 0.16f, 0.78f};
const ui::Color AVATAR{0.55f, 0.5f, 0.75f, 1.0f};
const ui::Color BADGE{0.24f, 0.14f, 0.44f, 0.92f};
const ui::Color SPENT{1.0f, 0.42f, 0.35f, 1.0f};

// The "-N" mark pops up beside the balance, holds a moment and shrinks away; at rest it is
// scaled to nothing, so it is neither drawn nor hit.
std::shared_ptr<fx::AnimationClip> deductionPop() {
  // The empty path targets the object that holds the animation. The scale overshoots to 1.25 at
  // 0.15, settles at 1 by 0.3, holds until 1.3 and is back at 0 by 1.6, which is also the rest
  // state.
  auto clip = std::make_shared<fx::AnimationClip>("CoinDeduct");
  for (const char* axis : {"localScale.x", "localScale.y"}) {
    clip->setCurve("", axis,
                   fx::AnimationCurve(
                       {{0.0f, 0.0f}, {0.15f, 1.25f}, {0.3f, 1.0f}, {1.3f, 1.0f}, {1.6f, 0.0f}}));
  }
  return clip;
}

}  // namespace

UserInformation& addProfileStrip(engine::SceneObject& canvas, const ProfileStripLayout& layout) {
  // --- The player card ---
  auto& card =
      node(canvas, "ProfileStrip", {0, 1}, {0, 1}, {0, 1}, layout.cardOffset, layout.cardSize);
  image(card, STRIP, true);
  // Added before the children exist; its handles are filled in as each one is built below.
  auto& strip = card.object().addComponent<UserInformation>();

  const float side = layout.cardSize.y - 24.0f;
  auto& picture =
      node(card.object(), "Profile", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {12, 0}, {side, side});
  ui::Image& face = image(picture, AVATAR, false);
  face.setSprite(iconSprite("shape_person"));
  strip.profile = face.handleAs<ui::Image>();

  const float textLeft = side + 28.0f;
  // Two rows with an 8 unit margin above and below: a height of 128 gives rows of 56 that meet in
  // the middle.
  const float half = (layout.cardSize.y - 16.0f) / 2.0f;
  auto& name = node(card.object(), "Name", {0, 1}, {1, 1}, {0, 1}, {textLeft, -8},
                    {-textLeft - 12.0f, half});
  ui::Text& nameText = label(name, "", half * 0.62f, INK, ui::TextAnchor::MiddleLeft);
  nameText.setRichText(false);  // a player's name is shown as typed
  // Replaces the shrinking that label() sets, so a long name is cut at full size.
  nameText.setOverflow(ui::TextOverflow::Ellipsis);
  strip.userName = nameText.handleAs<ui::Text>();

  const float coinSide = half * 0.8f;
  auto& coin = node(card.object(), "CoinIcon", {0, 0}, {0, 0}, {0, 0.5f},
                    {textLeft, 8.0f + half / 2.0f}, {coinSide, coinSide});
  image(coin, {1, 1, 1, 1}, false).setSprite(iconSprite("shape_coin"));
  // The balance and the deduction mark share the lower half: the mark takes the right third.
  const float coinsLeft = textLeft + coinSide + 10.0f;
  // With the default 500 x 128 card, coinsLeft is 186.8 and the mark 100.4 wide, so the balance
  // ends at 387.6, exactly where the mark begins.
  const float markWidth = (layout.cardSize.x - coinsLeft - 12.0f) / 3.0f;
  auto& coins = node(card.object(), "Coins", {0, 0}, {1, 0}, {0, 0}, {coinsLeft, 8},
                     {-coinsLeft - 12.0f - markWidth, half});
  strip.uerCoins =
      label(coins, "", half * 0.8f, ACCENT, ui::TextAnchor::MiddleLeft).handleAs<ui::Text>();
  auto& mark =
      node(card.object(), "CoinDeduct", {1, 0}, {1, 0}, {1, 0}, {-12, 8}, {markWidth, half});
  strip.coinDeduct =
      label(mark, "", half * 0.7f, SPENT, ui::TextAnchor::MiddleRight).handleAs<ui::Text>();
  auto& pop = mark.object().addComponent<fx::Animation>();
  pop.playAutomatically = false;
  pop.setClip(deductionPop());
  // The clip does not play by itself, so the resting scale has to be set here.
  mark.setLocalScale({0, 0, 1});
  strip.coinAnimation = pop.handleAs<fx::Animation>();

  // --- The festival badge ---
  const float b = layout.badgeSize;
  auto& badge = node(canvas, "DayBadge", {1, 1}, {1, 1}, {1, 1}, layout.badgeOffset, {b, b});
  ui::Image& badgeBg = image(badge, BADGE, true);
  // Both sprites are kept on the component; the badge starts with the day one.
  strip.spriteWithDay = iconSprite("shape_disc");
  strip.spriteWithEvent = iconSprite("shape_ring");
  badgeBg.setSprite(strip.spriteWithDay);
  strip.daysBg = badgeBg.handleAs<ui::Image>();
  auto& month = node(badge.object(), "Month", {0, 1}, {1, 1}, {0.5f, 1}, {0, -b * 0.12f},
                     {-b * 0.3f, b * 0.18f});
  strip.monthText = label(month, "", b * 0.14f, INK).handleAs<ui::Text>();
  auto& days = node(badge.object(), "Days", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, b * 0.03f},
                    {-b * 0.2f, b * 0.36f});
  strip.daysText = label(days, "", b * 0.3f, ACCENT).handleAs<ui::Text>();
  auto& caption = node(badge.object(), "Event", {0, 0}, {1, 0}, {0.5f, 0}, {0, b * 0.13f},
                       {-b * 0.16f, b * 0.18f});
  strip.eventText = label(caption, "", b * 0.12f, INK).handleAs<ui::Text>();

  // --- The loading overlay the strip hides when it starts ---
  strip.loadingPanel = loadingOverlay(canvas, "ProfileLoading", "Loading\u2026").handle();

  return strip;
}

}  // namespace glimora::content
