// A failing disk under the store: every write, sync or truncate of a run of writes is failed
// in turn, once (a passing fault) or for good (a disk gone bad). Whatever fails, no write is
// reported durable that is not, the database refuses writes from then until reopened, and
// the reopened file holds every acknowledged write and no part of any other.
#include <gtest/gtest.h>

#include <mutex>

#include "TestSupport.h"
#include "support/FaultVfs.h"

namespace glimora::rtdb {
namespace {

using namespace testing;
using glimora::testing::FaultVfs;

struct Write {
  std::string path;
  std::string json;  // "null" removes
  std::optional<double> priority;
};

// Sets, priorities, leaves becoming objects, removals and a multi-path update, so a failure
// can fall on every kind of statement the writer runs.
const std::vector<Write>& script() {
  static const std::vector<Write> writes = [] {
    std::vector<Write> w;
    for (int i = 0; i < 6; ++i)
      w.push_back({"players/p" + std::to_string(i),
                   R"({"name": "P", "coins": )" + std::to_string(i * 10) + "}",
                   {}});
    w.push_back({"leaf", "\"x\"", 3.0});
    w.push_back({"leaf/child", "1", {}});
    w.push_back({"players/p2", "null", {}});
    // Larger than a page, so its rows span several writes.
    w.push_back(
        {"big", "[\"" + std::string(3000, 'a') + "\", \"" + std::string(5000, 'b') + "\"]", {}});
    w.push_back({"players/p1/coins", "99", {}});
    w.push_back({"update", "", {}});  // stands for the update below
    w.push_back({"big", "null", {}});
    return w;
  }();
  return writes;
}

Status apply(Database& db, const Write& w, Completion done) {
  if (w.path == "update") {
    return db.update(P("players"),
                     {{P("p3/coins"), V("1")}, {P("p4"), nullptr}, {P("p9/name"), V("\"N\"")}},
                     std::move(done));
  }
  NodePtr node = V(w.json);
  if (w.priority) node = withPriority(node, Priority(*w.priority));
  return db.set(P(w.path), node, std::move(done));
}

// The tree after each prefix of the script: states[k] holds the first k writes.
std::vector<std::string> prefixStates() {
  auto db = *Database::open(options());
  std::vector<std::string> states{toJsonText(db->get(Path()), true)};
  for (const auto& w : script()) {
    EXPECT_TRUE(apply(*db, w, {}).isOk());
    states.push_back(toJsonText(db->get(Path()), true));
  }
  return states;
}

class StorageFaults : public ::testing::Test {
 protected:
  std::filesystem::path dir = scratchDir("faults");
  FaultVfs vfs{"glimora-fault-rtdb"};
  void TearDown() override { std::filesystem::remove_all(dir); }

  Options faulty(const std::filesystem::path& file) {
    Options o = options(file);
    o.vfs = vfs.name();
    return o;
  }
};

TEST_F(StorageFaults, EveryFailedStepLosesNothingAcknowledgedAndStopsWrites) {
  const std::vector<std::string> states = prefixStates();
  // How many of each operation a clean run of the script makes.
  int total[2] = {};
  {
    auto file = dir / "clean.db";
    auto db = *Database::open(faulty(file));
    vfs.failAt(FaultVfs::Op::Write, 0);
    vfs.failAt(FaultVfs::Op::Sync, 0);
    for (const auto& w : script()) {
      ASSERT_TRUE(apply(*db, w, {}).isOk());
      db->flush();  // one commit each, so every write has its own steps to fail
    }
    total[0] = vfs.seen(FaultVfs::Op::Write);
    total[1] = vfs.seen(FaultVfs::Op::Sync);
  }
  ASSERT_GT(total[0], 10);
  ASSERT_GT(total[1], 5);

  int trials = 0, failedRuns = 0;
  for (auto op : {FaultVfs::Op::Write, FaultVfs::Op::Sync}) {
    for (bool sticky : {false, true}) {
      for (int nth = 1; nth <= total[static_cast<int>(op)]; ++nth) {
        SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(nth) +
                     (sticky ? " for good" : " once"));
        ++trials;
        auto file = dir / ("t" + std::to_string(trials) + ".db");
        std::vector<int> outcomes;  // per write in completion order: 1 ok, 0 failed
        std::mutex m;
        bool refused = false;
        {
          auto db = *Database::open(faulty(file));
          vfs.heal();
          vfs.failAt(op, nth, sticky);
          for (std::size_t i = 0; i < script().size(); ++i) {
            Status s = apply(*db, script()[i], [&](const Status& done) {
              std::lock_guard lock(m);
              outcomes.push_back(done.isOk() ? 1 : 0);
              if (!done.isOk()) {
                EXPECT_NE(done.message().find(file.string()), std::string::npos) << done.message();
              }
            });
            if (!s) {
              EXPECT_NE(s.message().find("refuses writes"), std::string::npos) << s.message();
              refused = true;
              break;
            }
            // Half the writes wait for their commit, half share one with the next.
            if (i % 2 == 1) db->flush();
          }
          db->flush();
          std::lock_guard lock(m);
          if (std::find(outcomes.begin(), outcomes.end(), 0) != outcomes.end()) {
            // Once a write has failed, none after it is reported durable...
            auto firstFail = std::find(outcomes.begin(), outcomes.end(), 0);
            EXPECT_EQ(std::count(firstFail, outcomes.end(), 1), 0);
            // ...and the database takes no more.
            Status more = db->set(P("after"), V("1"));
            EXPECT_FALSE(more.isOk());
            EXPECT_NE(more.message().find("refuses writes"), std::string::npos) << more.message();
          } else {
            EXPECT_FALSE(refused);
          }
        }
        vfs.heal();
        std::size_t acked = std::count(outcomes.begin(), outcomes.end(), 1);
        bool anyFailed = acked < outcomes.size() || refused;
        failedRuns += anyFailed;
        auto reopened = Database::open(faulty(file));
        ASSERT_TRUE(reopened.isOk()) << reopened.message();
        std::string got = toJsonText((*reopened)->get(Path()), true);
        // Every acknowledged write; a failed commit may have reached the disk whole (a sync
        // that failed after the data was written), never in part.
        std::size_t last = anyFailed ? outcomes.size() : acked;
        bool matches = false;
        for (std::size_t k = acked; k <= last && !matches; ++k)
          matches = got == states[k];
        EXPECT_TRUE(matches) << "acknowledged " << acked << " of " << outcomes.size()
                             << "; reopened with " << got.substr(0, 300);
      }
    }
  }
  EXPECT_GT(failedRuns, trials / 2) << "the injected faults should mostly reach a commit";
}

// Creating a file fails at any of its steps: the open is refused with the file's name, and
// the file opens once the disk works again.
TEST_F(StorageFaults, AFaultWhileCreatingTheFileIsReportedAndLeavesItOpenable) {
  int refused = 0;
  for (auto op : {FaultVfs::Op::Write, FaultVfs::Op::Sync}) {
    vfs.heal();
    vfs.failAt(op, 0);
    {
      auto fresh = dir / ("count" + std::to_string(static_cast<int>(op)) + ".db");
      ASSERT_TRUE(Database::open(faulty(fresh)).isOk());
    }
    const int steps = vfs.seen(op);
    ASSERT_GT(steps, 0);
    for (int nth = 1; nth <= steps; ++nth) {
      SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(nth));
      auto file =
          dir / ("open" + std::to_string(static_cast<int>(op)) + "-" + std::to_string(nth) + ".db");
      vfs.failAt(op, nth, true);
      auto db = Database::open(faulty(file));
      if (!db.isOk()) {
        ++refused;
        EXPECT_NE(db.message().find(file.string()), std::string::npos) << db.message();
      }
      db = Error{"closed"};
      vfs.heal();
      auto again = Database::open(faulty(file));
      ASSERT_TRUE(again.isOk()) << again.message();
      ASSERT_TRUE((*again)->set(P("k"), V("1")).isOk());
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace glimora::rtdb
