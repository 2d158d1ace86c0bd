// The scenario key "player": a returning, signed-in player set up through sign-in and the
// ledger, the shipped scenario that uses it, and the faults it refuses.
#include <gtest/gtest.h>

#include "economy/EconomyScenarioSteps.h"
#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/Database.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/CloudScenarioSteps.h"

namespace glimora {
namespace {

using nlohmann::json;

// Runs scenarios whose "player" key signs a player in and sets the balance, then reads the record
// back from the database and the prefs. SetUp registers the step groups before any run. All runs
// of a test share one data directory, and the fresh flag decides whether a run starts empty or
// meets what the run before it left there. The tests cover the shipped file, a player who comes
// back, and faulty input that must end in a fitting error.
class PlayerScenarioTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    host::registerBuiltinSteps();
    cloud::registerCloudScenarioSteps();
    registerEconomyScenarioSteps();
  }
  host::RunResult run(const json& scenario, bool fresh = true) {
    host::RunOptions options;
    options.dataDir = dir / "run";
    options.fresh = fresh;
    return host::runScenario(scenario, options);
  }
  // The one user record of the run's default database.
  json onlyRecord() {
    json users = read("user_data");
    EXPECT_EQ(users.size(), 1u) << users.dump();
    // EXPECT does not stop the function, so this return keeps begin() from being read on an empty
    // object; the caller then gets a null value.
    if (users.size() != 1) return {};
    json records = users.begin().value();
    EXPECT_EQ(records.size(), 1u) << records.dump();
    return records.begin().value();
  }
};

TEST_F(PlayerScenarioTest, TheShippedScenarioPasses) {
  host::RunOptions options;
  options.dataDir = dir / "run";
  options.fresh = true;
  // The path is built from the source directory, so the test does not depend on the working
  // directory.
  auto result = host::runScenarioFile(
      std::string(GLIMORA_SOURCE_DIR) + "/tests/scenarios/player_signed_in.json", options);
  ASSERT_TRUE(result.ok) << result.error;
  json record = onlyRecord();
  // The values here must agree with those in player_signed_in.json; change both together.
  EXPECT_EQ(record["coins"], 1000);
  EXPECT_EQ(record["name"], "Asha");
  EXPECT_EQ(UserRepo::currentUser->coins, 1000);
  EXPECT_TRUE(UserRepo::mainDbReference.database()) << "the ledger stays bound";
}

TEST_F(PlayerScenarioTest, AnAnonymousPlayerComesBackWithTheSameRecord) {
  json scenario = {
      {"player", {{"coins", 70}}},
      {"steps",
       json::array({json{{"expect", {{"k", "db"}, {"op", "transaction"}, {"value", 70}}}}})}};
  auto first = run(scenario);
  ASSERT_TRUE(first.ok) << first.error;
  const std::string key = onlyRecord()["key"];

  // Also far above 2147483647, the largest signed 32-bit number, so a balance cut to 32 bits on
  // the way would show in the final comparison.
  scenario["player"]["coins"] = 12345678901LL;  // beyond one 32-bit credit
  // The second run may not store with a set, yet must still log SaveUserDB; together with the
  // unchanged key this shows the old record being used again.
  scenario["steps"] = json::array({json{{"expect_not", {{"k", "db"}, {"op", "set"}}}},
                                   json{{"expect", {{"k", "analytics"}, {"name", "SaveUserDB"}}}}});
  // Not fresh, so the database and prefs of the first run are still there.
  auto again = run(scenario, false);
  ASSERT_TRUE(again.ok) << again.error;
  json record = onlyRecord();
  EXPECT_EQ(record["key"], key) << "found, not created again";
  EXPECT_EQ(record["coins"], 12345678901LL);
  EXPECT_EQ(engine::Prefs::getInt("sign_in_done"), 1);
  EXPECT_EQ(engine::Prefs::getInt("PP_SEEN_LOGIN_BONUS"), 1);
}

TEST_F(PlayerScenarioTest, FaultsAreRefusedWithTheirReason) {
  struct Case {
    json scenario;
    const char* message;
  };
  // Each message is a fragment looked for inside the error, not the whole text. The last case has
  // a valid player and fails only at the sign-in, because its settings switch anonymous sign-in
  // off.
  for (const Case& c : {
           Case{{{"player", 5}}, "'player' must be an object"},
           Case{{{"player", json::object()}}, "player needs \"coins\""},
           Case{{{"player", {{"coins", -1}}}}, "player.coins must be a whole number from 0"},
           Case{{{"player", {{"coins", 1.5}}}}, "player.coins must be a whole number from 0"},
           Case{{{"player", {{"coins", 1}, {"name", "A"}}}}, "which needs \"email\""},
           Case{{{"player", {{"coins", 1}, {"mail", "a@b"}}}}, "unknown field 'mail'"},
           Case{{{"player", {{"coins", 1}, {"email", "nobody"}}}}, "is not an address"},
           Case{{{"settings", {{"auth_anonymous_enabled", false}}}, {"player", {{"coins", 1}}}},
                "the sign-in did not complete (SignInAnonymouslyAsync encountered an error: "
                "anonymous sign-in is switched off"},
       }) {
    // Each case starts fresh, so none finds a player left by the one before.
    auto result = run(c.scenario);
    EXPECT_FALSE(result.ok) << c.scenario.dump();
    EXPECT_NE(result.error.find(c.message), std::string::npos)
        << c.scenario.dump() << ": " << result.error;
  }
}

}  // namespace
}  // namespace glimora
