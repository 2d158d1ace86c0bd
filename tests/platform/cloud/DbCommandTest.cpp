// `glimora db` as an operator runs it: a real child process of the built binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "rtdb/Database.h"

namespace {

// Runs the built binary in child processes against a private data directory and checks exit codes,
// both output streams and what is left on disk. Most steps go through a fixture method that adds
// the subcommand and directory to the arguments, then through one helper that forks, feeds input
// and collects the output. Each command is a new process, so state passes between steps through
// files in that directory. The kill test forks by hand, because it must signal the child while it
// is still printing, and then opens the database file directly.
struct Outcome {
  // The child's exit status; 127 if the binary could not be executed, -1 if a signal ended it.
  int code;
  std::string out;
  std::string err;
};

// Runs the binary with `args`, feeding `input` on stdin.
Outcome glimora(const std::vector<std::string>& args, const std::string& input = {}) {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // dup2 has made the copies the child needs. A leftover in[1] would keep its own standard input
    // from ever reaching end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      close(fd);
    std::vector<char*> argv{const_cast<char*>(GLIMORA_BINARY)};
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execv(GLIMORA_BINARY, argv.data());
    // _exit skips the exit handlers and buffered output that fork copied from the test process.
    _exit(127);
  }
  // The parent gives up the child's ends. If it kept out[1] or err[1], the reads below would wait
  // for an end of file that cannot come.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Input has its own thread because a pipe holds a limited amount: a child blocked on full output
  // and a parent blocked on full input would wait for each other for ever.
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in[1], input.data() + done, input.size() - done);
      // write may take part of the data, so the loop goes on from `done`. A child that exits
      // without reading makes it fail, which ends the feeding quietly.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the pipe is what tells a command reading --stdin that its input is over.
    close(in[1]);
  });
  auto drain = [](int fd) {
    std::string s;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0)
      s.append(buf.data(), static_cast<std::size_t>(n));
    close(fd);
    return s;
  };
  std::string errText;
  // Both streams are drained at the same time; reading them one after the other could stall the
  // child on whichever pipe filled up.
  std::thread errReader([&] { errText = drain(err[0]); });
  std::string outText = drain(out[0]);
  // errText belongs to the reader thread until this join.
  errReader.join();
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, outText, errText};
}

class DbCommand : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's files.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("glimora-dbcmd-" + std::to_string(::getpid()));
  void SetUp() override {
    // By default, writing to a child that has already exited would kill the whole test process.
    // Ignored, the signal becomes a failed write, which the feeders handle.
    signal(SIGPIPE, SIG_IGN);
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  Outcome db(std::vector<std::string> args, const std::string& input = {}) {
    // The global options go in front, so a case may begin with further ones such as --db before
    // its subcommand.
    args.insert(args.begin(), {"db", "--data-dir", dir.string()});
    return glimora(args, input);
  }
};

TEST_F(DbCommand, ReadsWritesQueriesExportsAndImports) {
  ASSERT_EQ(
      db({"set", "scores", R"({"b": {"s": 5}, "a": {"s": 9}, "10": {"s": 1}, "9": {"s": 7}})"})
          .code,
      0);
  // Keys that are whole numbers come first, in numeric order, so 9 stands before 10; the other
  // keys follow as text.
  EXPECT_EQ(db({"get", "scores"}).out, R"({"9":{"s":7},"10":{"s":1},"a":{"s":9},"b":{"s":5}})"
                                       "\n");
  EXPECT_EQ(db({"get", "nothing/here"}).out, "null\n");
  // A key of an update may be a path, and null removes: b/s becomes 6 and 9 disappears, leaving
  // 10, a and b.
  ASSERT_EQ(db({"update", "scores", R"({"b/s": 6, "9": null})"}).code, 0);
  // The values of s are now 1 for 10, 6 for b and 9 for a. Starting at 2 drops 10, and the other
  // two come out by value, not by key.
  EXPECT_EQ(
      db({"query", "scores", "--order-by-child", "s", "--start-at", "2", "--limit-to-first", "2"})
          .out,
      "{\"key\":\"b\",\"value\":{\"s\":6}}\n{\"key\":\"a\",\"value\":{\"s\":9}}\n");
  EXPECT_EQ(db({"query", "scores", "--order-by-key", "--limit-to-last", "1"}).out,
            "{\"key\":\"b\",\"value\":{\"s\":6}}\n");
  EXPECT_EQ(db({"query", "scores", "--order-by-key", "--start-at", "a", "--end-at", "a"}).out,
            "{\"key\":\"a\",\"value\":{\"s\":9}}\n");
  ASSERT_EQ(db({"remove", "scores/10"}).code, 0);

  Outcome pushed = db({"push", "chat", R"({"t": "hi"})"});
  ASSERT_EQ(pushed.code, 0) << pushed.err;
  // A generated key of 20 characters and the newline.
  ASSERT_EQ(pushed.out.size(), 21u);
  std::string key = pushed.out.substr(0, 20);
  EXPECT_EQ(db({"get", "chat/" + key + "/t"}).out, "\"hi\"\n");

  ASSERT_EQ(db({"set", "p", "\"v\"", "--priority", "3"}).code, 0);
  Outcome exported = db({"export", ""});
  // An export keeps priorities, so a plain value that has one is wrapped in an object with .value
  // and .priority.
  EXPECT_NE(exported.out.find(R"("p":{".value":"v",".priority":3})"), std::string::npos)
      << exported.out;
  std::filesystem::path file = dir / "dump.json";
  std::ofstream(file) << exported.out;
  ASSERT_EQ(db({"import", "copy", file.string()}).code, 0);
  // The priority survives the round trip through the file, which shows that import understands the
  // wrapped form.
  EXPECT_EQ(db({"export", "copy/p"}).out, R"({".value":"v",".priority":3})"
                                          "\n");
  EXPECT_EQ(db({"get", "copy/scores"}).out, db({"get", "scores"}).out);
  // A second named database is a separate file.
  ASSERT_EQ(db({"--db", "embedded:other", "set", "x", "1"}).code, 0);
  EXPECT_EQ(db({"--db", "embedded:other", "get", ""}).out, "{\"x\":1}\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "rtdb" / "other.sqlite"));
}

TEST_F(DbCommand, BadInputExitsTwoWithOneLineAndWritesNothing) {
  // A marker that the bad commands below try to change; the last line of the test checks that it
  // is still 1.
  ASSERT_EQ(db({"set", "keep", "1"}).code, 0);
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"set", "a.b", "1"}, "invalid key \"a.b\""},
      {{"set", "a", "{oops"}, "invalid JSON"},
      {{"set", "a", R"({"x": {"y#": 1}})"}, "invalid key \"y#\""},
      {{"update", "", R"({"keep": 2, "keep/deeper": 3})"}, "overlap"},
      {{"update", "", "[1]"}, "object"},
      {{"query", "keep"}, "--order-by-child"},
      {{"query", "keep", "--order-by-key", "--limit-to-first", "0"}, "at least 1"},
      {{"frobnicate"}, "unknown subcommand"},
      {{"get"}, "usage"},
      {{"import", "a", "/no/such/file"}, "cannot read"},
      {{"--db", "ws://x", "get", "a"}, "names no database"},
      {{"--db", "embedded:a/b", "get", "a"}, "invalid database address"},
      {{"--token", "t", "get", "a"}, "--token goes with a ws://"},
      {{"set", "a", "1", "--wat"}, "unknown option"},
  };
  for (const auto& c : cases) {
    Outcome r = db(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Lines are stored as they are read, not as one unit: 1 and 2 each get a key, and the bad third
  // line ends the run before 4.
  Outcome bulk = db({"push", "list", "--stdin"}, "1\n2\n{bad\n4\n");
  EXPECT_EQ(bulk.code, 2);
  EXPECT_NE(bulk.err.find("line 3"), std::string::npos) << bulk.err;
  EXPECT_EQ(std::count(bulk.out.begin(), bulk.out.end(), '\n'), 2);  // the two good lines before it
  // Many of the refused commands aimed at "a", so its absence from the whole tree shows that none
  // was partly applied.
  EXPECT_EQ(db({"get", ""}).out.find("\"a\""), std::string::npos);
  EXPECT_EQ(db({"get", "keep"}).out, "1\n");
}

// Hostile input: writes at the root without --root, nesting past any limit, values and files
// over the size limit (refused before they are read whole), and the library's own messages.
TEST_F(DbCommand, HostileInputIsRefusedInOurWordsAndChangesNothing) {
  // SetUp removed the directory, and the settings file has to be there before the first command
  // runs.
  std::filesystem::create_directories(dir);
  // A limit of 1000 bytes lets small inputs go over it.
  std::ofstream(dir / "settings.json") << R"({"database_max_value_bytes": 1000})";
  ASSERT_EQ(db({"set", "keep", "1"}).code, 0);
  std::filesystem::path good = dir / "good.json", big = dir / "big.json";
  std::ofstream(good) << R"({"x": 1})";
  std::ofstream(big) << "\"" << std::string(5000, 'b') << "\"";
  const std::string deep(1500, '[');  // within the text bound, far past the depth bound
  // The text comes to 2 + 600 * 2 + 1 = 1203 bytes. No element is large, so this checks that the
  // limit covers the value as a whole.
  std::string many = "[1";
  for (int i = 0; i < 600; ++i)
    many += ",1";
  many += "]";
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"set", "", "1"}, "set at the root would replace the whole database; add --root"},
      {{"set", "/", R"({"a": 1})"}, "add --root"},
      {{"remove", ""}, "remove at the root would remove the whole database"},
      {{"remove", "//"}, "an empty key"},
      {{"remove", "a//b"}, "an empty key"},
      {{"import", "", good.string()}, "add --root"},
      {{"set", "a", "1e999"}, "invalid JSON: number overflow"},
      {{"set", "a", deep}, "value nested deeper than 32 levels at \"a\""},
      {{"update", "", "{\"a\": " + deep}, "deeper than 32"},
      {{"query", "keep", "--order-by-child", "x", "--start-at", deep}, "not nested values"},
      {{"set", "a", "1", "--priority", deep}, "not nested values"},
      {{"set", "a", "\"" + std::string(2000, 'x') + "\""}, "over the limit of 1000 bytes"},
      {{"set", "a", many}, "value at \"a\" is over the limit of 1000 bytes"},
      {{"import", "a", big.string()}, "over the limit of 1000 bytes"},
      {{"import", "a", dir.string()}, "not a regular file"},
  };
  for (const auto& c : cases) {
    Outcome r = db(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0] << " " << c.args[1].substr(0, 20);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err.substr(0, 300);
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err.substr(0, 300);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
  }
  Outcome longLine = db({"push", "list", "--stdin"}, "1\n" + std::string(5000, '7') + "\n3\n");
  EXPECT_EQ(longLine.code, 2);
  EXPECT_NE(longLine.err.find("line 2 is over the limit of 1000 bytes"), std::string::npos)
      << longLine.err.substr(0, 300);
  EXPECT_EQ(std::count(longLine.out.begin(), longLine.out.end(), '\n'), 1);
  // Standard input that cannot be read is a failure, not an empty run.
  std::string fromDir = std::string(GLIMORA_BINARY) + " db --data-dir " + dir.string() +
                        " push list --stdin < " + dir.string() + " 2>/dev/null";
  // The shell can open a directory as standard input, but reading from it fails. The helper above
  // cannot produce this, as it hands the child a pipe.
  int status = std::system(fromDir.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(db({"get", "keep"}).out, "1\n");
  EXPECT_EQ(db({"get", "a"}).out, "null\n");

  // Said explicitly, the root may be replaced and emptied.
  ASSERT_EQ(db({"import", "", good.string(), "--root"}).code, 0);
  // The import replaced the whole tree, so keep and list are gone as well.
  EXPECT_EQ(db({"get", ""}).out, "{\"x\":1}\n");
  ASSERT_EQ(db({"remove", "", "--root"}).code, 0);
  EXPECT_EQ(db({"get", ""}).out, "null\n");
}

// A bulk load killed mid-run keeps every key it printed, and the file stays sound.
TEST_F(DbCommand, KilledBulkPushKeepsEveryPrintedKey) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    // Errors are thrown away, since nobody reads them here and a full pipe could block the child.
    dup2(devnull, 2);
    for (int fd : {in[0], in[1], out[0], out[1]})
      close(fd);
    std::string data = dir.string();
    execl(GLIMORA_BINARY, GLIMORA_BINARY, "db", "--data-dir", data.c_str(), "push", "bulk",
          "--stdin", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    // The count is a backstop that ends the loop if the child is not killed; normally `stop` or a
    // failed write ends it first.
    for (int i = 0; !stop && i < 2000000; ++i) {
      std::string line =
          "{\"n\": " + std::to_string(i) + ", \"pad\": \"xxxxxxxxxxxxxxxxxxxxxxxx\"}\n";
      if (write(in[1], line.data(), line.size()) <= 0) break;
    }
    close(in[1]);
  });
  std::string printed;
  std::array<char, 4096> buf;
  bool killed = false;
  ssize_t n;
  while ((n = read(out[0], buf.data(), buf.size())) > 0) {
    printed.append(buf.data(), static_cast<std::size_t>(n));
    // The kill comes at 3000 complete lines, while input is still flowing. Reading goes on
    // afterwards, because keys already in the pipe were printed too and must be kept.
    if (!killed && std::count(printed.begin(), printed.end(), '\n') >= 3000) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  close(out[0]);
  stop = true;
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(killed) << "the run ended before it could be killed";
  // Shows that the signal ended the process, not an exit of its own just before.
  ASSERT_TRUE(WIFSIGNALED(status));

  std::set<std::string> keys;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() == 20)
      keys.insert(line);  // a key cut short by the kill was never printed whole
  }
  ASSERT_GE(keys.size(), 3000u);

  std::filesystem::path file = dir / "rtdb" / "default.sqlite";
  {
    // SQLite itself looks at the file first, before the database library opens it. The check gives
    // a single row, "ok", when it finds no damage.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    // The statement must be finalized first, or sqlite3_close refuses to close the connection.
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }
  glimora::rtdb::Options options;
  options.file = file;
  auto reopened = glimora::rtdb::Database::open(options);
  ASSERT_TRUE(reopened.isOk()) << reopened.message();
  auto bulk = (*reopened)->get(*glimora::rtdb::Path::parse("bulk"));
  ASSERT_TRUE(bulk);
  for (const auto& key : keys) {
    auto child = bulk->child(key);
    ASSERT_TRUE(child) << "printed key " << key << " is missing";
    ASSERT_TRUE(child->child("n") && child->child("pad"));  // whole, never partial
  }
  // There may be more children than keys, since an entry can be stored and the process killed
  // before its key is printed.
  EXPECT_GE(bulk->childCount(), keys.size());
}

}  // namespace
