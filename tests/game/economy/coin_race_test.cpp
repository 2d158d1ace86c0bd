// Two clients of one database change the same balance at once: the player's ledger here and
// another device of the same account (its own connection, changing "coins" the way a ledger
// does). No coin may be lost or made up, and a balance is never overdrawn.
#include <gtest/gtest.h>

#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/Database.h"
#include "platform/engine/Prefs.h"

namespace glimora {
namespace {

using nlohmann::json;

class CoinRaceTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    engine::Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 1);
    UserRepo::Assign_DB_UserRepo("embedded:default");
    User user = UserRepo::getUser();
    user.id = user.deviceId = "u1";
    UserRepo::SaveUserDB(user);
    ASSERT_TRUE(until([] { return UserRepo::currentUser && !UserRepo::currentUser->key.empty(); }));
    coinsPath = "user_data/u1/" + UserRepo::currentUser->key + "/coins";
    auto other = cloud::Database::connect("embedded:default");
    ASSERT_TRUE(other.isOk()) << other.message();
    otherDevice = *other;
  }

  void setBalance(std::int64_t coins) {
    write(coinsPath, coins);
    UserRepo::getUserFromDB();
    ASSERT_TRUE(until([coins] { return UserRepo::currentUser->coins == coins; }));
  }
  std::int64_t cloudCoins() { return read(coinsPath).get<std::int64_t>(); }

  // The other device changes the balance by `delta`, refusing to go below zero.
  void otherDeviceChanges(std::int64_t delta, int& done, int& refused) {
    otherDevice->getReference(coinsPath).runTransaction(
        [delta](cloud::MutableData& data) {
          if (!data.value().is_number()) return cloud::TransactionResult::abort();
          auto coins = data.value().get<std::int64_t>();
          if (coins + delta < 0) return cloud::TransactionResult::abort();
          data.setValue(coins + delta);
          return cloud::TransactionResult::success(data);
        },
        [&done, &refused](bool committed, const cloud::DataSnapshot&) {
          ++done;
          if (!committed) ++refused;
        },
        [&done](const std::string& message) {
          ++done;
          ADD_FAILURE() << message;
        });
  }

  std::string coinsPath;
  std::shared_ptr<cloud::Database> otherDevice;
};

TEST_F(CoinRaceTest, ACreditMadeElsewhereSurvivesTheNextDeduction) {
  setBalance(1000);
  // A reward lands through the other device while this one shows no profile screen, so the
  // local copy still says 1000.
  int done = 0, refused = 0;
  otherDeviceChanges(+500, done, refused);
  ASSERT_TRUE(until([&] { return done == 1; }));
  ASSERT_EQ(UserRepo::currentUser->coins, 1000) << "the local copy is stale";

  bool paid = false;
  UserRepo::onDeductCoin_SendMessage(100, [&] { paid = true; }, {});
  ASSERT_TRUE(until([&] { return paid; }));
  EXPECT_EQ(cloudCoins(), 1400);
  EXPECT_EQ(UserRepo::currentUser->coins, 1400) << "the local copy takes the committed balance";
}

TEST_F(CoinRaceTest, ConcurrentCreditsAndDeductionsLoseNothing) {
  setBalance(100);
  UserRepo::screens.profileScreenPresent = [] { return true; };
  int ledgerDone = 0, ledgerRefused = 0, otherDone = 0, otherRefused = 0;
  constexpr int ROUNDS = 12;
  for (int round = 0; round < ROUNDS; ++round) {
    // All four start in the same frame, each working from the balance it sees now.
    UserRepo::OnCoinsAddedUpdateDatabase(
        7, [&] { ++ledgerDone; }, [&](const std::string& m) { ADD_FAILURE() << m; });
    UserRepo::onDeductCoin_SendMessage(
        5, [&] { ++ledgerDone; },
        [&](const std::string& m) {
          ++ledgerDone;
          ++ledgerRefused;
          ADD_FAILURE() << m;
        });
    otherDeviceChanges(+11, otherDone, otherRefused);
    otherDeviceChanges(-3, otherDone, otherRefused);
    ASSERT_TRUE(until([&] {
      return ledgerDone == 2 * (round + 1) && otherDone == 2 * (round + 1);
    })) << "round "
        << round;
  }
  drain();
  EXPECT_EQ(ledgerRefused + otherRefused, 0);
  EXPECT_EQ(cloudCoins(), 100 + ROUNDS * (7 - 5 + 11 - 3));
  EXPECT_EQ(UserRepo::currentUser->coins, cloudCoins())
      << "the local copy ends on the stored balance, whichever client wrote last";
}

TEST_F(CoinRaceTest, TwoDeductionsOfOneBalanceNeverOverdrawIt) {
  for (bool otherFirst : {false, true}) {
    SCOPED_TRACE(otherFirst ? "the other device asks first" : "this device asks first");
    setBalance(10);
    std::vector<std::string> errors;
    int paid = 0, otherDone = 0, otherRefused = 0;
    auto deductHere = [&] {
      UserRepo::onDeductCoin_SendMessage(
          8, [&] { ++paid; }, [&](const std::string& m) { errors.push_back(m); });
    };
    if (otherFirst) otherDeviceChanges(-8, otherDone, otherRefused);
    deductHere();
    if (!otherFirst) otherDeviceChanges(-8, otherDone, otherRefused);
    ASSERT_TRUE(
        until([&] { return paid + static_cast<int>(errors.size()) == 1 && otherDone == 1; }));
    drain();
    EXPECT_EQ(paid + (otherDone - otherRefused), 1) << "exactly one of the two is paid";
    EXPECT_EQ(cloudCoins(), 2);
    EXPECT_EQ(paid, otherFirst ? 0 : 1);
    if (otherFirst) {
      EXPECT_EQ(errors, (std::vector<std::string>{"You don\u2019t have enough coins."}));
    }
    EXPECT_EQ(UserRepo::currentUser->coins, 2);
  }
}

}  // namespace
}  // namespace glimora
