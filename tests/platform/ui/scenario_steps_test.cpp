// The interface's scenario steps, run through the scenario runner: tap_ui by path and name,
// its refusals, and drag.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/UiScenarioSteps.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Runs short JSON scenarios against a small interface scene and checks the runner's verdict and
// exact error text. buildScene is registered under a scene name, and each call to run starts that
// scene, plays the steps and returns the result. The scene makes its effects visible to the steps:
// clicks on Ok are counted into a label, and scroll movement is written to the log. The expected
// messages contain names, paths and screen positions from buildScene, so moving or renaming an
// element there means changing them too.
RectTransform& place(engine::Scene& scene, RectTransform& parent, const std::string& name,
                     Vec2 anchored, Vec2 size, bool image = true) {
  auto& obj = scene.createObject(name, &parent.transform());
  auto& rt = obj.addComponent<RectTransform>();
  rt.setSizeDelta(size);
  rt.setAnchoredPosition(anchored);
  if (image) obj.addComponent<Image>();
  return rt;
}

void buildScene(engine::Scene& scene) {
  RectTransform& canvas = *scene.createObject("Canvas").addComponent<Canvas>().rectTransform();
  RectTransform& panel = place(scene, canvas, "Panel", {0, 300}, {800, 400}, false);
  // Count ends above the panel's centre and Ok below it (y 1320 to 1400 and 1100 to 1220), which
  // leaves the panel's own centre (540, 1260) free of targets for the refusal test.
  auto& count =
      place(scene, panel, "Count", {0, 100}, {400, 80}, false).object().addComponent<Text>();
  RectTransform& okRect = place(scene, panel, "Ok", {0, -100}, {300, 120});
  auto& ok = okRect.object().addComponent<Button>();
  place(scene, okRect, "Caption", {0, 0}, {200, 60}, false).object().addComponent<Text>();
  // The counter is shared with the listener because it has to outlive this function. The label is
  // captured by reference and belongs to the same scene as the button.
  auto clicks = std::make_shared<int>(0);
  ok.addListener([clicks, &count] { count.setText(std::to_string(++*clicks)); });
  place(scene, panel, "Hidden", {300, -100}, {100, 100}).object().setActive(false);
  place(scene, canvas, "Under", {0, -200}, {200, 200}).object().addComponent<Button>();
  // Created after Under at the same centre and larger, so it draws on top and hides Under
  // completely.
  place(scene, canvas, "Cover", {0, -200}, {300, 300});
  place(scene, canvas, "Away", {2000, 0}, {100, 100});

  RectTransform& view = place(scene, canvas, "View", {0, -700}, {1000, 300});
  auto& scroll = view.object().addComponent<ScrollRect>();
  // Without edges or inertia the content follows the finger one to one, which makes the logged
  // positions exact.
  scroll.setMovementType(ScrollRect::MovementType::Unrestricted);
  scroll.setInertia(false);
  RectTransform& content = place(scene, view, "Content", {0, 0}, {3000, 300}, false);
  scroll.setContent(&content);
  scroll.onValueChanged.subscribe([&content](Vec2) {
    // The cast drops the fraction, so the log holds whole pixels such as -300.
    engine::Log::line("content at " +
                      std::to_string(static_cast<int>(content.anchoredPosition().x)));
  });
}

class UiStepsTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. Both registrations have to be in place before run,
  // which names the scene as its start scene.
  static void SetUpTestSuite() {
    registerUiScenarioSteps();
    engine::SceneRegistry::add(42, "UiSteps", buildScene);
  }
  host::RunResult run(nlohmann::json steps) {
    nlohmann::json scenario = {{"start_scene", "UiSteps"}, {"steps", std::move(steps)}};
    host::RunOptions options;
    // One folder per test and process: tests may run side by side.
    options.dataDir =
        std::filesystem::temp_directory_path() /
        ("glimora-ui-steps-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
         std::to_string(::getpid()));
    options.fresh = true;
    auto result = host::runScenario(scenario, options);
    // The folder is removed as soon as the run ends; the tests look only at the returned result.
    std::filesystem::remove_all(*options.dataDir);
    return result;
  }
};

TEST_F(UiStepsTest, TapUiTapsByPathAndByName) {
  // Caption has no button of its own, yet tapping it counts as a click on Ok. The final 3 shows
  // that all three taps arrived.
  auto r = run(nlohmann::json::parse(R"([
    {"tap_ui": "Canvas/Panel/Ok"},
    {"expect": {"k": "ui", "op": "text", "path": "Canvas/Panel/Count", "value": "1"}},
    {"tap_ui": "Ok"},
    {"tap_ui": "Canvas/Panel/Ok/Caption"},
    {"expect": {"k": "ui", "op": "text", "value": "3"}}
  ])"));
  EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(UiStepsTest, TapUiRefusesWhatAPlayerCouldNotTap) {
  struct Case {
    nlohmann::json step;
    std::string error;
  };
  // In these initialisers a pair starting with a string becomes a JSON object member, while {540,
  // 260} becomes an array, that is, a point. EventSystem is not created by buildScene but is
  // present in the run.
  const Case cases[] = {
      {{{"tap_ui", "Nope"}}, "step 1 (tap_ui): no object named 'Nope'"},
      {{{"tap_ui", "Canvas/Nope"}}, "step 1 (tap_ui): no object at 'Canvas/Nope'"},
      {{{"tap_ui", "Hidden"}}, "step 1 (tap_ui): 'Canvas/Panel/Hidden' is inactive"},
      {{{"tap_ui", "Under"}},
       "step 1 (tap_ui): 'Canvas/Under' is covered by 'Canvas/Cover' at (540, 760)"},
      {{{"tap_ui", "Away"}},
       "step 1 (tap_ui): 'Canvas/Away' is off screen: its centre is at (2540, 960)"},
      {{{"tap_ui", "Panel"}},
       "step 1 (tap_ui): 'Canvas/Panel' does not take taps: nothing at its centre (540, 1260) is "
       "a ray-cast target"},
      {{{"tap_ui", "EventSystem"}},
       "step 1 (tap_ui): 'EventSystem' is not an interface element (it has no RectTransform)"},
      {{{"tap_ui", 5}}, "step 1 (tap_ui): the element to tap must be text, not 5"},
      {{{"drag", {540, 260}}}, "step 1 (drag): needs \"to\": the point or element to drag to"},
      {{{"drag", "Nope"}, {"to", {1, 1}}},
       "step 1 (drag): the start of the drag: no object named 'Nope'"},
      {{{"drag", {1, 1}}, {"to", {2, 2}}, {"for", 0}}, "step 1 (drag): 'for' must be above zero"},
  };
  for (const auto& c : cases) {
    // Each case gets a scenario of its own with one step, which is why every message begins with
    // step 1.
    auto r = run(nlohmann::json::array({c.step}));
    EXPECT_FALSE(r.ok) << c.step.dump();
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(UiStepsTest, DragMovesAScrollViewWithTheFinger) {
  // The first drag moves the content by 240 - 540 = -300. The second starts at the view's centre,
  // x 540, and adds 100, giving -200. It also leaves out the duration, which is optional.
  auto r = run(nlohmann::json::parse(R"([
    {"drag": [540, 260], "to": [240, 260], "for": 0.25},
    {"expect": {"k": "log", "text": "content at -300"}},
    {"drag": "Canvas/View", "to": [640, 260]},
    {"expect": {"k": "log", "text": "content at -200"}}
  ])"));
  EXPECT_TRUE(r.ok) << r.error;
}

}  // namespace
}  // namespace glimora::ui::testing
