// The home screen: fitting the onboarding artwork, the choice of the game scene by the clock
// and the remote flag, the location wait with a fix, and the app objects that outlive it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backend/DataBaseUtils.h"
#include "content/Content.h"
#include "content/HomeScene.h"
#include "economy/GlimoraFirebaseAnalytics.h"
#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/UserInformation.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/host/steps/UiScenarioSteps.h"
#include "platform/location/LocationProvider.h"
#include "platform/media/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "shell/AppManager.h"
#include "shell/HomePage.h"
#include "shell/OnBoardingScreenBg.h"
#include "util/NotificationUtil.h"

namespace glimora {
namespace {

TEST(OnBoardingScreenBgTest, TheScreenShapeChoosesPositionAndSize) {
  struct Case {
    float ratio;
    float y;
    engine::Vec2 size;
  };
  const engine::Vec2 original{500, 600};
  const engine::Vec2 tablet{760, 700};
  for (const Case& c : {
           Case{0.45f, -300, original},  // tall phone
           Case{0.5f, -300, original},   // exactly 0.5 still counts as tall
           Case{0.6f, -250, original},
           // 0.69 as a float is a hair below 0.69: still a phone.
           Case{0.69f, -250, original},
           Case{0.75f, -100, tablet},
       }) {
    engine::Scene scene;
    auto& obj = scene.createObject("Art");
    auto& rt = obj.addComponent<ui::RectTransform>();
    rt.setSizeDelta(original);
    rt.setAnchoredPosition({42, 7});
    OnBoardingScreenBg bg{rt.handleAs<ui::RectTransform>(), tablet, -100, -300, -250};
    OnBoardingScreenBg::fitAll({bg, OnBoardingScreenBg{}}, c.ratio);  // a missing one is skipped
    EXPECT_EQ(rt.anchoredPosition(), (engine::Vec2{42, c.y})) << "ratio " << c.ratio;
    EXPECT_EQ(rt.sizeDelta(), c.size) << "ratio " << c.ratio;
  }
}

class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content::registerAll();
    dir = std::filesystem::temp_directory_path() /
          ("glimora-home-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    host::HeadlessHost::Options o;
    o.dataDir = dir;
    host = std::make_unique<host::HeadlessHost>(o);
  }
  void TearDown() override {
    host.reset();
    cloud::Database::closeAll();
    engine::Settings::reload();
    std::filesystem::remove_all(dir);
  }
  std::vector<int> loadedScenes() const {
    std::vector<int> out;
    for (auto& e : host->events())
      if (e.value("k", "") == "scene") out.push_back(e["index"].get<int>());
    return out;
  }
  bool traced(const std::string& kind, const std::string& field, const nlohmann::json& value) {
    for (auto& e : host->events())
      if (e.value("k", "") == kind && e.contains(field) && e[field] == value) return true;
    return false;
  }

  std::filesystem::path dir;
  std::unique_ptr<host::HeadlessHost> host;
};

// When the game scene opens, by the clock and the remote flag, measured from the default
// burning time 2020-10-25T07:00:00.
TEST_F(HomeTest, TheGameSceneFollowsTheBurningTime) {
  struct Case {
    const char* clock;
    bool dussehraFirst;
    std::vector<int> scenesRightAway;
    std::vector<int> scenesASecondLater;
    bool manualView;
  };
  for (const Case& c : {
           Case{"2020-10-25T07:01:00", false, {0, 1}, {0, 1}, false},
           // 2.13333 minutes is 127999.8 ms: this is the last moment the Dussehra scene opens.
           Case{"2020-10-25T07:02:07.999", false, {0, 1}, {0, 1}, false},
           Case{"2020-10-25T07:02:08", false, {0}, {0, 2}, false},
           Case{"2020-10-25T07:03:00", false, {0}, {0, 2}, false},
           Case{"2020-10-25T07:03:00", true, {0, 1}, {0, 1}, true},
       }) {
    SCOPED_TRACE(std::string(c.clock) + (c.dussehraFirst ? " Dussehra first" : ""));
    TearDown();
    SetUp();
    auto& rc = cloud::RemoteConfig::defaultInstance();
    rc.serveNextFetch({{"is_Dussehra_PrimaryScreen", c.dussehraFirst}});
    host->scene().loadScene(content::HOME_SCENE_INDEX);
    host->advance(0.2);  // the start-up sequence has fetched and activated
    HomePage* home = HomePage::Instance.get();
    ASSERT_NE(home, nullptr);
    engine::DeviceClock::set(*engine::LocalDateTime::parse(c.clock));
    home->loadGameScene();
    host->frame();
    EXPECT_EQ(loadedScenes(), c.scenesRightAway);
    host->advance(1.05);
    EXPECT_EQ(loadedScenes(), c.scenesASecondLater);
    ASSERT_TRUE(AppManager::Instance);
    EXPECT_EQ(AppManager::Instance->isManualSelect_DussehraView, c.manualView);
    // The flag is copied only once the grace time is over.
    EXPECT_EQ(AppManager::Instance->is_Dussehra_PrimaryScreen, c.manualView);
    EXPECT_EQ(engine::Prefs::getInt(HomePage::PREF_ONBOARDING_DONE), 1);
  }
}

TEST_F(HomeTest, APositiveFixIsStoredAndLooksUpItsCell) {
  host->scene().loadScene(content::HOME_SCENE_INDEX);
  HomePage* home = host->scene().findObjectOfType<HomePage>();
  ASSERT_NE(home, nullptr);
  int readings = 0;
  home->locationProviderSource = [&readings]() -> std::optional<HomePage::LocationReading> {
    // No fix for the first two checks, then one at India Gate.
    if (++readings < 3) return std::nullopt;
    return HomePage::LocationReading{28.6, 77.2};
  };
  host->advance(0.9);
  EXPECT_EQ(readings, 2);
  EXPECT_FALSE(engine::Prefs::hasKey("pp_user_lat"));
  host->advance(0.5);
  EXPECT_EQ(readings, 3) << "the wait stops once it has asked";
  EXPECT_EQ(engine::Prefs::getString("pp_user_lat"), "28.6");
  EXPECT_EQ(engine::Prefs::getString("pp_user_long"), "77.2");
  EXPECT_TRUE(traced("prefs", "value", "ttnf")) << "the cell of (28.6, 77.2)";
  EXPECT_TRUE(DataBaseUtils::isRegionDBFind);
  // Asked at the third check, a second after the first.
  const auto start = engine::LocalDateTime::parse("2020-10-20T10:00:01")->toMillis();
  EXPECT_NEAR(static_cast<double>(home->timeSpanRequestDB.toMillis() - start), 50.0, 30.0);
}

// The splash's line and bar while start-up waits for a fix, and a device that has no source
// of a position at all, which cannot get one however long it waits.
TEST_F(HomeTest, TheSplashShowsTheWaitAndADeviceWithoutLocationDoesNotWait) {
  for (bool source : {true, false}) {
    SCOPED_TRACE(source ? "a device that may get a fix" : "a device without a location source");
    TearDown();
    SetUp();
    location::LocationProvider::setHasSource(source);
    host->scene().loadScene(content::HOME_SCENE_INDEX);
    HomePage* home = host->scene().findObjectOfType<HomePage>();
    ASSERT_NE(home, nullptr);
    ui::Image* bar = home->splashProgress.get();
    ASSERT_NE(bar, nullptr);
    host->advance(1.0);
    const float early = bar->fillAmount();
    if (source) {
      EXPECT_FALSE(DataBaseUtils::isRegionDBFind);
      EXPECT_EQ(home->splashStatus->text(), HomePage::STATUS_FINDING_REGION);
      host->advance(4.0);
      EXPECT_GT(bar->fillAmount(), early + 0.2f) << "the bar moves while the wait runs";
      EXPECT_LT(bar->fillAmount(), 1.0f);
      host->advance(4.0);
    } else {
      EXPECT_TRUE(DataBaseUtils::isRegionDBFind) << "asked at the first check";
      EXPECT_TRUE(traced("prefs", "value", "7zzz")) << "the no-fix path: (0, 0)";
      EXPECT_EQ(home->splashStatus->text(), HomePage::STATUS_READY);
      host->advance(1.1);
      EXPECT_TRUE(traced("ui", "path", "Canvas/Onboarding")) << "at the 2 s countdown";
    }
    EXPECT_TRUE(DataBaseUtils::isRegionDBFind);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f);
  }
}

// Google sign-in on a computer: the picker lists the accounts on file and signs in with the
// one clicked; a broken accounts file is reported on the pager and left as it was.
TEST_F(HomeTest, ThePickerSignsInWithAnAccountOnFileOrSaysWhatIsWrong) {
  const auto file = dir / "accounts.json";
  auto write = [&](const std::string& text) {
    std::filesystem::create_directories(dir);
    std::ofstream(file) << text;
  };
  write(R"({"accounts": [{"name": "Asha", "email": "asha@example.com"},
                         {"name": "Ravi", "email": "ravi@example.com"}]})");
  host->scene().loadScene(content::HOME_SCENE_INDEX);
  HomePage* home = host->scene().findObjectOfType<HomePage>();
  ASSERT_NE(home, nullptr);
  host->advance(2.1);
  AccountPicker* picker = home->accountPicker.get();
  ASSERT_NE(picker, nullptr);
  auto element = [&](const std::string& path) { return ui::findUiElement(host->scene(), path); };

  home->OnLoginClicked();
  host->advance(0.1);
  ASSERT_TRUE(picker->isOpen());
  const std::string rows = "AccountPicker/Panel/Card/List/Accounts/Content/";
  ASSERT_NE(element(rows + "Account_1/Name"), nullptr);
  EXPECT_EQ(element(rows + "Account_1/Name")->getComponent<ui::Text>()->text(), "Ravi");
  EXPECT_FALSE(element("AccountPicker/Panel/Card/List/Empty")->activeSelf());
  // Back in the list cancels the sign-in, not the app.
  host->keyDown(engine::Key::Back);
  host->advance(0.1);
  EXPECT_FALSE(picker->isOpen());
  EXPECT_FALSE(engine::App::quitRequested());
  EXPECT_EQ(home->signInStatus->text(), HomePage::SIGN_IN_CANCELLED);

  home->OnLoginClicked();
  host->advance(0.1);
  ASSERT_TRUE(picker->isOpen());
  EXPECT_EQ(home->signInStatus->text(), "") << "a new attempt clears the last outcome";
  element(rows + "Account_1")->getComponent<ui::Button>()->click();
  host->advance(1.0);
  EXPECT_FALSE(picker->isOpen());
  EXPECT_EQ(UserRepo::getUser().name, "Ravi");
  EXPECT_EQ(UserRepo::getUser().email, "ravi@example.com");
  EXPECT_EQ(engine::Prefs::getInt(UserRepo::PREFS_SIGN_IN_COMPLETE, 0), 1);

  // A second player on this computer finds a broken file.
  TearDown();
  SetUp();
  const std::string broken = R"({"accounts": [{"name": "No address"}]})";
  write(broken);
  host->scene().loadScene(content::HOME_SCENE_INDEX);
  home = host->scene().findObjectOfType<HomePage>();
  host->advance(2.1);
  home->OnLoginClicked();
  host->advance(0.2);
  EXPECT_FALSE(home->accountPicker->isOpen());
  const std::string status = home->signInStatus->text();
  EXPECT_EQ(status.rfind(HomePage::SIGN_IN_FAILED, 0), 0u) << status;
  EXPECT_NE(status.find("\"email\" must be text"), std::string::npos) << status;
  EXPECT_FALSE(home->Panel_Loading->activeSelf());
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
}

TEST_F(HomeTest, AFailedRegionLookupIsReportedAndCanBeTriedAgain) {
  engine::Settings::set("database_url", "embedded:no such/database");
  engine::Prefs::setString("pp_user_lat", "28.6");
  engine::Prefs::setString("pp_user_long", "77.2");
  host->scene().loadScene(content::HOME_SCENE_INDEX);
  host->advance(0.5);
  EXPECT_FALSE(DataBaseUtils::isRegionDBFind);
  ASSERT_TRUE(media::Dialog::current());
  EXPECT_EQ(media::Dialog::current()->button, "Try again");

  engine::Settings::set("database_url", "embedded:default");
  media::Dialog::pressButton();
  host->advance(0.2);
  EXPECT_TRUE(DataBaseUtils::isRegionDBFind);
  EXPECT_EQ(engine::Prefs::getString("user_geohash"), "ttnf");
  EXPECT_FALSE(media::Dialog::current());
}

TEST_F(HomeTest, TheAppObjectsOutliveTheHomeScene) {
  host->scene().loadScene(content::HOME_SCENE_INDEX);
  host->advance(0.1);
  auto app = AppManager::Instance;
  auto analytics = GlimoraFirebaseAnalytics::Instance;
  auto notifications = NotificationUtil::Instance;
  auto ads = GoogleAd_Controller_Glimora::InstandAD;
  ASSERT_TRUE(app && analytics && notifications && ads);
  EXPECT_EQ(engine::Screen::orientation(), engine::ScreenOrientation::Portrait);

  host->scene().loadScene(content::DUSSEHRA_SCENE_INDEX);
  host->advance(0.1);
  EXPECT_TRUE(app && analytics && notifications && ads);
  EXPECT_EQ(host->scene().findObjectOfType<HomePage>(), nullptr);

  // Home again: a second AppManager comes and goes with its scene; the first stays.
  host->scene().loadScene(content::HOME_SCENE_INDEX);
  host->advance(0.1);
  EXPECT_EQ(host->scene().findObjectsOfType<AppManager>().size(), 2u);
  EXPECT_TRUE(AppManager::Instance == app);
  host->scene().loadScene(content::DIWALI_SCENE_INDEX);
  host->advance(0.1);
  EXPECT_EQ(host->scene().findObjectsOfType<AppManager>().size(), 1u);
  EXPECT_TRUE(AppManager::Instance == app);

  // The profile screen's Dussehra action records the player's choice.
  auto& strip = host->scene().createObject("Profile").addComponent<UserInformation>();
  strip.View_Dussehra_Manual_Select_ByUser(true);
  EXPECT_TRUE(app->isManualSelect_DussehraView);
}

}  // namespace
}  // namespace glimora
