// Pictures of the game's items for the carousel tiles and the popups that name an item: each
// drawn the same way every time from a few shapes (a sparkler, a bomb, a wheel, a fountain, a
// rocket, a rangoli, a lamp, a lantern, a coin, ...) on a round night-sky badge.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Sprite.h"

namespace glimora::content {

inline constexpr int ICON_ART_SIZE = 128;
// Pictures laid on the floor ("floor_rangoli") are seen larger, and drawn larger.
inline constexpr int FLOOR_ART_SIZE = 256;

// The picture for an icon name ("icon_chakri", "item_Bomb", "variant_Magic Wand", ...), or
// nothing when the name has no picture. Without the badge: "shape_disc" and "shape_ring",
// "shape_person", "shape_arrow", "shape_play" and "shape_close", plain white shapes for controls
// that their image tints, and "shape_coin", the coin shown beside prices; "floor_rangoli", the
// rangoli's pattern without a badge, transparent around and between its shapes, FLOOR_ART_SIZE
// squared. Rows bottom to top, RGBA, ICON_ART_SIZE squared unless said.
std::optional<engine::Texture> iconArt(const std::string& name);

// The same picture as a sprite, drawn once and kept by the resources under "Sprites/UI/NAME";
// none when the name has no picture.
std::shared_ptr<engine::Sprite> iconSprite(const std::string& name);

}  // namespace glimora::content
