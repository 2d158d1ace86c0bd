// The wire protocol: sign-in and its refusals, each request kind and its errors, the limits of
// one connection, and hostile input that closes only the connection that sent it.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "RawSocket.h"
#include "ServerTestSupport.h"
#include "platform/cloud/WsTransport.h"

namespace glimora::server {
namespace {

using namespace testing;

// All the attempts run on one connection, so the test also shows that a refused token neither
// closes the connection nor stops a later good token from signing it in.
TEST_F(ServerTest, SignInIsRequiredAndBadTokensAreRefused) {
  RawClient c(url());
  auto r = c.call({{"op", "get"}, {"path", "db_map"}});
  EXPECT_EQ(r["code"], "unauthenticated");

  std::string good = tokenFor("A");
  // `why` is a piece of the message the server must give, so a token refused for another reason
  // fails the test. The last two rows are signed with SECRET, which leaves only their claims to be
  // refused: a foreign issuer, and a `sub` with the path separator in it, which cannot be a single
  // key.
  struct Case {
    std::string token;
    const char* why;
  } cases[] = {
      {tokenFor("A", false, 3600, "some-other-secret-0123456789abcdef"),
       "signature does not match"},
      {tokenFor("A", false, -10), "expired"},
      {"not-a-token", "three dot-separated parts"},
      {good.substr(0, good.size() - 3) + "!!!", "base64url"},
      {cloud::signToken({{"iss", "elsewhere"}, {"sub", "A"}}, SECRET), "not issued by"},
      {cloud::signToken({{"iss", cloud::AUTH_TOKEN_ISSUER}, {"sub", "a/b"}}, SECRET), "valid key"},
  };
  for (const auto& k : cases) {
    r = c.call({{"op", "auth"}, {"token", k.token}});
    EXPECT_EQ(r["code"], "unauthenticated") << k.why;
    EXPECT_NE(r.value("message", "").find(k.why), std::string::npos) << r.dump();
    // Asks again after each refusal, because a refusal that still left the connection signed in
    // would show only here.
    EXPECT_EQ(c.call({{"op", "get"}, {"path", "db_map"}})["code"], "unauthenticated");
  }
  r = c.call({{"op", "auth"}, {"token", good}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["uid"], "A");
  EXPECT_EQ(c.call({{"op", "get"}, {"path", "db_map"}})["ok"], true);
  // Every refusal is in the log with its connection.
  std::lock_guard lock(logMutex);
  // One line for each of the six cases above; the first `get` was no sign-in attempt and is not
  // counted on.
  EXPECT_GE(std::count_if(
                logLines.begin(), logLines.end(),
                [](const std::string& l) { return l.find("refused auth") != std::string::npos; }),
            6);
}

// A token signed with the right key is still refused when a claim has the wrong type or the
// signature is spelled in anything but base64url; the server keeps serving everyone.
TEST_F(ServerTest, MistypedClaimsAndOtherSpellingsAreRefusedWithoutHarm) {
  // Signed in before any bad token is sent and asked again only at the end, so that its answer
  // shows the refusals on `c` did not disturb another connection.
  RawClient watcher(url());
  ASSERT_EQ(watcher.call({{"op", "auth"}, {"token", tokenFor("W")}})["ok"], true);
  RawClient c(url());
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // Starts from claims the server accepts, replaces or adds a single one, and signs the result
  // with the right key. A refusal can then come only from the claim named.
  auto claimsWith = [&](const char* name, nlohmann::json value) {
    nlohmann::json claims = {
        {"iss", cloud::AUTH_TOKEN_ISSUER}, {"sub", "A"}, {"iat", now}, {"exp", now + 3600}};
    claims[name] = std::move(value);
    return cloud::signToken(claims, SECRET);
  };
  // The types are checked strictly: 1 and "true" do not pass for a boolean, and a null `admin` is
  // a wrong type rather than an absent claim. 1.5e12 is a number, but json holds it as floating
  // point, and `exp` must be an integer.
  struct Case {
    std::string token;
    const char* why;
  } cases[] = {
      {claimsWith("admin", "true"), "\"admin\" claim"},
      {claimsWith("admin", 1), "\"admin\" claim"},
      {claimsWith("admin", nullptr), "\"admin\" claim"},
      {claimsWith("sub", 42), "\"sub\" claim"},
      {claimsWith("sub", {{"uid", "A"}}), "\"sub\" claim"},
      {claimsWith("exp", "never"), "\"exp\" claim"},
      {claimsWith("exp", 1.5e12), "\"exp\" claim"},
      {claimsWith("iat", true), "\"iat\" claim"},
      {claimsWith("email", nlohmann::json::array()), "\"email\" claim"},
      {claimsWith("iss", 7), "not issued by"},
  };
  for (const auto& k : cases) {
    auto r = c.call({{"op", "auth"}, {"token", k.token}});
    EXPECT_EQ(r["code"], "unauthenticated") << k.why;
    EXPECT_NE(r.value("message", "").find(k.why), std::string::npos) << r.dump();
  }
  // The same signature in standard base64, and with padding: one token has one spelling.
  for (int i = 0;; ++i) {
    // The two alphabets differ only in '-' and '_', so a signature with neither reads the same in
    // both and would test nothing. Each round signs for another uid to get another signature; this
    // bound is what ends the loop if none of them will do.
    ASSERT_LT(i, 200) << "no signature with '-' or '_' came up";
    std::string token = tokenFor("A" + std::to_string(i));
    std::string standard = token;
    // Starts at the last dot to respell the signature alone. A change in the header or claims
    // would alter the signed text, and the token would be refused for that instead.
    for (auto k = standard.rfind('.'); k < standard.size(); ++k) {
      if (standard[k] == '-') standard[k] = '+';
      if (standard[k] == '_') standard[k] = '/';
    }
    if (standard == token) continue;
    EXPECT_EQ(c.call({{"op", "auth"}, {"token", standard}})["code"], "unauthenticated");
    EXPECT_EQ(c.call({{"op", "auth"}, {"token", token + "="}})["code"], "unauthenticated");
    // The untouched token comes last: its success proves that the two refusals before it were
    // about the spelling and nothing else.
    EXPECT_EQ(c.call({{"op", "auth"}, {"token", token}})["ok"], true);
    break;
  }
  // The counterpart of the mistyped `admin` rows: a real boolean is accepted, and the reply
  // carries it back.
  EXPECT_EQ(c.call({{"op", "auth"}, {"token", claimsWith("admin", false)}})["admin"], false);
  EXPECT_EQ(watcher.call({{"op", "get"}, {"path", "db_map"}})["ok"], true);
}

// The steps build on each other under "a": the update leaves 2 at a/d, the second `cas` turns it
// into 6, and the last read expects that 6 after all the bad requests. Moving a step changes what
// later ones find.
TEST_F(ServerTest, EachRequestKindAndItsErrors) {
  RawClient c(url());
  ASSERT_EQ(c.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  // time() counts whole seconds, so this can already be up to a second early; the check below
  // allows one more second. The stored value is read as a number, which shows that the placeholder
  // was replaced at the write and not kept as an object.
  double before = static_cast<double>(std::time(nullptr)) * 1000;
  EXPECT_EQ(
      c.call({{"op", "set"}, {"path", "a/x"}, {"value", {{"t", {{".sv", "timestamp"}}}}}})["ok"],
      true);
  EXPECT_GE(stored("a/x/t").get<double>(), before - 1000);

  auto pushed = c.call({{"op", "push"}, {"path", "a/list"}, {"value", {{"n", 1}}}});
  ASSERT_EQ(pushed["ok"], true);
  std::string key = pushed["key"];
  EXPECT_EQ(key.size(), 20u);
  // Reads the entry under the key from the reply, so the key must name the place really written
  // and not just have the right length.
  EXPECT_EQ(stored("a/list/" + key), nlohmann::json({{"n", 1}}));

  // The names in `values` are paths below `path`, so "b/c" lands at a/b/c. The 2 at a/d is what
  // the two `cas` requests below compare with.
  EXPECT_EQ(c.call({{"op", "update"}, {"path", "a"}, {"values", {{"b/c", 1}, {"d", 2}}}})["ok"],
            true);
  EXPECT_EQ(stored("a/b/c"), 1);

  // A miss is a successful request with `committed` false. It returns the value found, here 2,
  // which is just what the next request needs as `expected` to get through.
  auto miss = c.call({{"op", "cas"}, {"path", "a/d"}, {"expected", 5}, {"value", 6}});
  EXPECT_EQ(miss["committed"], false);
  EXPECT_EQ(miss["current"], 2);
  auto hit = c.call({{"op", "cas"}, {"path", "a/d"}, {"expected", 2}, {"value", 6}});
  EXPECT_EQ(hit["committed"], true);
  EXPECT_EQ(stored("a/d"), 6);

  for (int i = 0; i < 5; ++i)
    c.call({{"op", "set"}, {"path", "q/k" + std::to_string(i)}, {"value", {{"s", 10 - i}}}});
  // The loop stored s = 10 - i, so k0 has 10 and k4 has 6, and the two lowest are k4 (6) and k3
  // (7). Json objects compare without regard to order, so this checks which entries are chosen,
  // not their sequence.
  auto window = c.call({{"op", "get"},
                        {"path", "q"},
                        {"query", {{"orderBy", "child"}, {"child", "s"}, {"limitToFirst", 2}}}});
  EXPECT_EQ(window["value"], nlohmann::json({{"k3", {{"s", 7}}}, {"k4", {{"s", 6}}}}));
  EXPECT_EQ(c.call({{"op", "remove"}, {"path", "q"}})["ok"], true);
  EXPECT_TRUE(stored("q").is_null());

  // The codes divide by what is wrong. A request that is malformed as such (unknown `op`, missing
  // or mistyped field, unknown ordering, a listen with no id) is invalid_request. A forbidden
  // character in a path or key, or an update that writes both "b" and "b/c" inside it, is
  // invalid_data.
  struct Bad {
    nlohmann::json msg;
    const char* code;
  } bad[] = {
      {{{"op", "launch"}}, "invalid_request"},
      {{{"op", "get"}}, "invalid_request"},
      {{{"op", "get"}, {"path", 5}}, "invalid_request"},
      {{{"op", "get"}, {"path", "a/b.c"}}, "invalid_data"},
      {{{"op", "set"}, {"path", "a"}, {"value", {{"x#y", 1}}}}, "invalid_data"},
      {{{"op", "set"}, {"path", "a"}}, "invalid_request"},
      {{{"op", "update"}, {"path", "a"}, {"values", {{"b", 1}, {"b/c", 2}}}}, "invalid_data"},
      {{{"op", "get"}, {"path", "q"}, {"query", {{"orderBy", "size"}}}}, "invalid_request"},
      {{{"op", "listen"}, {"path", "q"}}, "invalid_request"},
  };
  for (const auto& b : bad) {
    auto reply = c.call(b.msg);
    EXPECT_EQ(reply["ok"], false) << b.msg.dump();
    EXPECT_EQ(reply["code"], b.code) << b.msg.dump() << " -> " << reply.dump();
    EXPECT_FALSE(reply.value("message", "").empty());
  }
  // None of them closed the connection.
  EXPECT_EQ(c.call({{"op", "get"}, {"path", "a/d"}})["value"], 6);
}

// A `cas` on what the rules hide answers exactly as a refused read does, whatever it guesses:
// the guess cannot find another player's coins, nor whether their record exists.
TEST_F(ServerTest, CasOnHiddenDataTellsNothingAboutTheGuess) {
  RawClient b(url());
  ASSERT_EQ(b.call({{"op", "auth"}, {"token", tokenFor("B")}})["ok"], true);
  const nlohmann::json record = {{"id", "B"}, {"key", "-kB"}, {"coins", 100}};
  // The record has to exist with known coins, or the guesses below would have no right answer to
  // give away.
  ASSERT_EQ(b.call({{"op", "set"}, {"path", "user_data/B/-kB"}, {"value", record}})["ok"], true);

  RawClient a(url());
  ASSERT_EQ(a.call({{"op", "auth"}, {"token", tokenFor("A")}})["ok"], true);
  const nlohmann::json plainRead = a.call({{"op", "get"}, {"path", "user_data/B/-kB/coins"}});
  ASSERT_EQ(plainRead["code"], "permission_denied");
  // The rows pair right and wrong guesses on a record that exists and on one that does not. All of
  // them must get the same kind of answer, since any difference between two rows would tell the
  // caller something.
  struct Guess {
    const char* path;
    nlohmann::json expected;
  } guesses[] = {
      {"user_data/B/-kB/coins", 100},      // right
      {"user_data/B/-kB/coins", 99},       // wrong
      {"user_data/B/-kB/coins", nullptr},  // "nothing there": wrong
      {"user_data/C/-kC/coins", nullptr},  // nothing there: right
      {"user_data/C/-kC/coins", 100},      // wrong
  };
  for (const auto& g : guesses) {
    auto reply =
        a.call({{"op", "cas"}, {"path", g.path}, {"expected", g.expected}, {"value", 1000000}});
    EXPECT_EQ(reply["code"], "permission_denied") << g.path << " " << g.expected;
    std::string message = reply.value("message", "");
    // The same words a read of the same place gets, nothing about the value.
    const std::string want = std::string("permission denied: no read access at \"") + g.path + "\"";
    EXPECT_EQ(message, want) << g.expected;
    // An ordinary missed `cas` returns the value in `current`; here that would hand over the coins
    // at the first wrong guess.
    EXPECT_FALSE(reply.contains("current"));
  }
  // The first guess was right, so this also shows that a matching `expected` did not let the write
  // of 1000000 through.
  EXPECT_EQ(stored("user_data/B/-kB/coins"), 100);
  EXPECT_TRUE(stored("user_data/C").is_null());
}

// Text the game's client never sends: a number no double holds is bad data in a request
// (answered, the connection stays), an empty key is a bad path, and bytes after the message's
// value (a NUL first) make it no JSON at all.
TEST_F(ServerTest, OutOfRangeNumbersAndEmptyKeysAreInvalidData) {
  // These texts must be sent as written. A json value cannot carry 1e309, as the largest double is
  // about 1.8e308 and infinity is dumped as null. RawSocket numbers its own calls from 1000000, so
  // they do not collide with the numbers written into the texts.
  RawSocket c(server->port(), "region_tsq4");
  ASSERT_EQ(c.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"1e309", R"({"r": 1, "op": "set", "path": "n", "value": 1e309})", "1e309"},
      {"-1e309 nested", R"({"r": 2, "op": "set", "path": "n", "value": {"a": [-1e309]}})",
       "-1e309"},
      {"5000 digits",
       R"({"r": 3, "op": "update", "path": "n", "values": {"a": )" + std::string(5000, '7') + "}}",
       "7777"},
      {"empty key", R"({"r": 4, "op": "set", "path": "db_map//x", "value": 1})", "empty key"},
      {"empty key in an update",
       R"({"r": 5, "op": "update", "path": "db_map", "values": {"a//b": 1}})", "empty key"},
  };
  // Follows the "r" written into each text, from 1 to 5. A row added or moved needs its number
  // changed to match its place, or the wait below is for the wrong reply.
  std::uint64_t r = 1;
  for (const auto& k : cases) {
    c.send(k.text);
    auto reply = c.replyTo(r++);
    EXPECT_EQ(reply.value("code", ""), "invalid_data") << k.name << ": " << reply.dump();
    EXPECT_NE(reply.value("message", "").find(k.says), std::string::npos) << reply.dump();
  }
  EXPECT_TRUE(stored("n").is_null());
  EXPECT_TRUE(stored("db_map").is_null());
  EXPECT_EQ(c.call({{"op", "get"}, {"path", "n"}})["ok"], true);

  // A NUL and more after the value: the message is refused whole, nothing is written.
  c.send(std::string("{\"r\": 9, \"op\": \"set\", \"path\": \"n\", \"value\": 1}\0{}", 49));
  // The length 49 given above is 46 bytes of JSON, the NUL and the two braces. Without it the
  // string would end at the NUL and be a valid request. replyTo also returns a message whose `ev`
  // is "error", so the answer is found even if it does not carry the 9.
  auto closing = c.replyTo(9);
  EXPECT_EQ(closing.value("code", ""), "bad_message") << closing.dump();
  EXPECT_FALSE(c.read().has_value());
  EXPECT_TRUE(stored("n").is_null());
}

TEST_F(ServerTest, AnIpv6AddressIsPrintedInBrackets) {
  // Port 0 lets the system choose a free port, so the expected address is built from port() after
  // the start. The brackets keep the colons of the address apart from the one before the port.
  Server v6(ServerOptions{"::1", 0, 1, {}, {}}, ctx);
  if (rtdb::Status s = v6.start(); !s) GTEST_SKIP() << "no IPv6 loopback here: " << s.message();
  EXPECT_EQ(v6.address(), "ws://[::1]:" + std::to_string(v6.port()));
  EXPECT_EQ(server->address(), "ws://127.0.0.1:" + std::to_string(server->port()));
}

// A connection that signs in as someone else stops hearing what only the first user may read.
TEST_F(ServerTest, SigningInAsSomeoneElseEndsTheListensTheyMayNotRead) {
  // Declared before the client, as are all things its handler refers to, so that they are
  // destroyed after it. The lock guards `heard` between the handler and the test body.
  std::mutex mutex;
  std::vector<nlohmann::json> heard;
  cloud::RemoteClient::Handlers h;
  h.onData = [&](std::uint64_t id, const nlohmann::json& msg) {
    std::lock_guard lock(mutex);
    heard.push_back({{"id", id}, {"ev", msg["ev"]}});
  };
  cloud::RemoteClient c(*cloud::WsAddress::parse(url()), h);
  auto signIn = [&](const std::string& token) {
    return c.call({{"op", "auth"}, {"token", token}}, std::chrono::seconds(5), false);
  };
  ASSERT_EQ(signIn(tokenFor("A"))["ok"], true);
  std::uint64_t own = c.listen("user_data/A", nullptr);
  std::uint64_t shared = c.listen("db_map", nullptr);
  ASSERT_TRUE(c.sync(std::chrono::seconds(5)));
  // Hands over what was heard and empties the list, so each check sees only the messages since the
  // one before. The first call, after the sync, throws away the initial data of both listens.
  auto heardNow = [&] {
    std::lock_guard lock(mutex);
    auto out = heard;
    heard.clear();
    return out;
  };
  heardNow();
  // The same user again changes nothing; another user loses A's record but keeps db_map.
  ASSERT_EQ(signIn(tokenFor("A"))["ok"], true);
  EXPECT_TRUE(heardNow().empty());
  ASSERT_EQ(signIn(tokenFor("B"))["ok"], true);
  // Exactly one message: `own` is cancelled and `shared` says nothing. There is no sync in
  // between, so the test counts on the cancel being heard before the sign-in is answered.
  EXPECT_EQ(heardNow(), std::vector<nlohmann::json>({{{"id", own}, {"ev", "cancel"}}}));
  RawClient admin(url());
  ASSERT_EQ(admin.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  ASSERT_EQ(admin.call({{"op", "set"}, {"path", "user_data/A/x"}, {"value", 1}})["ok"], true);
  ASSERT_EQ(admin.call({{"op", "set"}, {"path", "db_map/x"}, {"value", 1}})["ok"], true);
  // Both writes are done before this sync, so anything they cause has arrived when the list is
  // taken. The write to A's record must be missing from it, which leaves the one for db_map.
  ASSERT_TRUE(c.sync(std::chrono::seconds(5)));
  auto after = heardNow();
  ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
  EXPECT_EQ(after[0]["id"], shared);
  EXPECT_NE(after[0]["ev"], "cancel");
}

// A listen lasts as long as its token: it ends with a cancel when the token runs out, and is
// kept by a connection that signs in again in time.
TEST_F(ServerTest, ListensEndWhenTheTokenExpiresUnlessSignedInAgain) {
  struct Heard {
    std::mutex mutex;
    std::vector<nlohmann::json> messages;
    std::vector<nlohmann::json> take() {
      std::lock_guard lock(mutex);
      return std::exchange(messages, {});
    }
  };
  // Declared before the two clients, whose handlers keep references to these.
  Heard keptHeard, lapsedHeard;
  auto handlers = [](Heard& heard) {
    cloud::RemoteClient::Handlers h;
    h.onData = [&heard](std::uint64_t id, const nlohmann::json& msg) {
      std::lock_guard lock(heard.mutex);
      // Keeps the code too, as the reason for a cancel matters here; messages without one get an
      // empty string.
      heard.messages.push_back({{"id", id}, {"ev", msg["ev"]}, {"code", msg.value("code", "")}});
    };
    return h;
  };
  cloud::RemoteClient kept(*cloud::WsAddress::parse(url()), handlers(keptHeard));
  cloud::RemoteClient lapsed(*cloud::WsAddress::parse(url()), handlers(lapsedHeard));
  auto signIn = [](cloud::RemoteClient& c, const std::string& token) {
    return c.call({{"op", "auth"}, {"token", token}}, std::chrono::seconds(5), false);
  };
  // Both tokens run out within two seconds; `kept` signs in again at once.
  ASSERT_EQ(signIn(kept, tokenFor("A", false, 2))["ok"], true);
  ASSERT_EQ(signIn(lapsed, tokenFor("A", false, 2))["ok"], true);
  std::uint64_t own = lapsed.listen("user_data/A", nullptr);
  std::uint64_t shared = lapsed.listen("db_map", nullptr);
  std::uint64_t keptOwn = kept.listen("user_data/A", nullptr);
  ASSERT_TRUE(lapsed.sync(std::chrono::seconds(5)));
  ASSERT_TRUE(kept.sync(std::chrono::seconds(5)));
  // Has to happen before the two seconds are up, otherwise `kept` loses its listen as well. The
  // lists are emptied afterwards, so that the first data is not taken for a later event.
  ASSERT_EQ(signIn(kept, tokenFor("A"))["ok"], true);
  keptHeard.take();
  lapsedHeard.take();

  std::vector<nlohmann::json> cancels;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The cancels come on their own, with no request to wait on, so the list is polled. Five seconds
  // leave ample time after a two-second token, and end the wait if no cancel comes.
  while (cancels.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    for (auto& m : lapsedHeard.take())
      cancels.push_back(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Comparing whole vectors also fixes the order: the cancels come in the order the listens were
  // made.
  EXPECT_EQ(cancels, std::vector<nlohmann::json>(
                         {{{"id", own}, {"ev", "cancel"}, {"code", "unauthenticated"}},
                          {{"id", shared}, {"ev", "cancel"}, {"code", "unauthenticated"}}}));
  // The connection outlives its token: it still answers, but refuses requests as it did before any
  // sign-in.
  EXPECT_EQ(lapsed.call({{"op", "get"}, {"path", "db_map"}}, std::chrono::seconds(5))["code"],
            "unauthenticated");

  RawClient admin(url());
  ASSERT_EQ(admin.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  ASSERT_EQ(admin.call({{"op", "set"}, {"path", "user_data/A/x"}, {"value", 1}})["ok"], true);
  ASSERT_TRUE(kept.sync(std::chrono::seconds(5)));
  ASSERT_TRUE(lapsed.sync(std::chrono::seconds(5)));
  // The write to A's record reaches `kept` alone. Both clients are synced first, so an empty list
  // means nothing was sent, not that it is still on its way.
  EXPECT_TRUE(lapsedHeard.take().empty());
  auto heard = keptHeard.take();
  ASSERT_EQ(heard.size(), 1u) << ::testing::PrintToString(heard);
  EXPECT_EQ(heard[0]["id"], keptOwn);
  EXPECT_NE(heard[0]["ev"], "cancel");
  // Signing in again after the cancel opens the way to listen again.
  ASSERT_EQ(signIn(lapsed, tokenFor("A"))["ok"], true);
  lapsed.listen("user_data/A", nullptr);
  ASSERT_TRUE(lapsed.sync(std::chrono::seconds(5)));
  EXPECT_EQ(lapsedHeard.take().size(), 1u);
}

TEST_F(ServerTest, ListenersAndRequestRatePerConnectionAreLimited) {
  // Both limits are lowered before the client connects, far enough for a short test to reach them.
  ctx->limits.maxListeners = 2;
  ctx->limits.requestsPerSecond = 30;
  RawClient c(url());
  ASSERT_EQ(c.call({{"op", "auth"}, {"token", tokenFor("A")}})["ok"], true);
  for (int id = 1; id <= 2; ++id)
    EXPECT_EQ(c.call({{"op", "listen"}, {"id", id}, {"path", "db_map"}})["ok"], true);
  // All the listens are on the same path, so the limit counts ids and not distinct paths. The
  // unlisten that follows frees a place, and the same id 3 is then accepted.
  EXPECT_EQ(c.call({{"op", "listen"}, {"id", 3}, {"path", "db_map"}})["code"], "limit_exceeded");
  EXPECT_EQ(c.call({{"op", "unlisten"}, {"id", 1}})["ok"], true);
  EXPECT_EQ(c.call({{"op", "listen"}, {"id", 3}, {"path", "db_map"}})["ok"], true);

  // The callbacks count through references to these locals, possibly on another thread, so they
  // are atomic, and waitIdle must come before they are read.
  std::atomic<int> limited{0}, answered{0};
  for (int i = 0; i < 100; ++i) {
    c.client().request({{"op", "get"}, {"path", "db_map"}}, [&](const nlohmann::json& r) {
      if (r.value("code", "") == "too_many_requests") ++limited;
      ++answered;
    });
  }
  ASSERT_TRUE(c.client().waitIdle(std::chrono::seconds(5)));
  // A request over the rate is still answered, with an error, so all 100 callbacks run.
  EXPECT_EQ(answered, 100);
  // With 30 requests allowed a second, a burst of 100 sent at once has about 70 refused. Asking
  // for only 50 leaves room for allowance that returns while the burst is running.
  EXPECT_GE(limited, 50);
}

TEST_F(ServerTest, HostileInputClosesOnlyTheConnectionThatSentIt) {
  RawClient other(url());
  ASSERT_EQ(other.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  // Invalid UTF-8 and an oversized frame end at the WebSocket layer (closed without a
  // word); the rest are read and answered with the reason before the close.
  struct Case {
    const char* name;
    std::string text;
    bool explained;
  } cases[] = {
      {"invalid UTF-8", std::string("\x01\xff garbage \x7f", 13), false},
      {"garbage", "garbage", true},
      {"truncated JSON", R"({"r": 1, "op": "get", "pa)", true},
      {"not an object", "[1, 2, 3]", true},
      {"nested 100000 deep", std::string(100000, '[') + std::string(100000, ']'), true},
      {"100 MB",
       "{\"r\": 1, \"op\": \"set\", \"path\": \"big\", \"value\": \"" +
           std::string(100 * 1024 * 1024, 'x') + "\"}",
       false},
  };
  int n = 0;
  // Not const, because the text is moved out when it is sent, which spares a copy of the 100 MB;
  // only `name` and `explained` are used after that.
  for (auto& c : cases) {
    std::atomic<bool> opened{false}, closed{false};
    std::string error;
    std::mutex m;
    cloud::WsTransport::Options options;
    // A minute between attempts is longer than the ten-second deadline below, so the transport
    // does not connect again during a case and `closed` speaks of the connection that sent the
    // text.
    options.minBackoff = options.maxBackoff = std::chrono::milliseconds(60000);
    cloud::WsTransport raw(*cloud::WsAddress::parse(url()),
                           {[&] { opened = true; },
                            [&](std::string&& text) {
                              // Other messages from the server are ignored; only an error is kept,
                              // for the check after the close.
                              if (text.find("\"ev\":\"error\"") != std::string::npos) {
                                std::lock_guard lock(m);
                                error = text;
                              }
                            },
                            [&](const std::string&) { closed = true; }},
                           options);
    raw.start();
    // One deadline covers both waits: whatever time the opening takes is no longer there for the
    // close.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!opened && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(opened) << c.name;
    ASSERT_TRUE(raw.send(std::move(c.text)));
    while (!closed && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(closed) << c.name << " left the connection open";
    // The reason is sent before the close, so once `closed` is set there is nothing more to wait
    // for.
    if (c.explained) {
      std::lock_guard lock(m);
      EXPECT_NE(error.find("bad_message"), std::string::npos) << c.name << ": " << error;
    }
    // The other client was served all along.
    ++n;
    // `n` is different in each round, so the read that follows can only be satisfied by this
    // round's write and not by one left from an earlier case.
    EXPECT_EQ(other.call({{"op", "set"}, {"path", "alive"}, {"value", n}})["ok"], true) << c.name;
    EXPECT_EQ(other.call({{"op", "get"}, {"path", "alive"}})["value"], n);
  }
  EXPECT_TRUE(stored("big").is_null());
}

}  // namespace
}  // namespace glimora::server
