// The preferences file as outside input and on a failing disk: damage is reported with the
// file's name by reads, dumps and the command alike, texts stay texts, and a failed write
// loses nothing that was acknowledged.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/engine/Engine.h"
#include "support/FaultVfs.h"

namespace glimora::engine {
namespace {

using glimora::testing::FaultVfs;

// Drives the preferences store against damaged files, a file in an earlier format and a file layer
// that fails on command. Tests change the file through Prefs, through SQL on a separate connection
// or by raw bytes, then check what Prefs or the command-line binary makes of it. Prefs keeps its
// file open between calls, so it is closed before the file is changed from outside or has to be
// read afresh. The last test compares the stored contents with an in-memory model after each
// injected failure.
class PrefsStore : public ::testing::Test {
 public:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("glimora-prefs-store-" + std::to_string(::getpid()));
  std::filesystem::path file = dir / "prefs.sqlite";

  void SetUp() override {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setDataDir(dir);
    Prefs::close();
  }
  void TearDown() override {
    Prefs::useVfs("");
    std::filesystem::remove_all(dir);
  }

  void sql(const std::string& statements) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(raw, statements.c_str(), nullptr, nullptr, &err);
    // The message is copied and the connection closed before the result is asserted, because a
    // failed ASSERT leaves the function at once and would skip the clean-up.
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(raw);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  // The message of what `action` threw, or "" when it returned.
  static std::string thrown(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  struct Run {
    int code;
    std::string out, err;
  };
  // Runs the binary as a separate process, with its two output streams sent to files in the data
  // folder and read back afterwards. system returns a wait status, from which WEXITSTATUS takes
  // the exit code.
  Run prefsDump() {
    std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    std::string cmd = std::string(GLIMORA_BINARY) + " prefs dump --data-dir " + dir.string() +
                      " >" + out + " 2>" + err;
    int status = std::system(cmd.c_str());
    auto slurp = [](const std::string& name) {
      std::ifstream in(name);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WEXITSTATUS(status), slurp(out), slurp(err)};
  }
};

TEST_F(PrefsStore, DamageIsReportedWithTheFileByReadsDumpsAndTheCommand) {
  // A case holds a way to damage the file, the read that must notice it and a fragment of the
  // message that read must throw.
  struct Case {
    std::string name;
    std::function<void(PrefsStore&)> damage;
    std::function<void()> read;
    std::string expect;
  } cases[] = {
      {"not a database", [](PrefsStore& t) { std::ofstream(t.file) << std::string(8192, 'x'); },
       [] { Prefs::getInt("coins"); }, "the file is damaged"},
      {"NULL key", [](PrefsStore& t) { t.sql("INSERT INTO prefs VALUES (NULL, 0, 1)"); },
       [] { Prefs::dump(); }, "a row has no text key"},
      {"text in an integer", [](PrefsStore& t) { t.sql("UPDATE prefs SET value = 'lots'"); },
       [] { Prefs::getInt("coins"); }, "\"coins\" is stored as an integer but holds"},
      {"unknown kind", [](PrefsStore& t) { t.sql("UPDATE prefs SET kind = 9"); },
       [] { Prefs::dump(); }, "\"coins\" has an unknown kind"},
      {"broken page",
       [](PrefsStore& t) {
         // Enough rows for many pages; then one page in the middle is overwritten.
         std::string rows = "BEGIN;";
         // 2000 values of 100 bytes make at least 200,000 bytes, or about 49 pages of 4096. The
         // page overwritten below, at byte 4096 * 30 = 122,880, therefore lies well inside the
         // file.
         for (int i = 0; i < 2000; ++i) {
           rows += "INSERT INTO prefs VALUES ('k" + std::to_string(10000 + i) + "', 2, '" +
                   std::string(100, 'v') + "');";
         }
         // The checkpoint moves the pages from the write-ahead log into the main file and empties
         // the log. Without it a reader could take an intact copy of the page from the log and
         // never meet the overwritten one.
         t.sql(rows + "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
         std::fstream f(t.file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(4096 * 30);
         f << std::string(4096, '\xEE');
       },
       [] { Prefs::dump(); }, "the file is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prefs::close();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The UPDATE cases need this row, since on an empty table they would change nothing and no
    // damage would arise.
    Prefs::setInt("coins", 5);
    Prefs::close();
    c.damage(*this);
    std::string message = thrown(c.read);
    EXPECT_NE(message.find("prefs: " + file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.expect), std::string::npos) << message;
    Prefs::close();
    Run r = prefsDump();
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "") << "nothing of a damaged table is printed";
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
  }
}

TEST_F(PrefsStore, TextsThatLookLikeNumbersStayTexts) {
  // A file of the first format, whose value column SQLite treated as numeric.
  sql("CREATE TABLE prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value ANY);"
      "INSERT INTO prefs VALUES ('lat', 2, '28.6'), ('coins', 0, 250), ('vol', 1, 0.5)");
  // A column declared ANY has numeric affinity in an ordinary SQLite table, so '28.6' was stored
  // as a number and has to come back as the same text.
  EXPECT_EQ(Prefs::getString("lat"), "28.6");
  EXPECT_EQ(Prefs::getInt("coins"), 250);
  EXPECT_FLOAT_EQ(Prefs::getFloat("vol"), 0.5f);
  // Each of these would change on a trip through a number: "007" would become 7, "1.50" 1.5, "1e3"
  // 1000, " 12" 12 and "-0" 0.
  for (const char* text : {"007", "1.50", "1e3", " 12", "-0"}) {
    Prefs::setString("code", text);
    EXPECT_EQ(Prefs::getString("code"), text);
  }
  // Closing forces the next read to come from the file; "-0" is the last text the loop stored.
  Prefs::close();
  EXPECT_EQ(Prefs::getString("code"), "-0");
}

// Every write and sync of a run of writes fails in turn, once or for good.
TEST_F(PrefsStore, AFailedWriteLosesNothingAcknowledgedAndStopsWrites) {
  FaultVfs vfs("glimora-fault-prefs");
  using State = std::map<std::string, std::string>;
  struct Step {
    std::function<void()> write;
    std::function<void(State&)> model;
  };
  // A step pairs a write with the same change to the model. Model values are JSON texts, as read
  // produces them, so strings carry quotes; 0.25 is exact as a float and prints without stray
  // digits. The 9000-byte text is larger than a 4096-byte page, so its write covers several pages.
  const std::vector<Step> steps = {
      {[] { Prefs::setInt("coins", 10); }, [](State& s) { s["coins"] = "10"; }},
      {[] { Prefs::setString("name", "Asha"); }, [](State& s) { s["name"] = "\"Asha\""; }},
      {[] { Prefs::setInt("coins", 20); }, [](State& s) { s["coins"] = "20"; }},
      {[] { Prefs::setFloat("vol", 0.25f); }, [](State& s) { s["vol"] = "0.25"; }},
      {[] { Prefs::deleteKey("name"); }, [](State& s) { s.erase("name"); }},
      {[] { Prefs::setString("big", std::string(9000, 'b')); },
       [](State& s) { s["big"] = "\"" + std::string(9000, 'b') + "\""; }},
      {[] { Prefs::setInt("coins", 30); }, [](State& s) { s["coins"] = "30"; }},
  };
  auto read = [] {
    State s;
    const nlohmann::json all = Prefs::dump();
    for (const auto& [k, v] : all.items())
      s[k] = v.dump();
    return s;
  };
  Prefs::useVfs(vfs.name());
  Prefs::hasKey("x");  // opened and set up before the counting starts
  // The loops below number failures from 1, so the 0 leaves this run without one and it serves to
  // count the writes and syncs.
  vfs.failAt(FaultVfs::Op::Write, 0);
  vfs.failAt(FaultVfs::Op::Sync, 0);
  for (const auto& st : steps)
    st.write();
  // The order must match the numeric values of Op, because the loop below indexes total with them.
  const int total[2] = {vfs.seen(FaultVfs::Op::Write), vfs.seen(FaultVfs::Op::Sync)};
  // With fewer syncs than steps, some step would have returned before its data was synced.
  ASSERT_GE(total[1], static_cast<int>(steps.size()));

  for (auto op : {FaultVfs::Op::Write, FaultVfs::Op::Sync}) {
    for (bool sticky : {false, true}) {
      for (int nth = 1; nth <= total[static_cast<int>(op)]; ++nth) {
        SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(nth) +
                     (sticky ? " for good" : " once"));
        vfs.heal();
        Prefs::useVfs("");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Prefs::useVfs(vfs.name());
        // Opening the store before the failure is armed keeps the set-up writes out of the count,
        // as in the counting run, so nth picks the same operation.
        Prefs::hasKey("x");
        vfs.failAt(op, nth, sticky);
        // acked holds the steps that returned, and withFailed adds the first one that threw. They
        // differ only after a failure and are the two contents allowed on disk.
        State acked, withFailed;
        bool failed = false;
        for (const auto& st : steps) {
          std::string message = thrown(st.write);
          if (message.empty()) {
            EXPECT_FALSE(failed) << "a write after a failed one returned";
            st.model(acked);
            withFailed = acked;
            continue;
          }
          EXPECT_NE(message.find(file.string()), std::string::npos) << message;
          // After the first failure each later step must be refused, even when the fault happened
          // only once and the disk works again.
          if (failed) {
            EXPECT_NE(message.find("refuses writes"), std::string::npos) << message;
          } else {
            failed = true;
            st.model(withFailed);
          }
        }
        // Checks both directions: a failure in the file layer must reach the caller, and no step
        // may fail without one.
        EXPECT_EQ(failed, vfs.failed(op) > 0);
        // Closing comes before the heal, so it too runs under a lasting fault, and only the
        // reopening gets a working disk.
        Prefs::close();
        vfs.heal();
        State after = read();
        // A failed sync may leave its write on disk whole; nothing acknowledged is lost.
        EXPECT_TRUE(after == acked || after == withFailed)
            << "reopened with " << nlohmann::json(after).dump().substr(0, 200);
      }
    }
  }
}

}  // namespace
}  // namespace glimora::engine
