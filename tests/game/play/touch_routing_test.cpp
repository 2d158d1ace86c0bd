// A tap on any control of a game screen stays with the interface: in the Dussehra scene it
// launches no sky shot (and publishes none), in the Diwali scene it places, lights and launches
// nothing. Each control is tapped in a run of its own, so what one control opens cannot hide the
// next one, and tapped again while it is still there (the record button starts, then stops).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backend/RemoteConfigRepo.h"
#include "content/Content.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/UiScenarioSteps.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRaycaster.h"

namespace glimora {
namespace {

using nlohmann::json;

struct Control {
  std::string path;
  engine::Vec2 point;
};

bool takesTaps(engine::SceneObject& obj) {
  for (auto& c : obj.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (dynamic_cast<ui::PointerClickHandler*>(c.get()) ||
        dynamic_cast<ui::PointerDownHandler*>(c.get()) || dynamic_cast<ui::DragHandler*>(c.get()))
      return true;
  }
  return false;
}

// Every element that answers taps or drags and can be tapped now (on screen, not covered),
// in hierarchy order. `skip` names the elements that stand for the world itself.
std::vector<Control> tappableControls(engine::Scene& scene, const std::vector<std::string>& skip) {
  std::vector<Control> out;
  std::function<void(engine::SceneObject&)> walk = [&](engine::SceneObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const std::string& name : skip)
      if (o.name() == name) return;
    auto* rect = o.getComponent<ui::RectTransform>();
    if (rect && takesTaps(o)) {
      const engine::Vec2 p = rect->worldCenter();
      auto hit = ui::UiRaycaster::raycast(scene, p);
      const bool mine =
          hit && (hit->object == &o || hit->object->transform().isChildOf(o.transform()));
      if (mine && p.x >= 0 && p.y >= 0 && p.x <= static_cast<float>(engine::Screen::width()) &&
          p.y <= static_cast<float>(engine::Screen::height()))
        out.push_back({o.path(), p});
    }
    for (engine::Transform* c : o.transform().children())
      walk(c->object());
  };
  for (engine::SceneObject* root : scene.rootObjects())
    walk(*root);
  return out;
}

class TouchRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content::registerAll();
    dir = std::filesystem::temp_directory_path() /
          ("glimora-touch-routing-" + std::to_string(::getpid()));
    static bool registered = false;
    if (!registered) {
      registered = true;
      host::ScenarioSteps::add("count_from_here", [](host::StepContext&) { counting() = true; });
      host::ScenarioSteps::add("list_controls", [](host::StepContext& ctx) {
        listed() = tappableControls(ctx.host.scene(), skipped());
      });
      // A second tap on the same spot, when the same control is still the one there (a button
      // that opened a popup is covered by it: tapping the popup there is another test).
      host::ScenarioSteps::add("tap_again", [](host::StepContext& ctx) {
        const engine::Vec2 p = ctx.point(ctx.value().at("point"), "the point");
        const std::string path = ctx.value().at("path").get<std::string>();
        auto hit = ui::UiRaycaster::raycast(ctx.host.scene(), p);
        for (engine::SceneObject* o = hit ? hit->object : nullptr; o;
             o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
          if (o->path() != path) continue;
          ctx.host.touchDown(p);
          ctx.host.frame();
          ctx.host.touchUp();
          ctx.host.frame();
          return;
        }
      });
      // The values a start at the home scene would have installed, with the given changes.
      host::ScenarioSteps::addTopLevel("remote_defaults", 40, [](host::TopLevelContext& ctx) {
        cloud::Defaults values = RemoteConfigRepo::defaultValues();
        for (const auto& item : ctx.value.items()) {
          const std::string key = item.key();
          std::erase_if(values, [&](const auto& entry) { return entry.first == key; });
          values.emplace_back(key, item.value().get<bool>());
        }
        cloud::RemoteConfig::defaultInstance().setDefaults(values);
      });
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static std::vector<Control>& listed() {
    static std::vector<Control> controls;
    return controls;
  }
  static std::vector<std::string>& skipped() {
    static std::vector<std::string> names;
    return names;
  }

  static bool& counting() {
    static bool on = false;
    return on;
  }

  // Runs `scenario` with `steps` after its own; returns the world actions traced during
  // `steps` (the set-up may act on the world: a bomb placed, ready to light).
  std::vector<std::string> run(json scenario, const json& steps,
                               const std::function<bool(const json&)>& worldAction) {
    scenario["steps"].push_back({{"count_from_here", true}});
    for (const auto& s : steps)
      scenario["steps"].push_back(s);
    host::RunOptions options;
    options.dataDir = dir;
    options.fresh = true;
    std::vector<std::string> actions;
    counting() = false;
    options.onEvent = [&](const json& e) {
      if (counting() && worldAction(e)) actions.push_back(e.dump());
    };
    host::RunResult result = host::runScenario(scenario, options);
    EXPECT_TRUE(result.ok) << result.error;
    return actions;
  }

  // Taps every control of the screen the set-up ends on, each in a fresh run, and expects no
  // world action; returns how many controls were tapped.
  std::size_t tapEveryControl(const json& scenario, const std::vector<std::string>& skip,
                              const std::function<bool(const json&)>& worldAction) {
    skipped() = skip;
    listed().clear();
    EXPECT_TRUE(run(scenario, json::array({json{{"list_controls", true}}}), worldAction).empty())
        << "the set-up itself acted on the world";
    const std::vector<Control> controls = listed();
    for (const Control& c : controls) {
      const json tap = {{"tap", {c.point.x, c.point.y}}};
      const json again = {{"tap_again", {{"point", {c.point.x, c.point.y}}, {"path", c.path}}}};
      auto actions =
          run(scenario, json::array({tap, json{{"advance", 0.6}}, again, json{{"advance", 0.6}}}),
              worldAction);
      EXPECT_TRUE(actions.empty())
          << "a tap on " << c.path
          << " reached the world: " << (actions.empty() ? "" : actions.front());
    }
    return controls.size();
  }

  std::filesystem::path dir;
};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A sky shot or fire show launched, or a launch published to other players.
bool dussehraLaunch(const json& e) {
  const std::string kind = e.value("k", "");
  if (kind == "analytics") return e.value("name", "") == "fire_show_played";
  if (kind == "db") return startsWith(e.value("path", ""), "events/");
  if (kind == "object" && e.value("op", "") == "create") {
    const std::string path = e.value("path", "");
    return path.find('/') == std::string::npos &&
           (path.find("Rocket_") != std::string::npos || path == "FireShow");
  }
  return false;
}

// The Dussehra scene once the effigy is found, on the given sky-shot family, with the chat
// on and a greeting received; `then` opens more of the screen.
json dussehraScene(const json& then = json::array()) {
  json steps = json::array({json{{"advance", 7.5}},
                            // Someone near greets the player: the received list has an entry.
                            json{{"db_set",
                                  {{"path", "dussehra_chat_message/ttnf/-Kfriend"},
                                   {"value",
                                    {{"user_profile_pic", ""},
                                     {"user_display_name", "Ravi"},
                                     {"user_message", "Happy Dussehra"}}}}}},
                            json{{"advance", 0.5}}});
  for (const auto& step : then)
    steps.push_back(step);
  return {
      {"seed", 15},
      {"fps", 30},
      {"device",
       {{"id", "phone-asha"},
        {"clock", "2020-10-24T18:00:00"},
        {"location", {{"lat", 28.6139}, {"lng", 77.209}, {"heading", 45}}}}},
      {"settings", {{"enableLocationService", true}}},
      {"remote_defaults", {{"chat_visible_dussehra", true}}},
      {"prefs",
       {{"user_geohash", "ttnf"},
        {"tutorial_seen", 2},
        {"pp_dussehra_message",
         R"({"data":[{"message":"Happy Dussehra!","coinValue":5},{"message":"Jai Shri Ram","coinValue":10}]})"}}},
      {"player", {{"coins", 1000}}},
      {"start_scene", 1},
      {"steps", steps}};
}

json tapUi(const std::string& path) {
  return {{"tap_ui", path}};
}

TEST_F(TouchRoutingTest, DussehraControlsLaunchNoSkyShot) {
  // The sky itself launches: the check sees a launch when one happens.
  EXPECT_FALSE(
      run(dussehraScene(), json::array({json{{"tap", {540, 1300}}}}), dussehraLaunch).empty());
  const std::string types = "DussehraCanvas/bottomPanelView/TypeButtons/";
  EXPECT_GE(tapEveryControl(dussehraScene(), {}, dussehraLaunch), 15u);
  // The fire show starts on any tap of the sky; its hint is on screen.
  EXPECT_GE(tapEveryControl(dussehraScene(json::array({tapUi(types + "BT_FireShow")})), {},
                            dussehraLaunch),
            10u);
  // The free-coins popup and the catalogue lie over the screen.
  EXPECT_GE(tapEveryControl(dussehraScene(json::array(
                                {tapUi("DussehraCanvas/BT_FreeCoins"), json{{"advance", 1.0}}})),
                            {}, dussehraLaunch),
            2u);
  EXPECT_GE(tapEveryControl(dussehraScene(json::array({tapUi(types + "BT_FireShow/BT_FireShowInfo"),
                                                       json{{"advance", 1.0}}})),
                            {}, dussehraLaunch),
            1u);
}

// A cracker placed or lit, a rocket launched or published.
bool diwaliAction(const json& e) {
  const std::string kind = e.value("k", "");
  if (kind == "analytics") {
    const std::string name = e.value("name", "");
    return startsWith(name, "firework_place_") || startsWith(name, "firework_fire_");
  }
  if (kind == "db") return startsWith(e.value("path", ""), "events/");
  return false;
}

// The Diwali scene on an item of the carousel, its hint dismissed; `then` goes on from there.
json diwaliScene(const std::string& item, const json& then = json::array()) {
  json steps = json::array({json{{"until",
                                  {{"k", "ui"},
                                   {"op", "text"},
                                   {"path", "Canvas/Carousel/ItemPanel/ItemName"},
                                   {"value", "Phooljhadi"}}},
                                 {"timeout", 2}},
                            tapUi("Canvas/Carousel/Main/Content/" + item), json{{"advance", 2.0}},
                            json{{"tap", {540, 1200}}}, json{{"advance", 0.6}}});
  for (const auto& step : then)
    steps.push_back(step);
  return {
      {"seed", 5},
      {"fps", 30},
      {"device", {{"id", "phone-ravi"}, {"clock", "2020-11-14T19:00:00"}}},
      {"prefs", {{"reset_bonus_data_prefs", 0}, {"show_lantern_unlocked_feature_bonus_popup", 0}}},
      {"remote_defaults", json::object()},
      {"player", {{"coins", 1000}}},
      {"start_scene", "GameScene_Diwali"},
      {"steps", steps}};
}

TEST_F(TouchRoutingTest, DiwaliControlsPlaceLightAndLaunchNothing) {
  // The transparent full-screen button is the sky itself (a tap there launches or lights), and
  // a tap on the one-line hint does what the hint says.
  const std::vector<std::string> world = {"transparent-button", "OneLinePopup"};
  // The floor places and lights: the check sees it when it happens.
  EXPECT_FALSE(
      run(diwaliScene("1_Bomb"), json::array({json{{"tap_world", {0, 0, 2.0}}}}), diwaliAction)
          .empty());
  EXPECT_GE(tapEveryControl(diwaliScene("1_Bomb"), world, diwaliAction), 8u);
  // A bomb stands on the floor, ready to light.
  EXPECT_GE(tapEveryControl(diwaliScene("1_Bomb", json::array({json{{"tap_world", {0, 0, 2.0}}},
                                                               json{{"advance", 0.6}}})),
                            world, diwaliAction),
            8u);
  EXPECT_GE(tapEveryControl(diwaliScene("4_Single Shot Rocket"), world, diwaliAction), 8u);
  // A swipe that starts on the carousel and ends over the floor scrolls and places nothing.
  for (const char* to : {"[540, 1000]", "[540, 700]"}) {
    EXPECT_TRUE(run(diwaliScene("1_Bomb"),
                    json::array({json{{"drag", "Canvas/Carousel/Main/Content/3_Anar"},
                                      {"to", json::parse(to)},
                                      {"for", 0.5}},
                                 json{{"advance", 0.6}}}),
                    diwaliAction)
                    .empty())
        << "a swipe to " << to;
  }
}

}  // namespace
}  // namespace glimora
