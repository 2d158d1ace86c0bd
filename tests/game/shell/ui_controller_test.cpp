// The Dussehra game screen: the pager's tap detector, the tutorial, the type buttons and the
// pager, the catalogue and the back key, the manual view, and how received greetings are shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ui/DussehraScreen.h"
#include "dussehra/DussehraRepo.h"
#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "shell/AppManager.h"
#include "shell/ImageClickDetectionScript.h"
#include "shell/UiController.h"

namespace glimora {
namespace {

using engine::SceneObject;
using nlohmann::json;
// Drives the built screen frame by frame in a bare scene and checks it from outside, through the
// objects it toggles, the events it publishes, the preferences it writes and the analytics it
// logs. The fixture subscribes to the event bus first, then a test sets preferences or flags and
// calls open(), which builds the screen and runs one frame. After that, time moves only when a
// test ticks the scene by this step, so waits and animations are exact frame counts. Preferences
// such as tutorial_seen must be set before open(), because they decide what the first frame shows.
constexpr double DT = 1.0 / 60.0;

// Records everything the screen sends out: bus events by the subscriptions in SetUp, catalogue
// calls by catalog(), and game controller calls by the hooks in open(). The records build up for a
// whole test, so one that loops over cases has to clear those it counts.
class ScreenTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    engine::Screen::setSize(1080, 1920);
    engine::Input::reset();
    // These events carry a string, so one handler shape serves them all; the two typed events
    // below need subscriptions of their own.
    for (const char* name : {"panel_added", "panel_removed", "fire_show_helper_shown",
                             "show_ravana", "place_default_ravan"}) {
      // Capturing the plain pointer is fine, since each name is a string literal and outlives the
      // subscription.
      bus_.push_back(
          engine::EventBus::subscribe<std::string>(name, [this, name](const std::string& v) {
            heard.push_back({name, v});
          }));
    }
    bus_.push_back(engine::EventBus::subscribe<FireworkType>(
        "firework_type_changed", [this](const FireworkType& t) { types.push_back(t); }));
    bus_.push_back(engine::EventBus::subscribe<int>(
        "firework_selected_position", [this](const int& p) { positions.push_back(p); }));
  }
  // The handlers capture this fixture, so they must leave the bus before it is destroyed, or a
  // later publish would call into a dead object.
  void TearDown() override {
    for (auto id : bus_)
      engine::EventBus::removeListener(id);
    AccountTest::TearDown();
  }

  // A pager item like the catalogue's: a tile with the tap detector, its highlight and icon.
  static engine::ObjectTemplate itemTemplate() {
    // The shape matters to the helpers below: part() finds "Tile/Bg" and "Tile/Icon" by name,
    // while icon() goes by child index.
    return {"Item", [](SceneObject& r) {
              auto& rt = r.addComponent<ui::RectTransform>();
              rt.setSizeDelta({200, 180});
              auto& tile = r.scene().createObject("Tile", &r.transform());
              tile.addComponent<ui::RectTransform>().setSizeDelta({180, 180});
              tile.addComponent<ui::Image>();
              tile.addComponent<ImageClickDetectionScript>();
              // Bg has to come before Icon, because icon() takes the tile's second child.
              for (const char* part : {"Bg", "Icon"}) {
                auto& p = r.scene().createObject(part, &tile.transform());
                p.addComponent<ui::RectTransform>();
                // Highlight and icon lie over the tile, so they are kept from catching the pointer
                // in its place.
                p.addComponent<ui::Image>().setRaycastTarget(false);
              }
            }};
  }
  static ui::Image& part(SceneObject& item, const char* name) {
    return *item.transform().find(std::string("Tile/") + name)->object().getComponent<ui::Image>();
  }

  // Supplies the item template, the panel and the catalogue calls the screen needs. Calls that a
  // test counts append to the fixture's records; the highlight and alpha calls act on the real
  // item objects, so tests can read the result back from the scene.
  content::DussehraScreenCatalog catalog() {
    content::DussehraScreenCatalog c;
    c.prefabFireworkItem = itemTemplate();
    c.buildPanel = [](engine::Scene& scene, SceneObject& parent) -> SceneObject& {
      auto& panel = scene.createObject("FireworkCatalogView", &parent.transform());
      panel.addComponent<ui::RectTransform>().stretchToParent();
      panel.addComponent<ui::Image>();
      return panel;
    };
    c.calls.updateUi = [this](SceneObject&, FireworkType t) { catalogTypes.push_back(t); };
    // Counts the call and also deactivates the panel, so a test can check both that Hide was asked
    // for and that the panel is gone.
    c.calls.Hide = [this](SceneObject& panel) {
      ++hides;
      panel.setActive(false);
    };
    c.calls.UpdateUi = [this](SceneObject& item, const std::string& icon, int position,
                              std::function<void(int)> onTapped) {
      // The tap is wired to the position given here, so a tap on the fourth item reports 3 to the
      // screen.
      auto* tile = item.getComponentInChildren<ImageClickDetectionScript>(true);
      tile->onClick.subscribe([onTapped, position] { onTapped(position); });
      iconPaths.push_back(icon);
    };
    c.calls.setHighlight = [](SceneObject& item, bool on) {
      part(item, "Bg").object().setActive(on);
    };
    c.calls.iconAlpha = [](SceneObject& item) { return icon(item).alpha(); };
    c.calls.setIconAlpha = [](SceneObject& item, float a) { icon(item).setAlpha(a); };
    return c;
  }
  // Item, then Tile (child 0), then Icon (child 1), in the order itemTemplate() creates them.
  static ui::Image& icon(SceneObject& item) {
    return *item.transform().child(0)->child(1)->object().getComponent<ui::Image>();
  }

  // Builds the screen and runs its first frame. The hooks are set between the two, so calls made
  // during that frame are already counted, such as the one screen load expected for a finished
  // tutorial. After freshScene() this must be called again before ui is used.
  UiController& open() {
    ui = &content::buildDussehraScreen(sc(), catalog());
    ui->gameController.gameScreenLoaded = [this] { ++screenLoaded; };
    ui->gameController.Place_Default_Ravan = [this] { ++defaultRavans; };
    ui->gameController.showRavana_From_PP = [this](double lat, double lng) {
      savedRavans.push_back({lat, lng});
    };
    ui->gameController.stopGeoFireRavanQuery = [this] { ++stops; };
    tick();
    return *ui;
  }
  void tick(int frames = 1) {
    for (int i = 0; i < frames; ++i)
      sc().tick(DT);
  }
  // Adding a half rounds to the nearest frame: 0.15 s is 9 frames even if the division comes out a
  // hair below 9, where plain truncation would give 8.
  void seconds(double s) { tick(static_cast<int>(s / DT + 0.5)); }
  // Queues a snapshot with Back down and runs the one frame that reads it, so the effect can be
  // checked on return.
  void pressBack() {
    engine::InputSnapshot s;
    s.keysDown.insert(engine::Key::Back);
    engine::Input::queue(s);
    tick();
  }
  // Searches the game canvas first, then the overlay, and takes the first match. The path must
  // exist in one of them; for an object that may be absent, search the canvas directly, as the
  // coins popup checks do.
  SceneObject& at(const std::string& path) {
    engine::Transform* t = nullptr;
    for (const char* canvas : {content::DUSSEHRA_CANVAS, content::DUSSEHRA_OVERLAY_CANVAS}) {
      SceneObject* root = sc().find(canvas);
      if (!t && root) t = root->transform().find(path);
    }
    EXPECT_TRUE(t) << path;
    return t->object();
  }
  // Reads the pager's current pages. The pointers go stale when another firework type refills the
  // pager, so call it again after a change.
  std::vector<SceneObject*> items() {
    std::vector<SceneObject*> out;
    for (auto* page : ui->horizontalScrollSnap->pages())
      out.push_back(&page->object());
    return out;
  }
  // Counts events with exactly this name and payload; an event sent without text is matched by an
  // empty value.
  int count(const std::string& name, const std::string& value) const {
    int n = 0;
    for (auto& h : heard)
      n += h.first == name && h.second == value;
    return n;
  }

  engine::Scene& sc() { return *scene_; }
  // Destroys the old scene before creating the next, so two never exist at once; assigning a new
  // one directly would build it while the old still lived. It leaves ui pointing at a destroyed
  // controller until open() runs.
  void freshScene() {
    scene_.reset();
    scene_ = std::make_unique<engine::Scene>();
  }
  std::unique_ptr<engine::Scene> scene_ = std::make_unique<engine::Scene>();
  // Owned by the scene; set by open().
  UiController* ui = nullptr;
  std::vector<std::pair<std::string, std::string>> heard;
  std::vector<FireworkType> types;
  std::vector<int> positions;
  std::vector<FireworkType> catalogTypes;
  std::vector<std::string> iconPaths;
  int hides = 0, screenLoaded = 0, defaultRavans = 0, stops = 0;
  std::vector<std::pair<double, double>> savedRavans;

 private:
  std::vector<std::uint64_t> bus_;
};

TEST_F(ScreenTest, TheTapDetectorReportsShortPressesLateAndNeverDrags) {
  auto& obj = sc().createObject("Tile");
  auto& tile = obj.addComponent<ImageClickDetectionScript>();
  int clicks = 0;
  tile.onClick.subscribe([&clicks] { ++clicks; });
  ui::PointerEventData press, drag;
  drag.dragging = true;
  tick();

  // Released after 3 frames, then 9 more pass: the click arrives within 0.2 s of the press, but
  // not in the release itself.
  tile.onPointerDown(press);
  tick(3);
  tile.onPointerUp(press);
  EXPECT_EQ(clicks, 0) << "a tap is reported when the wait ends, not at the release";
  seconds(0.15);
  EXPECT_EQ(clicks, 1);

  tile.onPointerDown(press);  // held past the wait: a drag of the pager
  seconds(0.3);
  tile.onPointerUp(press);
  seconds(0.3);
  tile.onPointerDown(press);  // released early by a drag starting
  tick(2);
  tile.onPointerUp(drag);
  seconds(0.3);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScreenTest, WithTheChatOffTheTutorialEndsAfterItsFirstPage) {
  // The chat flag is left unset here, in contrast to the next test, which turns it on.
  open();
  auto& tutorial = at("tutorialView");
  EXPECT_TRUE(tutorial.activeSelf() && tutorial.transform().child(0)->object().activeSelf());
  ui->OnTutorialClicked();
  EXPECT_FALSE(tutorial.activeSelf()) << "no page about greetings the player cannot send";
  // One tap takes the stored progress straight to 2, the same value the two-page walk ends with.
  EXPECT_EQ(engine::Prefs::getInt("tutorial_seen"), 2);
  EXPECT_EQ(count("panel_removed", "tutorialView"), 1);
  EXPECT_TRUE(at("fireworkLaunchHelperView").activeSelf());
}

TEST_F(ScreenTest, TheTutorialWalksTwoPagesThenRepeatsItsEnd) {
  // The flag has to be in place before open(), as it decides whether the greetings page is part of
  // the tutorial.
  cloud::RemoteConfig::defaultInstance().setDefaults({{"chat_visible_dussehra", true}});
  open();  // a first visit opens the tutorial on its first page
  auto& tutorial = at("tutorialView");
  auto page = [&](int i) { return tutorial.transform().child(i)->object().activeSelf(); };
  EXPECT_TRUE(tutorial.activeSelf() && page(0) && !page(1));
  EXPECT_EQ(engine::Prefs::getInt("tutorial_seen"), 1);
  EXPECT_EQ(count("panel_added", "tutorialView"), 1);

  ui->OnTutorialClicked();
  EXPECT_TRUE(tutorial.activeSelf() && !page(0) && page(1));
  EXPECT_EQ(engine::Prefs::getInt("tutorial_seen"), 2);
  EXPECT_EQ(count("panel_added", "tutorialView"), 2);

  // A baseline, so that the checks below count only the loads caused by ending the tutorial.
  const int loadedBefore = screenLoaded;
  // The second round taps a tutorial that is already closed: the whole ending runs again, with its
  // events and screen load, while the stored progress stays at 2.
  for (int round = 1; round <= 2; ++round) {
    ui->OnTutorialClicked();
    EXPECT_FALSE(tutorial.activeSelf());
    EXPECT_TRUE(at("fireworkLaunchHelperView").activeSelf());
    EXPECT_TRUE(at("Panel_Guide").activeSelf() && at("Footer").activeSelf());
    EXPECT_EQ(count("panel_removed", "tutorialView"), round);
    EXPECT_EQ(count("fire_show_helper_shown", ""), round);
    EXPECT_EQ(screenLoaded, loadedBefore + round);
    EXPECT_EQ(engine::Prefs::getInt("tutorial_seen"), 2);
  }
}

TEST_F(ScreenTest, AfterTheGuideTheScreenShowsItsPanelsAndTakesAnEffigyPath) {
  // A stored 2 means the tutorial is finished, so open() goes straight to the game panels.
  engine::Prefs::setInt("tutorial_seen", 2);
  struct Case {
    const char* name;
    const char* savedLat;
    bool location;
    int fromSaved, queries, defaults;
  };
  // Each case takes exactly one path: a saved latitude other than "0" is shown from preferences,
  // "0" with location on publishes show_ravana, and "0" with location off calls the default hook.
  for (const Case& c :
       {Case{"saved effigy", "28.6157", true, 1, 0, 0}, Case{"effigy index", "0", true, 0, 1, 0},
        Case{"no location service", "0", false, 0, 0, 1}}) {
    SCOPED_TRACE(c.name);
    freshScene();
    heard.clear();
    screenLoaded = defaultRavans = stops = 0;
    savedRavans.clear();
    engine::Prefs::setString("pp_ravan_lat", c.savedLat);
    engine::Prefs::setString("pp_ravan_lng", "77.209");
    engine::Settings::set("enableLocationService", c.location);
    open();
    EXPECT_FALSE(at("tutorialView").activeSelf()) << "a finished tutorial stays closed";
    EXPECT_TRUE(at("bottomPanelView").activeSelf() && at("Panel_Loading").activeSelf());
    EXPECT_EQ(screenLoaded, 1);
    EXPECT_EQ(static_cast<int>(savedRavans.size()), c.fromSaved);
    EXPECT_EQ(count("show_ravana", ""), c.queries);
    EXPECT_EQ(defaultRavans, c.defaults);
  }

  // The query's fallback: 5 s after the request the default effigy is asked for.
  ui->OnAddRavanaClicked();
  // Analytics are not cleared between the cases, so the total spans the three openings and this
  // click.
  EXPECT_EQ(analytics("ravana_requested").size(), 2u);
  // 4.9 s is 294 frames and the next 0.2 s adds 12, so the two checks fall on either side of the
  // 300th frame, where 5 s are up.
  seconds(4.9);
  EXPECT_EQ(count("place_default_ravan", ""), 0);
  seconds(0.2);
  EXPECT_EQ(count("place_default_ravan", ""), 1);
  // The running query is stopped once, so a late answer does not compete with the default effigy.
  EXPECT_EQ(stops, 1);
}

TEST_F(ScreenTest, TypeButtonsFillThePagerAndAPickedMultiShotOpensTheCatalogue) {
  engine::Prefs::setInt("tutorial_seen", 2);
  open();
  auto& name = *ui->firworkName;
  // The screen opens on multi shots: the first highlighted, the others dimmed.
  ASSERT_EQ(items().size(), 10u);
  EXPECT_EQ(name.text(), "Butterfly Effect");
  EXPECT_TRUE(part(*items()[0], "Bg").object().activeSelf());
  EXPECT_FLOAT_EQ(icon(*items()[0]).alpha(), 1.0f);
  EXPECT_FALSE(part(*items()[4], "Bg").object().activeSelf());
  EXPECT_FLOAT_EQ(icon(*items()[4]).alpha(), UiController::ALPHA_UNSELECTED_FIREWORK);
  ASSERT_EQ(iconPaths.size(), 10u);
  EXPECT_EQ(iconPaths[9], "Images/MultiFireworks/Palm");
  EXPECT_TRUE(at("bottomPanelView/TypeButtons/BT_MultiShot/Dot").activeSelf());

  // Opening on multi shots, the screen tells the game controller so: what it shows launches.
  EXPECT_EQ(types, std::vector<FireworkType>{FireworkType::MultiShotSkyRocket});
  // The first tap on the family the screen opened on picks it; it opens no catalogue.
  ui->onMultiShotClicked();
  EXPECT_FALSE(at("FireworkCatalogView").activeSelf());
  EXPECT_EQ(items().size(), 10u);

  // A tap on another family refills the pager and moves the dot, but opens no catalogue.
  ui->onUsSpecialClicked();
  tick();  // the old items go at the end of the frame
  EXPECT_EQ(items().size(), 3u);
  EXPECT_EQ(name.text(), "Stars and Stripes");
  EXPECT_FALSE(at("bottomPanelView/TypeButtons/BT_MultiShot/Dot").activeSelf());
  tick();

  ui->onMultiShotClicked();
  EXPECT_EQ(items().size(), 10u);
  EXPECT_FALSE(at("FireworkCatalogView").activeSelf());
  // Only a tap on the family already picked opens the catalogue; the tap before this one merely
  // switched back from the US fireworks.
  ui->onMultiShotClicked();
  EXPECT_TRUE(at("FireworkCatalogView").activeSelf());
  EXPECT_EQ(catalogTypes, std::vector<FireworkType>{FireworkType::MultiShotSkyRocket});
  EXPECT_EQ(count("panel_added", "FireworkCatalogView"), 1);
  // Three entries for the opening and two real changes; tapping the family already shown publishes
  // nothing.
  EXPECT_EQ(types,
            (std::vector<FireworkType>{FireworkType::MultiShotSkyRocket, FireworkType::UsSkyRocket,
                                       FireworkType::MultiShotSkyRocket}));
  // Analytics count taps rather than changes, so all three taps on the button are logged.
  EXPECT_EQ(analytics("multi_shot_icon_clicked").size(), 3u);
}

TEST_F(ScreenTest, ATappedItemMovesThePagerAndTheSettledOneIsSelected) {
  engine::Prefs::setInt("tutorial_seen", 2);
  open();
  auto* tile = items()[3]->getComponentInChildren<ImageClickDetectionScript>(true);
  ui::PointerEventData press;
  // Press and release fall in the same frame; the second that follows covers the detector's wait,
  // the pager's scroll and its settling.
  tile->onPointerDown(press);
  tile->onPointerUp(press);
  seconds(1.0);
  EXPECT_EQ(ui->horizontalScrollSnap->currentPage(), 3);
  ASSERT_FALSE(positions.empty());
  // Only the last report matters, as the pager may have reported a position before it settled on
  // 3.
  EXPECT_EQ(positions.back(), 3);
  EXPECT_EQ(analytics("firework_selected").back(),
            (json{{"type", "MultiShotSkyRocket"}, {"position", 3}}));
  EXPECT_EQ(ui->firworkName->text(), "Eternal Thunderclap");
  EXPECT_TRUE(part(*items()[3], "Bg").object().activeSelf());
  EXPECT_FALSE(part(*items()[0], "Bg").object().activeSelf());
  EXPECT_FLOAT_EQ(icon(*items()[0]).alpha(), UiController::ALPHA_UNSELECTED_FIREWORK);
  EXPECT_FLOAT_EQ(icon(*items()[3]).alpha(), 1.0f);
}

TEST_F(ScreenTest, TheFireShowChoiceDependsOnWhetherOneIsRunning) {
  engine::Prefs::setInt("tutorial_seen", 2);
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "not running");
    events.clear();
    heard.clear();
    types.clear();
    freshScene();
    open();
    types.clear();  // the family the screen opened on
    // Published after open(), so that the new controller is already listening when the show
    // starts.
    if (running) engine::EventBus::publish("fire_show_started", std::string());
    ui->onFireShowClicked();
    ui->onFireShowClicked();  // already chosen: nothing more
    // Two taps, one change: the second finds the fire show already chosen.
    EXPECT_EQ(types, std::vector<FireworkType>{FireworkType::FireShow});
    EXPECT_FALSE(at("bottomPanelView/fireworkSelectionView").activeSelf());
    EXPECT_FALSE(at("bottomPanelView/TypeButtons/BT_MultiShot/Dot").activeSelf());
    EXPECT_EQ(at("fireworkHelperView").activeSelf(), !running);
    EXPECT_EQ(count("fire_show_helper_shown", ""), running ? 0 : 1);
    EXPECT_EQ(analytics("fireshow_alread_running").size(), running ? 1u : 0u);
    // Ends the show announced above, so it is not left running for whatever listens next.
    engine::EventBus::publish("fire_show_removed", std::string());
  }
}

TEST_F(ScreenTest, TheBackKeyClosesWhatIsOpenBeforeItQuits) {
  // The tutorial: leaving it finishes it.
  open();
  ASSERT_TRUE(at("tutorialView").activeInHierarchy());
  pressBack();
  EXPECT_FALSE(at("tutorialView").activeSelf());
  EXPECT_EQ(count("panel_removed", "tutorialView"), 1);
  EXPECT_EQ(engine::Prefs::getInt("tutorial_seen", 0), 2);
  EXPECT_FALSE(engine::App::quitRequested());

  // The free-coins popup slides out and is gone; the app stays.
  ui->OpenPurchaseCoinsPopup();
  // Lets the popup finish sliding in before Back is pressed.
  seconds(0.8);
  // Searched directly instead of with at(), which would fail the test once the popup is gone, as
  // expected below.
  ASSERT_TRUE(sc().find(content::DUSSEHRA_CANVAS)->transform().find("PurchaseCoinsPopup"));
  pressBack();
  EXPECT_FALSE(engine::App::quitRequested());
  seconds(1.0);
  EXPECT_FALSE(sc().find(content::DUSSEHRA_CANVAS)->transform().find("PurchaseCoinsPopup"));
  EXPECT_FALSE(engine::App::quitRequested());

  ui->OpenFireworksCatalogForFireShow();
  pressBack();
  EXPECT_FALSE(at("FireworkCatalogView").activeSelf());
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(count("panel_removed", "FireworkCatalogView"), 1);
  EXPECT_FALSE(engine::App::quitRequested());
  // With tutorial, popup and catalogue all closed, this press is the first that may quit.
  pressBack();
  EXPECT_TRUE(engine::App::quitRequested());

  // The catalogue's own request to close is heard on the bus.
  ui->openFireworksCatalog(FireworkType::SingleShotSkyRocket);
  engine::EventBus::publish("remove_firework_catalog", std::string());
  // No frame runs between the publish and this check: the bus delivers at once, taking the count
  // from 1 to 2.
  EXPECT_EQ(hides, 2);
}

TEST_F(ScreenTest, TheManualViewCollapsesTheCounterFooterAndSticker) {
  engine::Prefs::setInt("tutorial_seen", 2);
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual" : "scheduled");
    freshScene();
    // The AppManager must exist and have had a frame before open(), since the screen takes the
    // manual choice from it.
    auto& app = sc().createObject("App").addComponent<AppManager>();
    app.isManualSelect_DussehraView = manual;
    app.enableLocationService = false;
    tick();
    open();
    for (const char* path :
         {"counterUI", "Footer/shareInviteFriendsFooterPanel", "top_event_day_counter_Sticker"}) {
      // Only the width is collapsed; the objects keep their height, so x is 0 and y stays 1.
      auto scale = at(path).transform().localScale();
      EXPECT_FLOAT_EQ(scale.x, manual ? 0.0f : 1.0f) << path;
      EXPECT_FLOAT_EQ(scale.y, 1.0f) << path;
    }
    EXPECT_EQ(at("BT_ARFireworks").activeSelf(), manual);
  }
}

TEST_F(ScreenTest, ReceivedGreetingsArePlainCappedAndNeedAName) {
  engine::Prefs::setInt("tutorial_seen", 2);
  open();
  // The fields are picture, name and message; a name made only of spaces counts as missing.
  ui->Add_New_User_Message({"", "   ", "from nobody"});
  ui->Add_New_User_Message(
      {"ftp://pics/a.png", "<color=red>Ravi</color>", "<b>Happy</b> " + std::string(300, 'x')});
  auto& content = at("Panel_Chat/received_message_parent/Viewport/Content");
  ASSERT_EQ(content.transform().childCount(), 1) << "a message without a name is never shown";
  auto& entry = content.transform().child(0)->object();
  auto* nameLabel = entry.transform().child(1)->object().getComponent<ui::Text>();
  auto* messageLabel = entry.transform().child(2)->object().getComponent<ui::Text>();
  EXPECT_EQ(nameLabel->plainText(), "<color=red>Ravi</color>") << "markup is shown as written";
  // The message is 13 characters of marked-up greeting plus 300 x's, 313 in all, so it has to be
  // cut. The tags count towards the limit because they are shown as text.
  EXPECT_EQ(messageLabel->plainText().size(), UiController::MAX_CHAT_MESSAGE_CHARS);
  EXPECT_EQ(messageLabel->plainText().rfind("<b>Happy</b> ", 0), 0u);
  EXPECT_TRUE(logged("a sender picture is not fetched"));

  // A long name in a script of several bytes per letter is cut between letters.
  std::string devanagari;
  for (int i = 0; i < 60; ++i)
    devanagari += "\u0930";
  ui->Add_New_User_Message({"", devanagari, "namaste"});
  auto* second = content.transform().child(1)->child(1)->object().getComponent<ui::Text>();
  // Each letter takes 3 bytes in UTF-8, so 60 letters are 180 bytes. The limit counts letters: a
  // cut by bytes would give a third of this size and could split one.
  EXPECT_EQ(second->text().size(), UiController::MAX_CHAT_NAME_CHARS * 3);
}

TEST_F(ScreenTest, AGreetingIsPostedOnlyOnceItsPriceIsPaid) {
  engine::Prefs::setInt("tutorial_seen", 2);
  engine::Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 1);
  engine::Prefs::setString(DussehraRepo::PP_DUSSEHRA_MESSAGE,
                           R"({"data":[{"message":"Happy Dussehra!","coinValue":5}]})");
  UserRepo::Assign_DB_UserRepo("embedded:default");
  User user = UserRepo::getUser();
  user.id = user.deviceId = "u1";
  user.name = "Asha";
  UserRepo::SaveUserDB(user);
  // The coins path below contains the key, so the save has to finish first.
  ASSERT_TRUE(until([] { return UserRepo::currentUser && !UserRepo::currentUser->key.empty(); }));
  DussehraRepo::Assign_DussehraRepo("embedded:default");
  const std::string coins = "user_data/u1/" + UserRepo::currentUser->key + "/coins";
  write(coins, 5);
  // Writing to the database does not change the local user; it has to be fetched again, and the
  // wait makes sure the 5 coins have arrived.
  UserRepo::getUserFromDB();
  ASSERT_TRUE(until([] { return UserRepo::currentUser->coins == 5; }));
  open();
  int sounds = 0;
  ui->gameController.playSoundCoin = [&sounds] { ++sounds; };
  // Read afresh at each call; no region was looked up in this test, so greetings go under
  // unknown_geohash.
  auto chat = [] { return read("dussehra_chat_message/unknown_geohash"); };

  // Another device spent the coins: the local copy still shows 5, the ledger refuses.
  write(coins, 0);
  // The user is not fetched again after the coins are set to 0, so the local balance of 5 still
  // covers the price and the refusal has to come from the database.
  ui->onClickMessage("Happy Dussehra!", 5);
  ASSERT_TRUE(until([] { return !UserRepo::deductionInFlight(); }));
  // Lets any pending write land first; otherwise an empty chat could just mean that the post had
  // not arrived yet.
  drain();
  EXPECT_TRUE(chat().is_null()) << "nothing goes out unpaid";
  EXPECT_TRUE(logged("was not sent"));

  write(coins, 5);
  UserRepo::getUserFromDB();
  ASSERT_TRUE(until([] { return UserRepo::currentUser->coins == 5; }));
  seconds(2.0);  // the coin animation ends
  ui->onClickMessage("Happy Dussehra!", 5);
  ui->onClickMessage("Happy Dussehra!", 5);  // a second tap while it plays
  ASSERT_TRUE(until([] { return !UserRepo::deductionInFlight(); }));
  drain();
  // Must stop the test on failure, as the next line reads the first entry.
  ASSERT_EQ(chat().size(), 1u);
  EXPECT_EQ(chat().begin()->value("user_display_name", ""), "Asha");
  // 5 minus one price of 5: the second tap was not charged.
  EXPECT_EQ(read(coins), 0);
  // One for the refused attempt and one for the paid one; the tap during the animation adds none.
  EXPECT_EQ(sounds, 2);
  // Logged only for the greeting that was sent, not for the refused attempt or the extra tap.
  EXPECT_EQ(analytics("send_chatmessage"), (std::vector<json>{{{"message", "Happy Dussehra!"}}}));
}

}  // namespace
}  // namespace glimora
