// The sky-shot catalogue's interface and assets: the catalogue panel with its preview tiles,
// the pager item of the game screen's variety strip, and the artwork behind the table's
// paths (an icon sprite for every IconPath, a preview clip for every VideoPath and the fire
// show's), laid out for a 1080 x 1920 portrait canvas.
//
// The preview clips are MP4 files made at build time by the catalogue's generator program (see
// CatalogArt.h) in the asset folder (engine::assetDir()); `registerCatalogAssets` registers a
// clip for every path whether or not its file is there, so a missing file shows up as the
// player's error and a blank tile rather than as a silently missing resource.
#pragma once

#include "carousel/FireworkCatalogScript.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace glimora::content {

inline constexpr const char* FIREWORK_ITEM_PATH = "_prefabs/UI/firework_item";
inline constexpr const char* FIREWORK_VIDEO_TILE_PATH = "_prefabs/UI/firework_video";
inline constexpr const char* FIRE_SHOW_VIDEO_PATH = "Videos/FireShow/FireShow";

// One preview tile (FireworkVideoScript, its raw image and video player), 600 x 600.
engine::ObjectTemplate fireworkVideoTileTemplate();

// One item of the sky-shot pager: the root holds the tile; its first child carries the tap
// detector (ImageClickDetectionScript) and the FireworkItemScript, with the highlight
// background and the icon as its children.
engine::ObjectTemplate fireworkItemTemplate();

// Builds the catalogue panel under `canvas` (the screen canvas's rectangle), inactive, and
// returns its FireworkCatalogScript. The panel is named "FireworkCatalogView"; it covers the
// canvas with the translucent background ("TransBg") and holds the sliding content
// ("Content": title, count, description, the note in "PurchasedContainer", the strip in
// "ScrollView" and the fire show's preview "FireShowVideo").
FireworkCatalogScript& buildFireworkCatalog(ui::RectTransform& canvas);

// Registers the icon sprites, the preview clips and the two templates by path (idempotent).
void registerCatalogAssets();

}  // namespace glimora::content
