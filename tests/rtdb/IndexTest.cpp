// Declared indexes: parsing, wildcard patterns, and agreement with a full scan as data changes.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"

namespace glimora::rtdb {
namespace {

using namespace testing;

TEST(Indexes, DeclarationsParseAndRefuseNonsense) {
  // A string declares one index and an array one per element, so this text gives 1 + 2 = 3. "u/v"
  // shows that an indexed child may lie more than one level down.
  auto ok = parseIndexes(
      nlohmann::json::parse(R"({"fireworks_geo_fire/$cell": "g", "chat/$room": ["t", "u/v"]})"));
  ASSERT_TRUE(ok.isOk()) << ok.message();
  ASSERT_EQ(ok->size(), 3u);
  // The test fixes no order for the parsed list. Two of the three entries are for chat, so
  // whatever the order, one of the first two has to match.
  EXPECT_TRUE((*ok)[0].matches(P("chat/r1")) || (*ok)[1].matches(P("chat/r1")));
  struct Case {
    const char* json;
    const char* expect;
  } bad[] = {
      {R"(["g"])", "must be an object"},     {R"({"a/b.c": "g"})", "must not contain"},
      {R"({"a/$": "g"})", "empty wildcard"}, {R"({"a": 3})", "give a child key"},
      {R"({"a": [""]})", "empty child key"},
  };
  for (const auto& c : bad) {
    auto r = parseIndexes(nlohmann::json::parse(c.json));
    ASSERT_FALSE(r.isOk()) << c.json;
    EXPECT_NE(r.message().find(c.expect), std::string::npos) << r.message();
  }
}

// Random writes into indexed cells; every query must answer what a scan answers.
TEST(Indexes, AgreeWithAScanThroughRandomWrites) {
  auto declarations = *parseIndexes(nlohmann::json::parse(R"({"geo/$cell": "g"})"));
  auto db = *Database::open(options({}, declarations));
  auto plain = *Database::open({});
  std::mt19937 rng(5);
  // A fixed seed and a plain remainder, unlike the standard distributions, give the same sequence
  // on every platform, so a failing step can be run again.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randomValue = [&]() -> std::string {
    switch (pick(6)) {
      case 0:
        return "null";
      case 1:
        return pick(2) ? "true" : "false";
      case 2:
        return std::to_string(pick(20) - 5);
      case 3:
        return "\"s" + std::to_string(pick(10)) + "\"";
      case 4:
        return R"({"nested": 1})";
      default:
        return std::to_string(pick(10)) + ".5";
    }
  };
  for (int step = 0; step < 1500; ++step) {
    std::string cell = "geo/c" + std::to_string(pick(3));
    std::string child = cell + "/k" + std::to_string(pick(25));
    std::string path;
    NodePtr value;
    // The writes reach the indexed value from different heights: g itself, the child around it, a
    // sibling that must leave the index alone, removal of the child, and replacement of the cell
    // or its parent.
    switch (pick(5)) {
      case 0:
        path = child + "/g";
        value = V(randomValue());
        break;
      case 1:
        path = child;
        value = V("{\"g\": " + randomValue() + ", \"o\": 1}");
        break;
      case 2:
        path = child + "/o";
        value = V(randomValue());
        break;
      case 3:
        path = child;
        value = nullptr;
        break;
      default:
        path = pick(4) ? cell : "geo";
        value = pick(3) ? V(R"({"k1": {"g": 3}, "k2": {"g": "s1"}, "k3": {"o": 1}})") : nullptr;
        // geo sits one level above a cell, so its value needs the cells spelled out. This one has
        // no c2, so that cell vanishes and its index must go with it.
        if (path == "geo" && value)
          value = V(R"({"c0": {"k1": {"g": 3}}, "c1": {"k9": {"g": 1}}})");
    }
    ASSERT_TRUE(db->set(P(path), value));
    ASSERT_TRUE(plain->set(P(path), value));
    if (step % 10 != 0) continue;
    for (int c = 0; c < 3; ++c) {
      std::string at = "geo/c" + std::to_string(c);
      QueryParams q = byChild("g");
      // Missing values and booleans rank below numbers, so a start of 0 cuts them off, while a
      // start of null lets them in. The end at "s5" leaves out objects and strings such as "s7".
      if (pick(2)) q.start = bound(nlohmann::json::parse(randomValue() == "null" ? "null" : "0"));
      if (pick(2)) q.end = bound("s5");
      if (pick(2)) {
        q.limitKind = pick(2) ? QueryParams::Limit::First : QueryParams::Limit::Last;
        q.limit = 1 + pick(5);
      }
      auto a = db->query(P(at), q);
      auto b = plain->query(P(at), q);
      ASSERT_TRUE(a.isOk() && b.isOk());
      ASSERT_EQ(a->size(), b->size()) << "step " << step << " " << at << " " << q.describe();
      for (std::size_t i = 0; i < a->size(); ++i)
        ASSERT_EQ((*a)[i].key, (*b)[i].key);
      // An index exists exactly while the cell holds an object; a removed cell must not keep an
      // empty one behind.
      EXPECT_EQ(db->hasIndex(P(at), P("g")), db->get(P(at)) && db->get(P(at))->isObject());
    }
  }
}

// Thousands of children: entries move between blocks, blocks split and empty, values tie
// across blocks; keys are push-like, integer and longer than fit inside an entry.
TEST(Indexes, AgreeWithAScanAcrossManyBlocks) {
  auto declarations = *parseIndexes(nlohmann::json::parse(R"({"geo/$cell": "g"})"));
  auto db = *Database::open(options({}, declarations));
  auto plain = *Database::open({});
  std::mt19937 rng(9);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Integer keys sort before the other two kinds, so children tied on g mix three key forms whose
  // order the index must keep.
  auto keyOf = [&](int i) {
    switch (i % 3) {
      case 0:
        return "-Nk" + std::to_string(100000 + i) + "abcdefghijk";  // 20 bytes
      case 1:
        return std::to_string(i);
      default:
        return "a-key-longer-than-an-entry-holds-" + std::to_string(i);
    }
  };
  // Writes reach past both ends of the first values, so entries also go before and after all.
  auto valueOf = [&](int spread) {
    // With spread 0 numbers run from 0 to 39 and letters from c to v; with spread 10 they run from
    // -10 to 49 and from a to ~.
    if (pick(4)) return nlohmann::json(pick(40 + 2 * spread) - spread);
    return nlohmann::json(std::string(1, static_cast<char>('c' - spread / 5 + pick(20 + spread))));
  };
  nlohmann::json initial;
  // 2000 children share at most 60 values, 40 numbers and 20 letters, so long runs tie on g and
  // the key decides.
  for (int i = 0; i < 2000; ++i)
    initial[keyOf(i)] = {{"g", valueOf(0)}};
  NodePtr cell = *fromJson(initial, P("geo/c"), 0);
  ASSERT_TRUE(db->set(P("geo/c"), cell));
  ASSERT_TRUE(plain->set(P("geo/c"), cell));
  for (int step = 0; step < 3000; ++step) {
    std::string child = "geo/c/" + keyOf(pick(4000));
    NodePtr value;
    // The step number makes each written node differ from earlier ones, so an entry still pointing
    // at an old node shows up when nodes are compared. One write in three removes the child
    // instead.
    if (pick(3)) value = *fromJson({{"g", valueOf(10)}, {"n", step}}, P(child), 0);
    ASSERT_TRUE(db->set(P(child), value));
    ASSERT_TRUE(plain->set(P(child), value));
    if (step % 100 != 0) continue;
    for (int round = 0; round < 6; ++round) {
      QueryParams q = byChild("g");
      if (pick(2)) {
        q.start = bound(pick(2) ? nlohmann::json(pick(40)) : nlohmann::json("e"));
        // A key in the bound starts the range inside a run of equal values, and that key may
        // belong to no present child.
        if (pick(2)) q.start->key = keyOf(pick(4000));
      }
      if (pick(2)) {
        q.end = bound(pick(2) ? nlohmann::json(pick(40)) : nlohmann::json("m"));
        if (pick(2)) q.end->key = keyOf(pick(4000));
      }
      if (pick(2)) {
        q.limitKind = pick(2) ? QueryParams::Limit::First : QueryParams::Limit::Last;
        q.limit = 1 + static_cast<std::size_t>(pick(300));
      }
      auto a = db->query(P("geo/c"), q);
      auto b = plain->query(P("geo/c"), q);
      ASSERT_TRUE(a.isOk() && b.isOk());
      ASSERT_EQ(a->size(), b->size()) << "step " << step << " " << q.describe();
      for (std::size_t i = 0; i < a->size(); ++i) {
        ASSERT_EQ((*a)[i].key, (*b)[i].key) << "step " << step << " " << q.describe();
        ASSERT_TRUE((*a)[i].node == (*b)[i].node || equals((*a)[i].node, (*b)[i].node));
      }
    }
  }
}

TEST(Indexes, BuiltForExistingDataWhenReopened) {
  auto dir = scratchDir("index");
  auto declarations = *parseIndexes(nlohmann::json::parse(R"({"geo/$cell": "g"})"));
  {
    // Written with no index declared, so the second open has to build one from the stored rows.
    // The scope closes this database first, because a file already open is refused.
    auto db = *Database::open(options(dir / "i.db"));
    ASSERT_TRUE(db->set(P("geo/c1"), V(R"({"a": {"g": 2}, "b": {"g": 1}})")));
  }
  auto db = *Database::open(options(dir / "i.db", declarations));
  EXPECT_TRUE(db->hasIndex(P("geo/c1"), P("g")));
  auto rows = *db->query(P("geo/c1"), byChild("g"));
  ASSERT_EQ(rows.size(), 2u);
  // b holds 1 and a holds 2, so this order comes from g and not from the keys.
  EXPECT_EQ(rows[0].key, "b");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace glimora::rtdb
