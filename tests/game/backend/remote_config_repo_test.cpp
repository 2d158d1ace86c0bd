// The game's remote configuration: the default table, the start-up sequence and the feature
// flag snapshot.
#include <gtest/gtest.h>

#include "backend/RemoteConfigRepo.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/cloud/services_test_support.h"

namespace glimora {
namespace {

using cloud::DefaultValue;
using cloud::RemoteConfig;

// A file written by publish() plays the server, startUp() runs the start-up sequence and pumps
// frames until it has ended, and setFeatureFlags() then copies the active switches into
// featureFlagsConfig. GetFeatureFlagValue answers from that copy and not from the service, so the
// order is publish, start up, take the snapshot. The tests go through the defaults alone, server
// values, a broken file, a snapshot that has fallen behind and a list with missing or repeated
// kinds.
class RemoteConfigRepoTest : public glimora::testing::ServicesTest {
 protected:
  // The end must be reported from a later frame and not from inside the call, so the flag is
  // checked once before and once after the frames run.
  void startUp() {
    bool done = false;
    RemoteConfigRepo::runStartUpSequence([&] { done = true; });
    EXPECT_FALSE(done);
    frames();
    EXPECT_TRUE(done) << "the sequence always ends";
  }
  // The text is written as it is, without a JSON check, so a broken file can be published too.
  void publish(const std::string& text) { writeFile(dir / "remote_config.json", text); }
  RemoteConfig& config() { return RemoteConfig::defaultInstance(); }
};

TEST_F(RemoteConfigRepoTest, DefaultTableHasEveryKeyWithItsTypeInOrder) {
  // The link becomes the tail of both share messages, so it has to be set before defaultValues()
  // builds the table.
  engine::Settings::set("app_invite_link", "https://invite.example/x");
  const std::string share =
      "Glimora Dussehra this year from the safety of your home.  You\u2019re invited to "
      "India\u2019s "
      "first virtual Dussehra celebration. Become a part to make it into Guinness Book of World "
      "Records. Both of us get coins when you click and download!  https://invite.example/x";
  using I = std::int32_t;
  // Types are spelled out, I{1} for a 32-bit integer and std::string for text, because each key is
  // expected with its own type. There is no entry for firecracks_scroll_lanterns, and the next
  // test accordingly finds Lanterns off.
  const cloud::Defaults expected = {
      {"android_share_message", share},
      {"ios_share_message", share},
      {"share_subject", std::string("Glimora")},
      {"share_title", std::string("Glimora")},
      {"fireshow_enabled", false},
      {"dussehra_day", I{1603609200}},
      {"ravan_scale", I{1}},
      {"ravan_height", I{0}},
      {"ravan_lock", I{1}},
      {"login_bonus_coins", I{10000}},
      {"low_light_value", 0.1},
      {"dussehra_screen_visibility", true},
      {"diwali_screen_visibility", true},
      {"coin_screen_tap", true},
      {"record_button_visibility", true},
      {"firecracks_scroll_phooljadi", true},
      {"firecracks_scroll_Bomb", true},
      {"firecracks_scroll_Chakri", true},
      {"firecracks_scroll_Anar", true},
      {"firecracks_scroll_singleshotrocket", true},
      {"firecracks_scroll_multishotrocket", true},
      {"firecracks_scroll_rangoli", true},
      {"chat_visible_dussehra", false},
      {"is_use_server_time", false},
      {"hour_offset_dussehra", I{43}},
      {"max_recording_time", I{120}},
      {"is_Dussehra_PrimaryScreen", false},
  };
  EXPECT_EQ(RemoteConfigRepo::defaultValues(), expected);
}

TEST_F(RemoteConfigRepoTest, WithNoServerValuesTheDefaultsRule) {
  startUp();
  RemoteConfigRepo::setFeatureFlags();
  // The bound is written out, so a kind added to the enum after value 8 would not be covered until
  // it is raised.
  for (int k = 0; k <= 8; ++k) {
    auto kind = static_cast<ARFireworksType>(k);
    bool hidden = kind == ARFireworksType::RocketDiwaliSpecial || kind == ARFireworksType::Lanterns;
    EXPECT_EQ(RemoteConfigRepo::GetFeatureFlagValue(kind), !hidden) << toString(kind);
  }
  const auto& flags = *RemoteConfigRepo::featureFlagsConfig;
  EXPECT_TRUE(flags.record_button_visibility);
  EXPECT_TRUE(flags.dussehra_screen_visibility && flags.diwali_screen_visible &&
              flags.coin_screen_tap);
  // The default is an integer but is read as a double and cast back; 10000 survives that exactly.
  EXPECT_EQ(static_cast<std::int32_t>(config().getDouble("login_bonus_coins")), 10000);
  EXPECT_FLOAT_EQ(static_cast<float>(config().getDouble("max_recording_time")), 120.0f);
  EXPECT_DOUBLE_EQ(config().getDouble("low_light_value"), 0.1);
  EXPECT_FALSE(config().getBool("is_Dussehra_PrimaryScreen"));
  // The integer default is read as text and parsed again, which works only if the text has no
  // fraction or exponent: stoll would stop at the first character that is not a digit.
  EXPECT_EQ(std::stoll(config().getString("dussehra_day")), 1603609200LL);
  EXPECT_TRUE(logged("remote config: login_bonus_coins = 10000")) << "every key is logged";
  EXPECT_TRUE(logged("feature flags: Lanterns=false"));
}

TEST_F(RemoteConfigRepoTest, ServerValuesAreActivatedAtStartUp) {
  // The published types differ from the defaults: a fraction for an integer, text for the day, and
  // text for one switch beside a real boolean for another.
  publish(R"({"login_bonus_coins": 250.9, "dussehra_day": "1603609200",
              "firecracks_scroll_lanterns": "true", "firecracks_scroll_Bomb": false})");
  startUp();
  // The cast cuts toward zero, so 250.9 gives 250 coins and not 251.
  EXPECT_EQ(static_cast<std::int32_t>(config().getDouble("login_bonus_coins")), 250);
  EXPECT_EQ(std::stoll(config().getString("dussehra_day")), 1603609200LL)
      << "a server text and the built-in integer name the same day";
  RemoteConfigRepo::setFeatureFlags();
  EXPECT_TRUE(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::Lanterns));
  EXPECT_FALSE(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::Bomb));
  // The published text does not turn this kind on, so it stays off as it does with the defaults
  // alone.
  EXPECT_FALSE(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::RocketDiwaliSpecial));
}

TEST_F(RemoteConfigRepoTest, AFailedFetchStillActivatesAndEnds) {
  // This is not valid JSON, so the fetch fails. startUp() still demands that the sequence ends,
  // and the values read and logged below are the defaults.
  publish("{broken");
  startUp();
  EXPECT_EQ(config().getLong("login_bonus_coins"), 10000);
  EXPECT_TRUE(logged("remote config: fetch failed"));
  EXPECT_TRUE(logged("remote config: max_recording_time = 120"));
}

TEST_F(RemoteConfigRepoTest, TheSnapshotKeepsItsValuesUntilTakenAgain) {
  startUp();
  RemoteConfigRepo::setFeatureFlags();
  publish(R"({"firecracks_scroll_Chakri": false, "record_button_visibility": false})");
  // Fetched values take effect only once activated. Activating inside the callback makes sure that
  // the fetch has answered first.
  config().fetch(0.0, [](const cloud::FetchResult&) {
    RemoteConfig::defaultInstance().activate([](bool) {});
  });
  frames();
  EXPECT_FALSE(config().getBool("firecracks_scroll_Chakri")) << "the service has the new value";
  EXPECT_TRUE(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::Chakri));
  EXPECT_TRUE(RemoteConfigRepo::featureFlagsConfig->record_button_visibility);
  // A new snapshot replaces the list of kinds and the single switches together.
  RemoteConfigRepo::setFeatureFlags();
  EXPECT_FALSE(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::Chakri));
  EXPECT_FALSE(RemoteConfigRepo::featureFlagsConfig->record_button_visibility);
}

TEST_F(RemoteConfigRepoTest, SnapshotListsTheKindsInOrderAndMissingKindsReadOn) {
  // A missing snapshot reads as on, whereas the one taken on the next line, with no defaults
  // behind it, holds every kind as off.
  EXPECT_TRUE(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::Bomb)) << "no snapshot yet";
  RemoteConfigRepo::setFeatureFlags();  // no defaults installed: every switch reads false
  std::vector<ARFireworksType> order;
  for (const auto& f : RemoteConfigRepo::featureFlagsConfig->firecrackers) {
    order.push_back(f.FireworksType());
    EXPECT_FALSE(f.IsOn());
  }
  using T = ARFireworksType;
  EXPECT_EQ(order,
            (std::vector<T>{T::Phooljhadi, T::Bomb, T::Chakri, T::Anar, T::RocketSingle,
                            T::RocketMultiple, T::RocketDiwaliSpecial, T::Rangoli, T::Lanterns}));

  // Builds by hand a list with Bomb twice, off and then on, and no other kind. The search stops at
  // its first match, so Bomb gives false; for Anar it finds none and falls back to true.
  RemoteConfigRepo::featureFlagsConfig.emplace(
      true, true, true, true, std::vector<RemoteFirecracker>{{false, T::Bomb}, {true, T::Bomb}});
  EXPECT_FALSE(RemoteConfigRepo::GetFeatureFlagValue(T::Bomb)) << "the first entry counts";
  EXPECT_TRUE(RemoteConfigRepo::GetFeatureFlagValue(T::Anar)) << "a missing kind reads as on";
}

}  // namespace
}  // namespace glimora
