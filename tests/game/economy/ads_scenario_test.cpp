// The advert step in a scenario, run by the same runner a user runs, on a small screen with
// the hub, the advert controller and a control that opens the Chakri bonus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "content/ui/EconomyPopupTemplates.h"
#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/PopupManager.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/AdScenarioSteps.h"
#include "platform/host/steps/UiScenarioSteps.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

namespace glimora {
namespace {

// Plays JSON scenarios against a small scene built in code and checks only the run's result, so
// what is expected of adverts, popups and dialogs stands in the steps themselves. run() registers
// the steps and the scene, gives the run a data directory of its own and returns ok and error. One
// test withdraws the advert and then has the next one closed early; the other gives the ad step
// outcomes it refuses and reads the error text.
constexpr int SCENE = 120;

void buildScene(engine::Scene& scene) {
  auto& canvas = *scene.createObject("Canvas").addComponent<ui::Canvas>().rectTransform();
  auto& hub = scene.createObject("PopupManager").addComponent<PopupManager>();
  content::assignPopupManagerReferences(hub, canvas);
  scene.createObject("Ads").addComponent<GoogleAd_Controller_Glimora>();
  auto& open = scene.createObject("OpenChakriBonus", &canvas.transform());
  open.addComponent<ui::RectTransform>().setSizeDelta({300, 150});
  open.addComponent<ui::Image>();
  // The listener holds a handle, not a reference, so a tap after the hub has gone does nothing.
  // The lookup gives an empty optional for a kind without a bonus, and then nothing is opened.
  open.addComponent<ui::Button>().addListener([h = hub.handleAs<PopupManager>()] {
    if (!h) return;
    if (auto data = h->SetBonusPopupDataToShow(ARFireworksType::Chakri, nullptr)) {
      h->OpenBonusPopup(*data);
    }
  });
}

host::RunResult run(const nlohmann::json& steps) {
  ui::registerUiScenarioSteps();
  cloud::registerAdScenarioSteps();
  // run() is called three times in this file, so the scene is added only while its index is still
  // free.
  if (!engine::SceneRegistry::byIndex(SCENE))
    engine::SceneRegistry::add(SCENE, "AdsScreen", buildScene);
  host::RunOptions options;
  // The process id keeps test processes that run side by side out of each other's data.
  options.dataDir = std::filesystem::temp_directory_path() /
                    ("glimora-ads-scenario-" + std::to_string(::getpid()));
  options.fresh = true;
  nlohmann::json scenario = {
      {"settings", {{"ads_load_latency_seconds", 0.5}}}, {"start_scene", SCENE}, {"steps", steps}};
  auto result = host::runScenario(scenario, options);
  std::filesystem::remove_all(*options.dataDir);
  return result;
}

TEST(AdsScenario, ScriptedAdvertsDecideWhatTheRaiseButtonDoes) {
  using nlohmann::json;
  // The steps fix the retry from both sides: 2.8 s after the tap on RaiseButton comes the wait for
  // a request, with 0.3 s more to arrive, which fits a retry at 3 s. The load then takes the 0.5 s
  // set in run(), inside its 1 s limit.
  auto result = run(json::array({
      {{"until", {{"k", "ad"}, {"op", "loaded"}}}, {"timeout", 1}},
      {{"ad", "no_fill"}},
      {{"expect", {{"k", "ad"}, {"op", "withdrawn"}}}},
      {{"tap_ui", "OpenChakriBonus"}},
      {{"advance", 0.4}},
      {{"tap_ui", "RaiseButton"}},
      {{"expect",
        {{"k", "dialog"},
         {"op", "show"},
         {"title", "Glimora"},
         {"message", "Sorry no ad to show. Please try after few seconds"}}}},
      {{"expect", {{"k", "popup"}, {"op", "hide"}, {"kind", "PopupBonus"}}}},
      {{"advance", 2.8}},
      {{"expect_not", {{"k", "ad"}, {"op", "no_fill"}}}},
      {{"until", {{"k", "ad"}, {"op", "request"}}}, {"timeout", 0.3}},
      {{"until", {{"k", "ad"}, {"op", "loaded"}}}, {"timeout", 1}},
      {{"ad", "close"}},
      {{"tap_ui", "OpenChakriBonus"}},
      {{"advance", 0.4}},
      {{"tap_ui", "RaiseButton"}},
      {{"until", {{"k", "analytics"}, {"name", "ad_reward_impression"}}}, {"timeout", 1}},
      {{"until", {{"k", "ad"}, {"op", "close"}}}, {"timeout", 5}},
      {{"expect_not", {{"k", "ad"}, {"op", "reward"}}}},
      // The popup is still there to be claimed.
      {{"tap_ui", "ClaimButton"}},
  }));
  EXPECT_TRUE(result.ok) << result.error;
}

TEST(AdsScenario, AnUnknownOutcomeIsAClearError) {
  auto result = run(nlohmann::json::array({{{"ad", "skip"}}}));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "step 1 (ad): unknown advert outcome 'skip' (known: complete, close, no_fill, "
            "fail_show)");
  // A number where a name belongs. Only the step prefix is compared, so the rest of the wording
  // may change.
  result = run(nlohmann::json::array({{{"ad", 3}}}));
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("step 1 (ad)"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace glimora
