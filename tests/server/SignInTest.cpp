// Sign-in through the server: anonymous accounts, ID tokens of configured providers checked
// by their public keys, refresh and sign-out, against a real server.
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "TestIssuer.h"
#include "server/AuthService.h"

namespace glimora::server {
namespace {

using namespace testing;

// Exercises sign-in over raw client connections and checks both the server's replies and what it
// keeps on disk. The fixture writes a provider configuration and its key set, builds an
// AuthService from them and installs it as ctx->auth. Because the service's state lives under
// db_auth, a test can replace the service halfway and see which accounts survive. A second group
// runs without a server: it hands faulty key sets and configurations to parseJwks and
// loadProviders and matches the text of the error.
constexpr const char* ISSUER = "https://accounts.test";
constexpr const char* AUDIENCE = "glimora-web-client";

class SignInTest : public ServerTest {
 protected:
  // Both public keys go into one key set under different kids, so a single provider entry covers
  // ES256 and RS256 tokens.
  TestIssuer es{TestIssuer::Alg::ES256, "es-1"};
  TestIssuer rs{TestIssuer::Alg::RS256, "rs-1"};
  std::filesystem::path providersFile;

  void SetUp() override {
    // The base fixture has to run first, because the steps below use its dir and ctx.
    ServerTest::SetUp();
    std::filesystem::create_directories(dir / "providers");
    providersFile = dir / "providers" / "providers.json";
    std::ofstream(dir / "providers" / "test.jwks.json")
        << nlohmann::json{{"keys", {es.jwk(), rs.jwk()}}}.dump();
    // The key set is named by its bare file name because it lies beside providers.json. Two
    // audiences are listed and the test tokens carry the second, so a check that looked only at
    // the first would refuse them. Each temporary stream closes at the end of its statement, so
    // makeService reads complete files.
    std::ofstream(providersFile) << nlohmann::json{{"providers",
                                                    {{{"id", "google.com"},
                                                      {"issuer", ISSUER},
                                                      {"audiences", {"other-client", AUDIENCE}},
                                                      {"jwks_file", "test.jwks.json"}}}}}
                                        .dump();
    ctx->auth = makeService();
  }

  // Reads the configuration again and reuses the same db_auth folder and secret, so calling it a
  // second time acts as a service restart. EXPECT is used because gtest's ASSERT macros need a
  // function returning void.
  std::shared_ptr<AuthService> makeService() {
    auto providers = loadProviders(providersFile);
    EXPECT_TRUE(providers.isOk()) << providers.message();
    return std::make_shared<AuthService>(dir / "db_auth", SECRET, 3600, std::move(*providers),
                                         ctx->nowSeconds);
  }

  // Claims that the provider's checks accept as they stand. Negative cases change one of them at a
  // time, so a refusal can be traced to that claim.
  nlohmann::json idClaims(const std::string& sub) const {
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    return {{"iss", ISSUER},    {"aud", AUDIENCE}, {"sub", sub},         {"iat", now},
            {"exp", now + 600}, {"name", "Asha"},  {"email", "a@x.test"}};
  }
};

TEST_F(SignInTest, AnonymousSessionsRefreshAndSignOut) {
  RawClient c(url());
  auto in = c.call({{"op", "signin"}, {"provider", "anonymous"}});
  ASSERT_EQ(in["ok"], true) << in.dump();
  const std::string uid = in["uid"];
  EXPECT_EQ(uid.size(), 28u);
  EXPECT_EQ(in["admin"], false);
  EXPECT_GT(in["expires"].get<std::int64_t>(), std::time(nullptr));
  // Signed in by the answer: the player's own record is writable at once.
  const nlohmann::json record = {{"id", uid}, {"key", "k"}, {"coins", 5}};
  // The record's id and key repeat the last two segments of the path it is written to.
  auto wrote = c.call({{"op", "set"}, {"path", "user_data/" + uid + "/k"}, {"value", record}});
  EXPECT_EQ(wrote["ok"], true) << wrote.dump();
  // Two anonymous sign-ins are two users.
  RawClient other(url());
  EXPECT_NE(other.call({{"op", "signin"}, {"provider", "anonymous"}})["uid"], uid);

  // The refresh token gives the same user on another connection, and on a restarted service.
  const std::string refresh = in["refresh"];
  // The new service has no memory of the sign-in, so the refresh below can succeed only from what
  // was stored in db_auth.
  ctx->auth = makeService();
  RawClient later(url());
  auto again = later.call({{"op", "refresh"}, {"refresh", refresh}});
  ASSERT_EQ(again["ok"], true) << again.dump();
  EXPECT_EQ(again["uid"], uid);
  // Refreshing hands out no replacement, so the client goes on using its first refresh token, as
  // the sign-out below does.
  EXPECT_FALSE(again.contains("refresh"));
  EXPECT_EQ(later.call({{"op", "get"}, {"path", "user_data/" + uid + "/k"}})["value"], record);
  // Only the refresh token's hash is kept.
  EXPECT_EQ(readText(dir / "db_auth" / "accounts.json").find(refresh), std::string::npos);

  auto out = later.call({{"op", "signout"}, {"refresh", refresh}});
  EXPECT_EQ(out["ended"], true);
  // Signing out ends the sign-in of this connection as well as the refresh token, which the next
  // call tries again.
  EXPECT_EQ(later.call({{"op", "get"}, {"path", "db_map"}})["code"], "unauthenticated");
  auto refused = later.call({{"op", "refresh"}, {"refresh", refresh}});
  EXPECT_EQ(refused["code"], "unauthenticated");
  // Malformed requests get "invalid_request", unlike the well-formed but dead token above. They
  // are a missing provider, a provider that is not a string, an empty refresh token, and a
  // provider sign-in without an ID token. Only the first element spells out its type, which fixes
  // the type of the whole list.
  for (const auto& bad : {nlohmann::json{{"op", "signin"}},
                          {{"op", "signin"}, {"provider", 7}},
                          {{"op", "refresh"}, {"refresh", ""}},
                          {{"op", "signin"}, {"provider", "google.com"}}}) {
    EXPECT_EQ(later.call(bad)["code"], "invalid_request") << bad.dump();
  }
}

TEST_F(SignInTest, ProviderTokensAreCheckedByTheirPublicKeys) {
  RawClient c(url());
  // All attempts share one connection, so a refused token must leave it usable for the next one.
  auto signIn = [&](const std::string& idToken, const std::string& provider = "google.com") {
    return c.call({{"op", "signin"}, {"provider", provider}, {"id_token", idToken}});
  };
  // Either key of the provider; one subject is one user, whichever key signed.
  auto first = signIn(es.sign(idClaims("s-1")));
  ASSERT_EQ(first["ok"], true) << first.dump();
  auto second = signIn(rs.sign(idClaims("s-1")));
  ASSERT_EQ(second["ok"], true) << second.dump();
  EXPECT_EQ(second["uid"], first["uid"]);
  EXPECT_EQ(second["provider"], "google.com");
  EXPECT_NE(signIn(es.sign(idClaims("s-2")))["uid"], first["uid"]);
  // The session token carries the profile for the rules, never "admin".
  auto claims = cloud::verifyToken(second["token"].get<std::string>(), SECRET,
                                   cloud::AUTH_TOKEN_ISSUER, std::time(nullptr));
  ASSERT_TRUE(claims) << claims.error;
  EXPECT_EQ((*claims.claims)["email"], "a@x.test");
  EXPECT_FALSE(claims.claims->contains("admin"));

  // Same algorithm and kid as `es` but a different key pair: the key lookup succeeds, so only the
  // signature check can refuse its token.
  TestIssuer stranger(TestIssuer::Alg::ES256, "es-1");
  auto with = [&](const char* name, nlohmann::json value) {
    auto c = idClaims("s-1");
    // A null value removes the claim instead of setting it to null, which is how the "no expiry"
    // case is made.
    if (value.is_null()) {
      c.erase(name);
    } else {
      c[name] = std::move(value);
    }
    return c;
  };
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::string good = es.sign(idClaims("s-1"));
  // `why` is a fragment of the expected message, so a case passes only if the intended check
  // refused it. The last case swaps the four characters after the final dot for "AAAA". The
  // signature keeps its length and still decodes, and fails only when verified.
  struct Case {
    std::string token;
    const char* why;
  } cases[] = {
      {stranger.sign(idClaims("s-1")), "signature does not match"},
      {es.sign(with("iss", "https://elsewhere")), "not issued by"},
      {es.sign(with("aud", "someone-else")), "another client"},
      {es.sign(with("aud", nlohmann::json::array({"x", "y"}))), "another client"},
      {es.sign(with("exp", now - 3600)), "expired"},
      {es.sign(with("exp", nullptr)), "no expiry"},
      {es.sign(with("iat", now + 3600)), "in the future"},
      {es.sign(with("sub", 12)), "no subject"},
      {es.sign(with("email", false)), "\"email\""},
      {es.sign(idClaims("s-1"), {{"alg", "ES256"}, {"kid", "unknown"}}), "matches"},
      // An EC signature presented as RSA, or a token that claims no signature at all.
      {es.sign(idClaims("s-1"), {{"alg", "RS256"}, {"kid", "es-1"}}), "matches"},
      {cloud::base64urlEncode(R"({"alg":"none"})") + "." +
           cloud::base64urlEncode(idClaims("s-1").dump()) + ".",
       "RS256 or ES256"},
      {cloud::signToken(idClaims("s-1"), SECRET), "RS256 or ES256"},
      {good.substr(0, good.rfind('.') + 1) + "AAAA" + good.substr(good.rfind('.') + 5),
       "signature does not match"},
  };
  for (const auto& k : cases) {
    auto r = signIn(k.token);
    EXPECT_EQ(r["code"], "unauthenticated") << k.why;
    // A reply without a message yields an empty string here, so the case fails with its dump
    // instead of throwing.
    EXPECT_NE(r.value("message", "").find(k.why), std::string::npos) << k.why << ": " << r.dump();
  }
  // The token itself is valid; only the provider name is unknown.
  EXPECT_EQ(signIn(good, "example.org")["code"], "unauthenticated");
  EXPECT_NE(signIn(good, "example.org").value("message", "").find("no provider"),
            std::string::npos);
  // The mapping outlives the service.
  ctx->auth = makeService();
  // The first sign-in used the EC key and this one uses the RSA key, so the user is found by the
  // stored subject and not by the signing key.
  EXPECT_EQ(signIn(rs.sign(idClaims("s-1")))["uid"], first["uid"]);
}

// Takes `base` by value, so the caller's object stays unchanged. Keys in `changes` replace those
// of the same name at the top level only.
nlohmann::json merged(nlohmann::json base, const nlohmann::json& changes) {
  base.update(changes);
  return base;
}

TEST(ProvidersTest, BadConfigurationNamesTheFault) {
  auto dir =
      std::filesystem::temp_directory_path() / ("glimora-providers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TestIssuer es(TestIssuer::Alg::ES256);
  auto jwk = es.jwk();
  auto offCurve = jwk;
  // The coordinate keeps the right length of 32 bytes, so the key has to be refused for not being
  // a point on the curve.
  offCurve["y"] = cloud::base64urlEncode(std::string(32, '\x01'));
  // 64 bytes make a modulus of at most 512 bits, well below the 2048 demanded.
  auto shortRsa = nlohmann::json{
      {"kty", "RSA"}, {"n", cloud::base64urlEncode(std::string(64, '\x7f'))}, {"e", "AQAB"}};
  struct Case {
    nlohmann::json jwks;
    const char* why;
  } cases[] = {
      {{{"keys", {offCurve}}}, "not a valid public key"},
      {{{"keys", {shortRsa}}}, "2048 bits"},
      {{{"keys", {{{"kty", "oct"}, {"k", "AAAA"}}}}}, "\"kty\""},
      {{{"keys", nlohmann::json::array()}}, "no signing key"},
      {{{"keys", {merged(jwk, {{"alg", "RS256"}})}}}, "is not ES256"},
      {nlohmann::json::array(), "\"keys\""},
  };
  for (const auto& k : cases) {
    auto keys = parseJwks(k.jwks);
    ASSERT_FALSE(keys.isOk()) << k.why;
    EXPECT_NE(keys.message().find(k.why), std::string::npos) << keys.message();
  }
  std::ofstream(dir / "k.json") << nlohmann::json{{"keys", {jwk}}}.dump();
  auto entry = nlohmann::json{
      {"id", "google.com"}, {"issuer", ISSUER}, {"audiences", {AUDIENCE}}, {"jwks_file", "k.json"}};
  // An empty `why` marks the configuration that must load. It shows that `entry` is valid, so the
  // later failures come from the one thing each case changes.
  struct FileCase {
    nlohmann::json config;
    const char* why;
  } files[] = {
      {{{"providers", {entry}}}, ""},
      {{{"providers", {merged(entry, {{"audiences", nlohmann::json::array()}})}}}, "audiences"},
      {{{"providers", {merged(entry, {{"jwks_file", "missing.json"}})}}}, "cannot read"},
      {{{"providers", {merged(entry, {{"id", "anonymous"}})}}}, "server's own"},
      {{{"providers", {entry, entry}}}, "configured twice"},
  };
  for (const auto& f : files) {
    // Opening the stream truncates the file, so no text of the previous case is left behind.
    std::ofstream(dir / "p.json") << f.config.dump();
    auto loaded = loadProviders(dir / "p.json");
    if (*f.why == '\0') {
      EXPECT_TRUE(loaded.isOk()) << loaded.message();
    } else {
      ASSERT_FALSE(loaded.isOk()) << f.why;
      EXPECT_NE(loaded.message().find(f.why), std::string::npos) << loaded.message();
      // The message must name the configuration file even when the fault lies in the key set it
      // points to.
      EXPECT_NE(loaded.message().find("p.json"), std::string::npos) << loaded.message();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace glimora::server
