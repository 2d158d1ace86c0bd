// The profile strip of the game scenes: the player's picture, name and coin balance with the
// "-N" mark of a deduction, and the festival countdown badge, all driven by UserInformation.
//
// The strip is two pieces a scene places where its own screen leaves room: the player card
// ("ProfileStrip": "Profile", "Name", "CoinIcon", "Coins", "CoinDeduct") and the badge
// ("DayBadge": "Month", "Days", "Event"). Both take taps, so a tap on them never reaches the
// game world behind. The loading overlay ("ProfileLoading") covers the whole canvas and starts
// hidden.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

namespace glimora {
class UserInformation;
}

namespace glimora::content {

struct ProfileStripLayout {
  // Top-left corner of the player card, from the canvas's top-left corner (canvas units).
  engine::Vec2 cardOffset{24, -24};
  engine::Vec2 cardSize{500, 128};
  // Top-right corner of the badge, from the canvas's top-right corner.
  engine::Vec2 badgeOffset{-24, -24};
  float badgeSize = 170.0f;
};

// Builds the strip under `canvas` and returns its component (on the card).
UserInformation& addProfileStrip(engine::SceneObject& canvas, const ProfileStripLayout& layout);

}  // namespace glimora::content
