// The sky-shot catalogue on its own canvas: the families' texts and tiles, the fire show, the
// slide in and out, the background tap, the tiles' play routine on the generated clips, the
// icon tiles of the pager, and a picture of the open catalogue with its tiles playing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "carousel/FireworkCatalogScript.h"
#include "carousel/FireworkItemScript.h"
#include "carousel/FireworkVideoScript.h"
#include "carousel/TextResources.h"
#include "content/ui/Catalog.h"
#include "platform/cloud/services_test_support.h"
#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/Offscreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"

#include "shell/ImageClickDetectionScript.h"

namespace glimora {
namespace {

using FT = FireworkType;

// Runs the catalogue alone on a bare canvas, without the controller that normally opens it.
// Filling it for a family sets the texts and rebuilds the strip of tiles; each tile then waits,
// prepares its clip and plays it into its own render texture, so tests must tick frames before
// they look at playback. Closing goes the other way: the background tap only raises an event, and
// Hide slides the panel out and deactivates the catalogue at the end. The tests share one scene
// per fixture, and the pointers held here refer to objects inside it.
class CatalogTest : public testing::ServicesTest {
 protected:
  // The screen size is set before the canvas exists, and the assets are registered before the
  // catalogue is built and its tiles look up their clips.
  void SetUp() override {
    ServicesTest::SetUp();
    engine::Screen::setSize(1080, 1920);
    content::registerCatalogAssets();
    canvas = scene.createObject("Canvas").addComponent<ui::Canvas>().rectTransform();
    catalog = &content::buildFireworkCatalog(*canvas);
  }

  // Rounds to whole frames: 0.15 s is 9 ticks, and 1.0 / 60 is exactly one.
  void run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i)
      scene.tick(1.0 / 60);
  }
  // What the UI controller does to open the catalogue.
  void open(FT type) {
    // Hide ends by deactivating this object, so reopening has to activate it again before filling
    // it.
    catalog->object().setActive(true);
    catalog->updateUi(type);
  }
  std::string text(const engine::Handle<ui::Text>& t) { return t->text(); }
  // Tests also call this on a tile they have just deactivated, so the search has to reach
  // components on inactive objects.
  static media::VideoPlayer& playerOf(engine::SceneObject& tile) {
    return *tile.getComponentInChildren<FireworkVideoScript>(true)->videoPlayer;
  }
  // The note is the parent of the purchased text. Its own active flag is read, so the answer does
  // not depend on whether the catalogue itself is showing.
  bool noteShown() { return catalog->textPurchased->transform().parent()->object().activeSelf(); }

  engine::Scene scene;
  ui::RectTransform* canvas = nullptr;
  FireworkCatalogScript* catalog = nullptr;
};

TEST_F(CatalogTest, AFamilyShowsItsTextsAndOneLoopingTilePerVarietyInIdOrder) {
  open(FT::SingleShotSkyRocket);
  EXPECT_EQ(text(catalog->textTitle), "Single Shot Fireworks");
  EXPECT_EQ(text(catalog->textDescription),
            "Simple yet amazing! Go wild and shatter the darkness.");
  EXPECT_EQ(text(catalog->textCount), "10 Varieties");
  EXPECT_TRUE(noteShown());
  EXPECT_EQ(text(catalog->textPurchased), "This is a free bundle pre-added to your cracker box");
  EXPECT_FALSE(catalog->fireshowMode);
  EXPECT_FALSE(catalog->fireworkShowVideo->activeSelf());

  auto tiles = catalog->tiles();
  ASSERT_EQ(tiles.size(), 10u);
  // The numbers in the clip names do not follow the id order: the first id plays skyshot_07 and
  // the last skyshot_22.
  EXPECT_EQ(playerOf(*tiles.front()).sourceName(), "Videos/SingleShot/skyshot_07")
      << "Double Trouble first";
  EXPECT_EQ(playerOf(*tiles.back()).sourceName(), "Videos/SingleShot/skyshot_22")
      << "Glittering Olive last";

  run(0.15);
  EXPECT_FALSE(playerOf(*tiles[0]).isPlaying()) << "tiles wait 0.2 s before they play";
  // Brings the total to 0.65 s, which leaves room for preparing the clip after the 0.2 s wait.
  run(0.5);
  for (auto* tile : tiles) {
    auto& player = playerOf(*tile);
    EXPECT_TRUE(player.isPlaying()) << player.sourceName() << ": " << player.lastError();
    EXPECT_TRUE(player.isLooping);
    const auto& target = *tile->getComponent<FireworkVideoScript>()->renderTexture();
    EXPECT_EQ(target.width(), 256);
    EXPECT_EQ(target.height(), 256);
    EXPECT_EQ(target.depth(), 16);
    EXPECT_EQ(target.format(), media::RenderTextureFormat::RGB565);
    // Follows the picture from end to end: the player draws into the tile's render texture, and
    // the raw image shows that same texture.
    EXPECT_EQ(player.targetTexture.get(), &target);
    EXPECT_EQ(tile->getComponent<FireworkVideoScript>()->rawImage->texture(), target.texture());
  }

  // Another family replaces the strip; the USA family has three varieties.
  open(FT::MultiShotSkyRocket);
  EXPECT_EQ(text(catalog->textTitle), "Multishot Fireworks");
  EXPECT_EQ(text(catalog->textCount), "10 Varieties");
  EXPECT_FALSE(noteShown()) << "only the single shots are a free bundle";
  // The strip was rebuilt, so the tile pointers are fetched again; the earlier ones belong to the
  // replaced family.
  tiles = catalog->tiles();
  ASSERT_EQ(tiles.size(), 10u);
  EXPECT_EQ(playerOf(*tiles[5]).sourceName(), "Videos/MultiShot/Violet");

  open(FT::UsSkyRocket);
  EXPECT_EQ(text(catalog->textTitle), "USA Fireworks");
  EXPECT_EQ(text(catalog->textDescription),
            "Theme-based fireworks, celebrating USA in all its glory.");
  EXPECT_EQ(text(catalog->textCount), "3 Varieties");
  ASSERT_EQ(catalog->tiles().size(), 3u);
  EXPECT_EQ(playerOf(*catalog->tiles()[1]).sourceName(), "Videos/UsShot/us_torch");
  // The tile list already counts three, but the child objects are counted after six more frames,
  // once the replaced tiles have had time to leave the hierarchy.
  run(0.1);
  EXPECT_EQ(catalog->horizontalScrollSnap->scrollRect()->content()->transform().childCount(), 3)
      << "the old tiles are gone";
}

TEST_F(CatalogTest, TheFireShowHasItsOwnPreviewAndNoStrip) {
  // Starting from the single shots puts their description and bundle note on screen, so the checks
  // below show that switching to the fire show clears them.
  open(FT::SingleShotSkyRocket);
  catalog->updateUiForFireshow();
  EXPECT_TRUE(catalog->fireshowMode);
  EXPECT_EQ(text(catalog->textTitle), "Zenvara Fireworks");
  EXPECT_EQ(text(catalog->textCount), "Duration: 5 min");
  EXPECT_EQ(text(catalog->textDescription), "") << "not the single shots' line";
  EXPECT_FALSE(noteShown()) << "nor their bundle note";
  EXPECT_TRUE(catalog->tiles().empty());
  ASSERT_TRUE(catalog->fireworkShowVideo->activeSelf());
  run(0.5);
  auto& show = playerOf(*catalog->fireworkShowVideo);
  EXPECT_EQ(show.sourceName(), content::FIRE_SHOW_VIDEO_PATH);
  EXPECT_TRUE(show.isPlaying()) << show.lastError();

  // A family afterwards hides the fire show's preview again.
  catalog->updateUi(FT::MultiShotSkyRocket);
  EXPECT_FALSE(catalog->fireshowMode);
  EXPECT_FALSE(catalog->fireworkShowVideo->activeSelf());
}

TEST_F(CatalogTest, AFamilyWithoutTextsIsRefusedAndChangesNothing) {
  open(FT::MultiShotSkyRocket);
  // The fire show is refused here because it is opened through updateUiForFireshow. A refused
  // family leaves the last accepted type, title and tiles in place.
  for (FT type : {FT::GroundRocket, FT::FireShow}) {
    catalog->updateUi(type);
    EXPECT_EQ(catalog->currentFireWorkType, FT::MultiShotSkyRocket);
    EXPECT_EQ(text(catalog->textTitle), "Multishot Fireworks");
    EXPECT_EQ(catalog->tiles().size(), 10u);
  }
  EXPECT_TRUE(logged("no catalogue for the family"));
}

TEST_F(CatalogTest, ItSlidesInAndOutAndTheBackgroundAsksToClose) {
  ui::RectTransform& content = *catalog->contentParent->getComponent<ui::RectTransform>();
  // Read before opening, while the panel still stands where it was built; the slide in has to end
  // at this position.
  const engine::Vec2 middle = content.anchoredPosition();
  open(FT::SingleShotSkyRocket);
  run(1.0 / 60);
  EXPECT_LT(content.worldCenter().y, 0.0f) << "it starts below the screen";
  run(0.6);
  EXPECT_NEAR(content.worldCenter().x, 540.0f, 0.5f);
  // The panel comes to rest at the centre of the 1080 x 1920 screen.
  EXPECT_NEAR(content.worldCenter().y, 960.0f, 0.5f);
  EXPECT_NEAR(content.anchoredPosition().y, middle.y, 0.5f);
  // One frame plus 0.6 s have passed, about 0.617 s, so at 1 a second the alpha is about 0.617,
  // within the tolerance of 0.6.
  EXPECT_NEAR(catalog->imageTransBg->color().a, 0.6f, 0.02f) << "fading in at 1 a second";
  run(0.2);
  // After about 0.82 s an unlimited fade would have passed 0.8, so this shows that it stops at
  // 0.7.
  EXPECT_NEAR(catalog->imageTransBg->color().a, 0.7f, 1e-4f);

  std::vector<std::string> asks;
  const auto listener = engine::EventBus::subscribe<std::string>(
      FireworkCatalogScript::REMOVE_EVENT, [&](const std::string& s) { asks.push_back(s); });
  catalog->imageTransBg->getComponent<ui::Button>()->onClick.raise();
  // The listener captures the local vector by reference, so it is removed before that vector goes
  // out of scope.
  engine::EventBus::removeListener(listener);
  EXPECT_EQ(asks, std::vector<std::string>{""});
  EXPECT_TRUE(catalog->object().activeSelf()) << "the controller closes it, not the tap";

  catalog->Hide();
  // The slide out ends somewhere between 0.4 s and 0.6 s after Hide, and the object has to stay
  // active until then for the movement to be seen.
  run(0.4);
  EXPECT_TRUE(catalog->object().activeSelf());
  run(0.2);
  EXPECT_FALSE(catalog->object().activeSelf()) << "deactivated when the slide out ends";
  EXPECT_LT(content.worldCenter().y, 0.0f);

  // Opened again: it slides in again from where it rests.
  open(FT::MultiShotSkyRocket);
  run(0.7);
  EXPECT_NEAR(content.worldCenter().y, 960.0f, 0.5f);
}

TEST_F(CatalogTest, ATileDisabledBeforeItsWaitDoesNotPlayUntilEnabledAgain) {
  open(FT::SingleShotSkyRocket);
  engine::SceneObject& tile = *catalog->tiles()[2];
  run(0.1);
  tile.setActive(false);
  // Longer than what was left of the 0.2 s wait, so a wait that carried on while the tile was
  // disabled would have started the clip by now.
  run(0.5);
  EXPECT_FALSE(playerOf(tile).isPlaying());
  EXPECT_FALSE(playerOf(tile).isPrepared()) << "it did not even start preparing";
  tile.setActive(true);
  // Enabling starts the wait again: nothing plays after 0.1 s, and the clip is running by 0.3 s.
  run(0.1);
  EXPECT_FALSE(playerOf(tile).isPlaying());
  run(0.2);
  EXPECT_TRUE(playerOf(tile).isPlaying());
  tile.setActive(false);
  // No frame is ticked between the two lines, so the pause happens within the deactivation itself.
  EXPECT_FALSE(playerOf(tile).isPlaying()) << "disabling pauses";
}

TEST_F(CatalogTest, AClipThatCannotBePlayedLeavesItsTileBlankAndIsLogged) {
  // A clip registered at a path whose file is missing, and one that is not a video at all.
  writeFile(dir / "broken.mp4", "garbage, not a video");
  // Replaces the clips of the second and third tiles. This has to come before open, which builds
  // the tiles that use them.
  engine::Resources::add("Videos/SingleShot/skyshot_14",
                         std::make_shared<media::VideoClip>(media::VideoClip{
                             "Videos/SingleShot/skyshot_14", dir / "missing.mp4"}));
  engine::Resources::add("Videos/SingleShot/skyshot_27",
                         std::make_shared<media::VideoClip>(
                             media::VideoClip{"Videos/SingleShot/skyshot_27", dir / "broken.mp4"}));
  open(FT::SingleShotSkyRocket);
  run(0.6);
  auto tiles = catalog->tiles();
  for (int i : {1, 2}) {
    auto& player = playerOf(*tiles[i]);
    EXPECT_FALSE(player.isPlaying());
    const auto& rgba =
        tiles[i]->getComponent<FireworkVideoScript>()->renderTexture()->texture()->rgba;
    // Every byte of the target is still zero, so no part of a frame was ever drawn into it.
    EXPECT_TRUE(std::all_of(rgba.begin(), rgba.end(), [](std::uint8_t v) { return v == 0; }));
  }
  EXPECT_TRUE(logged("FireworkVideoScript: " + (dir / "missing.mp4").string()));
  EXPECT_TRUE(logged("FireworkVideoScript: " + (dir / "broken.mp4").string()));
  EXPECT_TRUE(playerOf(*tiles[0]).isPlaying()) << "the other tiles play on";
  // The replaced clips sit in the static resource registry and not in this scene, so the real ones
  // are registered again.
  content::registerCatalogAssets();
}

TEST_F(CatalogTest, PagerItemsShowTheirIconAndReportTheirPosition) {
  engine::SceneObject& item = scene.instantiate(
      *engine::Resources::loadTemplate(content::FIREWORK_ITEM_PATH), &canvas->transform());
  // The script sits on the item's first child and not on its root, so a lookup on the root object
  // alone would not find it.
  auto* script = item.transform().child(0)->object().getComponent<FireworkItemScript>();
  ASSERT_TRUE(script) << "the item's first child carries the script";
  std::vector<int> taps;
  script->itemClickEvent = [&](int position) { taps.push_back(position); };
  const auto shot = FireworkSkyshotType::GetAllRocketOfType(FT::MultiShotSkyRocket)[6];
  script->UpdateUi(shot.IconPath, 6);
  EXPECT_EQ(script->position, 6);
  ASSERT_TRUE(script->image->sprite());
  // Compares the sprites themselves and not just their contents, so loading the same path twice
  // has to give the same sprite.
  EXPECT_EQ(script->image->sprite(), engine::Resources::load<engine::Sprite>(shot.IconPath));
  EXPECT_EQ(script->image->sprite()->texture->width, 128);
  script->OnClicked();
  EXPECT_EQ(taps, std::vector<int>{6});
  auto* detector = item.transform().child(0)->object().getComponent<ImageClickDetectionScript>();
  ASSERT_TRUE(detector);
  // Goes through the click detector this time, which proves that the template wires it to the
  // script; each route adds one 6 to the list.
  detector->onClick.raise();
  EXPECT_EQ(taps, (std::vector<int>{6, 6}));

  // Every icon of the table exists, and the icons differ from one another.
  std::set<std::vector<std::uint8_t>> pictures;
  // Pictures are compared by their pixels, and the set drops repeats, so 20 entries from 10 single
  // and 10 multi shots mean that no two icons look the same.
  for (FT type : {FT::SingleShotSkyRocket, FT::MultiShotSkyRocket})
    for (const auto& s : FireworkSkyshotType::GetAllRocketOfType(type)) {
      auto sprite = engine::Resources::load<engine::Sprite>(s.IconPath);
      ASSERT_TRUE(sprite) << s.IconPath;
      pictures.insert(sprite->texture->rgba);
    }
  EXPECT_EQ(pictures.size(), 20u);

  // An unknown path clears the sprite, so the icon set earlier does not stay on screen under the
  // new position.
  script->UpdateUi("Images/Nothing/here", 1);
  EXPECT_FALSE(script->image->sprite());
  EXPECT_TRUE(logged("no icon at Images/Nothing/here"));
}

TEST_F(CatalogTest, TheOpenCatalogueIsDrawnWithItsTilesPlaying) {
  std::string why;
  auto renderer = render::OffscreenRenderer::create(&why);
  // Rendering needs an offscreen OpenGL context. A machine without one skips the test and reports
  // the reason.
  if (!renderer) GTEST_SKIP() << "no offscreen OpenGL: " << why;
  open(FT::SingleShotSkyRocket);
  // Long enough for the slide in and the background fade to finish and for the tiles to be
  // playing.
  run(0.9);
  render::RenderView view;
  view.drawRoom = false;
  // Half the screen size in each direction, so 540 canvas units cover 270 pixels in the picture.
  auto picture = renderer->render(scene, 540, 960, view, &why);
  ASSERT_TRUE(picture) << why;
  // The picture is written to disk only when this environment variable names a folder; the checks
  // below run either way.
  if (const char* out = std::getenv("GLIMORA_SHOT_DIR"))
    media::writePngFile(picture->toTexture(), std::filesystem::path(out) / "catalog.png");
  // The centred tile (540 x 540 around the panel's middle, 20 units lower) shows a burst:
  // bright coloured pixels among the dark sky.
  int bright = 0, dark = 0;
  // Samples 240 x 270 pixels, 64800 in all. Across, the tile spans 135 to 405, so the sample keeps
  // 15 pixels clear of its sides.
  for (int y = 330; y < 600; ++y)
    for (int x = 150; x < 390; ++x) {
      // Pixels are packed three bytes each in rows of 540, so the pixel at x, y starts at (y * 540
      // + x) * 3.
      const std::uint8_t* p = &picture->rgb[(static_cast<std::size_t>(y) * 540 + x) * 3];
      const int sum = p[0] + p[1] + p[2];
      // Each comparison adds 0 or 1. The sum of the three channels runs from 0 to 765, and pixels
      // from 120 to 300 count as neither bright nor dark.
      bright += sum > 300;
      dark += sum < 120;
    }
  EXPECT_GT(bright, 30);
  // Just under a third of the sampled pixels, so a mostly bright or washed-out tile fails even if
  // it has enough bright pixels.
  EXPECT_GT(dark, 20000);
}

}  // namespace
}  // namespace glimora
