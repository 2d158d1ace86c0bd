// The profile strip: the countdown badge by date, the balance and the deduction mark, the
// profile picture fetched from a local server and kept as PNG, share rewards, sharing a
// video, and the switch to the Dussehra view.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/RemoteConfigRepo.h"
#include "economy/UserInformation.h"
#include "game/economy/popup_test_support.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/DeviceClock.h"
#include "platform/fx/AnimationClip.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/local_http_server.h"
#include "platform/ui/Button.h"
#include "play/ARFireworksManager.h"
#include "play/PlaceObjectWithScrollSelect.h"
#include "support/EventTestAccess.h"

namespace glimora {
namespace {

using engine::LocalDateTime;

// Parses a date-time literal and dereferences the result directly, so the text must be well
// formed, such as 2020-10-03T10:00:00.
LocalDateTime at(const char* text) {
  return *LocalDateTime::parse(text);
}

// Feeds fixed times to dayBadgeAt, which takes the time as an argument, so no clock or scene is
// needed. Counts are two digits, such as "05". On the 20th the count equals the calendar distance
// to the 25th (5), while on the 3rd and the 14th it is one less: 22 gives "21" and 11 gives "10".
// After the 25th the target moves to 14 November, so 26 October gives 19.
TEST(DayBadgeTest, CountsDownToDussehraThenDiwali) {
  struct Case {
    const char* now;
    const char* days;
    const char* caption;
    const char* month;
    bool diwaliOver;
  };
  for (const Case& c : {
           Case{"2020-10-03T10:00:00", "21", "Days to go", "", false},
           Case{"2020-10-14T23:00:00", "10", "Days to go", "", false},  // the 14th: no +1
           Case{"2020-10-20T10:00:00", "05", "Days to go", "", false},
           Case{"2020-10-24T10:00:00", "01", "Day to go", "", false},
           Case{"2020-10-25T10:00:00", "25", "Dussehra", "OCT", false},
           Case{"2020-10-26T10:00:00", "19", "Days to go", "", false},
           Case{"2020-11-12T10:00:00", "12", "Dhanteras", "NOV", false},
           Case{"2020-11-13T10:00:00", "01", "Day to go", "", false},
           Case{"2020-11-14T10:00:00", "14", "Diwali", "NOV", false},
           Case{"2020-11-15T10:00:00", "15", "Glimora", "NOV", true},
       }) {
    auto b = UserInformation::dayBadgeAt(at(c.now));
    EXPECT_EQ(b.days, c.days) << c.now;
    EXPECT_EQ(b.caption, c.caption) << c.now;
    EXPECT_EQ(b.month, c.month) << c.now;
    // The rows carry no flag of their own for an event day: a month name is expected on event days
    // and nowhere else, so a non-empty month stands for it.
    EXPECT_EQ(b.eventDay, c.month[0] != '\0') << c.now;
    EXPECT_EQ(b.diwaliOver, c.diwaliOver) << c.now;
  }
}

// The key becomes a file name, so letters, digits, "-" and "_" pass, while separators, dots,
// brackets and line breaks give no name at all. An empty key and one of 201 characters are refused
// too.
TEST(DayBadgeTest, PictureFilesAreNamedOnlyAfterValidKeys) {
  EXPECT_EQ(UserInformation::pictureFileName("u1"), "u1.png");
  EXPECT_EQ(UserInformation::pictureFileName("Xk9-_aZ"), "Xk9-_aZ.png");
  for (const std::string& bad : std::vector<std::string>{
           "", "..", "a/b", "a.b", "..\\x", "x$", "x#", "[x]", "a\nb", std::string(201, 'a')}) {
    EXPECT_FALSE(UserInformation::pictureFileName(bad)) << bad;
  }
}

// Builds the strip by hand in a scene, for a signed-in player with 1000 coins. Tests set the
// clock, the picture address or the remote defaults before the first tick, because that frame
// starts the strip.
class ProfileTest : public testing::EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    signedInWith(1000);
    canvas = &makeCanvas();
  }

  // A strip with every part, not yet started.
  UserInformation& makeStrip() {
    // The strip is a child of the canvas, and its labels, images and panel are children of the
    // strip, so destroying the strip's object takes the whole group with it.
    auto& obj = scene.createObject("Profile", &canvas->transform());
    obj.addComponent<ui::RectTransform>();
    auto label = [&](const char* name) {
      return scene.createObject(name, &obj.transform())
          .addComponent<ui::Text>()
          .handleAs<ui::Text>();
    };
    // The parts are assigned after the component is added but before a frame runs, so the strip
    // finds them in place when it starts.
    auto& strip = obj.addComponent<UserInformation>();
    strip.userName = label("UserName");
    strip.uerCoins = label("UserCoins");
    strip.coinDeduct = label("CoinDeduct");
    strip.daysText = label("Days");
    strip.monthText = label("Month");
    strip.eventText = label("Event");
    strip.profile = scene.createObject("Picture", &obj.transform())
                        .addComponent<ui::Image>()
                        .handleAs<ui::Image>();
    strip.daysBg = scene.createObject("Badge", &obj.transform())
                       .addComponent<ui::Image>()
                       .handleAs<ui::Image>();
    // These sprites have a name and no texture. The badge tests tell the two backgrounds apart by
    // name alone.
    strip.spriteWithDay = std::make_shared<engine::Sprite>(engine::Sprite{"day", nullptr});
    strip.spriteWithEvent = std::make_shared<engine::Sprite>(engine::Sprite{"event", nullptr});
    auto& animated = scene.createObject("CoinAnim", &obj.transform());
    auto& animation = animated.addComponent<fx::Animation>();
    // With automatic play off, a playing animation can only mean that the strip started it for a
    // deduction.
    animation.playAutomatically = false;
    auto clip = std::make_shared<fx::AnimationClip>("deduct");
    clip->setCurve("", "localScale.x", fx::AnimationCurve::linear(0, 1, 1, 2));
    animation.setClip(clip);
    strip.coinAnimation = animation.handleAs<fx::Animation>();
    auto& panel = scene.createObject("Loading", &obj.transform());
    strip.loadingPanel = panel.handle();
    return strip;
  }
  // Changes the address in the local record and keeps the rest, so the id and the database key
  // stay valid. Call it before the strip's first frame, which is when the tests expect the
  // download to begin.
  void withPicture(const std::string& url) {
    User u = UserRepo::getUser();
    u.userImageUrl = url;
    UserRepo::saveUser(u);
  }

  // Not owned: it points into the scene, and SetUp assigns it before a test body runs.
  ui::RectTransform* canvas = nullptr;
};

// The first badge comes from the strip's own start. The later ones come from direct UpdateDayUI
// calls after the clock is moved, with no frame in between, so the labels must change inside the
// call.
TEST_F(ProfileTest, TheBadgeShowsTheCountdownOrTheFestivalDay) {
  engine::DeviceClock::set(at("2020-10-20T10:00:00"));
  auto& strip = makeStrip();
  tick();
  EXPECT_EQ(UserInformation::Instance.get(), &strip);
  EXPECT_EQ(textOf("Days"), "05");
  EXPECT_EQ(textOf("Event"), "Days to go");
  EXPECT_EQ(textOf("Month"), "");
  EXPECT_EQ(strip.daysBg->sprite()->name, "day");
  EXPECT_FALSE(ui::findUiElement(scene, "Loading")->activeSelf()) << "the loading panel hides";

  engine::DeviceClock::set(at("2020-11-15T10:00:00"));
  strip.UpdateDayUI();
  EXPECT_EQ(textOf("Days"), "15");
  EXPECT_EQ(textOf("Event"), "Glimora");
  EXPECT_EQ(textOf("Month"), "NOV");
  EXPECT_EQ(strip.daysBg->sprite()->name, "event");
  EXPECT_TRUE(UserInformation::isDiwaliOver);
  // Moving the clock back from 15 November to 25 October shows that isDiwaliOver is worked out
  // anew on an update and does not stay set once it has been true.
  engine::DeviceClock::set(at("2020-10-25T10:00:00"));
  strip.UpdateDayUI();
  EXPECT_EQ(textOf("Event"), "Dussehra");
  EXPECT_FALSE(UserInformation::isDiwaliOver);

  // The panel was hidden when the strip started, so one toggle must show it.
  strip.ToggleLoadingPanel();
  EXPECT_TRUE(ui::findUiElement(scene, "Loading")->activeSelf());
}

// Two ways for a balance to fall are compared. A change written straight to the cloud updates the
// number alone, while a deduction made through UserRepo also fills the "-N" label and starts the
// animation.
TEST_F(ProfileTest, BalanceChangesRefreshTheStripAndDeductionsAreMarked) {
  auto& strip = makeStrip();
  tick();
  EXPECT_EQ(textOf("UserName"), "Guest") << "an anonymous player";
  EXPECT_EQ(textOf("UserCoins"), "1000");

  // Another device spends coins: the balance follows, without a "-N".
  write("user_data/u1/" + key + "/coins", 900);
  // The new value arrives through the database listener some frames later, so the label is polled.
  // Waiting here also brings the local balance to 900 before the deduction below starts from it:
  // 900 - 150 = 750.
  ASSERT_TRUE(tickUntil([&] { return textOf("UserCoins") == "900"; }));
  EXPECT_EQ(textOf("CoinDeduct"), "");
  EXPECT_FALSE(strip.coinAnimation->isPlaying());

  bool paid = false;
  UserRepo::onDeductCoin_SendMessage(150, [&] { paid = true; });
  ASSERT_TRUE(tickUntil([&] { return paid; }));
  EXPECT_EQ(textOf("UserCoins"), "750");
  EXPECT_EQ(textOf("CoinDeduct"), "-150");
  EXPECT_TRUE(strip.coinAnimation->isPlaying());
}

TEST_F(ProfileTest, SharingRewardsAreCreditedAndHideTheirButton) {
  makeStrip();
  auto& rewardButton = scene.createObject("RewardButton", &canvas->transform());
  tick();
  bool done = false;
  // The credit is asynchronous: the button is checked straight after the call, with no frame run,
  // and must still be visible. It hides once the commit is confirmed, with 1000 + 500 = 1500 in
  // the cloud.
  UserInformation::Instance->GiveCoinsToUser(500, rewardButton.handle(), [&] { done = true; });
  EXPECT_TRUE(rewardButton.activeSelf()) << "not before the coins are in";
  ASSERT_TRUE(tickUntil([&] { return done; }));
  EXPECT_FALSE(rewardButton.activeSelf());
  EXPECT_EQ(cloudCoins(), 1500);
}

TEST_F(ProfileTest, AVideoIsSharedToTheChosenAppWithTheConfiguredText) {
  auto& rc = cloud::RemoteConfig::defaultInstance();
  // The share text comes from remote configuration, so the built-in defaults are loaded first to
  // give the key a value.
  rc.setDefaults(RemoteConfigRepo::defaultValues());
  auto& strip = makeStrip();
  tick();
  const auto video = dir / "fshow_2020_10_20_10_00_00_000.mp4";
  writeFile(video, "mp4 bytes");
  strip.ShareVideo(video.string(), "com.whatsapp");
  auto shares = eventsOfKind("share");
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0]["subject"], "Glimora");
  EXPECT_EQ(shares[0]["title"], "Glimora");
  EXPECT_EQ(shares[0]["text"], rc.getString("ios_share_message"));
  // The comparison with the configured text would also pass if both were empty, so the text is
  // checked for content separately.
  EXPECT_FALSE(shares[0]["text"].get<std::string>().empty());
  EXPECT_EQ(shares[0]["package"], "com.whatsapp");
  EXPECT_EQ(shares[0]["file"], video.string());

  // A path with no file behind it must stop before the share call: the count stays at the one
  // event from above and the reason is logged.
  strip.ShareVideo((dir / "gone.mp4").string(), "com.whatsapp");
  EXPECT_EQ(eventsOfKind("share").size(), 1u);
  EXPECT_TRUE(logged("video not shared: the file"));
}

TEST_F(ProfileTest, TheDussehraViewOpensUnlessAFireworkIsBurning) {
  if (!engine::SceneRegistry::byIndex(1)) {
    engine::SceneRegistry::add(1, "DussehraForTest", [](engine::Scene&) {});
  }
  auto& strip = makeStrip();
  auto& rt =
      scene.createObject("ViewDussehra", &canvas->transform()).addComponent<ui::RectTransform>();
  // tapUi refuses an element that is off screen or covered, so the button is given a real area to
  // hit.
  rt.setSizeDelta({200, 200});
  rt.object().addComponent<ui::Image>();
  // The listener holds a handle and tests it on each tap, so a tap after the strip is destroyed
  // does nothing instead of reaching a dead object.
  rt.object().addComponent<ui::Button>().addListener([s = strip.handleAs<UserInformation>()] {
    if (s) s->View_Dussehra_Manual_Select_ByUser(true);
  });
  // Placement keeps the running flag the strip reads, from the firework manager's events.
  scene.createObject("Placement").addComponent<PlaceObjectWithScrollSelect>();
  tick();
  // The same tap is made twice and the firework events alone decide the result. While one burns,
  // the tap is logged but the scene stays; after the end event it switches to index 1.
  engine::EventTestAccess::raise(ARFireworksManager::OnFireworkStartedEvent);
  tapUi("ViewDussehra");
  EXPECT_TRUE(logged("User Tap to view Dussehra"));
  EXPECT_NE(scene.activeSceneIndex(), 1);
  engine::EventTestAccess::raise(ARFireworksManager::OnFireworkEndEvent);
  tapUi("ViewDussehra");
  EXPECT_EQ(scene.activeSceneIndex(), 1);
}

class ProfilePictureTest : public ProfileTest {
 protected:
  // Encodes a small opaque picture whose red value is the pixel index times 30. For 4 by 2 the
  // reds run from 0 to 210, so the eight pixels all differ and a swapped row or column would show.
  // From index 9 on, the value wraps past 255.
  static std::string png(int w, int h) {
    engine::Texture t;
    t.width = w;
    t.height = h;
    for (int i = 0; i < w * h; ++i)
      t.rgba.insert(t.rgba.end(), {static_cast<std::uint8_t>(i * 30), 80, 160, 255});
    auto bytes = media::encodePng(t);
    return std::string(bytes.begin(), bytes.end());
  }
  testing::LocalHttpServer server;
};

TEST_F(ProfilePictureTest, TheDownloadedPictureIsShownAndKeptAsPng) {
  // The strip adds "?sz=500" to the stored address, so the route includes it while withPicture
  // gets the plain one. The path ends in .jpg but the body is PNG.
  server.route("/a/photo.jpg?sz=500", 200, png(4, 2), {{"Content-Type", "image/png"}});
  withPicture(server.url("/a/photo.jpg"));
  auto& strip = makeStrip();
  tick();
  ASSERT_TRUE(tickUntil([&] { return strip.profile->sprite() != nullptr; }));
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/a/photo.jpg?sz=500"});
  const auto& shown = strip.profile->sprite();
  EXPECT_EQ(shown->width, 4.0f);
  EXPECT_EQ(shown->height, 2.0f);
  ASSERT_TRUE(shown->texture);

  const auto file = dir / "u1.png";
  ASSERT_TRUE(std::filesystem::exists(file));
  // PNG is lossless, so decoding the kept file must give exactly the pixels on screen.
  std::string bytes = readFile(file);
  auto kept = media::decodeImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rgba, shown->texture->rgba);
}

// Two cases fail after a request, one by status and one by content. The other two are refused by
// their scheme before a connection is made. In each, the sprite stays null and no file appears.
TEST_F(ProfilePictureTest, AFailedOrRefusedPictureLeavesThePlaceholderAndWritesNothing) {
  struct Case {
    std::string url;
    const char* why;
  };
  server.route("/broken?sz=500", 200, "this is not a picture");
  for (const Case& c : {
           Case{server.url("/missing"), "the server answered HTTP 404"},
           Case{server.url("/broken"), "not a picture of a known format"},
           Case{"ftp://127.0.0.1/picture.png", "not an http or https address"},
           Case{"file:///etc/passwd", "not an http or https address"},
       }) {
    // The last two cases expect the same message, so the trace is emptied first; otherwise the
    // third case's line could satisfy the fourth.
    events.clear();
    withPicture(c.url);
    auto& strip = makeStrip();
    tick();
    ASSERT_TRUE(tickUntil([&] { return logged(c.why); })) << c.url;
    EXPECT_EQ(strip.profile->sprite(), nullptr) << c.url;
    EXPECT_FALSE(std::filesystem::exists(dir / "u1.png")) << c.url;
    // The old strip is removed, and a frame run, before the next round builds another, so two
    // strips never answer for the same player.
    scene.destroy(strip.object());
    tick();
  }
  EXPECT_EQ(server.requests(), 2) << "the refused addresses were never asked";
}

}  // namespace
}  // namespace glimora
