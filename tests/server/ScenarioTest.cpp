// Two game processes on one server: each runs a scenario through `glimora run-scenario
// --db-url`, signs in (its user record and coins go through the server's rules), and sees
// what the other wrote.
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TestIssuer.h"
#include "platform/cloud/AccountProvider.h"

namespace glimora::server {
namespace {

using namespace testing;

std::pair<int, std::string> runScenario(const std::string& url, const std::filesystem::path& dir,
                                        const std::string& name, const std::string& data) {
  Child c = Child::spawn({GLIMORA_BINARY, "run-scenario",
                          std::string(GLIMORA_SOURCE_DIR) + "/tests/server/scenarios/" + name,
                          "--data-dir", (dir / data).string(), "--fresh", "--db-url", url});
  std::string out, l;
  while (!(l = c.line()).empty())
    out += l + "\n";
  return {c.wait(), out};
}

TEST_F(ServerProcess, ARocketLaunchedInOneGameBurstsInAnotherEightKilometresAway) {
  start();
  auto a = runScenario(url(), dir, "player_a_launches_rocket.json", "a");
  EXPECT_EQ(a.first, 0) << a.second;
  auto b = runScenario(url(), dir, "player_b_sees_rocket.json", "b");
  EXPECT_EQ(b.first, 0) << b.second;
}

TEST_F(ServerProcess, TwoGameProcessesShareOneServer) {
  start();
  auto scenario = [&](const std::string& name, const std::string& data) {
    Child c = Child::spawn({GLIMORA_BINARY, "run-scenario",
                            std::string(GLIMORA_SOURCE_DIR) + "/tests/server/scenarios/" + name,
                            "--data-dir", (dir / data).string(), "--fresh", "--db-url", url()});
    std::string out, l;
    while (!(l = c.line()).empty())
      out += l + "\n";
    return std::make_pair(c.wait(), out);
  };
  auto a = scenario("player_a_greets.json", "a");
  EXPECT_EQ(a.first, 0) << a.second;
  auto b = scenario("player_b_reads.json", "b");
  EXPECT_EQ(b.first, 0) << b.second;
  // B may not rewrite A's greeting: the scenario fails with the server's refusal.
  auto c = scenario("player_b_rewrites.json", "b2");
  EXPECT_EQ(c.first, 1) << c.second;

  // Both players' records went through the rules: one record each, with their balance.
  RawClient check(url());
  ASSERT_EQ(check.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  auto users = check.call({{"op", "get"}, {"path", "user_data"}})["value"];
  ASSERT_EQ(users.size(), 3u) << users.dump();
  std::multiset<double> balances;
  for (auto& [uid, records] : users.items()) {
    ASSERT_EQ(records.size(), 1u) << uid;
    balances.insert(records.begin()->at("coins").get<double>());
  }
  EXPECT_EQ(balances, (std::multiset<double>{10, 250, 1000}));
  EXPECT_EQ(
      check.call({{"op", "get"},
                  {"path", "dussehra_chat_message/tsq4/-greetingFromA/user_message"}})["value"],
      "Happy Dussehra!");
}

// A game signs in through the server and never holds what signs tokens: its data folder, its
// build and the shipped files carry no secret or private key, and what it does hold (its own
// session) cannot be turned into an admin token.
TEST_F(ServerProcess, TheGameHoldsNoSigningKeyAndCannotMintAnAdminToken) {
  start(/*ownSecret=*/true);
  auto a = runScenario(url(), dir, "player_a_greets.json", "a");
  ASSERT_EQ(a.first, 0) << a.second;
  const std::string secret = readText(dir / "auth" / "token_secret").substr(0, 64);
  ASSERT_EQ(secret.size(), 64u);

  std::vector<std::filesystem::path> files = {GLIMORA_BINARY, GLIMORA_GAME_BINARY};
  for (const auto& root : {dir / "a", std::filesystem::path(GLIMORA_SOURCE_DIR) / "share"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
  }
  for (const auto& file : files) {
    const std::string text = readText(file);
    EXPECT_EQ(text.find(secret), std::string::npos) << file;
    EXPECT_EQ(text.find("PRIVATE KEY-----"), std::string::npos) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "auth" / "token_secret"));

  // The session the game keeps is the server's, with a refresh token and no admin claim.
  auto session = nlohmann::json::parse(readText(dir / "a" / "auth" / "current_user.json"));
  ASSERT_TRUE(session["refresh"].is_string()) << session.dump();
  const std::string token = session["token"];
  auto check = cloud::verifyToken(token, secret, cloud::AUTH_TOKEN_ISSUER, std::time(nullptr));
  ASSERT_TRUE(check) << check.error;
  EXPECT_FALSE(check.claims->contains("admin"));
  auto claims = *check.claims;
  claims["admin"] = true;
  const auto dot1 = token.find('.'), dot2 = token.rfind('.');
  const std::string promoted =
      token.substr(0, dot1) + "." + cloud::base64urlEncode(claims.dump()) + token.substr(dot2);
  RawClient c(url());
  EXPECT_EQ(c.call({{"op", "auth"}, {"token", promoted}})["code"], "unauthenticated");
  auto own = c.call({{"op", "auth"}, {"token", token}});
  EXPECT_EQ(own["admin"], false);
  EXPECT_EQ(c.call({{"op", "get"}, {"path", "user_data"}})["code"], "permission_denied");
}

// The simulated Google account signs in through the server with an identity token of an
// issuer the server was given the public keys of; the same account is the same player in any
// game, and without the issuer's key a game cannot sign in with an account at all.
TEST_F(ServerProcess, AGoogleAccountSignsInThroughTheServerByTheIssuersKey) {
  TestIssuer issuer(TestIssuer::Alg::ES256, "");
  std::filesystem::create_directories(dir / "issuer");
  std::ofstream(dir / "issuer" / "key.pem") << issuer.privatePem();
  std::ofstream(dir / "issuer" / "jwks.json") << nlohmann::json{{"keys", {issuer.jwk()}}}.dump();
  std::ofstream(dir / "issuer" / "providers.json") << nlohmann::json{
      {"providers",
       {{{"id", cloud::PROVIDER_GOOGLE},
         {"issuer", cloud::ACCOUNT_TOKEN_ISSUER},
         {"audiences", {"glimora-android.apps.local"}},
         {"jwks_file", "jwks.json"}}}}}.dump();
  start(false, {"--providers", (dir / "issuer" / "providers.json").string()});

  auto without = runScenario(url(), dir, "player_google_signs_in.json", "none");
  EXPECT_EQ(without.first, 1) << without.second;

  ::setenv("GLIMORA_ACCOUNT_ISSUER_KEY_FILE", (dir / "issuer" / "key.pem").c_str(), 1);
  auto first = runScenario(url(), dir, "player_google_signs_in.json", "g1");
  auto second = runScenario(url(), dir, "player_google_signs_in.json", "g2");
  ::unsetenv("GLIMORA_ACCOUNT_ISSUER_KEY_FILE");
  ASSERT_EQ(first.first, 0) << first.second;
  ASSERT_EQ(second.first, 0) << second.second;

  RawClient check(url());
  ASSERT_EQ(check.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  auto users = check.call({{"op", "get"}, {"path", "user_data"}})["value"];
  ASSERT_EQ(users.size(), 1u) << users.dump();
  auto accounts = nlohmann::json::parse(readText(dir / "db_auth" / "accounts.json"))["accounts"];
  ASSERT_EQ(accounts.size(), 1u) << accounts.dump();
  EXPECT_EQ(accounts.begin().value()["uid"], users.begin().key());
  EXPECT_EQ(accounts.begin().key().rfind("google.com:", 0), 0u);

  // `glimora db` signs in through the server with the refresh token the game keeps.
  const std::string uid = users.begin().key();
  auto session = nlohmann::json::parse(readText(dir / "g2" / "auth" / "current_user.json"));
  auto db = [&](const std::string& refresh, const std::string& path) {
    Child c =
        Child::spawn({GLIMORA_BINARY, "db", "--db", url(), "--refresh", refresh, "get", path});
    std::string out, l;
    while (!(l = c.line()).empty())
      out += l;
    return std::make_pair(c.wait(), out);
  };
  auto own = db(session["refresh"], "user_data/" + uid);
  EXPECT_EQ(own.first, 0);
  EXPECT_NE(own.second.find("\"coins\":400"), std::string::npos) << own.second;
  EXPECT_EQ(db("not-a-refresh-token", "db_map").first, 1);
}

}  // namespace
}  // namespace glimora::server
