// Access rules: parsing and its errors, cascading grants, validation, and the game's own rules
// file against the requests players make.
#include "rtdb/Rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"

namespace glimora::rtdb {
namespace {

using namespace testing;

// Builds the requester that the rules see. An empty uid leaves auth unset, which stands for a
// signed-out player, so rules testing auth != null turn it away. The clock is a fixed number, so
// rules that read now give the same answer on every run.
RuleContext as(const std::string& uid, std::string kind = "set") {
  RuleContext c;
  if (!uid.empty()) c.auth = {{"uid", uid}, {"token", {{"sub", uid}}}};
  c.nowMs = 1'700'000'000'000.0;
  c.kind = std::move(kind);
  return c;
}

// For tests that need valid rules. gtest's ASSERT macros only work in functions returning void, so
// a parse error is recorded with EXPECT and empty Rules are returned; the calling test then
// carries on and may report further failures that stem from this one.
Rules parsed(const std::string& text) {
  auto r = Rules::parse(text);
  EXPECT_TRUE(r.isOk()) << r.message();
  return r.isOk() ? std::move(*r) : Rules();
}

TEST(Rules, RefusesMalformedFilesNamingThePlace) {
  // Positions in the messages count from 1 within the expression, not within the file: in
  // "auth.uid == $uid" the $ is character 13. An expression that stops too early is reported one
  // past its end, so the 15 characters of "auth != null &&" give 16.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[]", "rules: expected an object with one key, \"rules\""},
      {R"({"rules": {".read": 5}})", "rules/.read: must be true, false or an expression in text"},
      {R"({"rules": {"a": {".read": "auth.uid == $uid"}}})",
       "rules/a/.read: unknown variable '$uid' at 13"},
      {R"({"rules": {".write": "auth != null &&"}})",
       "rules/.write: unexpected end of expression at 16"},
      {R"({"rules": {".read": "a ^ b"}})", "rules/.read: unexpected '^' at 3"},
      {R"({"rules": {".read": "(1 == 1"}})", "rules/.read: expected ')' at 8"},
      {R"({"rules": {".reed": true}})",
       "rules/.reed: unknown rule (expected .read, .write, .validate or .indexOn)"},
      {R"({"rules": {"$a": {}, "$b": {}}})",
       "rules/$b: a level takes one $ wildcard, and $a is there"},
      {R"({"rules": {"a#b": {}}})", "rules/a#b: "},
      {R"({"rules": {"a": 3}})", "rules/a: must be an object of rules and child keys"},
      {"{\"rules\": ", "rules: invalid JSON"},
  };
  for (const auto& c : cases) {
    auto r = Rules::parse(c.text);
    ASSERT_FALSE(r.isOk()) << c.text;
    // Only the start of the message is compared, because some entries, such as the one for a#b,
    // give just the place and leave the rest of the wording open.
    EXPECT_TRUE(r.message().starts_with(c.message)) << c.text << " -> " << r.message();
  }
  // Deep nesting and long expressions are refused before they can exhaust the stack.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The brackets are balanced, so depth is the only thing wrong with this value as JSON.
  EXPECT_FALSE(Rules::parse(R"({"rules": )" + deep + "}").isOk());
  std::string nested = std::string(5000, '(') + "true" + std::string(5000, ')');
  EXPECT_FALSE(Rules::parse(R"({"rules": {".read": ")" + nested + "\"}}").isOk());
  // A run of ! nests without any parentheses, so it needs its own check beside the one above. The
  // message is compared here to show that depth is the reason for the refusal, since !!!true is
  // otherwise well formed.
  std::string bangs(3000, '!');
  auto r = Rules::parse(R"({"rules": {".read": ")" + bangs + "true\"}}");
  ASSERT_FALSE(r.isOk());
  EXPECT_NE(r.message().find("nested too deeply"), std::string::npos);
}

TEST(Rules, GrantsCascadeDownAndEverythingElseIsDenied) {
  Rules rules = parsed(R"({"rules": {
      "open": {".read": true, ".write": true, "closed": {".read": false}},
      "mine": {"$uid": {".read": "auth != null && auth.uid == $uid"}}}})");
  // Only open/closed/x holds data. The checks under mine and elsewhere ask about places with
  // nothing stored, so their answers come from the rules alone.
  NodePtr root = V(R"({"open": {"closed": {"x": 1}}})");
  EXPECT_TRUE(rules.checkRead(P("open"), root, as("")));
  // A grant above cannot be taken back below.
  EXPECT_TRUE(rules.checkRead(P("open/closed/x"), root, as("")));
  // $uid binds to the path segment u1 and equals the caller's uid. The grant made at that level
  // then covers the two segments below it, which have no rules of their own.
  EXPECT_TRUE(rules.checkRead(P("mine/u1/deep/er"), root, as("u1")));
  EXPECT_FALSE(rules.checkRead(P("mine/u1"), root, as("u2")));
  // With auth null, the && stops before auth.uid is read, so the rule is simply false.
  EXPECT_FALSE(rules.checkRead(P("mine/u1"), root, as("")));
  // A grant below does not open its parent.
  EXPECT_FALSE(rules.checkRead(P("mine"), root, as("u1")));
  EXPECT_FALSE(rules.checkRead(P(""), root, as("u1")));
  EXPECT_EQ(rules.checkRead(P("elsewhere"), root, as("u1")).message(),
            "permission denied: no read access at \"elsewhere\"");
  // closed has no .write rule and only a .read of false, so the grant comes from open above it.
  EXPECT_TRUE(rules.checkWrite(root, {{P("open/closed/y"), V("2")}}, as("")));
  // The owner may read mine/u1, but a read grant does not carry write access with it.
  EXPECT_EQ(rules.checkWrite(root, {{P("mine/u1"), V("2")}}, as("u1")).message(),
            "permission denied: no write access at \"mine/u1\"");
}

TEST(Rules, ExpressionsOverDataNewDataAndVariables) {
  // A write has to pass both rules. For t/n1, which holds 2, writing 4 passes since 4 > 2 and 4 is
  // even, while 0 fails the .write rule. For t/n2 nothing is stored, so !data.exists() settles the
  // .write rule and 0 is accepted; 3 then fails the evenness test in .validate. The rule under s
  // also reads t/n1 through root, so changing that value in the tree below would break its cases.
  Rules rules = parsed(R"J({"rules": {"t": {"$k": {
      ".write": "$k.beginsWith('n') && (!data.exists() || newData.val() > data.val())",
      ".validate": "newData.isNumber() && newData.val() % 2 == 0 && now > 1000 && request.kind != 'push'"
  }}, "s": {"$k": {".write": true,
      ".validate": "newData.child('a/b').val() + '!' === 'x!' && newData.hasChildren(['a', 'c']) && newData.child('c').val().length == 3 && root.child('t/n1').val() == 2"}}}})J");
  NodePtr root = V(R"({"t": {"n1": 2}})");
  struct Case {
    const char* path;
    const char* value;
    const char* kind;
    bool ok;
  } cases[] = {
      {"t/n1", "4", "set", true},       // larger
      {"t/n1", "0", "set", false},      // smaller than what is there
      {"t/n2", "0", "set", true},       // new
      {"t/n2", "3", "set", false},      // odd
      {"t/n2", "2", "push", false},     // request kind
      {"t/x", "8", "set", false},       // key does not start with n
      {"t/n2", "\"8\"", "set", false},  // comparison of text and number fails: false
      {"s/k", R"({"a": {"b": "x"}, "c": "abc"})", "set", true},
      {"s/k", R"({"a": {"b": "y"}, "c": "abc"})", "set", false},
      {"s/k", R"({"a": {"b": "x"}})", "set", false},
  };
  for (const auto& c : cases) {
    Status s = rules.checkWrite(root, {{P(c.path), V(c.value)}}, as("u", c.kind));
    EXPECT_EQ(s.isOk(), c.ok) << c.path << " = " << c.value << " (" << c.kind
                              << "): " << s.message();
  }
  // A removal is not validated, but a rule that fails while it runs (null > 2) denies.
  EXPECT_TRUE(rules.checkWrite(root, {{P("s/k"), nullptr}}, as("u")));
  // t/n1 exists, so the rule has to go on to compare the new value, now null, with 2. The removal
  // of s/k above passes because its .write is plainly true.
  EXPECT_FALSE(rules.checkWrite(root, {{P("t/n1"), nullptr}}, as("u")));
  // The tree after every write of an update is what is checked.
  EXPECT_TRUE(
      rules.checkWrite(root, {{P("s/k/a/b"), V("\"x\"")}, {P("s/k/c"), V("\"abc\"")}}, as("u")));
  // The same first write without its partner leaves s/k with no c, so hasChildren(['a', 'c']) is
  // false. The error names s/k, where the rule sits, and not the deeper path that was written:
  // rules above a written path are validated too.
  EXPECT_EQ(rules.checkWrite(root, {{P("s/k/a/b"), V("\"x\"")}}, as("u")).message(),
            "validation failed at \"s/k\"");
}

// Gives each test freshly loaded game rules and the same small tree of two players, A and B, to
// check requests against.
class GameRules : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no case runs against rules that did
  // not load.
  void SetUp() override {
    std::ifstream in(std::string(GLIMORA_SOURCE_DIR) + "/share/database.rules.json");
    std::stringstream text;
    text << in.rdbuf();
    auto r = Rules::parse(text.str());
    ASSERT_TRUE(r.isOk()) << r.message();
    rules = std::move(*r);
  }
  Rules rules;
  // A starts with 50 coins and B with 100, and B owns the one geo entry. The cases below depend on
  // these values and on -m1 already being there.
  NodePtr root = V(R"({
    "db_map": {"tsq4": {"a": {"db": "ws://x/r1"}}},
    "user_data": {"B": {"-kB": {"id": "B", "key": "-kB", "coins": 100, "name": "b"}},
                  "A": {"-kA": {"id": "A", "key": "-kA", "coins": 50}}},
    "fireworks_geo_fire": {"tsq4": {"B|-r1": {"g": "tsq4bcdefg", "l": {"0": 28.6, "1": 77.2}}}},
    "dussehra_chat_message": {"tsq4": {"-m1": {"user_message": "hi", "user_display_name": "b"}}}
  })");
};

TEST_F(GameRules, APlayerOwnsOnlyTheirRecordAndCoinsMoveOnlyByTransaction) {
  // The kind decides what may happen to coins already stored: "cas" may lower A's 50 to 40, while
  // a plain "set" to 5000 is refused. A first record may bring its coins with a "set", as C's 250
  // does.
  struct Case {
    const char* who;
    const char* kind;
    const char* path;
    const char* value;  // nullptr: a removal
    bool ok;
  } cases[] = {
      {"A", "set", "user_data/A/-kA/name", "\"asha\"", true},
      {"A", "cas", "user_data/A/-kA/coins", "40", true},
      {"A", "set", "user_data/A/-kA/coins", "5000", false},
      {"A", "update", "user_data/A/-kA/coins", "50", true},  // unchanged coins ride along
      {"A", "cas", "user_data/A/-kA/coins", "-1", false},
      {"A", "set", "user_data/A", nullptr, false},  // no deleting one's record
      {"A", "set", "user_data/A/-k2", R"({"id": "A", "key": "-k2", "coins": 1e9})", false},
      {"A", "set", "user_data/B/-kB/coins", "0", false},
      {"A", "cas", "user_data/B/-kB/coins", "0", false},
      {"A", "set", "user_data/B/-kB", nullptr, false},
      {"A", "push", "user_data/B/-new", R"({"id": "B", "key": "-new", "coins": 1})", false},
      {"C", "set", "user_data/C/-kC", R"({"id": "C", "key": "-kC", "coins": 250})", true},
      {"C", "set", "user_data/C/-kC", R"({"id": "A", "key": "-kC", "coins": 250})", false},
      {"", "set", "user_data/C/-kC", R"({"id": "C", "key": "-kC", "coins": 250})", false},
      {"A", "set", "db_map/tsq4/a/db", "\"ws://evil\"", false},
      {"A", "set", "dussehra_message/-t", R"({"message": "x"})", false},
  };
  // Each case is judged against the original tree, since a check does not apply the write. That is
  // why 50 still counts as unchanged after the case that sets 40.
  for (const auto& c : cases) {
    Status s =
        rules.checkWrite(root, {{P(c.path), c.value ? V(c.value) : nullptr}}, as(c.who, c.kind));
    EXPECT_EQ(s.isOk(), c.ok) << c.who << " " << c.kind << " " << c.path << ": " << s.message();
  }
  EXPECT_TRUE(rules.checkRead(P("user_data/A"), root, as("A", "get")));
  EXPECT_FALSE(rules.checkRead(P("user_data/B"), root, as("A", "get")));
  // Being allowed to read one's own record does not allow listening on the parent, which would
  // deliver every player's record.
  EXPECT_FALSE(rules.checkRead(P("user_data"), root, as("A", "listen")));
  EXPECT_TRUE(rules.checkRead(P("db_map/tsq4"), root, as("", "get")));
}

TEST_F(GameRules, SharedStoresTakeValidOwnEntriesAndChatOnlyNewMessages) {
  // Ownership is read from the path, in a form that differs by store: the uid comes before the |
  // in A|-r2, is a segment of its own in events/tsq4/A, and sits inside BY_USER_ID_A_42. Chat
  // messages are instead guarded by whether they exist: -m2 is new and accepted, while -m1 can be
  // neither rewritten nor removed.
  struct Case {
    const char* who;
    const char* path;
    const char* value;
    bool ok;
  } cases[] = {
      {"A", "fireworks_geo_fire/tsq4/A|-r2", R"({"g": "tsq4bcdefg", "l": {"0": 28.6, "1": 77.3}})",
       true},
      {"A", "fireworks_geo_fire/tsq4/B|-r2", R"({"g": "tsq4bcdefg", "l": {"0": 1, "1": 2}})",
       false},
      {"A", "fireworks_geo_fire/tsq4/B|-r1", nullptr, false},
      {"B", "fireworks_geo_fire/tsq4/B|-r1", nullptr, true},
      {"A", "fireworks_geo_fire/tsq4/A|-r3", R"({"g": "tsq4bcdefg"})", false},
      {"A", "fireworks_geo_fire/tsq4/A|-r3", R"({"g": "x", "l": {"0": 1, "1": 2}, "z": 1})", false},
      {"A", "events/tsq4/A/-r2",
       R"({"key": "-r2", "fireworkType": "SingleShotSkyRocket", "createdAt": 1, "finalLat": 28.6, "finalLng": 77.3})",
       true},
      {"A", "events/tsq4/B/-r2",
       R"({"key": "-r2", "fireworkType": "SingleShotSkyRocket", "createdAt": 1, "finalLat": 28.6, "finalLng": 77.3})",
       false},
      {"A", "events/tsq4/A/-r3", R"({"key": "-r3"})", false},
      {"A", "fireworks_geo_fire_ravana/tsq4/BY_USER_ID_A_42",
       R"({"g": "tsq4bcdefg", "l": {"0": 28.6, "1": 77.3}})", true},
      {"A", "fireworks_geo_fire_ravana/tsq4/BY_USER_ID_B_42",
       R"({"g": "tsq4bcdefg", "l": {"0": 28.6, "1": 77.3}})", false},
      {"A", "dussehra_chat_message/tsq4/-m2", R"({"user_message": "Happy Dussehra"})", true},
      {"A", "dussehra_chat_message/tsq4/-m1", R"({"user_message": "rewritten"})", false},
      {"A", "dussehra_chat_message/tsq4/-m1", nullptr, false},
      {"A", "dussehra_chat_message/tsq4/-m3", R"({"user_message": 5})", false},
      {"", "dussehra_chat_message/tsq4/-m4", R"({"user_message": "hi"})", false},
  };
  for (const auto& c : cases) {
    // No kind is passed, so every case here goes in as a "set".
    Status s = rules.checkWrite(root, {{P(c.path), c.value ? V(c.value) : nullptr}}, as(c.who));
    EXPECT_EQ(s.isOk(), c.ok) << c.who << " " << c.path << ": " << s.message();
  }
  // The geo store is written as a merge of its children, as GeoFire does.
  EXPECT_TRUE(rules.checkWrite(root,
                               {{P("fireworks_geo_fire/tsq4/A|-r9/g"), V("\"tsq4b\"")},
                                {P("fireworks_geo_fire/tsq4/A|-r9/l"), V("[28.6, 77.3]")}},
                               as("A", "update")));
  // Listening is allowed on a whole cell, even one such as zzzz that has no entries yet.
  for (const char* path : {"fireworks_geo_fire/zzzz", "dussehra_chat_message/tsq4", "events/tsq4"})
    EXPECT_TRUE(rules.checkRead(P(path), root, as("A", "listen"))) << path;
}

}  // namespace
}  // namespace glimora::rtdb
