// The user record and the coin ledger: record text, the local copy, finding or creating the
// cloud record, the value listener, the balance check, credits and deductions.
#include <gtest/gtest.h>

#include "economy/User.h"
#include "economy/UserRepo.h"
#include "economy/UserUpdateEntry.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/Database.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"

namespace glimora {
namespace {

using nlohmann::json;

// The apostrophe is the curly U+2019 and the tests compare the whole string, so a plain ASCII
// apostrophe in the message would fail them.
const char* const NOT_ENOUGH = "You don\u2019t have enough coins.";

// Pins the stored text byte for byte, with no spaces and the fields in a fixed order, then reads
// it back to an equal record. Reading is tolerant of absent and null fields but not of wrong
// types.
TEST(UserRecordTest, TextKeepsTheFieldOrderAndRefusesWrongTypes) {
  User u{"a@b.c", "u1", "https://p/1.png", "u1", "Asha", "", 1603000000000, "-Kx", 42, 0};
  EXPECT_EQ(u.toJson(),
            R"({"email":"a@b.c","id":"u1","userImageUrl":"https://p/1.png","deviceId":"u1",)"
            R"("name":"Asha","number":"","createdAt":1603000000000,"key":"-Kx","coins":42,)"
            R"("score":0})");
  EXPECT_EQ(User::fromJson(u.toJson()), u);
  // Fields the writer left out, or wrote as null, keep their defaults.
  auto partial = User::fromJson(R"({"id":"u2","coins":7.0,"name":null})");
  // 7.0 is accepted for coins because its value is whole. The check is on the value, not on how
  // the number is written.
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->id, "u2");
  EXPECT_EQ(partial->coins, 7);
  EXPECT_EQ(partial->name, "");

  struct Bad {
    const char* text;
    const char* why;
  };
  // Text that looks like a number is not converted. 1.5 fails for its fraction, and 1e300 because
  // no 64-bit integer can hold it.
  for (const Bad& bad : {
           Bad{"not json", "not JSON"},
           Bad{"[1,2]", "must be an object"},
           Bad{R"({"coins":"10"})", "\"coins\" must be a whole number"},
           Bad{R"({"coins":1.5})", "\"coins\" must be a whole number within"},
           Bad{R"({"coins":1e300})", "\"coins\" must be a whole number within"},
           Bad{R"({"name":5})", "\"name\" must be text"},
       }) {
    std::string why;
    EXPECT_FALSE(User::fromJson(bad.text, &why)) << bad.text;
    // Looks for a fragment, since the full message carries more around it, such as the "user
    // record:" prefix.
    EXPECT_NE(why.find(bad.why), std::string::npos) << bad.text << ": " << why;
  }
}

// The constructor takes its arguments in alphabetical order of the field names, not in the order
// of the User record. The values are all different, so two swapped arguments would show.
TEST(UserRecordTest, UpdateEntryMapsTheTenFields) {
  UserUpdateEntry e(5, 6, "d", "e", "i", "k", "n", "#", 7, "p");
  json map = e.ToDictionary();
  EXPECT_EQ(map, (json{{"coins", 5},
                       {"createdAt", 6},
                       {"deviceId", "d"},
                       {"email", "e"},
                       {"id", "i"},
                       {"key", "k"},
                       {"name", "n"},
                       {"number", "#"},
                       {"score", 7},
                       {"userImageUrl", "p"}}));
  // The JSON library treats 5 and 5.0 as equal, so the comparison above cannot tell whether coins
  // stayed an integer.
  EXPECT_TRUE(map["coins"].is_number_integer());
}

// Runs the static UserRepo against an embedded database. Results that need the database arrive
// later, so tests use until for something that must happen and drain before checking that nothing
// more did.
class UserRepoTest : public testing::AccountTest {
 protected:
  // A signed-in player whose cloud record holds `coins`, with the local copy in step.
  void signedInWith(std::int64_t coins, const std::string& id = "u1") {
    // Marks the bonus popup as seen, so signing in here does not ask for it.
    engine::Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 1);
    // The database must be bound before SaveUserDB, which otherwise ends in a faulted read.
    UserRepo::Assign_DB_UserRepo("embedded:default");
    User user = UserRepo::getUser();
    user.id = user.deviceId = id;
    UserRepo::SaveUserDB(user);
    ASSERT_TRUE(until([] { return UserRepo::currentUser && !UserRepo::currentUser->key.empty(); }));
    key = UserRepo::currentUser->key;
    // Creating the record gave it the login bonus, so the wanted balance is written over it. The
    // listener ignores cloud changes while no profile screen is present, so the local copy needs
    // the explicit read that follows.
    write("user_data/" + id + "/" + key + "/coins", coins);
    UserRepo::getUserFromDB();
    ASSERT_TRUE(until([coins] { return UserRepo::currentUser->coins == coins; }));
    // Drops the trace of the setup, so later counts of writes and log lines cover the test's own
    // steps.
    events.clear();
  }
  // Uses the key from the last signedInWith. It throws if the record is gone, because a null value
  // cannot be read as an integer.
  std::int64_t cloudCoins(const std::string& id = "u1") {
    return read("user_data/" + id + "/" + key + "/coins").get<std::int64_t>();
  }
  // Counts successes and collects errors instead of keeping flags, so a callback that runs twice,
  // or both callbacks running, is noticed.
  struct Outcome {
    int successes = 0;
    std::vector<std::string> errors;
  };
  // The callback refers to the Outcome it was given, so that object must live until the call has
  // finished.
  UserRepo::Action onSuccess(Outcome& o) {
    return [&o] { ++o.successes; };
  }
  UserRepo::ErrorAction onError(Outcome& o) {
    return [&o](const std::string& m) { o.errors.push_back(m); };
  }

  std::string key;
};

TEST_F(UserRepoTest, TheLocalUserStartsAsTheDeviceAndSurvivesInThePreferences) {
  User fresh = UserRepo::getUser();
  EXPECT_EQ(fresh.id, "device-1");
  EXPECT_EQ(fresh.deviceId, "device-1");
  EXPECT_EQ(fresh.key, "");
  EXPECT_EQ(fresh.coins, 0);
  // Asking for the user is enough to store it: nothing has called saveUser yet.
  EXPECT_EQ(engine::Prefs::getString("user_data"), fresh.toJson());

  User named = fresh;
  named.name = "Asha";
  UserRepo::saveUser(named);
  UserRepo::currentUser.reset();  // a restart: only the preferences remain
  EXPECT_EQ(UserRepo::getUser(), named);

  // An unreadable stored record is reported and replaced by a fresh local one.
  UserRepo::currentUser.reset();
  // The stored text is valid JSON with the wrong type for coins, so it fails in the record check
  // and not in the parser. The player gets a usable device record instead of an error.
  engine::Prefs::setString("user_data", "{\"coins\":\"lots\"}");
  EXPECT_EQ(UserRepo::getUser().id, "device-1");
  EXPECT_TRUE(logged("is unreadable: user record: \"coins\" must be a whole number"));

  UserRepo::setUserLatLong("28.6", "77.2");
  EXPECT_EQ(UserRepo::getUserLatLong(), (std::vector<std::string>{"28.6", "77.2"}));
}

// Follows a new player through sign-in: a search that finds nothing, a new key, one write with the
// bonus, then the local copy, the preferences, analytics and the popup.
TEST_F(UserRepoTest, AFirstSaveCreatesTheRecordWithTheBonusAndItsPriority) {
  int loads = 0, bonusPopups = 0;
  UserRepo::screens.loadGameScene = [&] { ++loads; };
  UserRepo::screens.showLoginBonus = [&] { ++bonusPopups; };
  UserRepo::Assign_DB_UserRepo("embedded:default");
  User user = UserRepo::getUser();
  user.id = user.deviceId = "u1";
  UserRepo::SaveUserDB(user);
  EXPECT_FALSE(UserRepo::currentUser->key.size()) << "the read completes in a later frame";
  ASSERT_TRUE(until([] { return !UserRepo::currentUser->key.empty(); }));

  const std::string key = UserRepo::currentUser->key;
  json record = read("user_data/u1/" + key);
  EXPECT_EQ(record["coins"], 10000) << "the built-in login bonus";
  EXPECT_EQ(record["score"], 0);
  EXPECT_EQ(record["key"], key);
  EXPECT_EQ(record["id"], "u1");
  // Exact equality holds only if the device clock reads the same at creation and here.
  EXPECT_EQ(record["createdAt"], engine::DeviceClock::unixMillis());
  EXPECT_EQ(key.size(), 20u);
  // The raw write carries the creation time as its priority.
  auto set = dbWrites("set");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["path"], "user_data/u1/" + key);
  // The priority is checked inside a callback, so this flag proves that the callback ran and the
  // check was not skipped.
  bool sawPriority = false;
  UserRepo::userDbReference.child(key).getValue(
      [&](const cloud::DataSnapshot& s) {
        sawPriority = true;
        EXPECT_EQ(s.priority(), record["createdAt"]);
      },
      {});
  ASSERT_TRUE(until([&] { return sawPriority; }));

  EXPECT_EQ(engine::Prefs::getInt("sign_in_done"), 1);
  EXPECT_EQ(analytics("SaveUserDB"), (std::vector<json>{{{"status", "success"}}}));
  // With the bonus popup still unseen, sign-in ends in the popup and does not load the game scene
  // itself.
  EXPECT_EQ(bonusPopups, 1) << "the bonus popup has not been seen yet";
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(User::fromJson(engine::Prefs::getString("user_data"))->key, key);
}

// Finding a record must not lead to a new one, even when it cannot be parsed; otherwise a damaged
// record would gain a sibling with a fresh balance.
TEST_F(UserRepoTest, AnExistingRecordIsKeptAndAnUnreadableOneIsNotReplaced) {
  int loads = 0;
  UserRepo::screens.loadGameScene = [&] { ++loads; };
  write("user_data/u7/-Kold", json{{"id", "u7"}, {"key", "-Kold"}, {"coins", 321}});
  write("user_data/u8/-Kbad", json{{"id", "u8"}, {"coins", "many"}});
  UserRepo::Assign_DB_UserRepo("embedded:default");
  User user = UserRepo::getUser();
  user.id = user.deviceId = "u7";
  UserRepo::SaveUserDB(user);
  ASSERT_TRUE(until([] { return UserRepo::currentUser->key == "-Kold"; }));
  EXPECT_EQ(UserRepo::currentUser->coins, 321);
  // The bonus has not been marked as seen here, yet an existing record leads straight to the game
  // scene.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(read("user_data/u7").size(), 1u) << "no second record";

  user.id = user.deviceId = "u8";
  UserRepo::SaveUserDB(user);
  // No callback reports this outcome, so the test lets pending work finish and then looks at what
  // is stored.
  drain();
  EXPECT_EQ(read("user_data/u8"), (json{{"-Kbad", {{"id", "u8"}, {"coins", "many"}}}}));
  EXPECT_TRUE(logged("user_data/u8/-Kbad is unreadable"));
  EXPECT_EQ(loads, 1);
}

TEST_F(UserRepoTest, AFaultedReadLeavesSignInIncomplete) {
  // Never bound: there is no database to read from.
  User user = UserRepo::getUser();
  user.id = user.deviceId = "u1";
  UserRepo::SaveUserDB(user);
  drain();
  // The status is the word "faulted" with the user id joined on, here u1.
  EXPECT_EQ(analytics("SaveUserDB"), (std::vector<json>{{{"status", "faultedu1"}}}));
  EXPECT_FALSE(engine::Prefs::hasKey("sign_in_done"));
}

// The key and the bonus may reach the local copy only after the database has accepted them. A
// refusal must leave the player able to sign in again.
TEST_F(UserRepoTest, ARefusedCreationLeavesSignInOpenAndTheLocalRecordUntouched) {
  int bonusPopups = 0;
  std::vector<std::string> failures;
  UserRepo::screens.showLoginBonus = [&] { ++bonusPopups; };
  UserRepo::screens.signInFailed = [&](const std::string& m) { failures.push_back(m); };
  // The database refuses a record this large.
  engine::Settings::set("database_max_value_bytes", 100);
  UserRepo::Assign_DB_UserRepo("embedded:default");
  User user = UserRepo::getUser();
  user.id = user.deviceId = "u1";
  UserRepo::SaveUserDB(user);
  ASSERT_TRUE(until([&] { return !failures.empty(); }));
  EXPECT_EQ(failures, std::vector<std::string>{UserRepo::MSG_SIGN_IN_FAILED});
  EXPECT_FALSE(engine::Prefs::hasKey("sign_in_done"));
  EXPECT_EQ(UserRepo::getUser().key, "") << "no key the database does not have";
  EXPECT_EQ(UserRepo::getUser().coins, 0);
  EXPECT_EQ(User::fromJson(engine::Prefs::getString("user_data"))->key, "");
  EXPECT_EQ(bonusPopups, 0);
  // If this flag stayed set, the retry below would be turned away as a sign-in already in
  // progress.
  EXPECT_FALSE(UserRepo::saveInFlight());

  // The next attempt, with a database that takes the record, completes.
  cloud::Database::closeAll();
  engine::Settings::reload();
  UserRepo::Assign_DB_UserRepo("embedded:default");
  UserRepo::SaveUserDB(user);
  ASSERT_TRUE(until([&] { return bonusPopups == 1; }));
  EXPECT_EQ(engine::Prefs::getInt("sign_in_done"), 1);
  EXPECT_EQ(read("user_data/u1").size(), 1u);
  EXPECT_EQ(UserRepo::getUser().coins, 10000);
}

// Both calls start before a record exists, so without a guard each would find nothing and create
// its own, with two bonuses. The second is turned away and logged.
TEST_F(UserRepoTest, OverlappingSignInsCreateOneRecord) {
  int bonusPopups = 0;
  UserRepo::screens.showLoginBonus = [&] { ++bonusPopups; };
  UserRepo::Assign_DB_UserRepo("embedded:default");
  User user = UserRepo::getUser();
  user.id = user.deviceId = "u1";
  UserRepo::SaveUserDB(user);
  UserRepo::SaveUserDB(user);  // a second sign-in ends before the first has stored the record
  drain();
  EXPECT_EQ(read("user_data/u1").size(), 1u);
  EXPECT_EQ(bonusPopups, 1);
  EXPECT_TRUE(logged("already being set up"));
  // A later sign-in of the same account finds that record.
  int loads = 0;
  UserRepo::screens.loadGameScene = [&] { ++loads; };
  // The guard lasts only as long as the save: this call is let through, finds the record and loads
  // the game scene.
  UserRepo::SaveUserDB(user);
  drain();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(read("user_data/u1").size(), 1u);
}

TEST_F(UserRepoTest, TheListenerFollowsTheCloudOnlyWhileAProfileScreenIsPresent) {
  signedInWith(100);
  int changes = 0;
  auto c = UserRepo::OnUserCoinChangeEvent.connect([&] { ++changes; });
  write("user_data/u1/" + key + "/coins", 150);
  drain();
  // The cloud now holds 150, but the local copy keeps 100 because the listener drops the value
  // when no profile screen is present.
  EXPECT_EQ(UserRepo::currentUser->coins, 100);
  EXPECT_TRUE(logged("Not in GameScene or Diwali"));
  EXPECT_EQ(changes, 0);

  // The listener was attached long before this line, so the screen must be looked for when a value
  // arrives, not when the listener is attached.
  UserRepo::screens.profileScreenPresent = [] { return true; };
  write("user_data/u1/" + key + "/coins", 175);
  drain();
  EXPECT_EQ(UserRepo::currentUser->coins, 175);
  EXPECT_EQ(changes, 1);
  // A restart re-reads the record when sign-in is complete.
  UserRepo::reset();
  UserRepo::currentUser.reset();
  write("user_data/u1/" + key + "/coins", 190);
  UserRepo::Assign_DB_UserRepo("embedded:default");
  ASSERT_TRUE(until([] { return UserRepo::currentUser->coins == 190; }));
}

// The check answers within the call, without waiting, and starts no transaction. A cost equal to
// the balance passes: with 50 coins, 49 and 50 succeed and 51 is refused.
TEST_F(UserRepoTest, TheBalanceCheckReadsTheLocalCopy) {
  Outcome noRecord;
  UserRepo::CheckEnoughUserCoin(1, onSuccess(noRecord), onError(noRecord));
  EXPECT_EQ(noRecord.successes, 0);
  EXPECT_TRUE(noRecord.errors.empty()) << "without a cloud record neither callback runs";

  signedInWith(50);
  struct Case {
    int cost;
    int successes;
    std::vector<std::string> errors;
  };
  for (const Case& c :
       {Case{49, 1, {}}, Case{50, 1, {}}, Case{51, 0, {"Not enough coins for this firework"}}}) {
    Outcome o;
    UserRepo::CheckEnoughUserCoin(c.cost, onSuccess(o), onError(o));
    EXPECT_EQ(o.successes, c.successes) << c.cost;
    EXPECT_EQ(o.errors, c.errors) << c.cost;
  }
  EXPECT_TRUE(dbWrites("transaction").empty());
}

// The limit is the exact balance. With 30 coins, 31 is refused before a transaction starts, and 30
// goes through and leaves 0.
TEST_F(UserRepoTest, ADeductionMayEmptyTheBalanceButNotOverdrawIt) {
  signedInWith(30);
  std::vector<std::int64_t> marked;
  UserRepo::screens.profileScreenPresent = [] { return true; };
  UserRepo::screens.updateUserUI = [&](std::int64_t n) { marked.push_back(n); };

  Outcome over;
  UserRepo::onDeductCoin_SendMessage(31, onSuccess(over), onError(over));
  drain();
  EXPECT_EQ(over.errors, (std::vector<std::string>{NOT_ENOUGH}));
  EXPECT_EQ(over.successes, 0);
  EXPECT_TRUE(dbWrites("transaction").empty()) << "nothing written";
  EXPECT_EQ(cloudCoins(), 30);

  Outcome exact;
  UserRepo::onDeductCoin_SendMessage(30, onSuccess(exact), onError(exact));
  // The in-flight flag rises inside the call, before the commit, which lets a second payment be
  // refused at once.
  EXPECT_TRUE(UserRepo::deductionInFlight());
  EXPECT_EQ(exact.successes, 0) << "success waits for the commit";
  ASSERT_TRUE(until([&] { return exact.successes == 1; }));
  EXPECT_FALSE(UserRepo::deductionInFlight());
  EXPECT_TRUE(exact.errors.empty());
  EXPECT_EQ(cloudCoins(), 0);
  EXPECT_EQ(UserRepo::currentUser->coins, 0);
  EXPECT_EQ(User::fromJson(engine::Prefs::getString("user_data"))->coins, 0);
  // The screen is told the amount taken, not the new balance, and once: the refused 31 never
  // reached it.
  EXPECT_EQ(marked, (std::vector<std::int64_t>{30}));
}

// 100 coins would cover both payments of 40, so the second is refused because the first is still
// open, not for lack of coins.
TEST_F(UserRepoTest, OneDeductionAtATime) {
  signedInWith(100);
  Outcome first, second;
  UserRepo::onDeductCoin_SendMessage(40, onSuccess(first), onError(first));
  UserRepo::onDeductCoin_SendMessage(40, onSuccess(second), onError(second));
  EXPECT_EQ(second.errors, (std::vector<std::string>{UserRepo::MSG_PAYMENT_IN_PROGRESS}));
  ASSERT_TRUE(until([&] { return first.successes == 1; }));
  // The first success alone does not show that the second call wrote nothing, so remaining work is
  // finished before the balance is read: 100 - 40 = 60.
  drain();
  EXPECT_EQ(second.successes, 0);
  EXPECT_EQ(cloudCoins(), 60) << "paid once";

  Outcome third;  // the next one goes through once the first has been confirmed
  UserRepo::onDeductCoin_SendMessage(40, onSuccess(third), onError(third));
  ASSERT_TRUE(until([&] { return third.successes == 1; }));
  EXPECT_EQ(cloudCoins(), 20);
}

// Credits in turn take the balance from 10 by 0, 25 and 5 to 40. Success comes after the commit,
// and the change event is raised only while a profile screen is present.
TEST_F(UserRepoTest, CreditsConfirmAfterTheCommitAndUpdateTheLocalCopy) {
  signedInWith(10);
  int changes = 0;
  auto c = UserRepo::OnUserCoinChangeEvent.connect([&] { ++changes; });
  Outcome zero;  // the Dussehra bonus popup credits nothing and still expects success
  UserRepo::OnCoinsAddedUpdateDatabase(0, onSuccess(zero), onError(zero));
  ASSERT_TRUE(until([&] { return zero.successes == 1; }));
  EXPECT_EQ(cloudCoins(), 10);

  Outcome credit;  // no game scene open: the cloud and the local copy both move
  UserRepo::OnCoinsAddedUpdateDatabase(25, onSuccess(credit), onError(credit));
  EXPECT_EQ(credit.successes, 0);
  ASSERT_TRUE(until([&] { return credit.successes == 1; }));
  EXPECT_EQ(cloudCoins(), 35);
  EXPECT_EQ(UserRepo::currentUser->coins, 35);
  EXPECT_EQ(changes, 0) << "no profile screen to tell";

  UserRepo::screens.profileScreenPresent = [] { return true; };
  Outcome shown;
  UserRepo::OnCoinsAddedUpdateDatabase(5, onSuccess(shown), onError(shown));
  ASSERT_TRUE(until([&] { return shown.successes == 1; }));
  // At least one event is required; the exact number for a credit is not part of the rule.
  EXPECT_GE(changes, 1);

  // A negative credit is refused within the call, so this route cannot be used to take coins. The
  // balance stays at 40.
  Outcome negative;
  UserRepo::OnCoinsAddedUpdateDatabase(-5, onSuccess(negative), onError(negative));
  EXPECT_EQ(negative.errors, (std::vector<std::string>{UserRepo::MSG_COINS_NOT_SAVED}));
  drain();
  EXPECT_EQ(cloudCoins(), 40);
}

// A missing record shows up in two places: at once when the local copy has no key, and later when
// the key is there but the cloud record is not.
TEST_F(UserRepoTest, WithoutARecordNothingIsWrittenAndTheErrorSaysSo) {
  Outcome credit, debit;
  UserRepo::OnCoinsAddedUpdateDatabase(5, onSuccess(credit), onError(credit));
  UserRepo::onDeductCoin_SendMessage(5, onSuccess(debit), onError(debit));
  EXPECT_EQ(credit.errors, (std::vector<std::string>{"USER IS NULL"}));
  EXPECT_EQ(debit.errors, (std::vector<std::string>{"USER IS NULL"}));

  // A local copy whose cloud record has gone (removed by an operator).
  signedInWith(10);
  // Writing null removes the record. The local copy still has its key, so the credit gets past the
  // local check and the loss is found only at the database, hence the wait.
  write("user_data/u1", nullptr);
  Outcome gone;
  UserRepo::OnCoinsAddedUpdateDatabase(5, onSuccess(gone), onError(gone));
  ASSERT_TRUE(until([&] { return !gone.errors.empty(); }));
  EXPECT_EQ(gone.errors, (std::vector<std::string>{"USER IS NULL"}));
  EXPECT_TRUE(read("user_data/u1").is_null()) << "a credit never makes a record of its own";
}

// Both calls are accepted first and the database is closed after, so they fail on the way to the
// commit. Each must report one error, leave the local 10 coins alone and release the in-flight
// flag.
TEST_F(UserRepoTest, AFailedWriteIsReportedAsAFailure) {
  signedInWith(10);
  Outcome credit, debit;
  UserRepo::OnCoinsAddedUpdateDatabase(5, onSuccess(credit), onError(credit));
  UserRepo::onDeductCoin_SendMessage(5, onSuccess(debit), onError(debit));
  cloud::Database::closeAll();  // the database goes away before either reaches it
  drain();
  EXPECT_EQ(credit.successes + debit.successes, 0);
  EXPECT_EQ(credit.errors, (std::vector<std::string>{UserRepo::MSG_COINS_NOT_SAVED}));
  EXPECT_EQ(debit.errors, (std::vector<std::string>{UserRepo::MSG_COINS_NOT_SAVED}));
  EXPECT_EQ(UserRepo::currentUser->coins, 10);
  EXPECT_FALSE(UserRepo::deductionInFlight());
  EXPECT_TRUE(logged("is closed"));
}

// updateCoinsAtDB replaces the record as a whole, so the nine unchanged fields must be passed
// along with the new name. The count of ten children shows that none was lost.
TEST_F(UserRepoTest, AWholeRecordWriteWaitsForTheDatabase) {
  signedInWith(10);
  // A copy, so the arguments do not depend on currentUser, which the successful write changes.
  User u = *UserRepo::currentUser;
  Outcome o;
  UserRepo::updateCoinsAtDB(u.coins, u.createdAt, u.deviceId, u.email, u.id, u.key, "Renamed",
                            u.number, u.score, u.userImageUrl, onSuccess(o), onError(o));
  EXPECT_EQ(o.successes, 0);
  ASSERT_TRUE(until([&] { return o.successes == 1; }));
  EXPECT_EQ(read("user_data/u1/" + key + "/name"), "Renamed");
  EXPECT_EQ(UserRepo::currentUser->name, "Renamed");
  EXPECT_EQ(read("user_data/u1/" + key).size(), 10u);

  // An empty key names no record to write to, so the error comes back within the call.
  Outcome noKey;
  UserRepo::updateCoinsAtDB(1, 0, "", "", "u1", "", "", "", 0, "", onSuccess(noKey),
                            onError(noKey));
  EXPECT_EQ(noKey.errors, (std::vector<std::string>{"USER IS NULL"}));
}

}  // namespace
}  // namespace glimora
