// Authentication: signed tokens, the signing secret, anonymous and id-token sign-in, the
// persisted user, the account providers and the scripted "account" scenario step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"
#include "platform/engine/Engine.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/CloudScenarioSteps.h"
#include "services_test_support.h"

namespace glimora::cloud {
namespace {

using nlohmann::json;

// Tests sign-in from the bottom up: hashing, encoding and signed tokens, then the user session,
// the account providers and the scenario step that scripts them. A provider turns a chosen account
// into a signed id token, and Auth turns that token into a user whose session it saves on disk.
// Both answer through callbacks in a later frame, so the fixture's helpers start a request, run
// frames and hand back the result. A second Auth over the same directory stands for a restart of
// the app, which is how the tests see what was saved.
constexpr const char* CLIENT = "glimora-android.apps.local";  // shipped default setting

TEST(AuthTokenTest, BuildingBlocksMatchTheStandards) {
  // RFC 4231, test case 2.
  auto hex = [](const std::string& bytes) {
    std::string out;
    // Two hex digits and the terminating zero.
    char buffer[3];
    // The bytes are read as unsigned, because a negative char would be widened and print as more
    // than two digits.
    for (unsigned char c : bytes) {
      std::snprintf(buffer, sizeof buffer, "%02x", c);
      out += buffer;
    }
    return out;
  };
  EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Lengths from 0 to 6 cover each remainder of division by three, where the encoded tail differs;
  // the last entry has bytes that are not ASCII.
  for (std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe"}) {
    auto decoded = base64urlDecode(base64urlEncode(bytes));
    ASSERT_TRUE(decoded) << bytes;
    EXPECT_EQ(*decoded, bytes);
  }
  // The 16 bits split into 111110, 111111 and 1111 filled up with two zeros: 62, 63 and 60, which
  // are '-', '_' and '8'.
  EXPECT_EQ(base64urlEncode("\xfb\xff"), "-_8");        // the URL-safe alphabet, no padding
  // One character carries 6 bits, too few for a byte; padding and the '+' and '/' of the ordinary
  // alphabet are refused. "Zh" would decode to "f" like "Zg", so accepting it would give one value
  // two spellings.
  for (const char* bad : {"a", "ab=", "a+b/", "Zh"}) {  // "Zh" has non-zero spare bits
    EXPECT_FALSE(base64urlDecode(bad)) << bad;
  }
  auto id = randomId(28);
  EXPECT_EQ(id.size(), 28u);
  EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  EXPECT_NE(id, randomId(28));
}

TEST(AuthTokenTest, VerificationRefusesEveryKindOfBadToken) {
  const std::string secret(40, 's');
  const std::string token = signToken({{"iss", "me"}, {"sub", "u1"}, {"exp", 1000}}, secret);
  // 999 is the last second at which this token is good: the case below with the time at 1000,
  // equal to "exp", counts as expired.
  auto good = verifyToken(token, secret, "me", 999);
  ASSERT_TRUE(good) << good.error;
  EXPECT_EQ((*good.claims)["sub"], "u1");

  auto dot1 = token.find('.');
  // The header and signature stay and the payload between them is replaced. The signature covers
  // both header and payload, so it no longer fits.
  std::string forgedPayload = token.substr(0, dot1) + "." +
                              base64urlEncode(R"({"iss":"me","sub":"admin","exp":1000})") +
                              token.substr(token.rfind('.'));
  // Each case gives the arguments for one check and a part of the error expected from it.
  struct Case {
    std::string token, secret, issuer;
    std::int64_t now;
    std::string error;
  } cases[] = {
      {token, std::string(40, 'x'), "me", 999, "signature does not match"},
      {forgedPayload, secret, "me", 999, "signature does not match"},
      {token, secret, "someone else", 999, "not issued by someone else"},
      {token, secret, "me", 1000, "expired"},
      {"abc.def", secret, "me", 0, "three dot-separated parts"},
      {"a.b.c.d", secret, "me", 0, "three dot-separated parts"},
      {"***.b.c", secret, "me", 0, "not base64url"},
      // Headers that name no algorithm, or name it with something other than a string.
      {base64urlEncode(R"({"alg":1})") + ".e30.e30", secret, "me", 0, "not signed with HS256"},
      {base64urlEncode(R"({"alg":["HS256"]})") + ".e30.e30", secret, "me", 0, "not signed"},
      {base64urlEncode(R"({"typ":"JWT"})") + ".e30.e30", secret, "me", 0, "not signed"},
      {base64urlEncode("[1]") + ".e30.e30", secret, "me", 0, "not signed"},
  };
  for (const auto& c : cases) {
    auto check = verifyToken(c.token, c.secret, c.issuer, c.now);
    EXPECT_FALSE(check) << c.error;
    EXPECT_NE(check.error.find(c.error), std::string::npos) << check.error;
  }
  // Long past its expiry, the token still passes when the caller asks for that check to be left
  // out.
  EXPECT_TRUE(verifyToken(token, secret, "me", 5000, /*checkExpiry=*/false));
}

class AuthTest : public glimora::testing::ServicesTest {
 protected:
  // Starts the request, checks that the callback has not run inside the call, then runs frames
  // until it has. The callback writes to locals of this method, so it must come before the return.
  AuthResult signInAnonymously(Auth& auth) {
    AuthResult out;
    bool called = false;
    auth.signInAnonymously([&](const AuthResult& r) { out = r, called = true; });
    EXPECT_FALSE(called) << "completions come in a later frame";
    frames();
    EXPECT_TRUE(called);
    return out;
  }
  AuthResult signInWithToken(Auth& auth, const std::string& token) {
    AuthResult out;
    auth.signInWithIdToken(token, [&](const AuthResult& r) { out = r; });
    frames();
    return out;
  }
  // Works like the anonymous helper, for a provider. The web client id in the request decides whom
  // the token is made for; by default it is the one Auth accepts.
  AccountResult chooseAccount(AccountProvider& provider, AccountRequest request = {CLIENT}) {
    AccountResult out;
    bool called = false;
    provider.signIn(request, [&](AccountResult r) { out = std::move(r), called = true; });
    EXPECT_FALSE(called) << "completions come in a later frame";
    frames();
    EXPECT_TRUE(called);
    return out;
  }
  // Makes an id token the way the app would get one, by scripting a single successful choice.
  // Passing a request with another client id gives a properly signed token that is meant for a
  // different app.
  std::string googleToken(const std::string& email, const std::string& name = "Asha",
                          AccountRequest request = {CLIENT}) {
    ScriptedAccountProvider provider;
    provider.push({AccountOutcome::Success, {name, email, "https://pics/" + name}, ""});
    auto r = chooseAccount(provider, request);
    EXPECT_EQ(r.outcome, AccountOutcome::Success) << r.error;
    return r.account.idToken;
  }
};

TEST_F(AuthTest, TheMissingSecretIsGeneratedOnceAndKeptOwnerOnly) {
  // The first call creates the secret and its file, and the second must return the same one, or
  // tokens signed earlier would stop verifying.
  const std::string secret = tokenSecret().value();
  EXPECT_GE(secret.size(), 32u);
  EXPECT_EQ(tokenSecret().value(), secret);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "auth" / "token_secret").c_str(), &st), 0);
  // The mask leaves the permission bits: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A secret in the settings is used in place of the file. 32 characters is the shortest length
  // accepted.
  engine::Settings::set("auth_token_secret", std::string(32, 'k'));
  EXPECT_EQ(tokenSecret().value(), std::string(32, 'k'));
  engine::Settings::set("auth_token_secret", "short");
  EXPECT_NE(tokenSecret().message().find("at least 32 characters"), std::string::npos);
  // The number is refused and not turned into the text "12345".
  engine::Settings::set("auth_token_secret", 12345);
  auto number = tokenSecret();
  ASSERT_FALSE(number) << "a number is no secret";
  EXPECT_NE(number.message().find("'auth_token_secret' must be text"), std::string::npos);
}

TEST_F(AuthTest, AnonymousUserPersistsAcrossRestartsAndIsKept) {
  std::string uid;
  {
    // The scope ends the first Auth before the next is created, so the second can know the user
    // from disk alone.
    Auth auth;
    EXPECT_FALSE(auth.currentUser());
    auto r = signInAnonymously(auth);
    ASSERT_TRUE(r.isCompleted()) << r.error.message;
    uid = r.user->userId;
    EXPECT_EQ(uid.size(), 28u);
    EXPECT_TRUE(r.user->isAnonymous);
    EXPECT_EQ(r.user->providerId, PROVIDER_ANONYMOUS);
    EXPECT_EQ(auth.currentUser()->userId, uid);
    // The session token names the user in "sub", so whoever verifies it learns the user id from
    // the token itself.
    auto check = auth.verifySessionToken(auth.idToken());
    ASSERT_TRUE(check) << check.error;
    EXPECT_EQ((*check.claims)["sub"], uid);
  }
  Auth restarted;
  ASSERT_TRUE(restarted.currentUser());
  EXPECT_EQ(restarted.currentUser()->userId, uid);
  EXPECT_EQ(signInAnonymously(restarted).user->userId, uid) << "an anonymous user is kept";

  restarted.signOut();
  EXPECT_FALSE(restarted.currentUser());
  // A new Auth reads the disk, so this shows that signing out reached the file as well as memory.
  EXPECT_FALSE(Auth().currentUser()) << "signing out is durable";
  // After a sign-out there is no user left to keep, so the next anonymous sign-in gets a new id.
  EXPECT_NE(signInAnonymously(restarted).user->userId, uid);
}

TEST_F(AuthTest, TheCurrentUserChangesOnlyWhenTheSignInCompletes) {
  Auth auth;
  // An empty callback is allowed, and the sign-in completes without one.
  auth.signInAnonymously({});
  EXPECT_FALSE(auth.currentUser());
  frames();
  EXPECT_TRUE(auth.currentUser());
}

TEST_F(AuthTest, GoogleAccountKeepsItsUserIdAndProfile) {
  Auth auth;
  auto first = signInWithToken(auth, googleToken("asha@example.com"));
  ASSERT_TRUE(first.isCompleted()) << first.error.message;
  EXPECT_FALSE(first.user->isAnonymous);
  EXPECT_EQ(first.user->providerId, PROVIDER_GOOGLE);
  EXPECT_EQ(first.user->displayName, "Asha");
  EXPECT_EQ(first.user->email, "asha@example.com");
  EXPECT_EQ(first.user->photoUrl, "https://pics/Asha");

  // Signing out first shows that the user id is remembered for the account and does not come from
  // the current session.
  auth.signOut();
  // The address differs in letter case alone and still means the same account.
  auto again = signInWithToken(auth, googleToken("Asha@Example.com", "Asha R"));
  ASSERT_TRUE(again.isCompleted());
  EXPECT_EQ(again.user->userId, first.user->userId) << "the same account, the same user id";
  EXPECT_EQ(again.user->displayName, "Asha R") << "the profile follows the newest token";
  EXPECT_EQ(again.user->createdAtMillis, first.user->createdAtMillis);

  auto other = signInWithToken(auth, googleToken("ravi@example.com", "Ravi"));
  EXPECT_NE(other.user->userId, first.user->userId);
  // A new Auth finds the user who signed in last.
  EXPECT_EQ(Auth().currentUser()->displayName, "Ravi");
}

TEST_F(AuthTest, BadIdTokensAreRefusedAndTheUserStays) {
  Auth auth;
  // Someone is signed in before the bad tokens are tried, so that a failure has a user it could
  // wrongly replace.
  const std::string signedIn = signInAnonymously(auth).user->userId;
  // Made now and kept for the end of the test, where it is tried after it has grown too old.
  const std::string good = googleToken("asha@example.com");

  // Issuer and client are the right ones, and the key is long enough but different, so the
  // signature is what gives it away.
  auto forged = signToken(
      {{"iss", ACCOUNT_TOKEN_ISSUER}, {"aud", CLIENT}, {"sub", "x"}, {"email", "evil@example.com"}},
      std::string(40, 'z'));
  struct Case {
    std::string name, token, error;
  } cases[] = {
      {"forged", forged, "signature does not match"},
      {"other client", googleToken("asha@example.com", "Asha", {"someone-else"}),
       "not a configured web client id"},
      {"garbage", "not a token", "three dot-separated parts"},
      {"a session token", auth.idToken(), "not issued by accounts.glimora"},
  };
  // Each token fails for its own reason. The one for another client is properly signed, and the
  // session token comes from this very Auth but names a different issuer. All share one error
  // code, so the message is what tells them apart.
  for (const auto& c : cases) {
    auto r = signInWithToken(auth, c.token);
    EXPECT_TRUE(r.isFaulted()) << c.name;
    EXPECT_EQ(r.error.code, AuthErrorCode::InvalidCredential) << c.name;
    EXPECT_NE(r.error.message.find(c.error), std::string::npos)
        << c.name << ": " << r.error.message;
    EXPECT_EQ(auth.currentUser()->userId, signedIn) << c.name;
  }

  // The clock moves an hour and a second, so that age alone turns the good token into a refused
  // one.
  engine::DeviceClock::advance(3601.0);
  auto expired = signInWithToken(auth, good);
  EXPECT_EQ(expired.error.code, AuthErrorCode::InvalidCredential);
  EXPECT_NE(expired.error.message.find("expired"), std::string::npos) << expired.error.message;
}

TEST_F(AuthTest, SettingsSwitchOffAndBreakSignInWithClearErrors) {
  Auth auth;
  // A sign-in that is switched off and a setting that cannot be read give different codes. Both
  // messages name the setting, so that an operator knows what to change.
  engine::Settings::set("auth_anonymous_enabled", false);
  auto off = signInAnonymously(auth);
  EXPECT_EQ(off.error.code, AuthErrorCode::OperationNotAllowed);
  EXPECT_NE(off.error.message.find("auth_anonymous_enabled"), std::string::npos);

  engine::Settings::set("auth_anonymous_enabled", true);
  engine::Settings::set("auth_token_lifetime_seconds", "forever");
  auto bad = signInAnonymously(auth);
  EXPECT_EQ(bad.error.code, AuthErrorCode::Misconfigured);
  EXPECT_NE(bad.error.message.find("auth_token_lifetime_seconds"), std::string::npos);
  EXPECT_FALSE(auth.currentUser());
}

TEST_F(AuthTest, ExpiredSessionTokenIsRenewedOnDemand) {
  Auth auth;
  signInAnonymously(auth);
  const std::string first = auth.idToken();
  // A token is refused from the second of its expiry on, so moving by exactly one hour is enough
  // here.
  engine::DeviceClock::advance(3600.0);
  EXPECT_FALSE(auth.verifySessionToken(first));
  // Asking for the token is what renews it; the user stays signed in.
  const std::string renewed = auth.idToken();
  EXPECT_NE(renewed, first);
  EXPECT_TRUE(auth.verifySessionToken(renewed));
  // A new Auth returns the very same token, so the renewed one was saved and is not made afresh
  // for each start.
  EXPECT_EQ(Auth().idToken(), renewed) << "the renewed token is kept";
}

TEST_F(AuthTest, TamperedStoredSessionIsRefusedAndSetAside) {
  {
    Auth auth;
    signInWithToken(auth, googleToken("asha@example.com"));
  }
  const auto file = dir / "auth" / "current_user.json";
  auto stored = json::parse(readFile(file));
  // Changes the readable copy of the address and leaves the signed token in the file as it was, so
  // the two disagree.
  stored["user"]["email"] = "someone.else@example.com";
  writeFile(file, stored.dump());

  Auth restarted;
  EXPECT_FALSE(restarted.currentUser());
  EXPECT_TRUE(logged("does not match its signed token")) << "the log says why";
  // The refused file is kept under another name, where it can still be looked at.
  EXPECT_TRUE(std::filesystem::exists(file.string() + ".rejected")) << "nothing is destroyed";

  // The second way to fail: the file cannot be parsed at all, so no comparison with a token takes
  // place.
  writeFile(file, "{not json");
  EXPECT_FALSE(Auth().currentUser());
  EXPECT_TRUE(logged("is not valid JSON"));
}

TEST_F(AuthTest, ScriptedProviderPlaysOutcomesInOrder) {
  ScriptedAccountProvider provider;
  // Outcomes form a queue, and each sign-in takes the oldest.
  provider.push({AccountOutcome::Cancelled, {}, ""});
  provider.push({AccountOutcome::Faulted, {}, "network unreachable"});
  provider.push({AccountOutcome::Success, {"Asha", "asha@example.com", ""}, ""});
  EXPECT_EQ(chooseAccount(provider).outcome, AccountOutcome::Cancelled);
  auto fault = chooseAccount(provider);
  EXPECT_EQ(fault.outcome, AccountOutcome::Faulted);
  EXPECT_EQ(fault.error, "network unreachable");
  auto success = chooseAccount(provider);
  EXPECT_EQ(success.outcome, AccountOutcome::Success);
  EXPECT_EQ(success.account.photoUrl, "");
  // The three outcomes are used up. A further request fails with an explanation and does not
  // repeat the last answer or wait for one.
  auto none = chooseAccount(provider);
  EXPECT_EQ(none.outcome, AccountOutcome::Faulted);
  EXPECT_NE(none.error.find("no Google-account outcome is scripted"), std::string::npos);

  provider.push({AccountOutcome::Success, {"Asha", "asha@example.com", ""}, ""});
  EXPECT_EQ(chooseAccount(provider, {""}).outcome, AccountOutcome::Faulted)
      << "a request without a web client id cannot get a token";
  // The refused request before this used up its outcome. Otherwise that success would still be
  // first in the queue and the next line would see it.
  provider.push({AccountOutcome::Success, {"Asha", "not-an-address", ""}, ""});
  EXPECT_EQ(chooseAccount(provider).outcome, AccountOutcome::Faulted);
}

TEST_F(AuthTest, LocalProviderOffersTheAccountsOnFile) {
  LocalAccountProvider provider;
  EXPECT_EQ(chooseAccount(provider).outcome, AccountOutcome::Faulted) << "no accounts yet";
  writeFile(dir / "accounts.json",
            R"({"accounts": [{"name": "Asha", "email": "asha@example.com"},
                             {"name": "Ravi", "email": "ravi@example.com", "picture": "p"}]})");
  // With two accounts and nobody to ask, the provider reports an error and does not pick one
  // itself.
  auto several = chooseAccount(provider);
  EXPECT_NE(several.error.find("no account chooser"), std::string::npos);

  std::vector<std::string> shown;
  // The chooser reads this variable when it is called, so the test changes the answer by changing
  // it. Index 1 is the second account, Ravi.
  std::optional<std::size_t> pick = 1;
  provider.setChooser([&](const std::vector<AccountProfile>& accounts, auto answer) {
    for (auto& a : accounts)
      shown.push_back(a.email);
    answer(pick);
  });
  auto chosen = chooseAccount(provider);
  ASSERT_EQ(chosen.outcome, AccountOutcome::Success) << chosen.error;
  EXPECT_EQ(shown, (std::vector<std::string>{"asha@example.com", "ravi@example.com"}));
  EXPECT_EQ(chosen.account.displayName, "Ravi");
  Auth auth;
  // Auth accepts tokens from this provider just as it does those from the scripted one.
  EXPECT_TRUE(signInWithToken(auth, chosen.account.idToken).isCompleted());
  // An empty answer means that the user closed the chooser without a choice, which is a cancel and
  // not a fault.
  pick.reset();
  EXPECT_EQ(chooseAccount(provider).outcome, AccountOutcome::Cancelled);

  // One entry without an address makes the request fail, although a chooser is set.
  writeFile(dir / "accounts.json", R"({"accounts": [{"name": "No address"}]})");
  auto malformed = chooseAccount(provider);
  EXPECT_EQ(malformed.outcome, AccountOutcome::Faulted);
  EXPECT_NE(malformed.error.find("\"email\" must be text"), std::string::npos) << malformed.error;
}

TEST_F(AuthTest, NewAccountsAreCheckedBeforeTheyReachTheFile) {
  struct Case {
    const char* name;
    std::string email;
    bool accepted;
  };
  // One character over the limit. The table below stores a pointer into this string, so it has to
  // outlive the cases.
  const std::string longName(LocalAccountProvider::MAX_NAME_CHARACTERS + 1, 'n');
  // The shape of this address is fine; its domain alone already fills the byte limit, so the
  // length is what refuses it.
  const std::string longEmail =
      std::string(60, 'a') + "@" + std::string(LocalAccountProvider::MAX_EMAIL_BYTES, 'b') + ".in";
  const std::vector<Case> cases = {
      {"Asha", "asha@example.com", true},
      {"  Ravi Kumar ", " ravi.k+diwali@mail.example.co.in ", true},
      {"Meera", "meera@example", false},       // no dot in the domain
      {"Meera", "meera@@example.com", false},  // two at signs
      {"Meera", "@example.com", false},
      {"Meera", "meera@.example.com", false},
      {"Meera", "mee ra@example.com", false},
      {"Meera", "meera.@example.com", false},
      {"Meera", "", false},
      {"", "meera@example.com", false},
      {"   ", "meera@example.com", false},
      {"Me\nera", "meera@example.com", false},
      {longName.c_str(), "long@example.com", false},
      {"Long", longEmail, false},
  };
  for (const Case& c : cases) {
    // The check returns the reason for a refusal, and an empty string means accepted. The second
    // row passes with spaces around name and address, while a name of nothing but spaces counts as
    // missing.
    const std::string why = LocalAccountProvider::checkNewAccount({c.name, c.email, ""});
    EXPECT_EQ(why.empty(), c.accepted) << "'" << c.name << "' <" << c.email << ">: " << why;
  }
  // A name of the longest length in characters, not bytes, is fine.
  std::string devanagari;
  // This letter takes three bytes in UTF-8, so a limit counted in bytes would refuse the name at a
  // third of this length.
  for (std::size_t i = 0; i < LocalAccountProvider::MAX_NAME_CHARACTERS; ++i)
    devanagari += "\u0905";
  EXPECT_EQ(LocalAccountProvider::checkNewAccount({devanagari, "a@example.com", ""}), "");
}

TEST_F(AuthTest, AnAddedAccountIsSavedOwnerOnlyAndCanBeChosenAtOnce) {
  const auto file = dir / "accounts.json";
  writeFile(file, R"({"accounts": [{"name": "Asha", "email": "asha@example.com"}],
                      "note": "kept by hand"})");
  auto added = LocalAccountProvider::addAccount({" Ravi ", "ravi@example.com", ""});
  ASSERT_TRUE(added) << added.message();
  // The result is the position of the new account in the list: Asha is 0, so Ravi is 1.
  EXPECT_EQ(*added, 1u);
  // Whatever permissions the hand-written file had, saving leaves it readable and writable by its
  // owner alone.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto json = nlohmann::json::parse(readFile(file));
  EXPECT_EQ(json["note"], "kept by hand") << "other fields survive";
  // The name is stored without its surrounding spaces, and an empty picture is left out of the
  // entry.
  EXPECT_EQ(json["accounts"][1], (nlohmann::json{{"name", "Ravi"}, {"email", "ravi@example.com"}}));

  // Addresses are compared without regard to letter case, so this is the same account again.
  auto again = LocalAccountProvider::addAccount({"Ravi", "RAVI@example.com", ""});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.message(), "That account is already on the list.");

  // A chooser that adds an account and picks it in the same answer.
  LocalAccountProvider provider;
  std::size_t offered = 0;
  provider.setChooser([&](const std::vector<AccountProfile>& accounts, auto answer) {
    // Counted before the new account is added: Asha and Ravi.
    offered = accounts.size();
    auto index = LocalAccountProvider::addAccount({"Meera", "meera@example.com", ""});
    ASSERT_TRUE(index) << index.message();
    // The answer is index 2, one past the end of the two accounts the chooser was given. It can be
    // met only if the provider looks at the list again after the answer.
    answer(*index);
  });
  auto chosen = chooseAccount(provider);
  ASSERT_EQ(chosen.outcome, AccountOutcome::Success) << chosen.error;
  EXPECT_EQ(offered, 2u);
  EXPECT_EQ(chosen.account.displayName, "Meera");
  EXPECT_EQ(chosen.account.email, "meera@example.com");
}

TEST_F(AuthTest, AMalformedAccountsFileIsNeverOverwritten) {
  const auto file = dir / "accounts.json";
  // Four ways to be wrong: an entry without an address, text that is not JSON, an object where the
  // list should be, and a list at the top level.
  for (const std::string bad : {R"({"accounts": [{"name": "No address"}]})", "{not json",
                                R"({"accounts": {"name": "x"}})", "[1, 2]"}) {
    writeFile(file, bad);
    auto added = LocalAccountProvider::addAccount({"Asha", "asha@example.com", ""});
    ASSERT_FALSE(added) << bad;
    EXPECT_NE(added.message().find(file.string()), std::string::npos) << added.message();
    // The file is compared as raw text, so even a rewrite with the same meaning would fail.
    EXPECT_EQ(readFile(file), bad);
  }
}

// Signs in through the current provider at its first frame and logs the outcome.
class GoogleSignInProbe : public engine::Component {
 protected:
  void onFirstRun() override {
    // Asks for the provider at the time of the call, so that it gets whichever one is current when
    // the scenario runs.
    AccountProvider::current().signIn({CLIENT}, [](AccountResult r) {
      // Indexed by the numeric value of the outcome, so the order must match that of
      // AccountOutcome.
      const char* names[] = {"success", "cancelled", "faulted"};
      engine::Log::line(std::string("probe: ") + names[static_cast<int>(r.outcome)] + " " +
                        r.account.displayName + r.error);
    });
  }
};

TEST_F(AuthTest, AccountStepScriptsTheNextOutcome) {
  // The steps and the scene have to be registered before a scenario refers to them by name.
  registerCloudScenarioSteps();
  engine::SceneRegistry::add(41, "SignInProbe", [](engine::Scene& s) {
    s.createObject("Probe").addComponent<GoogleSignInProbe>();
  });
  host::RunOptions options;
  options.dataDir = dir / "run";
  options.fresh = true;
  auto run = [&](const std::string& scenario) {
    return host::runScenario(json::parse(scenario), options);
  };
  // The account is scripted in the first step, before the probe asks for it; the second step waits
  // up to a second for the line the probe logs.
  auto ok = run(R"({"start_scene": "SignInProbe", "steps": [
      {"account": "success", "name": "Asha", "email": "asha@example.com", "picture": "p"},
      {"until": {"k": "log", "text": "probe: success Asha"}, "timeout": 1}]})");
  EXPECT_TRUE(ok.ok) << ok.error;
  auto cancelled = run(R"({"steps": [{"account": "cancel"},
      {"advance": 0.1}]})");
  EXPECT_TRUE(cancelled.ok) << cancelled.error;

  struct Case {
    const char* scenario;
    const char* error;
  } cases[] = {
      {R"({"steps": [{"account": "maybe"}]})",
       "step 1 (account): unknown account outcome 'maybe' (known: success, cancel, fault)"},
      {R"({"steps": [{"account": "success", "name": "Asha"}]})",
       "step 1 (account): a successful account needs \"name\" and \"email\""},
      {R"({"steps": [{"account": "cancel", "email": "a@b"}]})",
       "step 1 (account): \"name\", \"email\" and \"picture\" go with \"success\" only"},
      {R"({"steps": [{"account": "fault", "colour": "red"}]})",
       "step 1 (account): unknown option 'colour'"},
  };
  for (const auto& c : cases) {
    auto r = run(c.scenario);
    EXPECT_FALSE(r.ok);
    // rfind from position 0 matches at the start alone, so each message must begin with the step's
    // number, counted from 1, and its name.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
}

}  // namespace
}  // namespace glimora::cloud
