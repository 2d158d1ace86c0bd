/*
 * Builds the firework catalogue's panel and the templates for its preview tile and pager item, and
 * registers the pictures and clips they look up by path. The panel builder creates the object tree
 * in code, stores handles to the parts in the catalogue script, and leaves the panel inactive and
 * its texts empty for that script to fill. The same tile template serves the scrolling strip,
 * which receives it as a prefab, and the fire show's single preview, which is instantiated at
 * once. Asset registration is a separate entry point that fills the global resource table and
 * touches no scene.
 */
#include "content/ui/Catalog.h"

#include "carousel/FireworkItemScript.h"
#include "carousel/FireworkSkyshotType.h"
#include "carousel/FireworkVideoScript.h"
#include "content/ui/CatalogArt.h"
#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/ScrollSnap.h"

// The pager item's tap detector belongs to the game screen; without it the items show but
// report no taps.
#include "shell/ImageClickDetectionScript.h"

namespace glimora::content {
namespace {

using namespace popup_layout;

// Sizes are in canvas units. The panel width is also the strip's viewport width, so it enters the
// row's padding: (1000 - 600) / 2 = 200 on each side.
constexpr float TILE = 600.0f;
constexpr float TILE_BORDER = 10.0f;
constexpr float TILE_SPACING = 40.0f;
constexpr float PANEL_WIDTH = 1000.0f;
constexpr float PANEL_HEIGHT = 1120.0f;
constexpr float ITEM = 170.0f;
const ui::Color TILE_FRAME{0.99f, 0.84f, 0.09f, 0.9f};
const ui::Color NOTE_BOX{0.99f, 0.84f, 0.09f, 0.18f};

}  // namespace

engine::ObjectTemplate fireworkVideoTileTemplate() {
  return {"FireworkVideo", [](engine::SceneObject& r) {
            root(r, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {TILE, TILE});
            image(*r.getComponent<ui::RectTransform>(), TILE_FRAME, false);
            // Stretched to the tile with a negative size, so the video is inset: 600 - 2 * 10 =
            // 580 on a side, leaving a 10-unit frame visible all round.
            auto& surface = node(r, "RawImage", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0},
                                 {-2 * TILE_BORDER, -2 * TILE_BORDER});
            auto& raw = surface.object().addComponent<ui::RawImage>();
            // Neither the frame nor the video takes touches, so a drag that starts on a tile
            // reaches the scroll view behind it.
            raw.setRaycastTarget(false);
            auto& player = r.addComponent<media::VideoPlayer>();
            player.isLooping = true;
            auto& tile = r.addComponent<FireworkVideoScript>();
            tile.rawImage = raw.handleAs<ui::RawImage>();
            tile.videoPlayer = player.handleAs<media::VideoPlayer>();
          }};
}

engine::ObjectTemplate fireworkItemTemplate() {
  return {
      "FireworkItem", [](engine::SceneObject& r) {
        root(r, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {ITEM, ITEM});
        auto& item = node(r, "Item", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        item.object().addComponent<ImageClickDetectionScript>();
        auto& script = item.object().addComponent<FireworkItemScript>();
        auto& bg = node(item.object(), "Bg", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        // The highlight: a golden disc just larger than the round icon it sits behind.
        ui::Image& highlight = image(bg, ACCENT, true);
        highlight.setSprite(iconSprite("shape_disc"));
        script.bgImage = highlight.handleAs<ui::Image>();
        // The icon is 16 smaller than its parent, 170 - 16 = 154 across, which leaves an 8-unit
        // rim of the highlight showing around it.
        auto& icon = node(item.object(), "Icon", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-16, -16});
        script.image = image(icon, {1, 1, 1, 1}, true).handleAs<ui::Image>();
      }};
}

// Returns a reference to a component that the scene's new panel object owns, so it is valid only
// as long as that object lives. Each call builds another panel.
FireworkCatalogScript& buildFireworkCatalog(ui::RectTransform& canvas) {
  engine::Scene& scene = canvas.scene();
  auto& panel = scene.createObject("FireworkCatalogView", &canvas.transform());
  auto& panelRect = panel.addComponent<ui::RectTransform>();
  panelRect.stretchToParent();
  auto& catalog = panel.addComponent<FireworkCatalogScript>();

  // The translucent background: a tap on it asks for the catalogue to close.
  auto& bg = node(panel, "TransBg", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  catalog.imageTransBg =
      image(bg, {0, 0, 0, FireworkCatalogScript::BACKGROUND_ALPHA}, true).handleAs<ui::Image>();
  // The listener holds a handle instead of a reference and checks it on each tap, so a tap after
  // the catalogue is gone does nothing.
  bg.object().addComponent<ui::Button>().addListener(
      [h = catalog.handleAs<FireworkCatalogScript>()] {
        if (FireworkCatalogScript* c = h.get()) c->OnFireworkBgClicked();
      });

  auto& content = node(panel, "Content", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                       {PANEL_WIDTH, PANEL_HEIGHT});
  // Opaque, so the screen under the panel does not show through; taps on it stay on it.
  image(content, {CARD.r, CARD.g, CARD.b, 1.0f}, true);
  catalog.contentParent = content.object().handle();

  // The header rows hang from the panel's top edge: title from 40 to 120 down, count from 125 to
  // 175, description from 185 to 285. Changing one height means moving the rows below it.
  auto& title = node(content.object(), "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {-60, 80});
  catalog.textTitle = label(title, "", 64, ACCENT).handleAs<ui::Text>();
  auto& count = node(content.object(), "Count", {0, 1}, {1, 1}, {0.5f, 1}, {0, -125}, {-60, 50});
  catalog.textCount = label(count, "", 40, DIM_INK).handleAs<ui::Text>();
  auto& description =
      node(content.object(), "Description", {0, 1}, {1, 1}, {0.5f, 1}, {0, -185}, {-80, 100});
  catalog.textDescription = label(description, "", 36, INK).handleAs<ui::Text>();

  auto& noteBox =
      node(content.object(), "PurchasedContainer", {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {-80, 90});
  image(noteBox, NOTE_BOX, false);
  auto& note =
      node(noteBox.object(), "PurchasedText", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-30, 0});
  catalog.textPurchased = label(note, "", 32, ACCENT).handleAs<ui::Text>();

  // The strip of preview tiles: a masked horizontal scroll view whose row the layout lines up,
  // padded by half a viewport less half a tile so the end tiles can reach the centre.
  const float viewWidth = PANEL_WIDTH;
  // The strip is 640 high and centred 60 below the middle, so it covers 300 to 940 from the top of
  // the 1120-high panel. That clears the description, ending at 285, and the note box, starting at
  // 990.
  auto& view = node(content.object(), "ScrollView", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -60},
                    {0, TILE + 40});
  image(view, {0, 0, 0, 0.25f}, true);
  view.object().addComponent<ui::RectMask2D>();
  auto& scroll = view.object().addComponent<ui::ScrollRect>();
  scroll.setVertical(false);
  scroll.setMovementType(ui::ScrollRect::MovementType::Unrestricted);
  auto& row =
      node(view.object(), "Content", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {viewWidth, TILE});
  auto& layout = row.object().addComponent<ui::LayoutGroup>();
  layout.spacing = TILE_SPACING;
  // With 200 of padding the first tile's centre lies at 200 + 300 = 500, the middle of the
  // 1000-wide viewport. Each further tile is 600 + 40 = 640 along.
  layout.paddingLeft = layout.paddingRight = (viewWidth - TILE) / 2;
  layout.fitContent = true;
  scroll.setContent(&row);
  catalog.horizontalScrollSnap = ui::ScrollSnap::getOrAdd(view.object()).handleAs<ui::ScrollSnap>();
  catalog.fireworkVideoObjPrefab = fireworkVideoTileTemplate();

  // The fire show's single preview, where the strip is.
  engine::SceneObject& show = scene.instantiate(fireworkVideoTileTemplate(), &content.transform());
  show.setName("FireShowVideo");
  if (auto* rt = show.getComponent<ui::RectTransform>()) {
    // The template anchors a tile to its parent's left edge for use in the row; here it has to be
    // re-anchored to the centre.
    rt->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->setAnchoredPosition({0, -20});
  }
  // Used without a null check because the template puts this script on the tile's root object;
  // keep it there.
  show.getComponent<FireworkVideoScript>()->UpdateUi(FIRE_SHOW_VIDEO_PATH, 0);
  show.setActive(false);
  catalog.fireworkShowVideo = show.handle();

  // Hidden below the screen; shown in the middle.
  const ui::Rect area = canvas.worldRect();
  // Both positions are measured once, from the canvas as it is during this call. For a canvas
  // spanning 0 to 1920 vertically, the centre is 960 and the start is -960, so the 1120-high
  // panel's top edge sits at -400, fully out of view.
  const engine::Vec2 centre{area.x + area.width / 2, area.y + area.height / 2};
  catalog.desirePosition = centre;
  catalog.startPosition = {centre.x, centre.y - area.height};
  catalog.canvas = canvas.handleAs<ui::RectTransform>();
  catalog.time = 0.5f;
  catalog.enterEase = ui::Ease::InOutExpo;
  catalog.exitEase = ui::Ease::InOutExpo;
  panel.setActive(false);
  return catalog;
}

void registerCatalogAssets() {
  for (auto type : {FireworkType::SingleShotSkyRocket, FireworkType::MultiShotSkyRocket,
                    FireworkType::UsSkyRocket}) {
    for (const auto& shot : FireworkSkyshotType::GetAllRocketOfType(type)) {
      // An icon already registered under this path wins, and a path shared by several rockets is
      // drawn only once, labelled with the first one's name.
      if (engine::Resources::load<engine::Sprite>(shot.IconPath)) continue;
      auto texture =
          std::make_shared<engine::Texture>(iconTexture(burstStyleFor(shot.IconPath), shot.Name));
      engine::Resources::add(shot.IconPath, engine::Sprite::whole(std::move(texture), shot.Name));
    }
  }
  const std::filesystem::path assets = engine::assetDir();
  // Registers only where each clip is: the file is not opened or checked here. The relative path
  // is the one the preview generator writes to, so its output directory must correspond to the
  // asset directory.
  for (const auto& clip : previewClips()) {
    engine::Resources::add(clip.resourcePath, std::make_shared<media::VideoClip>(media::VideoClip{
                                                  clip.resourcePath, assets / clip.file}));
  }
  engine::Resources::addTemplate(FIREWORK_ITEM_PATH, fireworkItemTemplate());
  engine::Resources::addTemplate(FIREWORK_VIDEO_TILE_PATH, fireworkVideoTileTemplate());
}

}  // namespace glimora::content
