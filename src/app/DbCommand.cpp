// `glimora db`: the operator's view of a realtime database.
//
//   glimora db [--db ADDRESS] [--token TOKEN | --refresh TOKEN] [--data-dir DIR] SUBCOMMAND
//     get PATH                        the value as compact JSON ("null" when absent)
//     set PATH JSON [--priority P]    write a value (and its priority)
//     update PATH JSON                write several relative paths at once (all or none)
//     remove PATH
//     push PATH JSON                  add a child under a new push key; prints the key
//     push PATH --stdin               one JSON value per line; prints each key once durable
//     query PATH (--order-by-child KEY | --order-by-key) [--start-at V] [--end-at V]
//           [--limit-to-first N | --limit-to-last N]
//                                     one {"key":…,"value":…} line per child, in query order
//     export PATH                     the value with ".priority" entries
//     import PATH FILE                write a file of exported JSON at PATH
//
// `set`, `remove` and `import` at the root (an empty path, "/") replace the whole database:
// they are refused unless `--root` is given too.
//
// ADDRESS defaults to the "database_url" setting; a ws:// or wss:// address runs the
// subcommand on that server, signed in with TOKEN (see DbRemote.cpp). Output goes to stdout;
// a write is reported only once it is durable. Exit codes follow app/Commands.h: a refused
// word, path, value or file is bad usage (2); a write the database refuses or cannot make
// durable, an unreachable server or output that cannot be written is a failed run (1).
// `glimora db SUBCOMMAND --help` prints that subcommand's usage.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/Commands.h"
#include "app/DbArgs.h"
#include "app/DbRemote.h"
#include "app/Output.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/WsTransport.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "rtdb/Acknowledgement.h"
#include "rtdb/Database.h"
#include "rtdb/JsonText.h"

namespace glimora::app {
namespace {

using dbargs::boundArg;
using dbargs::readFile;

// Every refusal is one line on stderr; this is the usage a line ends with when it is about
// the words rather than a value.
constexpr const char* SHORT_USAGE =
    "usage: glimora db [--db ADDRESS] [--token TOKEN | --refresh TOKEN] [--data-dir DIR] "
    "get|set|update|remove|push|query|export|import ...";

// A word of the command line as the database reads it: refused, it is bad input.
template <class T>
T parsed(rtdb::Result<T> r) {
  if (!r) throw UsageError(r.message());
  return std::move(*r);
}

// The database's answer to a write it was handed: a value it cannot take (too large, paths
// that overlap) is bad input.
void accepted(const rtdb::Status& s) {
  if (!s) throw UsageError(s.message());
}

// A write's completion: one that could not be made durable is a failed run.
void applied(const rtdb::Status& s) {
  if (!s) throw RunFailure(s.message());
}

// The options and positional words of a subcommand.
struct Words {
  std::vector<std::string> positional;
  dbargs::Options options;

  const std::string* option(const std::string& name) const { return dbargs::option(options, name); }
  bool has(const std::string& name) const { return option(name) != nullptr; }
};

const std::vector<std::string> VALUE_OPTIONS = {"--priority", "--order-by-child", "--start-at",
                                                "--end-at",   "--limit-to-first", "--limit-to-last",
                                                "--db",       "--data-dir",       "--token",
                                                "--refresh"};
const std::vector<std::string> FLAG_OPTIONS = {"--stdin", "--order-by-key", "--root"};

Words split(const Args& args, std::size_t from) {
  Words w;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool takesValue =
        std::find(VALUE_OPTIONS.begin(), VALUE_OPTIONS.end(), a) != VALUE_OPTIONS.end();
    bool isFlag = std::find(FLAG_OPTIONS.begin(), FLAG_OPTIONS.end(), a) != FLAG_OPTIONS.end();
    if (takesValue) {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      w.options.emplace_back(a, args[++i]);
    } else if (isFlag) {
      w.options.emplace_back(a, "");
    } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + a);
    } else {
      w.positional.push_back(a);
    }
  }
  return w;
}

rtdb::Path pathArg(const std::string& text) {
  return parsed(rtdb::Path::parse(text));
}

// Waits for the write's completion, so success is reported only once it is durable.
struct Durable {
  rtdb::Acknowledgement ack;
  rtdb::Completion completion() const { return ack.completion(); }
  void wait() const { applied(ack.wait()); }
};

// Writes `node` at `path` and waits until it is durable.
void setDurably(rtdb::Database& db, const rtdb::Path& path, rtdb::NodePtr node) {
  Durable durable;
  accepted(db.set(path, std::move(node), durable.completion()));
  durable.wait();
}

// Prints the keys of durable writes on a thread of its own, with one flush for everything that
// became durable meanwhile: the database's writer thread only hands each key over.
class KeyPrinter {
 public:
  KeyPrinter() : thread_([this] { run(); }) {}
  ~KeyPrinter() { finish(); }
  KeyPrinter(const KeyPrinter&) = delete;
  KeyPrinter& operator=(const KeyPrinter&) = delete;

  void add(const std::string& key) {
    bool wasEmpty;
    {
      std::lock_guard lock(mutex_);
      wasEmpty = pending_.empty();
      pending_ += key;
      pending_ += '\n';
    }
    // Only the first key of a burst needs to wake the printer; it takes the rest with it.
    if (wasEmpty) wake_.notify_one();
  }
  // Prints what is left and stops. Returns false when the output could not be written.
  bool finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return ok_;
  }

 private:
  void run() {
    std::string out;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done_ || !pending_.empty(); });
        if (pending_.empty()) return;
        out.swap(pending_);
      }
      if (ok_ && (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() ||
                  std::fflush(stdout) != 0)) {
        ok_ = false;
      }
      out.clear();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  bool done_ = false;
  bool ok_ = true;  // written by the printing thread only, read after it has joined
  std::thread thread_;
};

// Reads and parses the lines of `push --stdin` on a thread of its own and hands them over in
// order, a chunk at a time, so that parsing the next lines overlaps writing the last ones. Keys
// are drawn here, in line order, so they still sort as the lines came. Reading stops at the
// first bad line, which arrives as an item with its error.
class LineReader {
 public:
  struct Item {
    std::size_t lineNo = 0;
    std::string key;
    rtdb::Path at;
    rtdb::NodePtr node;
    std::string error;       // set: this line (or the input) is bad; nothing follows it
    bool readError = false;  // the input could not be read to its end
  };

  LineReader(rtdb::Path path, const rtdb::Database& db) : shared_(std::make_shared<Shared>()) {
    if (pipe2(shared_->wake, O_CLOEXEC) != 0) {
      throw RunFailure(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    thread_ =
        std::thread([s = shared_, path = std::move(path), clock = db.options().clock,
                     maxBytes = db.options().maxValueBytes] { read(*s, path, clock, maxBytes); });
  }
  ~LineReader() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
    }
    shared_->space.notify_all();
    // A reader still waiting for input that may never come (the writes failed first) is woken
    // through the pipe and stops.
    char stop = 1;
    while (write(shared_->wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(shared_->wake[0]);
    close(shared_->wake[1]);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next lines in order; empty once the input is over.
  std::vector<Item> next() {
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait(lock, [&] { return shared_->finished || !shared_->chunks.empty(); });
    if (shared_->chunks.empty()) return {};
    std::vector<Item> chunk = std::move(shared_->chunks.front());
    shared_->chunks.pop_front();
    lock.unlock();
    shared_->space.notify_one();
    return chunk;
  }

 private:
  static constexpr std::size_t CHUNK = 256;
  static constexpr std::size_t MAX_CHUNKS = 16;  // bounds what is parsed ahead of the writes

  struct Shared {
    std::mutex mutex;
    std::condition_variable ready, space;
    std::deque<std::vector<Item>> chunks;
    bool finished = false;
    bool stopping = false;
    int wake[2] = {-1, -1};  // a byte on it: stop reading
  };

  enum class LineRead { End, Line, TooLong, Stopped };

  // Standard input read in blocks straight from its descriptor; this thread is its only
  // reader. A wait for more input also watches the stop pipe, so the reader can be stopped
  // while the input stays open.
  struct Input {
    int stop;
    std::vector<char> block = std::vector<char>(64 * 1024);
    std::size_t at = 0, end = 0;
    int error = 0;  // errno of a failed read
    bool stopped = false;

    // False at the end of the input, on a read error or when stopped.
    bool fill() {
      for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          error = errno;
          return false;
        }
        if (fds[1].revents) {
          stopped = true;
          return false;
        }
        ssize_t n = ::read(0, block.data(), block.size());
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN) continue;
          error = errno;
          return false;
        }
        at = 0;
        end = static_cast<std::size_t>(n);
        return n > 0;
      }
    }
  };

  // One line without its newline. Bounded: without a bound any length of text without a
  // newline would be held in memory.
  static LineRead readLine(Input& in, std::string& line, std::size_t maxBytes) {
    line.clear();
    for (;;) {
      if (in.at == in.end && !in.fill()) {
        if (in.stopped) return LineRead::Stopped;
        return line.empty() ? LineRead::End : LineRead::Line;
      }
      const char* from = in.block.data() + in.at;
      std::size_t left = in.end - in.at;
      const void* newline = std::memchr(from, '\n', left);
      std::size_t take =
          newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - from) : left;
      if (line.size() + take > maxBytes) return LineRead::TooLong;
      line.append(from, take);
      in.at += take;
      if (newline) {
        ++in.at;
        return LineRead::Line;
      }
    }
  }

  static void read(Shared& s, const rtdb::Path& path, const std::function<std::int64_t()>& clock,
                   std::size_t maxBytes) {
    std::vector<Item> chunk;
    auto handOver = [&](bool last) {
      std::unique_lock lock(s.mutex);
      s.space.wait(lock, [&] { return s.stopping || s.chunks.size() < MAX_CHUNKS; });
      if (!chunk.empty()) s.chunks.push_back(std::move(chunk));
      chunk.clear();
      if (last) s.finished = true;
      lock.unlock();
      s.ready.notify_one();
      return !s.stopping;
    };
    auto fail = [&](std::string message) {
      Item item;
      item.error = std::move(message);
      chunk.push_back(std::move(item));
      handOver(true);
    };
    std::string line;
    std::size_t lineNo = 0;
    Input in{s.wake[0]};
    for (;;) {
      LineRead got = readLine(in, line, 2 * maxBytes + 2);
      if (got == LineRead::Stopped) return;
      if (got == LineRead::End) break;
      ++lineNo;
      {
        std::lock_guard lock(s.mutex);
        if (s.stopping) break;
      }
      if (got == LineRead::TooLong) {
        return fail("line " + std::to_string(lineNo) + " is over the limit of " +
                    std::to_string(maxBytes) + " bytes for one value");
      }
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      Item item;
      item.lineNo = lineNo;
      item.key = rtdb::Database::pushKey();
      item.at = path.child(item.key);
      auto node = rtdb::parseJson(line, item.at, static_cast<double>(clock()), maxBytes);
      if (!node) return fail("line " + std::to_string(lineNo) + ": " + node.message());
      item.node = std::move(*node);
      chunk.push_back(std::move(item));
      if (chunk.size() >= CHUNK && !handOver(false)) return;
    }
    // A read error ends the input like its end does: it must not pass for a finished run.
    if (in.error) {
      Item item;
      item.readError = true;
      item.error = "cannot read standard input" +
                   (lineNo ? " after line " + std::to_string(lineNo) : std::string()) + ": " +
                   std::strerror(in.error);
      chunk.push_back(std::move(item));
    }
    handOver(true);
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

int pushStdin(rtdb::Database& db, const rtdb::Path& path) {
  std::string failure;
  std::mutex failureMutex;
  KeyPrinter printer;
  auto finish = [&] {
    db.flush();
    if (!printer.finish()) throw RunFailure("cannot write the keys to the standard output");
  };
  auto writeFailure = [&] {
    std::lock_guard lock(failureMutex);
    return failure;
  };
  auto printWhenDurable = [&](std::string keys) {
    return [&, keys = std::move(keys)](const rtdb::Status& done) {
      if (!done) {
        std::lock_guard lock(failureMutex);
        if (failure.empty()) failure = done.message();
        return;
      }
      // Printed only once durable: a killed run leaves at least every printed key.
      printer.add(keys);
    };
  };
  LineReader reader(path, db);
  for (auto chunk = reader.next(); !chunk.empty(); chunk = reader.next()) {
    // The good lines of a chunk go in as one write (one commit or part of one, one handover to
    // the printer); a bad line ends the run after the lines before it.
    auto bad = std::find_if(chunk.begin(), chunk.end(),
                            [](const LineReader::Item& item) { return !item.error.empty(); });
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> values;
    values.reserve(static_cast<std::size_t>(bad - chunk.begin()));
    std::string keys;
    for (auto it = chunk.begin(); it != bad; ++it) {
      if (!keys.empty()) keys += '\n';
      keys += it->key;
      values.emplace_back(std::move(it->at), std::move(it->node));
    }
    if (!values.empty()) {
      rtdb::Status s = db.setEach(std::move(values), printWhenDurable(std::move(keys)));
      if (!s) {
        // Refused whole, so nothing of it was written: the lines go one at a time, up to the
        // one the database refuses.
        for (std::size_t i = 0; i < values.size(); ++i) {
          const LineReader::Item& item = chunk[i];
          s = db.set(values[i].first, std::move(values[i].second), printWhenDurable(item.key));
          if (!s) {
            finish();
            throw UsageError("line " + std::to_string(item.lineNo) + ": " + s.message());
          }
        }
      }
    }
    if (bad != chunk.end()) {
      finish();
      // The writes' own failure, if any, is what went wrong first.
      if (bad->readError) {
        if (std::string f = writeFailure(); !f.empty()) throw RunFailure(f);
      }
      throw UsageError(bad->error);
    }
  }
  finish();
  if (std::string f = writeFailure(); !f.empty()) throw RunFailure(f);
  return EXIT_OK;
}

// The subcommands on an embedded database. Each gets the words its table row allows.

int getValue(rtdb::Database& db, const Words& w, bool withPriorities) {
  std::cout << rtdb::toJsonText(db.get(pathArg(w.positional[0])), withPriorities) << "\n";
  return EXIT_OK;
}

int getCommand(rtdb::Database& db, const Words& w) {
  return getValue(db, w, false);
}

int exportCommand(rtdb::Database& db, const Words& w) {
  return getValue(db, w, true);
}

int setCommand(rtdb::Database& db, const Words& w) {
  rtdb::Path path = pathArg(w.positional[0]);
  rtdb::NodePtr node =
      parsed(rtdb::parseJson(w.positional[1], path, db.nowMs(), db.options().maxValueBytes));
  if (const std::string* p = w.option("--priority")) {
    node =
        rtdb::withPriority(node, parsed(rtdb::priorityFromJson(boundArg("--priority", *p, false))));
  }
  setDurably(db, path, node);
  return EXIT_OK;
}

int updateCommand(rtdb::Database& db, const Words& w) {
  rtdb::Path path = pathArg(w.positional[0]);
  rtdb::ParsedJson text = rtdb::parseJsonText(
      w.positional[1], rtdb::JsonLimits{rtdb::MAX_DEPTH + 1, db.options().maxValueBytes});
  if (text.fault == rtdb::JsonFault::Syntax) throw UsageError("invalid JSON: " + text.message);
  if (text.fault == rtdb::JsonFault::TooDeep) {
    // One level is the update's own object of paths.
    throw UsageError("update value nested deeper than " + std::to_string(rtdb::MAX_DEPTH) +
                     " levels");
  }
  if (text.fault == rtdb::JsonFault::TooLarge) throw UsageError("update is " + text.message);
  const nlohmann::json& values = text.value;
  if (!values.is_object()) throw UsageError("update takes a JSON object of relative paths");
  std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> parts;
  for (const auto& [key, value] : values.items()) {
    rtdb::Path rel = pathArg(key);
    if (rel.isRoot()) throw UsageError("update key \"" + key + "\" names no child");
    parts.emplace_back(rel, parsed(rtdb::fromJson(value, path.concat(rel), db.nowMs())));
  }
  Durable durable;
  accepted(db.update(path, std::move(parts), durable.completion()));
  durable.wait();
  return EXIT_OK;
}

int removeCommand(rtdb::Database& db, const Words& w) {
  Durable durable;
  accepted(db.remove(pathArg(w.positional[0]), durable.completion()));
  durable.wait();
  return EXIT_OK;
}

int pushCommand(rtdb::Database& db, const Words& w) {
  if (w.has("--stdin")) return pushStdin(db, pathArg(w.positional[0]));
  std::string key = rtdb::Database::pushKey();
  rtdb::Path path = pathArg(w.positional[0]).child(key);
  setDurably(
      db, path,
      parsed(rtdb::parseJson(w.positional[1], path, db.nowMs(), db.options().maxValueBytes)));
  std::cout << key << "\n";
  return EXIT_OK;
}

int queryCommand(rtdb::Database& db, const Words& w) {
  auto rows = parsed(db.query(pathArg(w.positional[0]), dbargs::queryParams(w.options)));
  std::cout << dbargs::queryLines(rows);
  return EXIT_OK;
}

int importCommand(rtdb::Database& db, const Words& w) {
  rtdb::Path path = pathArg(w.positional[0]);
  const std::size_t maxBytes = db.options().maxValueBytes;
  setDurably(
      db, path,
      parsed(rtdb::parseJson(readFile(w.positional[1], maxBytes), path, db.nowMs(), maxBytes)));
  return EXIT_OK;
}

struct Subcommand {
  const char* name;
  const char* usage;  // after "glimora db "
  std::size_t words;  // positional words (one fewer with --stdin)
  std::vector<std::string> options;
  bool replacesRoot;  // at the root it replaces the whole database: only with --root
  int (*embedded)(rtdb::Database&, const Words&);
};

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> table = {
      {"get", "get PATH", 1, {}, false, getCommand},
      {"set",
       "set PATH JSON [--priority P] [--root]",
       2,
       {"--priority", "--root"},
       true,
       setCommand},
      {"update", "update PATH JSON", 2, {}, false, updateCommand},
      {"remove", "remove PATH [--root]", 1, {"--root"}, true, removeCommand},
      {"push", "push PATH JSON | push PATH --stdin", 2, {"--stdin"}, false, pushCommand},
      {"query",
       "query PATH (--order-by-child KEY | --order-by-key) [--start-at V] [--end-at V] "
       "[--limit-to-first N | --limit-to-last N]",
       1,
       {"--order-by-child", "--order-by-key", "--start-at", "--end-at", "--limit-to-first",
        "--limit-to-last"},
       false,
       queryCommand},
      {"export", "export PATH", 1, {}, false, exportCommand},
      {"import", "import PATH FILE [--root]", 2, {"--root"}, true, importCommand},
  };
  return table;
}

const Subcommand& findSubcommand(const std::string& name) {
  for (const Subcommand& s : subcommands()) {
    if (name == s.name) return s;
  }
  throw UsageError("unknown subcommand '" + name + "'; " + SHORT_USAGE);
}

// The words before the subcommand: where the database is and who signs in.
struct Target {
  std::string address;
  std::optional<std::string> token;
  std::optional<std::string> refresh;
};

std::size_t readTarget(const Args& args, Target& target) {
  std::size_t i = 0;
  // Each option takes the word after it: two words a turn.
  for (; i < args.size(); i += 2) {
    if (args[i] != "--db" && args[i] != "--data-dir" && args[i] != "--token" &&
        args[i] != "--refresh")
      break;
    if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
    if (args[i] == "--db") {
      target.address = args[i + 1];
    } else if (args[i] == "--token") {
      target.token = args[i + 1];
    } else if (args[i] == "--refresh") {
      target.refresh = args[i + 1];
    } else {
      engine::setDataDir(args[i + 1]);
      engine::Settings::reload();
    }
  }
  if (target.address.empty()) target.address = cloud::Database::defaultAddress();
  if (target.token && target.refresh) throw UsageError("--token or --refresh, not both");
  return i;
}

// Checks the subcommand's words against its row of the table.
void checkWords(const Subcommand& sub, const Words& w) {
  for (const auto& [name, value] : w.options) {
    if (name == "--db" || name == "--data-dir" || name == "--token" || name == "--refresh")
      throw UsageError("--db, --token, --refresh and --data-dir go before the subcommand");
    if (std::find(sub.options.begin(), sub.options.end(), name) == sub.options.end())
      throw UsageError(std::string(sub.name) + " takes no option " + name);
  }
  const std::size_t words = w.has("--stdin") ? sub.words - 1 : sub.words;
  if (w.positional.size() != words) throw UsageError(std::string("usage: glimora db ") + sub.usage);
  // Refuses a write that would replace the whole tree unless the operator said so.
  if (sub.replacesRoot && pathArg(w.positional[0]).isRoot() && !w.has("--root")) {
    throw UsageError(std::string(sub.name) + " at the root would " +
                     (std::string(sub.name) == "remove" ? "remove" : "replace") +
                     " the whole database; add --root to do so");
  }
}

// Engines whose files are closed, left to the end of the process: taking apart the tree of a
// bulk load, node by node, costs more than its last commits, and `glimora` ends without doing
// so (ToolsMain.cpp). In a program that returns from main they go with the other statics.
std::vector<std::shared_ptr<rtdb::Database>>& closedEngines() {
  static std::vector<std::shared_ptr<rtdb::Database>> engines;
  return engines;
}

int run(const Args& args) {
  Target target;
  std::size_t i = readTarget(args, target);
  if (i < args.size() && isHelp(args[i])) return printHelp(DB_USAGE);
  if (i >= args.size()) throw UsageError(std::string("which subcommand? ") + SHORT_USAGE);
  const Subcommand& sub = findSubcommand(args[i]);
  if (wantsHelp(args, i + 1)) return printHelp(std::string("usage: glimora db ") + sub.usage);
  Words w = split(args, i + 1);
  checkWords(sub, w);
  if (cloud::WsAddress::looksLike(target.address)) {
    return dbRemote(target.address, {target.token.value_or(""), target.refresh.value_or("")},
                    sub.name, w.positional, w.options);
  }
  if (target.token || target.refresh) {
    throw UsageError(std::string(target.token ? "--token" : "--refresh") +
                     " goes with a ws:// or wss:// database address");
  }
  // A database that cannot be opened is a bad input file (or a bad settings file).
  std::shared_ptr<rtdb::Database> db = parsed(cloud::Database::openEngine(target.address));
  int rc = sub.embedded(*db, w);
  db->close();
  closedEngines().push_back(std::move(db));
  return rc;
}

}  // namespace

const char* const DB_USAGE =
    "usage: glimora db [--db ADDRESS] [--token TOKEN | --refresh TOKEN] [--data-dir DIR] "
    "SUBCOMMAND ...\n"
    "  get PATH                          the value as compact JSON\n"
    "  set PATH JSON [--priority P] [--root]\n"
    "  update PATH JSON                  several relative paths at once\n"
    "  remove PATH [--root]\n"
    "  push PATH JSON | push PATH --stdin\n"
    "  query PATH (--order-by-child KEY | --order-by-key) [--start-at V] [--end-at V]\n"
    "        [--limit-to-first N | --limit-to-last N]\n"
    "  export PATH                       the value with its priorities\n"
    "  import PATH FILE [--root]\n"
    "SUBCOMMAND --help prints the usage of one.";

int dbCommand(const Args& args) {
  // Every database this run opened is closed, whatever the outcome.
  struct CloseAll {
    ~CloseAll() { cloud::Database::closeAll(); }
  } closeAll;
  int rc = run(args);
  std::cout.flush();
  return rc;
}

}  // namespace glimora::app
