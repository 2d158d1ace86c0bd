// The Dussehra scene controller's tap loop: which taps the interface keeps, the family and
// position chosen over the event bus, and the fire show that runs once at a time for 360 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/DussehraScene.h"
#include "platform/cloud/Analytics.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventBus.h"
#include "platform/fx/ClipSynth.h"
#include "play/GameController.h"

namespace glimora {
namespace {

// Sets up a minimal Dussehra scene and a log of the events its controller sends. Members are built
// in declaration order, so the statics are reset and the clips and content registered before the
// scene and its components exist. The constructor then hands the controller its music object and
// show template, subscribes to three events, runs one frame and reports the game screen as loaded,
// which enables taps. Tests choose the family and position by publishing on the event bus, tap by
// queuing a touch for the next frame, and read the controller's last created objects.
struct GameControllerTest : ::testing::Test {
  struct CleanSlate {
    CleanSlate() {
      engine::Statics::resetAll();
      engine::Input::reset();
      engine::Log::setEchoToStderr(false);
      engine::Screen::setSize(1080, 1920);
      fx::registerDefaultClips();
      content::registerDussehraScene();
    }
    // The first member is destroyed last, so log echoing comes back after the scene and its
    // components are gone.
    ~CleanSlate() { engine::Log::setEchoToStderr(true); }
  } cleanSlate;
  engine::Scene scene;
  engine::SceneObject& origin = scene.createObject("AR Session Origin");
  ar::ARSessionOrigin& ar = origin.addComponent<ar::ARSessionOrigin>();
  engine::SceneObject& music = scene.createObject("Music");
  GameController& game = origin.addComponent<GameController>();
  std::vector<std::string> sent;
  std::vector<std::uint64_t> subscriptions;

  GameControllerTest() {
    // The music starts inactive, so finding it active later shows that a fire show switched it on.
    music.setActive(false);
    game.musicObject = music.handle();
    game.fullShowObject = content::fireShowTemplate();
    // The three events go into one list in order of arrival, so tests can check their order as
    // well as their number.
    for (const char* name : {"fire_show_started", "fire_show_removed", "remove_fireshow_helper"}) {
      subscriptions.push_back(engine::EventBus::subscribe<std::string>(
          name, [this, name](const std::string&) { sent.push_back(name); }));
    }
    tick();
    game.gameScreenLoaded();
  }
  ~GameControllerTest() override {
    // The listeners capture this fixture, while the event bus is static and outlives it. Left
    // subscribed, they would write into a destroyed object at the next publish.
    for (auto id : subscriptions)
      engine::EventBus::removeListener(id);
  }
  void tick(int frames = 1) {
    for (int i = 0; i < frames; ++i)
      scene.tick(1.0f / 60.0f);
  }
  void tap(float x, float y) {
    engine::InputSnapshot input;
    input.touches.push_back(engine::Touch{0, {x, y}, {0, 0}, engine::TouchPhase::Began});
    // The touch is queued first and the tick then consumes it, so a tap's effects are visible as
    // soon as tap returns.
    engine::Input::queue(input);
    tick();
  }
  static engine::Touch touchAt(float y) {
    return engine::Touch{0, {540.0f, y}, {0, 0}, engine::TouchPhase::Began};
  }
};

TEST_F(GameControllerTest, TapsOnTheControlsOrUnderAPanelBelongToTheInterface) {
  // The bottom 29 % of 1920 px is 556.8 px.
  EXPECT_TRUE(game.IsTapConsumedByOtherObject(touchAt(10.0f)));
  EXPECT_TRUE(game.IsTapConsumedByOtherObject(touchAt(556.0f)));
  EXPECT_FALSE(game.IsTapConsumedByOtherObject(touchAt(557.0f)));
  EXPECT_FALSE(game.IsTapConsumedByOtherObject(touchAt(1800.0f)));
  // A panel added twice and removed once frees the view.
  engine::EventBus::publish("panel_added", "Tutorial");
  engine::EventBus::publish("panel_added", "Tutorial");
  // The same point was free a moment ago, so the panel alone accounts for the tap being kept.
  EXPECT_TRUE(game.IsTapConsumedByOtherObject(touchAt(1800.0f)));
  engine::EventBus::publish("panel_removed", "Tutorial");
  EXPECT_FALSE(game.IsTapConsumedByOtherObject(touchAt(1800.0f)));
}

TEST_F(GameControllerTest, ChangingTheFamilyResetsThePosition) {
  engine::EventBus::publish("firework_selected_position", 4);
  EXPECT_EQ(game.selectedFireworkId, 4);
  engine::EventBus::publish("firework_type_changed", FireworkType::MultiShotSkyRocket);
  EXPECT_EQ(game.selectedFireWorkType, FireworkType::MultiShotSkyRocket);
  // A position is an index into one family's rockets, so it means nothing in another family.
  // Publishers must therefore send the family first and the position after it; the reverse order
  // would lose the position.
  EXPECT_EQ(game.selectedFireworkId, 0);
}

TEST_F(GameControllerTest, TapsLaunchNothingUntilTheGameScreenHasLoaded) {
  // This undoes the enabling done in the fixture's constructor. The tap below lands clear of the
  // controls, so the disabled state is what stops it.
  game._isFireworksEnable(false);
  engine::EventBus::publish("firework_type_changed", FireworkType::FireShow);
  tap(540.0f, 1500.0f);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(game.lastCreatedFireshowObject);
}

TEST_F(GameControllerTest, FireShowRunsOnceAtATimeAndIsRemovedAfter360Seconds) {
  engine::EventBus::publish("firework_type_changed", FireworkType::FireShow);
  // With the helper on screen, the tap that starts the show also removes it, and the removal is
  // sent before the start.
  engine::EventBus::publish("fire_show_helper_shown", "");
  tap(540.0f, 300.0f);  // on the controls: nothing
  EXPECT_TRUE(sent.empty());
  tap(540.0f, 1500.0f);
  ASSERT_TRUE(game.lastCreatedFireshowObject);
  EXPECT_EQ(sent, (std::vector<std::string>{"remove_fireshow_helper", "fire_show_started"}));
  EXPECT_TRUE(music.activeSelf());
  // The raw pointer identifies this particular show, so a replacement created by the second tap
  // would be noticed.
  engine::SceneObject* show = game.lastCreatedFireshowObject.get();
  EXPECT_FLOAT_EQ(show->transform().position().z, 100.0f) << "100 m ahead of the player";
  tick(60);
  tap(540.0f, 1500.0f);  // a second tap during the show
  EXPECT_EQ(game.lastCreatedFireshowObject.get(), show);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "fire_show_started"), 1);
  // That is 21480 frames. With the 60 before and the second tap's own frame, the show is about 359
  // s old here, and the 120 frames that follow take it to about 361 s, past its end.
  tick(static_cast<int>(358.0 * 60.0));
  EXPECT_TRUE(game.lastCreatedFireshowObject) << "still running before 360 s";
  tick(120);
  EXPECT_FALSE(game.lastCreatedFireshowObject);
  EXPECT_FALSE(music.activeSelf());
  EXPECT_EQ(sent.back(), "fire_show_removed");
  tap(540.0f, 1500.0f);  // a new show may start now
  EXPECT_TRUE(game.lastCreatedFireshowObject);
}

TEST_F(GameControllerTest, SkyRocketTapLaunchesTheSelectedTemplateFromTheCamera) {
  // The order of the list gives the positions: 0 is the bow rocket and 1 the finish rocket.
  game.fireworksData[FireworkType::MultiShotSkyRocket] = {content::bowRocketTemplate(),
                                                          content::finishRocketTemplate()};
  engine::EventBus::publish("firework_type_changed", FireworkType::MultiShotSkyRocket);
  engine::EventBus::publish("firework_selected_position", 1);
  tap(540.0f, 1500.0f);
  ASSERT_TRUE(game.lastCreatedObject);
  EXPECT_EQ(game.lastCreatedObject->name(), "DussehraFinishRocket");
  const engine::Vec3 cam = ar.camera->transform().position();
  EXPECT_LT(glm::distance(game.lastCreatedObject->transform().position(), cam), 0.06f);
  engine::EventBus::publish("firework_selected_position", 7);  // no such rocket: nothing
  auto* before = game.lastCreatedObject.get();
  tap(540.0f, 1500.0f);
  EXPECT_EQ(game.lastCreatedObject.get(), before);
}

// Other players' records are checked before anything is shown for them.
TEST_F(GameControllerTest, SharedRocketsWithoutAUsableRecordAreNotShown) {
  // The family holds a single rocket, so 0 is its one valid position and the cases below lie on
  // either side of it.
  game.fireworksData[FireworkType::SingleShotSkyRocket] = {content::finishRocketTemplate()};
  auto shownRockets = [this] {
    int n = 0;
    for (auto* obj : scene.rootObjects())
      n += obj->name() == "DussehraFinishRocket";
    return n;
  };
  Firework f;
  f.fireworkType = "singleshotskyrocket";  // names match whatever their case
  f.fireworkId = 0;
  f.finalLat = 28.62;
  f.finalLng = 77.21;
  f.heightInMeter = 80.0;
  // Each case damages one field of a valid record. NaN needs its own case because comparisons such
  // as lat < -90 and lat > 90 are both false for it, so a plain range test would let it through.
  struct Case {
    const char* why;
    std::function<void(Firework&)> spoil;
  } bad[] = {
      {"no such family", [](Firework& r) { r.fireworkType = "Volcano"; }},
      {"position past the family", [](Firework& r) { r.fireworkId = 3; }},
      {"negative position", [](Firework& r) { r.fireworkId = -1; }},
      {"latitude not a number", [](Firework& r) { r.finalLat = std::nan(""); }},
      {"longitude out of range", [](Firework& r) { r.finalLng = 190.0; }},
      {"infinite height", [](Firework& r) { r.heightInMeter = INFINITY; }},
  };
  for (const Case& c : bad) {
    Firework r = f;
    // The damage is done to a copy, so one case cannot carry over into the next.
    c.spoil(r);
    game.onFireworkAdded(r);
    EXPECT_EQ(shownRockets(), 0) << c.why;
  }
  // The undamaged record is shown, which proves that the zeros above came from the damaged fields
  // and not from the setup.
  game.onFireworkAdded(f);
  EXPECT_EQ(shownRockets(), 1);
}

}  // namespace
}  // namespace glimora
