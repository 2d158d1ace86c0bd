// The simulated rewarded-advert network: load latency and fill, the show's callbacks in
// order and in later frames, scripted outcomes, test devices, and refused requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloud/RewardedAds.h"
#include "platform/cloud/services_test_support.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/host/steps/AdScenarioSteps.h"

namespace glimora {
namespace {

using cloud::AdOutcome;
using cloud::RewardedAd;
using cloud::RewardedAds;

// Steps a scene in fixed frames and compares the callbacks of simulated adverts with expected
// lists. Each callback is noted with the scene time and frame number, so order, delay and frame
// can be checked together. A typical test loads an advert, runs past the load latency, shows it
// and runs past its playing time. Scripts, the presenter and the close mode belong to the network
// and not to one advert, so they carry over to the next advert until they are used up or set back.
constexpr double DT = 1.0 / 60.0;

class AdsTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // Half a second to load and two to play, so the usual waits of 0.6 and 2.1 seconds end just
    // after each.
    engine::Settings::set("ads_load_latency_seconds", 0.5);
    engine::Settings::set("ads_play_seconds", 2.0);
  }

  // An advert whose callbacks write what happened, with the scene time, into `log`.
  std::shared_ptr<RewardedAd> advert(const std::string& unit = "unit-1") {
    auto ad = RewardedAd::create(unit);
    // The callbacks capture the fixture and not the advert, so they still work after a test has
    // let go of its pointer.
    ad->onAdLoaded = [this] { note("loaded"); };
    ad->onAdFailedToLoad = [this](const std::string& e) { note("failed_to_load:" + e); };
    ad->onAdOpening = [this] { note("open"); };
    ad->onAdFailedToShow = [this](const std::string&) { note("failed_to_show"); };
    ad->onUserEarnedReward = [this](const cloud::AdReward& r) { note("reward:" + r.type); };
    ad->onAdClosed = [this] { note("close"); };
    return ad;
  }
  void note(const std::string& what) {
    // The three lists match by index as long as none is cleared alone. Tests that clear `log`
    // between cases must not look up `at` or `frames` by its positions.
    log.push_back(what);
    at.push_back(engine::Time::time());
    frames.push_back(engine::Time::frameCount());
  }
  void run(double seconds) {
    // Adding a half rounds to the nearest whole frame: 0.1 seconds is 6 frames, and 0.49 is 29.4,
    // so 29.
    const int n = static_cast<int>(seconds / DT + 0.5);
    for (int i = 0; i < n; ++i)
      scene.tick(DT);
  }

  engine::Scene scene;
  std::vector<std::string> log;
  std::vector<double> at;
  std::vector<std::int64_t> frames;
};

TEST_F(AdsTest, AnAdvertLoadsAfterTheLatencyAndPlaysToItsReward) {
  auto ad = advert();
  ad->loadAd({});
  EXPECT_EQ(ad->state(), RewardedAd::State::Loading);
  // 29 frames are about 0.483 seconds, just short of the latency; the 3 frames of the next run
  // pass it.
  run(0.49);
  EXPECT_TRUE(log.empty());
  run(0.05);
  ASSERT_EQ(log, std::vector<std::string>{"loaded"});
  // Callbacks come on frame boundaries, so a time can be off by up to one frame.
  EXPECT_NEAR(at[0], 0.5, DT + 1e-9);
  EXPECT_TRUE(ad->isLoaded());

  const std::int64_t showFrame = engine::Time::frameCount();
  const double shownAt = engine::Time::time();
  ad->show();
  EXPECT_EQ(log.size(), 1u) << "nothing happens inside the call";
  run(2.1);
  EXPECT_EQ(log, (std::vector<std::string>{"loaded", "open", "reward:coins", "close"}));
  EXPECT_EQ(frames[1], showFrame + 1) << "opens in the next frame";
  EXPECT_NEAR(at[2] - shownAt, 2.0, DT + 1e-9);
  EXPECT_EQ(ad->state(), RewardedAd::State::Closed);

  // The trace also holds the request and the show, which are calls of the app and raise no
  // callback, hence six entries against four in the log.
  auto traced = eventsOfKind("ad");
  std::vector<std::string> ops;
  for (auto& e : traced)
    ops.push_back(e["op"]);
  EXPECT_EQ(ops,
            (std::vector<std::string>{"request", "loaded", "show", "open", "reward", "close"}));
  EXPECT_EQ(traced[0]["unit"], "unit-1");
}

TEST_F(AdsTest, ScriptedOutcomesDecideTheNextAdvert) {
  struct Case {
    const char* step;
    std::vector<std::string> seen;
  };
  for (const Case& c : {
           Case{"complete", {"loaded", "open", "reward:coins", "close"}},
           Case{"close", {"loaded", "open", "close"}},
           Case{"no_fill", {"failed_to_load:No fill"}},
           Case{"fail_show", {"loaded", "failed_to_show"}},
       }) {
    log.clear();
    // With no advert waiting the outcome is queued, and the next loadAd takes it, which is why the
    // count falls from 1 to 0.
    RewardedAds::script(*cloud::parseAdOutcome(c.step));
    EXPECT_EQ(RewardedAds::scriptedCount(), 1u) << "no advert waiting: queued for the next";
    auto ad = advert();
    ad->loadAd({});
    EXPECT_EQ(RewardedAds::scriptedCount(), 0u);
    run(0.6);
    // The no_fill case does not load, so there is nothing to show.
    if (ad->isLoaded()) ad->show();
    run(2.5);
    EXPECT_EQ(log, c.seen) << c.step;
    EXPECT_EQ(cloud::toString(*cloud::parseAdOutcome(c.step)), c.step);
  }
  EXPECT_FALSE(cloud::parseAdOutcome("skip"));

  // The advert loading (or loaded and not shown) takes a script at once.
  log.clear();
  auto loading = advert();
  loading->loadAd({});
  // The script goes to the advert that is already loading, so the queue stays empty and the load
  // fails when its latency is over.
  RewardedAds::script(AdOutcome::NoFill);
  EXPECT_EQ(RewardedAds::scriptedCount(), 0u);
  run(0.6);
  EXPECT_EQ(log, std::vector<std::string>{"failed_to_load:No fill"});

  log.clear();
  auto loaded = advert();
  loaded->loadAd({});
  run(0.6);
  ASSERT_TRUE(loaded->isLoaded());
  // Withdrawing a loaded advert raises no callback of its own; the app finds out when its show
  // fails.
  RewardedAds::script(AdOutcome::NoFill);
  EXPECT_FALSE(loaded->isLoaded()) << "a loaded advert is withdrawn";
  EXPECT_EQ(loaded->state(), RewardedAd::State::Withdrawn);
  loaded->show();
  run(0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"loaded", "failed_to_show"}));
}

TEST_F(AdsTest, FillRateTestDevicesAndRefusedRequests) {
  engine::Settings::set("ads_fill_rate", 0.0);
  auto unfilled = advert();
  unfilled->loadAd({});
  run(0.6);
  EXPECT_EQ(log, std::vector<std::string>{"failed_to_load:No fill"});

  // A bad setting is reported and its default used (every request fills).
  engine::Settings::set("ads_fill_rate", 7);
  // Text in place of a number. It also overwrites the half second from SetUp, so the load below
  // gets the default latency and a longer wait.
  engine::Settings::set("ads_load_latency_seconds", "soon");
  log.clear();
  auto filled = advert();
  cloud::AdRequest request;
  engine::Device::setIdentifier("device-1");
  request.testDevices = {"SIMULATOR", RewardedAds::deviceTestId()};
  filled->loadAd(request);
  run(1.05);
  EXPECT_EQ(log, std::vector<std::string>{"loaded"});
  EXPECT_TRUE(filled->isTestAd());
  EXPECT_TRUE(logged("setting \"ads_fill_rate\" must be from 0"));
  EXPECT_TRUE(logged("setting \"ads_load_latency_seconds\" is not a number"));
  EXPECT_EQ(RewardedAds::deviceTestId().size(), 32u);
  EXPECT_EQ(eventsOfKind("ad").back()["test"], true);

  // A malformed unit, a second load of one advert, a show of an advert not loaded.
  log.clear();
  // The space is what makes this unit bad; slashes and hyphens are allowed.
  auto bad = advert("ca-app-pub/1 2");
  bad->loadAd({});
  filled->loadAd({});
  auto fresh = advert();
  fresh->show();
  // All three refusals arrive as callbacks in a later frame, in the order of the calls.
  run(0.1);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0],
            "failed_to_load:the ad unit id \"ca-app-pub/1 2\" has a character outside "
            "A-Z, a-z, 0-9 and ._:/~-");
  EXPECT_EQ(log[1], "failed_to_load:this advert was already loaded; create a new one");
  EXPECT_EQ(log[2], "failed_to_show");
  EXPECT_TRUE(filled->isLoaded()) << "the refused second load leaves it loaded";
  // The check returns the reason for refusing a unit, or an empty string for a good one.
  EXPECT_EQ(RewardedAds::checkAdUnitId(""), "the ad unit id is empty");
  EXPECT_EQ(RewardedAds::checkAdUnitId("ca-app-pub-3940256099942544/5224354917"), "");
}

TEST_F(AdsTest, AShownAdvertFinishesWhenTheAppLetsGoOfIt) {
  auto ad = advert();
  ad->loadAd({});
  run(0.6);
  ad->show();
  // The test drops its only pointer straight after the show, so the network itself has to keep the
  // advert alive until it closes.
  ad.reset();
  run(2.1);
  EXPECT_EQ(log, (std::vector<std::string>{"loaded", "open", "reward:coins", "close"}));
  EXPECT_EQ(RewardedAds::pendingEvents(), 0u);
}

// What the presenter is told, and the player's close: early without the reward; where a
// player watches, an unscripted advert waits for the close after its end, which collects.
TEST_F(AdsTest, ThePresenterSeesEachPhaseAndThePlayerClosesTheAdvert) {
  using Phase = cloud::AdScreenState::Phase;
  std::vector<Phase> phases;
  // The presenter holds a reference to the local `phases`, so it must be removed before the test
  // returns.
  RewardedAds::setPresenter([&](const cloud::AdScreenState& s) { phases.push_back(s.phase); });
  struct Case {
    bool playerCloses;
    bool scripted;
    double closeAfter;  // seconds after the show; negative: never
    std::vector<std::string> seen;
    std::vector<Phase> shown;
  };
  for (const Case& c : {
           // Closed half-way: no reward, whoever drives it.
           Case{false,
                false,
                1.0,
                {"open", "close"},
                {Phase::Opening, Phase::Playing, Phase::Closed}},
           Case{true,
                false,
                1.0,
                {"open", "close"},
                {Phase::Opening, Phase::Playing, Phase::Closed}},
           // Automated: it closes by itself at its end with the reward.
           Case{false,
                false,
                -1,
                {"open", "reward:coins", "close"},
                {Phase::Opening, Phase::Playing, Phase::Closed}},
           // A player's advert waits at its end for the close, which collects.
           Case{true, false, -1, {"open"}, {Phase::Opening, Phase::Playing, Phase::Finished}},
           Case{true,
                false,
                3.0,
                {"open", "reward:coins", "close"},
                {Phase::Opening, Phase::Playing, Phase::Finished, Phase::Closed}},
           // A script keeps its own timing even where a player watches.
           Case{true,
                true,
                -1,
                {"open", "reward:coins", "close"},
                {Phase::Opening, Phase::Playing, Phase::Closed}},
       }) {
    RewardedAds::setPlayerCloses(c.playerCloses);
    auto ad = advert();
    ad->loadAd({});
    run(0.6);
    ASSERT_TRUE(ad->isLoaded());
    // The loaded advert takes the script at once, and so closes itself although a player is
    // watching.
    if (c.scripted) RewardedAds::script(AdOutcome::Complete);
    // Drops the "loaded" entry, so that both lists begin with the show.
    log.clear();
    phases.clear();
    ad->show();
    // The screen counts as taken from the call itself, a frame before the advert opens.
    EXPECT_TRUE(RewardedAds::showing());
    if (c.closeAfter >= 0) {
      // One second is the middle of the two-second advert; three is a second past its end, when a
      // player's advert is waiting.
      run(c.closeAfter);
      EXPECT_TRUE(RewardedAds::closeShowing());
      EXPECT_FALSE(RewardedAds::closeShowing()) << "closing already";
      // The one entry is "open". Even a second after the end no reward has been given, because it
      // comes with the close.
      EXPECT_EQ(log.size(), 1u) << "the close follows in a later frame";
    }
    // Twice the playing time, so an advert that can close by itself has done so.
    run(4.0);
    EXPECT_EQ(log, c.seen) << c.playerCloses << c.scripted << c.closeAfter;
    EXPECT_EQ(phases, c.shown) << c.playerCloses << c.scripted << c.closeAfter;
    // The case in which the player does not close is still on screen here. It is closed now so
    // that the next case can show its own advert.
    if (ad->state() == RewardedAd::State::Showing) {
      EXPECT_TRUE(RewardedAds::closeShowing());
      run(0.1);
    }
    EXPECT_FALSE(RewardedAds::showing());
    EXPECT_FALSE(RewardedAds::closeShowing()) << "nothing on screen";
  }
  // At least one close in the trace is marked as early, as the two cases closed after one second
  // should be.
  auto early = eventsOfKind("ad");
  EXPECT_TRUE(std::any_of(early.begin(), early.end(),
                          [](auto& e) { return e["op"] == "close" && e.value("early", false); }));

  // An advert that fails to show takes its screen away with the reason.
  RewardedAds::setPlayerCloses(false);
  auto failing = advert();
  failing->loadAd({});
  run(0.6);
  RewardedAds::script(AdOutcome::FailShow);
  phases.clear();
  failing->show();
  run(0.1);
  // A failed show ends with FailedToShow and no Closed, so a presenter has to take its screen away
  // on either.
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::Opening, Phase::FailedToShow}));
  RewardedAds::setPresenter({});
}

TEST_F(AdsTest, ACleanSlateDropsWhatIsPending) {
  auto ad = advert();
  ad->loadAd({});
  RewardedAds::script(AdOutcome::Close);
  // The loading advert took the first script and this one is queued, so the reset has both a
  // pending load and a waiting script to drop.
  RewardedAds::script(AdOutcome::Close);
  RewardedAds::reset();
  EXPECT_EQ(RewardedAds::scriptedCount(), 0u);
  EXPECT_EQ(RewardedAds::pendingEvents(), 0u);
  // Twice the latency: a load that had survived the reset would have reported by now.
  run(1.0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace glimora
