// The game's database client: addresses and handles, main-thread delivery in a later frame,
// refused input, listener lifetime, transactions between two clients, and the trace.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cloud/Database.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Trace.h"

namespace glimora::cloud {
namespace {

using engine::MainThread;

// Gives each test an embedded database in a directory of its own. Callbacks wait in the
// main-thread queue until the test runs a frame, so a test decides when results arrive and can
// check that nothing came earlier.
class DatabaseClient : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::filesystem::path previousDataDir;
  std::shared_ptr<Database> db;

  void SetUp() override {
    previousDataDir = engine::dataDir();
    // The test name and process id keep parallel runs apart. The directory is still wiped first,
    // because a process id can come round again and leave old data under the same name.
    dir = std::filesystem::temp_directory_path() /
          ("glimora-cloud-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // This must come before open(), since the embedded database keeps its file below the data
    // directory.
    engine::setDataDir(dir);
    engine::Settings::reload();
    MainThread::clear();
    db = open("embedded:test");
  }
  void TearDown() override {
    // The order matters: the handle and the databases are let go before their files are deleted.
    // Callbacks still queued and trace sinks are dropped too, because they can refer to locals of
    // the test that has just ended.
    db.reset();
    Database::closeAll();
    MainThread::clear();
    engine::Trace::clearSinks();
    std::filesystem::remove_all(dir);
    engine::setDataDir(previousDataDir);
    engine::Settings::reload();
  }
  // A refused address is recorded as a test failure and gives null, so the error result is never
  // dereferenced.
  static std::shared_ptr<Database> open(const std::string& address) {
    auto r = Database::getInstance(address);
    EXPECT_TRUE(r.isOk()) << r.message();
    return r.isOk() ? *r : nullptr;
  }
  // Runs frames until `done` holds (completions wait for the disk), at most a few seconds.
  template <class F>
  void frameUntil(F done) {
    // Up to 2000 rounds with a pause of 1 ms each, so at least about two seconds before giving up.
    // The condition is tested again after each frame to avoid sleeping once it holds.
    for (int i = 0; i < 2000 && !done(); ++i) {
      MainThread::runPending();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(done());
  }
  void settle() {
    // Waits for the engine's outstanding work and then runs two frames, the second for callbacks
    // that were queued during the first. Unlike frameUntil it needs no condition, so it also suits
    // tests which expect that nothing happens.
    if (auto e = db->engine()) e->flush();
    MainThread::runPending();
    MainThread::runPending();
  }
};

TEST_F(DatabaseClient, AddressesGiveTheSameHandleAndBadOnesAreRefused) {
  EXPECT_EQ(open("embedded:test"), db);
  // connect() makes a separate handle on the same engine, which is how one process can play two
  // clients; getInstance() hands back the handle already open for that address.
  auto other = Database::connect("embedded:test");
  ASSERT_TRUE(other.isOk());
  EXPECT_NE(*other, db);
  EXPECT_EQ((*other)->engine(), db->engine());
  EXPECT_TRUE(std::filesystem::exists(dir / "rtdb" / "test.sqlite"));
  // Among these are a port of 0, an unknown scheme, an empty name, a name with a slash and a bare
  // word with no scheme. The message must quote the address so that a wrong setting can be traced.
  for (std::string bad :
       {"ws://host:1/", "wss://host:0/x", "ftp://host/x", "embedded:", "embedded:a/b", "default"}) {
    auto r = Database::getInstance(bad);
    ASSERT_FALSE(r.isOk()) << bad;
    EXPECT_NE(r.message().find(bad), std::string::npos) << r.message();
  }
  engine::Settings::set("database_url", "embedded:fromsettings");
  auto def = Database::getDefaultInstance();
  ASSERT_TRUE(def.isOk());
  EXPECT_EQ((*def)->address(), "embedded:fromsettings");
}

TEST_F(DatabaseClient, EverythingArrivesInALaterFrameAndSuccessMeansDurable) {
  auto ref = db->getReference("players/p1");
  bool written = false;
  std::vector<std::string> values;
  ref.setValue({{"name", "Asha"}, {"coins", 10}}, [&] { written = true; });
  auto reg =
      ref.addValueListener([&](const DataSnapshot& s) { values.push_back(s.getRawJsonValue()); });
  EXPECT_FALSE(written);
  EXPECT_TRUE(values.empty());  // not inside the call
  frameUntil([&] { return written; });
  // One event only: the listener was added after the write and starts with the finished value,
  // with no null before it. The keys come out sorted, so coins precedes name although name was
  // written first.
  EXPECT_EQ(values, (std::vector<std::string>{R"({"coins":10,"name":"Asha"})"}));
  // Durable: a fresh process (here: closing and reopening) sees it.
  reg.remove();
  // Dropping the handle and closing the databases means the next read cannot be answered from a
  // live engine and has to come from the file.
  db.reset();
  Database::closeAll();
  db = open("embedded:test");
  std::optional<DataSnapshot> read;
  db->getReference("players/p1/name").getValue([&](const DataSnapshot& s) { read = s; });
  EXPECT_FALSE(read);
  MainThread::runPending();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value(), "Asha");
  EXPECT_EQ(read->key(), "name");
}

TEST_F(DatabaseClient, RefusedInputFailsThroughTheFailurePathAndWritesNothing) {
  engine::Settings::set("database_max_value_bytes", 64);
  // The database is closed and opened again after the setting changes, because getInstance() would
  // otherwise return the handle that was opened before the limit of 64 was set.
  Database::closeAll();
  db = open("embedded:test");
  std::vector<std::string> failures;
  auto fail = [&](const std::string& m) { failures.push_back(m); };
  auto root = db->getReference();
  // Each of the eight calls breaks one rule, and their order must match the expect array below,
  // which is compared by index.
  root.child("bad.key").setValue(1, {}, fail);
  root.child("ok").setRawJsonValue("{\"a\": [1, 2", {}, fail);
  root.child("ok").setValue(nlohmann::json{{"x", std::numeric_limits<double>::infinity()}}, {},
                            fail);
  root.child("ok").setValue(std::string(100, 'x'), {}, fail);
  root.child("ok").setValue(1, nlohmann::json::array(), {}, fail);
  // One bad path refuses the whole update: "a" is valid, yet the final read of the root finds
  // nothing. The path is checked segment by segment, so the message names "c#" and not "b/c#".
  root.updateChildren({{"a", 1}, {"b/c#", 2}}, {}, fail);
  // A badly built query does not fail while it is being put together. The error is reported
  // through the failure callback of the read that uses it.
  root.orderByChild("g").orderByKey().getValue([](const DataSnapshot&) {}, fail);
  root.orderByKey().startAt(3).getValue([](const DataSnapshot&) {}, fail);
  EXPECT_TRUE(failures.empty());  // failures come in a later frame too
  settle();
  ASSERT_EQ(failures.size(), 8u);
  const char* expect[] = {
      "invalid key \"bad.key\"", "invalid JSON",       "not finite",  "over the limit of 64 bytes",
      "invalid priority",        "invalid key \"c#\"", "one orderBy", "string bounds"};
  for (std::size_t i = 0; i < failures.size(); ++i) {
    EXPECT_NE(failures[i].find(expect[i]), std::string::npos) << failures[i];
  }
  auto now = Database::readNow("embedded:test", "");
  ASSERT_TRUE(now.isOk());
  EXPECT_TRUE(now->is_null());
}

TEST_F(DatabaseClient, ListenersStopWithTheirRegistrationEvenWithEventsQueued) {
  auto ref = db->getReference("chat");
  int calls = 0;
  {
    auto reg = ref.addChildListener(
        {.onAdded = [&](const DataSnapshot&, const std::optional<std::string>&) { ++calls; }});
    ref.push().setValue("hello");
    EXPECT_EQ(db->engine()->listenerCount(), 1u);
  }  // dies with events still waiting for the next frame
  // The count drops as soon as the registration is destroyed, without waiting for a frame. The
  // event already on its way must then be discarded, which the zero calls confirm.
  EXPECT_EQ(db->engine()->listenerCount(), 0u);
  settle();
  EXPECT_EQ(calls, 0);

  // A callback may remove its own listener; the rest of that batch is dropped.
  ref.child("a").setValue(1);
  ref.child("b").setValue(2);
  // Declared ahead of the listener because the callback captures it by reference. Delivery waits
  // for a later frame, so the assignment is complete before the callback can use it.
  ListenerRegistration self;
  std::vector<std::string> seen;
  self = ref.addChildListener(
      {.onAdded = [&](const DataSnapshot& s, const std::optional<std::string>&) {
        seen.push_back(s.key());
        self.remove();
      }});
  settle();
  // Three children exist by now, the pushed one plus a and b, so a single entry shows that the
  // other two were dropped.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(self.active());
}

TEST_F(DatabaseClient, QueryListenerSeesChildrenInQueryOrder) {
  auto cell = db->getReference("fireworks_geo_fire/tsq4");
  cell.child("r1").setValue({{"g", "tsq4b"}, {"k", 1}});
  cell.child("r2").setValue({{"g", "tsq4a"}, {"k", 2}});
  cell.child("r3").setValue({{"g", "tsq5"}, {"k", 3}});
  settle();
  // The index is already there although no query has run yet, so it does not depend on a first
  // query to create it.
  EXPECT_TRUE(db->engine()->hasIndex(*rtdb::Path::parse("fireworks_geo_fire/tsq4"),
                                     *rtdb::Path::parse("g")));
  std::vector<std::string> events;
  // The tilde sorts after the letters and digits used here, so the range takes in tsq4a and tsq4b
  // but leaves out tsq5. This is the usual way to ask for a prefix.
  auto query = cell.orderByChild("g").startAt("tsq4").endAt("tsq4~");
  auto reg = query.addChildListener({
      .onAdded =
          [&](const DataSnapshot& s, const std::optional<std::string>& prev) {
            // Packs the key, the sibling before it and the full address into one string. Nothing
            // after the "<" means the child is first in the query's order.
            events.push_back("+" + s.key() + "<" + prev.value_or("") + " at " +
                             s.reference().toString());
          },
      .onRemoved = [&](const DataSnapshot& s) { events.push_back("-" + s.key()); },
  });
  std::vector<std::string> order;
  auto valueReg = query.addValueListener([&](const DataSnapshot& s) {
    // Rebuilt on every event, so it holds just the latest result.
    order.clear();
    for (const auto& c : s.children())
      order.push_back(c.key());
  });
  settle();
  EXPECT_EQ(events,
            (std::vector<std::string>{"+r2< at embedded:test/fireworks_geo_fire/tsq4/r2",
                                      "+r1<r2 at embedded:test/fireworks_geo_fire/tsq4/r1"}));
  EXPECT_EQ(order, (std::vector<std::string>{"r2", "r1"}));
  events.clear();
  // The record still exists, but its new value lies outside the range, so the query reports it as
  // removed.
  cell.child("r2/g").setValue("tsq6");
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"-r2"}));
  EXPECT_EQ(order, (std::vector<std::string>{"r1"}));
}

// Readiness comes once, after the first data (or at once for an empty range), and never for
// a listener already removed.
TEST_F(DatabaseClient, ChildListenerIsReadyOnceAfterItsFirstData) {
  auto cell = db->getReference("fireworks_geo_fire/tsq4");
  cell.child("r1").setValue({{"g", "tsq4b"}, {"l", {{"0", 28.5}, {"1", 77.25}}}});
  cell.child("r2").setValue({{"g", "tsq4a"}});
  settle();
  std::vector<std::string> full, empty;
  // The callbacks keep a reference to the vector, so each log is declared before the registration
  // that writes to it and outlives it.
  auto listen = [](std::vector<std::string>& log) {
    return ChildListener{
        .onAdded = [&log](const DataSnapshot& s, const auto&) { log.push_back("+" + s.key()); },
        .onReady = [&log] { log.push_back("ready"); },
    };
  };
  auto regFull =
      cell.orderByChild("g").startAt("tsq4").endAt("tsq4~").addChildListener(listen(full));
  auto regEmpty = cell.orderByChild("g").startAt("u").endAt("v").addChildListener(listen(empty));
  std::vector<std::string> gone;
  // Removed before any frame has run, so neither its children nor its ready call may arrive.
  cell.orderByChild("g").addChildListener(listen(gone)).remove();
  EXPECT_TRUE(full.empty()) << "delivered in a later frame";
  settle();
  EXPECT_EQ(full, (std::vector<std::string>{"+r2", "+r1", "ready"}));
  EXPECT_EQ(empty, (std::vector<std::string>{"ready"}));
  EXPECT_TRUE(gone.empty());
  cell.child("r3").setValue({{"g", "tsq4c"}});
  settle();
  // A child added later is reported as usual, with no second "ready".
  EXPECT_EQ(full, (std::vector<std::string>{"+r2", "+r1", "ready", "+r3"}));

  // Numbers read in place, as the snapshot's own child lookups would find them.
  DataSnapshot r1;
  cell.child("r1").getValue([&](const DataSnapshot& s) { r1 = s; });
  settle();
  EXPECT_EQ(r1.numberAt("l/0"), std::optional<double>(28.5));
  // Empty segments are skipped, so this is the same path as l/1.
  EXPECT_EQ(r1.numberAt("/l//1/"), std::optional<double>(77.25));
  // Each path fails in its own way: l is an object and g is text, l/2 and missing do not exist,
  // g/0 and l/0/x try to go below a plain value, and a dot is taken as a key, not as "here".
  for (const char* absent : {"l", "g", "l/2", "g/0", "l/0/x", "l/./0", "missing"}) {
    EXPECT_EQ(r1.numberAt(absent), std::nullopt) << absent;
  }
  EXPECT_EQ(DataSnapshot().numberAt("l/0"), std::nullopt);
}

TEST_F(DatabaseClient, TransactionsFromTwoClientsRetryAndBothCount) {
  auto second = *Database::connect("embedded:test");
  auto a = db->getReference("counter");
  auto b = second->getReference("counter");
  int handlerRuns = 0;
  int committed = 0;
  // The handler runs again whenever its starting value turns out to be stale, so it works only
  // from the data passed in. The first run finds null and counts from there; handlerRuns counts
  // attempts, not commits.
  auto increment = [&](MutableData& data) {
    ++handlerRuns;
    data.setValue(data.value().is_null() ? 1 : data.value().get<int>() + 1);
    return TransactionResult::success(data);
  };
  auto onDone = [&](bool ok, const DataSnapshot&) { committed += ok ? 1 : 0; };
  // All ten are started with no frame in between, so the two clients compete for the same value. A
  // lost update would leave the counter below 10.
  for (int i = 0; i < 5; ++i) {
    a.runTransaction(increment, onDone);
    b.runTransaction(increment, onDone);
  }
  frameUntil([&] { return committed == 10; });
  EXPECT_EQ(*Database::readNow("embedded:test", "counter"), 10);
  EXPECT_GT(handlerRuns, 10);  // every client read 0 in the same frame: most had to run again

  // Abort: nothing written, committed false, the current value reported.
  std::optional<bool> result;
  std::string seen;
  // An abort is not a failure: it arrives through the completion callback with false, and the
  // snapshot shows what is stored.
  a.runTransaction([](MutableData&) { return TransactionResult::abort(); },
                   [&](bool ok, const DataSnapshot& s) {
                     result = ok;
                     seen = s.getRawJsonValue();
                   });
  frameUntil([&] { return result.has_value(); });
  EXPECT_FALSE(*result);
  EXPECT_EQ(seen, "10");
  // A handler that writes an invalid value fails the transaction with the reason.
  std::string failure;
  a.runTransaction(
      [](MutableData& d) {
        // The dot makes this key invalid. Returning success does not rescue it; the reason goes to
        // the failure callback and the counter keeps its value.
        d.child("x").setValue({{"bad key.", 1}});
        return TransactionResult::success(d);
      },
      {}, [&](const std::string& m) { failure = m; });
  frameUntil([&] { return !failure.empty(); });
  EXPECT_NE(failure.find("invalid key"), std::string::npos);
  EXPECT_EQ(*Database::readNow("embedded:test", "counter"), 10);
}

TEST_F(DatabaseClient, WritesAreTracedAndOtherClientsWritesReachListeners) {
  std::vector<nlohmann::json> trace;
  engine::Trace::addSink([&](const nlohmann::json& e) {
    // Other kinds of trace event are skipped so that the indexes below count database writes only.
    if (e["k"] == "db") trace.push_back(e);
  });
  std::vector<nlohmann::json> seen;
  auto reg = db->getReference("rooms/r1").addValueListener([&](const DataSnapshot& s) {
    seen.push_back(s.value());
  });
  db->getReference("rooms/r1/a").setRawJsonValue("{\"n\": 1}", 5);
  // Keys may be paths relative to the reference, so one call writes rooms/r1/b and rooms/r2 and is
  // traced as a single update.
  db->getReference("rooms").updateChildren({{"r1/b", true}, {"r2", "x"}});
  db->getReference("rooms/r2").removeValue();
  ASSERT_TRUE(
      Database::writeAsOtherClient("embedded:test", "rooms/r1/c", "from another player").isOk());
  // The refused write leaves no trace, which is why four entries are expected from five calls.
  EXPECT_FALSE(Database::writeAsOtherClient("embedded:test", "rooms/r1/$", 1).isOk());
  settle();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0]["op"], "set");
  EXPECT_EQ(trace[0]["db"], "embedded:test");
  EXPECT_EQ(trace[0]["path"], "rooms/r1/a");
  EXPECT_EQ(trace[0]["value"], nlohmann::json::parse(R"({"n": 1})"));
  EXPECT_EQ(trace[1]["op"], "update");
  EXPECT_EQ(trace[2]["op"], "remove");
  EXPECT_TRUE(trace[2]["value"].is_null());
  EXPECT_EQ(trace[3]["path"], "rooms/r1/c");
  ASSERT_FALSE(seen.empty());
  // Only the last value is compared, because the number of steps on the way is not part of the
  // rule. The priority of a is absent here and shows up only in exportValue().
  EXPECT_EQ(seen.back(),
            nlohmann::json::parse(R"({"a": {"n": 1}, "b": true, "c": "from another player"})"));
  EXPECT_EQ(*Database::readNow("embedded:test", "rooms/r1/c"), "from another player");
  std::optional<DataSnapshot> a;
  db->getReference("rooms/r1/a").getValue([&](const DataSnapshot& s) { a = s; });
  MainThread::runPending();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->priority(), 5);
  EXPECT_EQ(a->exportValue(), nlohmann::json::parse(R"({".priority": 5, "n": 1})"));
}

}  // namespace
}  // namespace glimora::cloud
