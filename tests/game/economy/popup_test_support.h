// A game screen for the economy's tests: a signed-in player whose cloud record holds a known
// balance, a scene with a screen canvas, the advert controller, taps on interface elements as
// a player makes them, frames that wait for the database where a coin change must land, and
// the trace collected.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/User.h"
#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/engine/Device.h"
#include "platform/engine/Input.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/host/steps/UiScenarioSteps.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"

namespace glimora::testing {

class EconomyScreenTest : public AccountTest {
 protected:
  static constexpr double DT = 1.0 / 60.0;
  static constexpr double AD_LATENCY = 0.5;
  static constexpr double AD_PLAY = 1.0;

  void SetUp() override {
    AccountTest::SetUp();
    engine::Screen::setSize(1080, 1920);
    engine::Input::reset();
    engine::Settings::set("ads_load_latency_seconds", AD_LATENCY);
    engine::Settings::set("ads_play_seconds", AD_PLAY);
  }

  // A signed-in player whose cloud record holds `coins`, with the local copy in step.
  void signedInWith(std::int64_t coins, const std::string& id = "u1") {
    engine::Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 1);
    UserRepo::Assign_DB_UserRepo("embedded:default");
    User user = UserRepo::getUser();
    user.id = user.deviceId = id;
    UserRepo::SaveUserDB(user);
    ASSERT_TRUE(until([] { return UserRepo::currentUser && !UserRepo::currentUser->key.empty(); }));
    key = UserRepo::currentUser->key;
    userId = id;
    write("user_data/" + id + "/" + key + "/coins", coins);
    UserRepo::getUserFromDB();
    ASSERT_TRUE(until([coins] { return UserRepo::currentUser->coins == coins; }));
  }
  std::int64_t cloudCoins() {
    return read("user_data/" + userId + "/" + key + "/coins").get<std::int64_t>();
  }

  ui::RectTransform& makeCanvas() {
    return *scene.createObject("Canvas").addComponent<ui::Canvas>().rectTransform();
  }
  // The advert controller, started, with its first advert loaded.
  void startAdverts() {
    scene.createObject("Ads").addComponent<GoogleAd_Controller_Glimora>();
    tick();
    ASSERT_TRUE(tickUntil([] {
      return GoogleAd_Controller_Glimora::rewardedAd &&
             GoogleAd_Controller_Glimora::rewardedAd->state() != cloud::RewardedAd::State::Loading;
    }));
  }

  void tick(int frames = 1) {
    for (int i = 0; i < frames; ++i)
      scene.tick(DT);
  }
  void runFor(double seconds) { tick(static_cast<int>(seconds / DT + 0.5)); }
  // Frames until `done` holds. Coin changes wait for the database's disk in real time, so
  // each frame that finds nothing yet gives it a millisecond: the default allows six seconds
  // or more on a slow, busy machine.
  template <class F>
  bool tickUntil(F done, int maxFrames = 6000) {
    for (int i = 0; i < maxFrames && !done(); ++i) {
      tick();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // A tap on the element as a player makes it: it must be on screen and not covered.
  void tapUi(const std::string& nameOrPath) {
    ui::TapTarget target = ui::tapTargetOf(scene, nameOrPath);
    ASSERT_EQ(target.error, "") << nameOrPath;
    touch(target.point, engine::TouchPhase::Began);
    touch(target.point, engine::TouchPhase::Ended);
  }
  void touch(engine::Vec2 p, engine::TouchPhase phase) {
    engine::InputSnapshot s;
    s.touches.push_back({0, p, engine::Vec2(0.0f), phase});
    engine::Input::queue(s);
    tick();
  }

  // The text of the label on the object named `name` (first found), or "<missing>".
  std::string textOf(const std::string& name) {
    engine::SceneObject* obj = ui::findUiElement(scene, name);
    ui::Text* t = obj ? obj->getComponent<ui::Text>() : nullptr;
    return t ? t->text() : "<missing>";
  }

  // Popup trace events of a kind and operation.
  std::vector<nlohmann::json> popups(const std::string& kind, const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (auto& e : eventsOfKind("popup"))
      if (e["kind"] == kind && e["op"] == op) out.push_back(e);
    return out;
  }
  std::vector<nlohmann::json> adEvents(const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (auto& e : eventsOfKind("ad"))
      if (e["op"] == op) out.push_back(e);
    return out;
  }

  engine::Scene scene;
  std::string key;
  std::string userId;
};

}  // namespace glimora::testing
