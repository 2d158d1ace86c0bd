// The tree on disk: what a reopened database holds, when completions run, group commits and
// the exclusive hold on the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "rtdb/Acknowledgement.h"
#include "support/FaultVfs.h"

namespace glimora::rtdb {
namespace {

using namespace testing;

class Persistence : public ::testing::Test {
 protected:
  std::filesystem::path dir = scratchDir("persist");
  std::filesystem::path file = dir / "t.db";
  std::shared_ptr<Database> open() {
    auto db = Database::open(options(file));
    EXPECT_TRUE(db.isOk()) << db.message();
    return db.isOk() ? *db : nullptr;
  }
  // Opened through `vfs`, its first commit done, the file system's syncs counted from here.
  std::shared_ptr<Database> openCountingSyncs(glimora::testing::FaultVfs& vfs) {
    Options o = options(file);
    o.vfs = vfs.name();
    auto db = Database::open(o);
    EXPECT_TRUE(db.isOk()) << db.message();
    if (!db.isOk()) return nullptr;
    (*db)->flush();
    vfs.failAt(glimora::testing::FaultVfs::Op::Sync, 0);  // counts from here, fails nothing
    return *db;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Persistence, ReopenedDatabaseHoldsEveryWriteExactly) {
  {
    auto db = open();
    ASSERT_TRUE(db->set(P("a/b"), V(R"({"s": "text", "n": 1.5, "t": true, "f": false, "i": -3})")));
    ASSERT_TRUE(db->set(P("leaf"), withPriority(V("\"x\""), Priority(2.0))));
    ASSERT_TRUE(db->set(P("obj"), withPriority(V(R"({"k": 1})"), Priority(std::string("pr")))));
    ASSERT_TRUE(db->set(P("obj/k2"), V("2")));  // object keeps its priority
    ASSERT_TRUE(db->set(P("conv"), withPriority(V("1"), Priority(9.0))));
    ASSERT_TRUE(db->set(P("conv/child"), V("2")));  // leaf with priority becomes an object
    ASSERT_TRUE(db->set(P("gone/x/y"), V("1")));
    ASSERT_TRUE(db->remove(P("gone/x/y")));  // prunes gone/ entirely
    ASSERT_TRUE(db->set(P("rep"), V(R"({"old": {"deep": 1}})")));
    ASSERT_TRUE(db->set(P("rep"), V(R"({"new": 2})")));
    ASSERT_TRUE(db->update(P(""), {{P("u1"), V("1")}, {P("a/b/n"), nullptr}}));
  }
  auto expected =
      R"({"a":{"b":{"f":false,"i":-3,"s":"text","t":true}},"conv":{".priority":9,"child":2},"leaf":{".value":"x",".priority":2},"obj":{".priority":"pr","k":1,"k2":2},"rep":{"new":2},"u1":1})";
  auto db = open();
  EXPECT_EQ(toJsonText(db->get(P("")), true), expected);
  // And the root itself may be a leaf.
  ASSERT_TRUE(db->set(P(""), V("42")));
  db.reset();
  EXPECT_EQ(text(open()->get(P(""))), "42");
}

TEST_F(Persistence, CompletionRunsAfterTheWriteIsOnDisk) {
  // Through a VFS that counts the file system's syncs: by the time the completion runs, the
  // commit has been synced to the disk.
  glimora::testing::FaultVfs vfs{"glimora-count-syncs"};
  auto db = openCountingSyncs(vfs);
  ASSERT_TRUE(db);
  std::atomic<int> durable{0};
  std::atomic<int> syncsBefore{-1};
  ASSERT_TRUE(db->set(P("k"), V("7"), [&](const Status& s) {
    ASSERT_TRUE(s.isOk());
    syncsBefore = vfs.seen(glimora::testing::FaultVfs::Op::Sync);
    durable++;
  }));
  db->flush();
  EXPECT_EQ(durable.load(), 1);
  EXPECT_GE(syncsBefore.load(), 1) << "the completion ran before the commit was synced";
  db.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(raw, "SELECT kind, value FROM nodes WHERE path = 'k'", -1, &st, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2);
  EXPECT_EQ(sqlite3_column_double(st, 1), 7.0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_F(Persistence, AnAcknowledgementWaitsForTheCommitAndGivesItsStatus) {
  glimora::testing::FaultVfs vfs{"glimora-ack-syncs"};
  auto db = openCountingSyncs(vfs);
  ASSERT_TRUE(db);
  Acknowledgement stored;
  ASSERT_TRUE(db->set(P("k"), V("7"), stored.completion()));
  EXPECT_TRUE(stored.wait().isOk());
  EXPECT_GE(vfs.seen(glimora::testing::FaultVfs::Op::Sync), 1) << "returned before the sync";

  vfs.failAt(glimora::testing::FaultVfs::Op::Sync, 1);
  Acknowledgement refused;
  ASSERT_TRUE(db->set(P("k"), V("8"), refused.completion()));
  Status s = refused.wait();
  EXPECT_FALSE(s.isOk());
  EXPECT_NE(s.message(), "");
}

TEST(AcknowledgementTest, WakesAWaiterThatStoppedPollingAndOutlivesIt) {
  Completion late;
  {
    Acknowledgement ack;
    late = ack.completion();
    std::thread writer([done = ack.completion()] {
      std::this_thread::sleep_for(Acknowledgement::POLL * 5);
      done(Error{"disk full"});
    });
    EXPECT_EQ(ack.wait().message(), "disk full");
    writer.join();
  }
  late(Status::ok());  // the waiter is gone: nothing to tell, nothing to break
}

TEST_F(Persistence, ManyWritesShareCommitsAndCompleteInOrder) {
  auto db = open();
  std::vector<int> order;
  std::mutex m;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(db->set(P("w/" + std::to_string(i)), V(std::to_string(i)), [&, i](const Status& s) {
      EXPECT_TRUE(s.isOk());
      std::lock_guard lock(m);
      order.push_back(i);
    }));
  }
  db->flush();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(order[i], i);
  auto stats = db->storeStats();
  EXPECT_EQ(stats.batches, static_cast<std::uint64_t>(n));
  EXPECT_LT(stats.commits, static_cast<std::uint64_t>(n / 2));
}

// Rows go to the file many to a statement. Within one commit a later write may replace what an
// earlier one's rows, not yet inserted, would leave: the file must end as the tree does.
TEST_F(Persistence, WritesSharingACommitLeaveExactlyTheLastValues) {
  std::string big = "{";
  for (int i = 0; i < 3000; ++i)
    big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
  big += "}";
  {
    auto db = open();
    ASSERT_TRUE(db->set(P("big"), V(big)));  // more rows than one statement takes
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(db->set(P("m/k"), V(R"({"a": )" + std::to_string(i) + R"(, "b": {"c": 1}})")));
      ASSERT_TRUE(db->set(P("m/f" + std::to_string(i)), V(std::to_string(i))));
      ASSERT_TRUE(db->set(P("m/k/b"), V("2")));  // an object turns into a leaf
    }
    ASSERT_TRUE(db->set(P("m/k"), V(R"({"z": 1})")));
    ASSERT_TRUE(db->set(P("big/k7"), nullptr));
    db->flush();
    EXPECT_LT(db->storeStats().commits, 600u);  // the writes did share commits
  }
  auto db = open();
  EXPECT_EQ(text(db->get(P("m/k"))), R"({"z":1})");
  EXPECT_EQ(db->get(P("m"))->childCount(), 301u);
  EXPECT_EQ(text(db->get(P("m/f299"))), "299");
  EXPECT_EQ(db->get(P("big"))->childCount(), 2999u);
  EXPECT_EQ(text(db->get(P("big/k2999"))), "2999");
  EXPECT_FALSE(db->get(P("big/k7")));
}

// The journal is written ahead of its use and copied into the database file by the writer.
// A crash at any moment (here: a copy of the files taken while the database is open) leaves a
// file that opens with exactly the acknowledged writes, before the first copy into the
// database file and after the journal has started again over its older frames.
TEST_F(Persistence, ACrashLeavesExactlyTheAcknowledgedWritesWhileTheJournalRunsAhead) {
  auto db = open();
  auto crashCopy = [&](const std::string& name) {
    auto to = dir / name;
    std::filesystem::copy_file(file, to);
    std::filesystem::copy_file(file.string() + "-wal", to.string() + "-wal");
    return to;
  };
  auto expectHolds = [&](const std::filesystem::path& copy, int writes) {
    auto reopened = Database::open(options(copy));
    ASSERT_TRUE(reopened.isOk()) << reopened.message();
    auto w = (*reopened)->get(P("w"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->childCount(), static_cast<std::size_t>(writes));
    EXPECT_EQ(text((*reopened)->get(P("w/" + std::to_string(writes - 1)))),
              R"({"n":)" + std::to_string(writes - 1) + "}");
  };
  int written = 0;
  auto writeUpTo = [&](int n) {
    for (; written < n; ++written) {
      ASSERT_TRUE(db->set(P("w/" + std::to_string(written)),
                          V(R"({"n": )" + std::to_string(written) + "}")));
      db->flush();  // one commit each: the journal grows by a frame or two a write
    }
  };
  writeUpTo(300);
  const auto walBytes = std::filesystem::file_size(file.string() + "-wal");
  const auto dbBytes = std::filesystem::file_size(file);
  auto early = crashCopy("early.db");
  writeUpTo(1400);
  // More than a journal's worth of commits: it was copied into the database file and started
  // again from its front.
  EXPECT_GT(std::filesystem::file_size(file), dbBytes);
  auto late = crashCopy("late.db");
  db.reset();
  // 300 commits of a page or two fill about 310 frames of 4 KB; written ahead, the journal
  // holds half as many again.
  EXPECT_GT(walBytes, 32u + 400u * (4096 + 24)) << "the journal was not written ahead";
  expectHolds(early, 300);
  expectHolds(late, 1400);
}

// close(): what was applied is on disk, later writes are refused, reads go on from memory.
TEST_F(Persistence, CloseMakesEveryWriteDurableAndRefusesLaterOnes) {
  auto db = open();
  int acked = 0;
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(db->set(P("c/" + std::to_string(i)), V("1"), [&](const Status& s) {
      EXPECT_TRUE(s.isOk());
      ++acked;
    }));
  db->close();
  EXPECT_EQ(acked, 50);
  Status later = db->set(P("late"), V("1"));
  EXPECT_FALSE(later.isOk());
  EXPECT_NE(later.message().find("is closed"), std::string::npos) << later.message();
  EXPECT_EQ(db->get(P("c"))->childCount(), 50u);
  auto reopened = open();  // the file is free again
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->get(P("c"))->childCount(), 50u);
  EXPECT_FALSE(reopened->get(P("late")));
}

// setEach: several values as one write, taken only when accepted.
TEST_F(Persistence, SetEachIsOneBatchOnDiskAndRefusedWholeWithItsValuesLeftAsTheyWere) {
  auto small = Database::open(options(file, {}, 64));
  ASSERT_TRUE(small.isOk()) << small.message();
  auto db = *small;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    const char* says;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"overlap", {{"a/x", "1"}, {"b", "2"}, {"a", "3"}}, "overlap"},
      {"same path", {{"a", "1"}, {"a", "2"}}, "overlap"},
      {"one too large", {{"a", "1"}, {"b", "\"" + std::string(80, 'x') + "\""}}, "over the limit"},
      {"accepted", {{"p/1", "1"}, {"p/2", R"({"k": true})"}, {"q", "\"s\""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<Path, NodePtr>> values;
    for (const auto& [path, json] : c.values)
      values.emplace_back(P(path), V(json));
    const auto before = db->storeStats().batches;
    int completions = 0;
    Status s = db->setEach(std::move(values), [&](const Status& done) {
      EXPECT_TRUE(done.isOk()) << done.message();
      ++completions;
    });
    db->flush();
    if (*c.says) {
      ASSERT_FALSE(s.isOk());
      EXPECT_NE(s.message().find(c.says), std::string::npos) << s.message();
      ASSERT_EQ(values.size(), c.values.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].first.toString(), c.values[i].first);
        EXPECT_TRUE(values[i].second);
      }
      EXPECT_EQ(completions, 0);
    } else {
      ASSERT_TRUE(s.isOk()) << s.message();
      EXPECT_EQ(completions, 1);
      EXPECT_EQ(db->storeStats().batches, before + 1);
    }
  }
  db.reset();
  small = Error{"closed"};
  auto reopened = open();
  EXPECT_EQ(text(reopened->get(P(""))), R"({"p":{"1":1,"2":{"k":true}},"q":"s"})");
}

TEST_F(Persistence, FileIsHeldByOneProcessAndForeignFilesAreRefused) {
  auto db = open();
  // A second open from this process goes through another connection and is refused too.
  auto second = Database::open(options(file));
  ASSERT_FALSE(second.isOk());
  EXPECT_NE(second.message().find("in use"), std::string::npos) << second.message();

  std::filesystem::path junk = dir / "junk.db";
  {
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database file, just some text that is long enough to matter....", f);
    std::fclose(f);
  }
  auto bad = Database::open(options(junk));
  ASSERT_FALSE(bad.isOk());
  EXPECT_NE(bad.message().find("junk.db"), std::string::npos) << bad.message();
}

}  // namespace
}  // namespace glimora::rtdb

namespace glimora::rtdb {
namespace {

using namespace testing;

// A file with rows the writer could never have stored is refused whole, naming the first bad
// row in path order, and nothing of it is loaded.
TEST_F(Persistence, DamagedRowsAreRefusedNamingTheFirstOne) {
  std::string deepPath;
  for (int i = 0; i < 200000; ++i)
    deepPath += (i ? "/k" : "k");
  std::string path33;
  for (int i = 0; i < 33; ++i)
    path33 += (i ? "/k" : "k");
  struct Case {
    std::string name;
    std::string sql;  // run on a file that already holds good rows "a" and "m/n"
    std::string expect;
  } cases[] = {
      {"empty key", "INSERT INTO nodes VALUES ('b//c', 2, 1, NULL)",
       "row at \"b//c\" cannot be read: its path holds an invalid key \"\""},
      {"bad key", "INSERT INTO nodes VALUES ('b/c.d', 2, 1, NULL)", "invalid key \"c.d\""},
      {"leading slash", "INSERT INTO nodes VALUES ('/b', 2, 1, NULL)", "row at \"/b\""},
      {"33 levels", "INSERT INTO nodes VALUES ('" + path33 + "', 2, 1, NULL)",
       "deeper than 32 levels"},
      {"200000 levels", "INSERT INTO nodes VALUES ('" + deepPath + "', 2, 1, NULL)",
       "(399999 bytes) cannot be read: its path is deeper than 32 levels"},
      {"blob path", "INSERT INTO nodes VALUES (X'6263', 2, 1, NULL)", "its path is a blob"},
      {"path not UTF-8", "INSERT INTO nodes VALUES (CAST(X'62FF' AS TEXT), 2, 1, NULL)",
       "row at \"b\\xFF\""},
      {"unknown kind", "INSERT INTO nodes VALUES ('b', 7, 1, NULL)", "its kind 7 is none of"},
      {"text kind", "INSERT INTO nodes VALUES ('b', 'x', 1, NULL)", "its kind is text"},
      {"NULL string", "INSERT INTO nodes VALUES ('b', 3, NULL, NULL)", "a string row holds NULL"},
      {"string not UTF-8", "INSERT INTO nodes VALUES ('b', 3, CAST(X'C328' AS TEXT), NULL)",
       "not valid UTF-8"},
      {"text as number", "INSERT INTO nodes VALUES ('b', 2, 'abc', NULL)",
       "a number row holds text"},
      {"boolean 5", "INSERT INTO nodes VALUES ('b', 1, 5, NULL)", "other than 0 or 1"},
      {"object without priority", "INSERT INTO nodes VALUES ('m', 0, NULL, NULL)",
       "an object row has no priority"},
      {"blob priority", "INSERT INTO nodes VALUES ('b', 2, 1, X'00')", "its priority is a blob"},
      {"leaf under a leaf", "INSERT INTO nodes VALUES ('a/x', 2, 1, NULL)",
       "row at \"a/x\" cannot be read: it overlaps another row"},
      {"first of two", "INSERT INTO nodes VALUES ('z//y', 2, 1, NULL), ('c.d', 2, 1, NULL)",
       "row at \"c.d\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file);
    {
      auto db = open();
      ASSERT_TRUE(db->set(P("a"), V("1")));
      ASSERT_TRUE(db->set(P("m/n"), V("\"x\"")));
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(raw, c.sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_close(raw);
    auto db = Database::open(options(file));
    ASSERT_FALSE(db.isOk());
    EXPECT_NE(db.message().find("database file " + file.string() + " is damaged"),
              std::string::npos)
        << db.message();
    EXPECT_NE(db.message().find(c.expect), std::string::npos) << db.message();
    EXPECT_LT(db.message().size(), 400u);
  }
}

}  // namespace
}  // namespace glimora::rtdb
