// Writes and reads on the tree: set, update, remove, arrays, priorities, and refused input.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace glimora::rtdb {
namespace {

using namespace testing;

// GoogleTest builds a new fixture for each test, so every test starts with its own database,
// opened with default options, and nothing written by one test reaches another.
class Tree : public ::testing::Test {
 protected:
  std::shared_ptr<Database> db = *Database::open({});
  // Gives the plain form of the value at a path. Priorities don't show in it, and a path that
  // holds nothing reads as "null".
  std::string at(const std::string& path) { return text(db->get(P(path))); }
};

TEST_F(Tree, SetUpdateRemoveAndNullPrune) {
  ASSERT_TRUE(db->set(P("a/b/c"), V("1")));
  ASSERT_TRUE(db->set(P("a/x"), V(R"({"y": "z", "n": null})")));
  EXPECT_EQ(at(""), R"({"a":{"b":{"c":1},"x":{"y":"z"}}})");

  // Update keys are relative paths; null among them removes.
  ASSERT_TRUE(db->update(P("a"), {{P("b/d"), V("2")}, {P("x"), nullptr}, {P("q/r"), V("true")}}));
  // An update replaces only the paths it names: b/c survives beside the new b/d, and q is created
  // on the way to q/r.
  EXPECT_EQ(at("a"), R"({"b":{"c":1,"d":2},"q":{"r":true}})");

  // Removing the last leaf removes the ancestors it leaves empty.
  ASSERT_TRUE(db->remove(P("a/q/r")));
  // Setting an empty object acts as a removal. With a/q already pruned, this leaves a without
  // children, so the root goes too.
  ASSERT_TRUE(db->set(P("a/b"), V("{}")));
  EXPECT_EQ(at(""), "null");

  // A leaf turns into an object when a child is written below it.
  ASSERT_TRUE(db->set(P("leaf"), V("5")));
  ASSERT_TRUE(db->set(P("leaf/child"), V("6")));
  EXPECT_EQ(at("leaf"), R"({"child":6})");
}

TEST_F(Tree, ArraysBecomeObjectsKeyedByIndex) {
  ASSERT_TRUE(db->set(P("list"), V(R"(["a", null, {"k": 1}, 4.5, 1e3])")));
  // The null at index 1 leaves a gap and the later elements keep their own index, so the keys are
  // 0, 2, 3 and 4. 1e3 is written back as 1000.
  EXPECT_EQ(at("list"), R"({"0":"a","2":{"k":1},"3":4.5,"4":1000})");
  EXPECT_EQ(at("list/2/k"), "1");
  // Integer keys order numerically, so "10" follows "9".
  for (int i = 0; i < 11; ++i)
    ASSERT_TRUE(db->set(P("n/" + std::to_string(i)), V(std::to_string(i))));
  // Compared as text, "10" would come between "1" and "2".
  EXPECT_EQ(at("n"), R"({"0":0,"1":1,"2":2,"3":3,"4":4,"5":5,"6":6,"7":7,"8":8,"9":9,"10":10})");
}

TEST_F(Tree, PrioritiesShowInExportForm) {
  NodePtr leaf = withPriority(V("\"hi\""), Priority(3.0));
  NodePtr obj = withPriority(V(R"({"k": 1})"), Priority(std::string("p")));
  ASSERT_TRUE(db->set(P("a"), leaf));
  ASSERT_TRUE(db->set(P("b"), obj));
  // The two shapes differ: a leaf is wrapped in ".value" to make room for its priority, while an
  // object lists ".priority" next to its children.
  EXPECT_EQ(toJsonText(db->get(P("")), true),
            R"({"a":{".value":"hi",".priority":3},"b":{".priority":"p","k":1}})");
  EXPECT_EQ(at(""), R"({"a":"hi","b":{"k":1}})");
  // The export form reads back to the same tree.
  auto back = parseJson(toJsonText(db->get(P("")), true), Path(), 0);
  ASSERT_TRUE(back.isOk());
  EXPECT_TRUE(equals(*back, db->get(P(""))));
  // A plain set replaces the priority with the value.
  ASSERT_TRUE(db->set(P("a"), V("\"x\"")));
  EXPECT_EQ(db->get(P("a"))->priority(), nullptr);
}

TEST_F(Tree, ServerTimestampResolvesAtWrite) {
  Options o;
  // A fixed clock makes the resolved number predictable.
  o.clock = [] { return std::int64_t{1234567}; };
  auto clocked = *Database::open(o);
  // The placeholder is replaced while the JSON is converted, using the time passed as the last
  // argument; no set is needed for it.
  auto node =
      fromJson(nlohmann::json::parse(R"({"at": {".sv": "timestamp"}})"), Path(), clocked->nowMs());
  ASSERT_TRUE(node.isOk());
  EXPECT_EQ(text(*node), R"({"at":1234567})");
}

TEST_F(Tree, BadInputIsRefusedWithAMessageAndNothingIsWritten) {
  // The one good value, checked again at the end to show that the refused update changed nothing.
  ASSERT_TRUE(db->set(P("keep"), V("1")));
  struct Case {
    std::string json;
    std::string expect;
  } cases[] = {
      {R"({"a.b": 1})", "invalid key \"a.b\""},
      {R"({"ok": {"": 1}})", "must not be empty"},
      {R"({"x": {"$y": 1}})", "must not contain"},
      {R"({"x": [1, {"a/b": 2}]})", "at \"w/x/1\""},
      {R"({"a": tru})", "invalid JSON"},
      {R"({"a": 1,})", "invalid JSON"},
      {R"({".sv": "increment"})", "unsupported server value"},
      {R"({".priority": [1], "a": 1})", "invalid priority"},
      {R"({".value": {"a": 1}})", "\".value\" must hold"},
  };
  for (const auto& c : cases) {
    // The path given here is the prefix for locations in messages: the bad key inside element 1 of
    // x is reported at "w/x/1".
    auto node = parseJson(c.json, P("w"), 0);
    ASSERT_FALSE(node.isOk()) << c.json;
    EXPECT_NE(node.message().find(c.expect), std::string::npos) << node.message();
  }
  // JSON text has no way to write NaN, so this value is built in code and goes through fromJson.
  nlohmann::json nan = {{"a", std::nan("")}};
  auto n = fromJson(nan, P("w"), 0);
  ASSERT_FALSE(n.isOk());
  EXPECT_NE(n.message().find("not finite"), std::string::npos) << n.message();

  std::string deep = "1";
  for (int i = 0; i < 40; ++i)
    deep = "{\"d\":" + deep + "}";
  auto tooDeep = parseJson(deep, P("w"), 0);
  ASSERT_FALSE(tooDeep.isOk());
  EXPECT_NE(tooDeep.message().find("deeper than 32"), std::string::npos);

  EXPECT_FALSE(Path::parse("a/b.c").isOk());
  EXPECT_NE(Path::parse("a/[x]").message().find("invalid path \"a/[x]\""), std::string::npos);
  // One slash at either end is dropped, and a lone "/" is the root. A doubled slash, even at an
  // end, leaves an empty key and is refused.
  EXPECT_EQ(Path::parse("/a/b/")->toString(), "a/b");
  EXPECT_TRUE(Path::parse("/")->isRoot());
  for (const char* empty : {"a//b", "/a//b/", "//", "a///"})
    EXPECT_NE(Path::parse(empty).message().find("empty key"), std::string::npos) << empty;

  // Size limit, for set and for the sum of an update.
  auto small = *Database::open(options({}, {}, 20));
  // 25 digits and two quotes make 27 bytes, over the limit of 20.
  Status big = small->set(P("s"), V(R"("0123456789012345678901234")"));
  ASSERT_FALSE(big.isOk());
  EXPECT_NE(big.message().find("over the limit of 20 bytes"), std::string::npos) << big.message();
  Status bigUpdate =
      small->update(P(""), {{P("a"), V(R"("0123456789")")}, {P("b"), V(R"("0123456789")")}});
  EXPECT_FALSE(bigUpdate.isOk());
  EXPECT_EQ(small->get(P("")), nullptr);

  // Overlapping update paths are refused whole.
  Status overlap =
      db->update(P(""), {{P("z/1"), V("1")}, {P("keep"), V("2")}, {P("keep/sub"), V("3")}});
  // "keep" is an ancestor of "keep/sub", so the result would depend on order. The harmless z/1 is
  // refused along with them.
  ASSERT_FALSE(overlap.isOk());
  EXPECT_NE(overlap.message().find("overlap"), std::string::npos);
  EXPECT_EQ(at(""), R"({"keep":1})");
}

TEST_F(Tree, SnapshotsStayFrozenWhileTheTreeChanges) {
  ASSERT_TRUE(db->set(P("a"), V(R"({"b": {"c": 1}, "d": 2})")));
  // Both nodes are held across the writes below, which change values inside them. A write must
  // therefore leave nodes already handed out untouched.
  NodePtr before = db->get(P(""));
  NodePtr inner = db->get(P("a/b"));
  ASSERT_TRUE(db->set(P("a/b/c"), V("9")));
  ASSERT_TRUE(db->remove(P("a/d")));
  EXPECT_EQ(text(before), R"({"a":{"b":{"c":1},"d":2}})");
  EXPECT_EQ(text(inner), R"({"c":1})");
  EXPECT_EQ(at(""), R"({"a":{"b":{"c":9}}})");
}

TEST_F(Tree, CompareAndSetWritesOnlyOverTheExpectedValue) {
  ASSERT_TRUE(db->set(P("n"), V("1")));
  // A mismatch is not an error: the status is ok and the value inside is false. Callers have to
  // check both.
  auto stale = db->compareAndSet(P("n"), V("0"), V("5"));
  ASSERT_TRUE(stale.isOk());
  EXPECT_FALSE(*stale);
  EXPECT_EQ(at("n"), "1");
  auto fresh = db->compareAndSet(P("n"), V("1"), V("2"));
  ASSERT_TRUE(fresh.isOk());
  EXPECT_TRUE(*fresh);
  EXPECT_EQ(at("n"), "2");
  // A null expected value means the path must hold nothing, which makes this a create-if-absent.
  auto absent = db->compareAndSet(P("m"), nullptr, V("1"));
  EXPECT_TRUE(absent.isOk() && *absent);
}

}  // namespace
}  // namespace glimora::rtdb
