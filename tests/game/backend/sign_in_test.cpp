// Sign-in: anonymous and Google accounts, the record each finds or creates, the analytics
// trail, and what the home screen is asked to do at the end.
#include <gtest/gtest.h>

#include "backend/DataBaseUtils.h"
#include "backend/GoogleUser.h"
#include "dussehra/DussehraRepo.h"
#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/Auth.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"

namespace glimora {
namespace {

using nlohmann::json;

// Presses the login button against the embedded services and checks what is left behind: the
// user_data record, the analytics events, the sign_in_done preference and the calls to the home
// screen. signIn() only starts the chain of account, authentication and record, and drain() runs
// it to its end, so records and events are read after that. For Google sign-ins a scripted
// provider stands in for the account chooser, and its outcomes have to be pushed before the press
// that uses them.
class SignInTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // These hooks hold a pointer to the fixture, so they must not be called once it is gone.
    UserRepo::screens.loadGameScene = [this] { ++loads; };
    UserRepo::screens.showLoginBonus = [this] { ++bonusPopups; };
    GoogleUser::showLoadingPanel = [this] { ++loadingPanels; };
  }
  // The login button, then the frames until the record is in place.
  void pressLogin() {
    GoogleUser::Instance().signIn();
    drain();
  }
  // The provider becomes current while still empty. The returned pointer shares it, so a test can
  // go on adding outcomes.
  std::shared_ptr<cloud::ScriptedAccountProvider> scripted() {
    auto p = std::make_shared<cloud::ScriptedAccountProvider>();
    cloud::AccountProvider::setCurrent(p);
    return p;
  }
  // Dereferences the current user, so it may be called only after a sign-in that succeeded.
  std::string authUserId() { return cloud::Auth::defaultInstance().currentUser()->userId; }
  // Gives all records of one account as an object keyed by record key; a healthy account has
  // exactly one.
  json records(const std::string& id) { return read("user_data/" + id); }

  int loads = 0, bonusPopups = 0, loadingPanels = 0;
};

TEST_F(SignInTest, AnAnonymousSignInCreatesTheRecordWithTheLoginBonus) {
  // With this switch off the press takes the anonymous path, so no provider has to be scripted.
  engine::Settings::set("enable_Google_Login_For_iOS", false);
  serveRemote({{"login_bonus_coins", 250.9}});
  engine::Prefs::setString("user_geohash", "ttnf");
  pressLogin();

  const std::string uid = authUserId();
  json stored = records(uid);
  ASSERT_TRUE(stored.is_object() && stored.size() == 1) << stored.dump();
  const std::string key = stored.begin().key();
  json record = stored[key];
  EXPECT_EQ(record["coins"], 250) << "250.9 truncated";
  // The record repeats its own database key, and the authentication user id serves as both id and
  // deviceId.
  EXPECT_EQ(record["key"], key);
  EXPECT_EQ(record["id"], uid);
  EXPECT_EQ(record["deviceId"], uid);
  EXPECT_EQ(record["score"], 0);
  // Compared for equality, so the device clock must not move between the creation of the record
  // and this line.
  EXPECT_EQ(record["createdAt"], engine::DeviceClock::unixMillis());
  // A single set at the full path shows that the key is known before the write and not added by a
  // second one.
  auto sets = dbWrites("set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["path"], "user_data/" + uid + "/" + key);
  EXPECT_EQ(sets[0]["db"], "embedded:default");
  // The priority is part of the stored node.
  bool checked = false;
  // The expectation sits inside the callback and would be skipped silently if that never ran,
  // which is why the flag is awaited afterwards.
  UserRepo::userDbReference.child(key).getValue([&](const cloud::DataSnapshot& s) {
    checked = true;
    EXPECT_EQ(s.priority(), record["createdAt"]);
  });
  ASSERT_TRUE(until([&] { return checked; }));

  EXPECT_EQ(analytics("clicked_login_anonymously").size(), 1u);
  EXPECT_EQ(analytics("login"),
            (std::vector<json>{{{"firebase_authentication_anonymously", "successs"}}}));
  EXPECT_EQ(analytics("SaveUserDB"), (std::vector<json>{{{"status", "success"}}}));
  EXPECT_EQ(engine::Prefs::getInt("sign_in_done"), 1);
  EXPECT_EQ(loadingPanels, 1);
  // A new record ends in the bonus popup and not in loading the game; the next test, with the
  // bonus already seen, ends the other way round.
  EXPECT_EQ(bonusPopups, 1);
  EXPECT_EQ(loads, 0);
  // Both stores are bound to the stored (here: default) database.
  EXPECT_EQ(UserRepo::mainDbReference.toString(), "embedded:default/");
  EXPECT_EQ(DussehraRepo::dussehra_Chat_Msg_DbReference.toString(),
            "embedded:default/dussehra_chat_message/ttnf");
}

TEST_F(SignInTest, SigningInAgainFindsTheRecordAndKeepsTheBalance) {
  engine::Settings::set("enable_Google_Login_For_iOS", false);
  pressLogin();
  const std::string uid = authUserId();
  const std::string key = records(uid).begin().key();
  // 4321 is not the default bonus of 10000, so a record created anew or a bonus paid twice would
  // change the balance.
  write("user_data/" + uid + "/" + key + "/coins", 4321);
  engine::Prefs::setInt("PP_SEEN_LOGIN_BONUS", 1);
  // Forgets the set that created the record, so the last check of this test sees only the second
  // sign-in.
  events.clear();

  pressLogin();
  EXPECT_EQ(authUserId(), uid) << "the anonymous account is kept";
  EXPECT_EQ(records(uid).size(), 1u);
  EXPECT_EQ(records(uid)[key]["coins"], 4321);
  EXPECT_EQ(UserRepo::currentUser->coins, 4321);
  EXPECT_EQ(UserRepo::currentUser->key, key);
  EXPECT_EQ(loads, 1) << "the home screen is asked to load the game";
  // The record that was found is used as it is and not written back whole.
  EXPECT_TRUE(dbWrites("set").empty());
}

TEST_F(SignInTest, GoogleOutcomes) {
  auto provider = scripted();
  // Outcomes are consumed in the order pushed, one for each press: the first is cancelled, the
  // second faults.
  provider->push({cloud::AccountOutcome::Cancelled, {}, ""});
  provider->push({cloud::AccountOutcome::Faulted, {}, "network unreachable"});
  pressLogin();
  pressLogin();
  EXPECT_EQ(analytics("clicked_google_login").size(), 2u);
  EXPECT_EQ(analytics("login"), (std::vector<json>{{{"google_login", "cancelled_by_user"}},
                                                   {{"google_login", "faulted"}}}));
  EXPECT_TRUE(logged("network unreachable"));
  EXPECT_FALSE(cloud::Auth::defaultInstance().currentUser());
  EXPECT_FALSE(engine::Prefs::hasKey("sign_in_done")) << "the next press starts again";
  EXPECT_FALSE(GoogleUser::Instance().isAuthenticationSuccessGoogle);
  events.clear();

  provider->push({cloud::AccountOutcome::Success,
                  {"Asha", "asha@example.com", "https://example.com/asha.png"},
                  ""});
  pressLogin();
  // One press logs two login events, first the answer of the account provider and then that of the
  // authentication service.
  EXPECT_EQ(analytics("login"), (std::vector<json>{{{"google_login", "success"}},
                                                   {{"firebase_authentication", "successs"}}}));
  EXPECT_TRUE(GoogleUser::Instance().isAuthenticationSuccessGoogle);
  const std::string uid = authUserId();
  json record = records(uid).begin().value();
  EXPECT_EQ(record["name"], "Asha");
  EXPECT_EQ(record["email"], "asha@example.com");
  EXPECT_EQ(record["userImageUrl"], "https://example.com/asha.png");
  EXPECT_EQ(record["id"], uid);
  // No server value is set in this test, so the bonus is the built-in 10000.
  EXPECT_EQ(record["coins"], 10000);
}

TEST_F(SignInTest, ARefusedCredentialIsLoggedWithItsCode) {
  // A token issued for a client this service does not accept.
  cloud::AccountRequest foreign;
  foreign.webClientId = "someone-else.apps.local";
  // Issuing the account succeeds even for the foreign client id; the refusal comes only when its
  // credential reaches the authentication service.
  auto account = cloud::AccountProvider::issue(foreign, {"Asha", "asha@example.com", ""});
  ASSERT_EQ(account.outcome, cloud::AccountOutcome::Success) << account.error;
  // Enters the chain behind the button and the chooser, which lets the test hand in the account it
  // issued itself. The Google step therefore logs success and only the next one faults.
  GoogleUser::Instance().OnAuthenticationFinished(account);
  drain();
  EXPECT_EQ(analytics("login"), (std::vector<json>{{{"google_login", "success"}},
                                                   {{"firebase_authentication", "faulted"}}}));
  EXPECT_TRUE(logged("\nAuthentication Error code = 1 Message = "));
  EXPECT_FALSE(engine::Prefs::hasKey("sign_in_done"));
}

TEST_F(SignInTest, MissingClientIdsFaultTheGoogleSignIn) {
  engine::Settings::set("google_android_web_client_id", "");
  // The instance is dropped after the setting has changed, so that no client id taken up earlier
  // can remain in use.
  GoogleUser::reset();
  auto provider = scripted();
  // A success is waiting in the script, yet the sign-in faults, so the missing client id decides
  // and not the provider's answer.
  provider->push({cloud::AccountOutcome::Success, {"Asha", "asha@example.com", ""}, ""});
  pressLogin();
  EXPECT_EQ(analytics("login"), (std::vector<json>{{{"google_login", "faulted"}}}));
  EXPECT_TRUE(logged("names no OAuth web client id"));
}

TEST_F(SignInTest, APressDuringASignInIsIgnoredAndAFailedOneCanBeRetried) {
  int hidden = 0;
  GoogleUser::hideLoadingPanel = [&] { ++hidden; };
  auto provider = scripted();
  provider->push({cloud::AccountOutcome::Cancelled, {}, ""});
  GoogleUser::Instance().signIn();
  // No frame has run since the first press, so that sign-in is still open. Only one outcome was
  // pushed, and the ignored press must not ask for another.
  GoogleUser::Instance().signIn();  // a second press while the account chooser shows
  EXPECT_TRUE(GoogleUser::Instance().signInInProgress());
  drain();
  EXPECT_EQ(analytics("clicked_google_login").size(), 1u);
  EXPECT_TRUE(logged("sign-in is already in progress"));
  EXPECT_EQ(hidden, 1) << "the loading panel goes when the sign-in ends";
  EXPECT_FALSE(GoogleUser::Instance().signInInProgress());

  provider->push({cloud::AccountOutcome::Success, {"Asha", "asha@example.com", ""}, ""});
  // The cancelled attempt released the busy state, so this press goes through. Events were not
  // cleared in between, hence two clicks in total but just one record.
  pressLogin();
  EXPECT_EQ(analytics("clicked_google_login").size(), 2u);
  EXPECT_EQ(bonusPopups, 1);
  EXPECT_EQ(records(authUserId()).size(), 1u);
}

TEST_F(SignInTest, TheFallbackSignsInWithPlaceholders) {
  // The fallback is called directly here, without signIn(), so the user store is bound to a
  // database by hand first.
  UserRepo::Assign_DB_UserRepo("embedded:default");
  GoogleUser::Instance().failed_Google_Authentication_Assign_DefaultValue();
  EXPECT_FALSE(engine::Prefs::hasKey("sign_in_done")) << "only once the record is stored";
  drain();
  EXPECT_EQ(engine::Prefs::getInt("sign_in_done"), 1);
  // Nobody has signed in to the authentication service, so the record is filed under device-1 and
  // not under an authentication user id.
  json record = records("device-1").begin().value();
  EXPECT_EQ(record["name"], "unknown");
  EXPECT_EQ(record["email"], GoogleUser::PLACEHOLDER_EMAIL);
  EXPECT_EQ(record["userImageUrl"], "");
}

}  // namespace
}  // namespace glimora
