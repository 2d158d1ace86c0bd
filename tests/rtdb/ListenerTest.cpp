// Listener events: initial data, changes, query windows, and what a multi-path update raises.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "TestSupport.h"

namespace glimora::rtdb {
namespace {

using namespace testing;
using Lines = std::vector<std::string>;

// The tests read rec right after a write returns, with no flush or wait, so events must have been
// delivered by then. take also empties the recorder, so an expectation covers just the steps since
// the take before it.
class Listeners : public ::testing::Test {
 protected:
  std::shared_ptr<Database> db = *Database::open({});
  Recorder rec;
  ListenerId listen(const std::string& path, EventMask mask, const QueryParams& params = {}) {
    auto id = db->listen(P(path), params, mask, rec.sink());
    EXPECT_TRUE(id.isOk()) << id.message();
    return id.isOk() ? *id : 0;
  }
};

TEST_F(Listeners, InitialDataThenChanges) {
  ASSERT_TRUE(db->set(P("room"), V(R"({"b": 2, "a": 1})")));
  listen("room", VALUE_EVENTS | CHILD_EVENTS);
  // The first events of a listener replay the present data as additions in key order, with the
  // value event last. "after -" means that no child comes before.
  EXPECT_EQ(rec.take(),
            (Lines{"added a 1 after -", "added b 2 after a", R"(value {"a":1,"b":2})"}));

  ASSERT_TRUE(db->set(P("room/c"), V("3")));
  EXPECT_EQ(rec.take(), (Lines{"added c 3 after b", R"(value {"a":1,"b":2,"c":3})"}));
  ASSERT_TRUE(db->set(P("room/a"), V("10")));
  EXPECT_EQ(rec.take(), (Lines{"changed a 10 after -", R"(value {"a":10,"b":2,"c":3})"}));
  // Writing the same value again changes nothing, so nothing fires.
  ASSERT_TRUE(db->set(P("room/a"), V("10")));
  EXPECT_EQ(rec.take(), Lines{});
  ASSERT_TRUE(db->remove(P("room/b")));
  EXPECT_EQ(rec.take(), (Lines{"removed b 2", R"(value {"a":10,"c":3})"}));
  // Replacing the whole node diffs its children.
  ASSERT_TRUE(db->set(P(""), V(R"({"room": {"c": 4, "d": 5}})")));
  // Events go out by kind and not by key: removals, additions, changes, then the value. That is
  // why d comes before c here.
  EXPECT_EQ(rec.take(), (Lines{"removed a 10", "added d 5 after c", "changed c 4 after -",
                               R"(value {"c":4,"d":5})"}));
  ASSERT_TRUE(db->remove(P("room")));
  EXPECT_EQ(rec.take(), (Lines{"removed c 4", "removed d 5", "value null"}));
}

TEST_F(Listeners, ValueListenerOnAnAbsentPathFiresWithNullAndOnCreation) {
  listen("a/b", VALUE_EVENTS);
  EXPECT_EQ(rec.take(), Lines{"value null"});
  ASSERT_TRUE(db->set(P("a/b/c/d"), V("1")));
  EXPECT_EQ(rec.take(), Lines{R"(value {"c":{"d":1}})"});
  ASSERT_TRUE(db->set(P("a"), V("7")));  // replaced from above
  EXPECT_EQ(rec.take(), Lines{"value null"});
  ASSERT_TRUE(db->set(P("elsewhere"), V("1")));
  EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(Listeners, ChildRemovedThroughADeepRemovalShowsTheOldChild) {
  ASSERT_TRUE(db->set(P("p/x/y/z"), V("1")));
  ASSERT_TRUE(db->set(P("p/w"), V("2")));
  listen("p", CHILD_REMOVED_EVENTS | CHILD_CHANGED_EVENTS);
  // z was the single leaf under x: without it y and then x are empty and are pruned, while w keeps
  // p alive.
  ASSERT_TRUE(db->remove(P("p/x/y/z")));  // takes x with it
  EXPECT_EQ(rec.take(), Lines{R"(removed x {"y":{"z":1}})"});
}

TEST_F(Listeners, MultiPathUpdateIsOneAtomicChange) {
  ASSERT_TRUE(db->set(P("u"), V(R"({"a": 1, "b": {"x": 1}})")));
  Recorder other;
  listen("u", VALUE_EVENTS | CHILD_EVENTS);
  ASSERT_TRUE(db->listen(P("u/b"), {}, VALUE_EVENTS, other.sink()).isOk());
  rec.take();
  other.take();
  // Paths are relative to u, and a null value removes. Both b/x and b/y lie in the same child, so
  // b is reported as changed once.
  ASSERT_TRUE(db->update(
      P("u"), {{P("a"), nullptr}, {P("b/x"), V("2")}, {P("b/y"), V("3")}, {P("c"), V("4")}}));
  // One value event carrying every path, never a half-applied state.
  EXPECT_EQ(rec.take(),
            (Lines{"removed a 1", "added c 4 after b", R"(changed b {"x":2,"y":3} after -)",
                   R"(value {"b":{"x":2,"y":3},"c":4})"}));
  EXPECT_EQ(other.take(), Lines{R"(value {"x":2,"y":3})"});
  // A refused update raises nothing.
  EXPECT_FALSE(db->update(P("u"), {{P("c"), V("5")}, {P("c/deeper"), V("6")}}).isOk());
  // c is an ancestor of c/deeper, so the two values contradict each other and the update is
  // refused as a whole.
  EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(Listeners, QueryWindowChildrenEnterAndLeave) {
  ASSERT_TRUE(
      db->set(P("s"), V(R"({"a": {"t": 5}, "b": {"t": 1}, "c": {"t": 9}, "d": {"t": 3}})")));
  QueryParams q = byChild("t");
  q.start = bound(2);
  q.end = bound(8);
  listen("s", VALUE_EVENTS | CHILD_EVENTS, q);
  // t is 3 for d and 5 for a, inside 2 to 8; b with 1 and c with 9 stay out. The brackets give the
  // query order, while the JSON prints in key order.
  EXPECT_EQ(rec.take(), (Lines{"added d {\"t\":3} after -", "added a {\"t\":5} after d",
                               R"(value {"a":{"t":5},"d":{"t":3}} [d,a])"}));
  ASSERT_TRUE(db->set(P("s/b/t"), V("4")));  // moves into range
  EXPECT_EQ(rec.take(), (Lines{"added b {\"t\":4} after d",
                               R"(value {"a":{"t":5},"b":{"t":4},"d":{"t":3}} [d,b,a])"}));
  // 2 equals the start bound, which is inclusive, so a stays and goes before d with 3. The move is
  // raised ahead of the change.
  ASSERT_TRUE(db->set(P("s/a/t"), V("2")));  // stays, moves to the front
  EXPECT_EQ(rec.take(), (Lines{"moved a after -", "changed a {\"t\":2} after -",
                               R"(value {"a":{"t":2},"b":{"t":4},"d":{"t":3}} [a,d,b])"}));
  ASSERT_TRUE(db->set(P("s/d/t"), V("100")));  // leaves
  // The removal carries the last value seen inside the window, 3, and not the 100 that took d out
  // of it.
  EXPECT_EQ(rec.take(), (Lines{"removed d {\"t\":3}", R"(value {"a":{"t":2},"b":{"t":4}} [a,b])"}));
  ASSERT_TRUE(db->set(P("s/c/other"), V("1")));  // outside the range: nothing
  EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(Listeners, LimitedWindowRefillsFromOutside) {
  ASSERT_TRUE(db->set(
      P("h"),
      V(R"({"p1": {"score": 10}, "p2": {"score": 30}, "p3": {"score": 20}, "p4": {"score": 5}})")));
  QueryParams top = byChild("score");
  // Last keeps the two highest scores, 30 and 20, yet lists them in ascending order.
  top.limitKind = QueryParams::Limit::Last;
  top.limit = 2;
  listen("h", CHILD_ADDED_EVENTS | CHILD_REMOVED_EVENTS | VALUE_EVENTS, top);
  EXPECT_EQ(rec.take(),
            (Lines{"added p3 {\"score\":20} after -", "added p2 {\"score\":30} after p3",
                   R"(value {"p2":{"score":30},"p3":{"score":20}} [p3,p2])"}));
  ASSERT_TRUE(db->set(P("h/p4/score"), V("25")));  // pushes p3 out
  // 25 beats 20, so the window of two is full without p3; the removal is raised before the
  // addition.
  EXPECT_EQ(rec.take(), (Lines{"removed p3 {\"score\":20}", "added p4 {\"score\":25} after -",
                               R"(value {"p2":{"score":30},"p4":{"score":25}} [p4,p2])"}));
  ASSERT_TRUE(db->remove(P("h/p2")));  // p3 comes back in
  EXPECT_EQ(rec.take(), (Lines{"removed p2 {\"score\":30}", "added p3 {\"score\":20} after -",
                               R"(value {"p3":{"score":20},"p4":{"score":25}} [p3,p4])"}));

  QueryParams firstKeys;
  firstKeys.limitKind = QueryParams::Limit::First;
  firstKeys.limit = 1;
  // p2 was removed above, so a start key need not exist: the first key at or after it is p3.
  firstKeys.start = Bound{*OrderValue::fromJson("p2"), std::nullopt};
  auto rows = db->query(P("h"), firstKeys);
  ASSERT_TRUE(rows.isOk());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].key, "p3");
}

TEST_F(Listeners, RemovedListenerHearsNothingMore) {
  ListenerId id = listen("x", VALUE_EVENTS);
  rec.take();
  db->unlisten(id);
  ASSERT_TRUE(db->set(P("x"), V("1")));
  EXPECT_EQ(rec.take(), Lines{});
  EXPECT_EQ(db->listenerCount(), 0u);
}

}  // namespace
}  // namespace glimora::rtdb

namespace glimora::rtdb {
namespace {

using namespace testing;

// What a listener's events say the data is, rebuilt from added / changed / removed / value.
struct Mirror {
  std::map<std::string, std::string> children;  // key -> JSON
  std::vector<std::string> order;               // from the last value event
  // Collected as text instead of asserted in the callback, so that the test can name the listener
  // and the step.
  std::string problem;
  EventSink sink() {
    return [this](std::vector<Event>&& events) {
      for (const auto& e : events) {
        const std::string& k = e.snapshot.key;
        switch (e.type) {
          case EventType::ChildAdded:
            if (children.count(k)) problem += "added twice: " + k + "; ";
            children[k] = toJsonText(e.snapshot.node);
            break;
          case EventType::ChildChanged:
            if (!children.count(k)) problem += "changed before added: " + k + "; ";
            children[k] = toJsonText(e.snapshot.node);
            break;
          case EventType::ChildRemoved:
            if (!children.count(k)) problem += "removed unknown: " + k + "; ";
            children.erase(k);
            break;
          case EventType::Value:
            order.clear();
            // A query's snapshot brings its own order; otherwise the node's children, in key
            // order, give it. With neither, the data is null and order stays empty.
            if (e.snapshot.order) {
              order = *e.snapshot.order;
            } else if (e.snapshot.node) {
              for (const auto& [key, c] : e.snapshot.node->children())
                order.push_back(key);
            }
            break;
          // A move leaves the content as it is; the value event brings the new order.
          case EventType::ChildMoved:
            break;
        }
      }
    };
  }
};

// Random writes under a node with listeners on it: after every write, each listener's events
// must add up to exactly what a fresh read shows.
TEST(ListenerMirror, EventsAddUpToTheDataThroughRandomWrites) {
  // The index may change how a query is answered but not which events are raised, so both runs
  // face the same checks.
  for (bool indexed : {false, true}) {
    Options o;
    if (indexed) o.indexes = *parseIndexes(nlohmann::json::parse(R"({"room": "s"})"));
    auto db = *Database::open(o);
    QueryParams plain;
    QueryParams range = byChild("s");
    range.start = bound(3);
    range.end = bound(12);
    QueryParams top = byChild("s");
    top.limitKind = QueryParams::Limit::Last;
    top.limit = 3;
    QueryParams keys;
    // Keys compare as text here, so k10 to k14 come before k2 and fall outside; the first four are
    // taken from k2 to k9.
    keys.start = Bound{*OrderValue::fromJson("k2"), std::nullopt};
    keys.limitKind = QueryParams::Limit::First;
    keys.limit = 4;
    std::vector<QueryParams> queries = {plain, range, top, keys};
    // Sized once, before the sinks are made: each sink holds the address of its Mirror, and
    // growing the vector later would move the mirrors away.
    std::vector<Mirror> mirrors(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
      ASSERT_TRUE(
          db->listen(P("room"), queries[i], VALUE_EVENTS | CHILD_EVENTS, mirrors[i].sink()).isOk());
    }
    std::mt19937 rng(indexed ? 17 : 23);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 800; ++step) {
      std::string child = "room/k" + std::to_string(pick(12));
      switch (pick(6)) {
        case 0:
          ASSERT_TRUE(db->set(P(child + "/s"), V(std::to_string(pick(16)))));
          break;
        case 1:
          ASSERT_TRUE(db->set(P(child), V("{\"s\": " + std::to_string(pick(16)) + ", \"x\": 1}")));
          break;
        case 2:
          ASSERT_TRUE(db->remove(P(child)));
          break;
        case 3:
          // On an absent child a value here creates one with no s, which sorts as null; taking x
          // from a child that has nothing else removes the child.
          ASSERT_TRUE(db->set(P(child + "/x"), pick(2) ? V("2") : nullptr));
          break;
        case 4:
          // The first path picks from k0 to k11 and the second from k12 to k14, so they never
          // overlap, which would have the update refused.
          ASSERT_TRUE(db->update(
              P("room"),
              {{P("k" + std::to_string(pick(12)) + "/s"), V(std::to_string(pick(16)))},
               {P("k" + std::to_string(12 + pick(3))), pick(2) ? V("{\"s\": 5}") : nullptr}}));
          break;
        default:
          // About one step in 60 replaces or removes the whole room, some 13 times in 800; more
          // often, and the data would seldom build up.
          if (pick(10) == 0) {
            ASSERT_TRUE(
                db->set(P("room"), pick(2) ? V(R"({"k1": {"s": 4}, "k5": {"s": 9}})") : nullptr));
          }
      }
      for (std::size_t i = 0; i < queries.size(); ++i) {
        // The same query read afresh is the reference. It runs after the write has returned, by
        // when the events must have arrived.
        auto expected = *db->query(P("room"), queries[i]);
        std::map<std::string, std::string> want;
        std::vector<std::string> wantOrder;
        for (const auto& c : expected) {
          want[c.key] = toJsonText(c.node);
          wantOrder.push_back(c.key);
        }
        ASSERT_EQ(mirrors[i].problem, "") << "listener " << i << " step " << step;
        ASSERT_EQ(mirrors[i].children, want)
            << "listener " << i << " step " << step << " indexed " << indexed;
        ASSERT_EQ(mirrors[i].order, wantOrder) << "listener " << i << " step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace glimora::rtdb
