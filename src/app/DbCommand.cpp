// `glimora db`: the operator's view of a realtime database.
//
//   glimora db [--db ADDRESS] [--token TOKEN] [--data-dir DIR] SUBCOMMAND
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
// a write is reported
// only once it is durable. Bad input or a failed operation prints one line on stderr and
// exits 2.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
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
#include "rtdb/Database.h"
#include "rtdb/JsonText.h"

namespace glimora::app {
namespace {

constexpr const char* USAGE =
    "usage: glimora db [--db ADDRESS] [--token TOKEN] [--data-dir DIR] "
    "get|set|update|remove|push|query|export|import ...";

using dbargs::boundArg;
using dbargs::Failure;
using dbargs::readFile;

template <class T>
T must(rtdb::Result<T> r) {
  if (!r) throw Failure(r.message());
  return std::move(*r);
}

void must(const rtdb::Status& s) {
  if (!s) throw Failure(s.message());
}

// The options and positional words of a subcommand.
struct Words {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name -> value ("" for flags)

  const std::string* option(const std::string& name) const {
    const std::string* found = nullptr;
    for (const auto& [n, v] : options) {
      if (n == name) found = &v;
    }
    return found;
  }
  bool has(const std::string& name) const { return option(name) != nullptr; }
};

Words split(const Args& args, std::size_t from, const std::vector<std::string>& withValue,
            const std::vector<std::string>& flags) {
  Words w;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool takesValue = std::find(withValue.begin(), withValue.end(), a) != withValue.end();
    bool isFlag = std::find(flags.begin(), flags.end(), a) != flags.end();
    if (takesValue) {
      if (i + 1 >= args.size()) throw Failure(a + " needs a value");
      w.options.emplace_back(a, args[++i]);
    } else if (isFlag) {
      w.options.emplace_back(a, "");
    } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
      throw Failure("unknown option " + a);
    } else {
      w.positional.push_back(a);
    }
  }
  return w;
}

void expectWords(const Words& w, std::size_t n, const char* usage) {
  if (w.positional.size() != n) throw Failure(std::string("usage: glimora db ") + usage);
}

rtdb::Path pathArg(const std::string& text) {
  return must(rtdb::Path::parse(text));
}

// Waits for the write's completion, so success is reported only once it is durable.
struct Durable {
  std::promise<rtdb::Status> promise;
  rtdb::Completion completion() {
    return [this](const rtdb::Status& s) { promise.set_value(s); };
  }
  void wait() { must(promise.get_future().get()); }
};

// Refuses a write that would replace the whole tree unless the operator said so.
void checkRoot(const Words& w, const std::string& command, const rtdb::Path& path) {
  if (path.isRoot() && !w.has("--root")) {
    throw Failure(command + " at the root would " + (command == "remove" ? "remove" : "replace") +
                  " the whole database; add --root to do so");
  }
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
      throw Failure(std::string("cannot read standard input: ") + std::strerror(errno));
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
    if (!printer.finish()) throw Failure("cannot write the keys to the standard output");
  };
  LineReader reader(path, db);
  for (auto chunk = reader.next(); !chunk.empty(); chunk = reader.next()) {
    for (auto& item : chunk) {
      if (!item.error.empty()) {
        finish();
        // The writes' own failure, if any, is what went wrong first.
        if (item.readError) {
          std::lock_guard lock(failureMutex);
          if (!failure.empty()) throw Failure(failure);
        }
        throw Failure(item.error);
      }
      rtdb::Status s =
          db.set(item.at, std::move(item.node), [&, key = item.key](const rtdb::Status& done) {
            if (!done) {
              std::lock_guard lock(failureMutex);
              if (failure.empty()) failure = done.message();
              return;
            }
            // Printed only once durable: a killed run leaves at least every printed key.
            printer.add(key);
          });
      if (!s) {
        finish();
        throw Failure("line " + std::to_string(item.lineNo) + ": " + s.message());
      }
    }
  }
  finish();
  std::lock_guard lock(failureMutex);
  if (!failure.empty()) throw Failure(failure);
  return 0;
}

int run(const Args& args) {
  Words global;
  std::size_t i = 0;
  std::string address;
  std::optional<std::string> token;
  for (; i < args.size(); ++i) {
    if (args[i] == "--db" || args[i] == "--data-dir" || args[i] == "--token") {
      if (i + 1 >= args.size()) throw Failure(args[i] + " needs a value");
      if (args[i] == "--db") {
        address = args[i + 1];
      } else if (args[i] == "--token") {
        token = args[i + 1];
      } else {
        engine::setDataDir(args[i + 1]);
        engine::Settings::reload();
      }
      ++i;
    } else {
      break;
    }
  }
  if (i >= args.size()) throw Failure(USAGE);
  const std::string command = args[i++];
  if (address.empty()) address = cloud::Database::defaultAddress();

  static const char* known[] = {"get",  "set",   "update", "remove",
                                "push", "query", "export", "import"};
  if (std::find(std::begin(known), std::end(known), command) == std::end(known)) {
    throw Failure("unknown subcommand '" + command + "'; " + USAGE);
  }
  Words w = split(args, i,
                  {"--priority", "--order-by-child", "--start-at", "--end-at", "--limit-to-first",
                   "--limit-to-last", "--db", "--data-dir", "--token"},
                  {"--stdin", "--order-by-key", "--root"});
  if (w.has("--db") || w.has("--data-dir") || w.has("--token"))
    throw Failure("--db, --token and --data-dir go before the subcommand");
  if (cloud::WsAddress::looksLike(address)) {
    if ((command == "set" || command == "remove" || command == "import") && !w.positional.empty())
      checkRoot(w, command, pathArg(w.positional[0]));
    return dbRemote(address, token.value_or(""), command, w.positional, w.options);
  }
  if (token) throw Failure("--token goes with a ws:// or wss:// database address");
  std::shared_ptr<rtdb::Database> db = must(cloud::Database::openEngine(address));

  if (command == "get" || command == "export") {
    expectWords(w, 1, command == "get" ? "get PATH" : "export PATH");
    std::cout << rtdb::toJsonText(db->get(pathArg(w.positional[0])), command == "export") << "\n";
    return 0;
  }
  if (command == "set") {
    expectWords(w, 2, "set PATH JSON [--priority P] [--root]");
    rtdb::Path path = pathArg(w.positional[0]);
    checkRoot(w, "set", path);
    rtdb::NodePtr node =
        must(rtdb::parseJson(w.positional[1], path, db->nowMs(), db->options().maxValueBytes));
    if (const std::string* p = w.option("--priority")) {
      auto prio = must(rtdb::priorityFromJson(boundArg("--priority", *p, false)));
      node = rtdb::withPriority(node, prio);
    }
    Durable durable;
    must(db->set(path, node, durable.completion()));
    durable.wait();
    return 0;
  }
  if (command == "update") {
    expectWords(w, 2, "update PATH JSON");
    rtdb::Path path = pathArg(w.positional[0]);
    rtdb::ParsedJson parsed = rtdb::parseJsonText(
        w.positional[1], rtdb::JsonLimits{rtdb::MAX_DEPTH + 1, db->options().maxValueBytes});
    if (parsed.fault == rtdb::JsonFault::Syntax) throw Failure("invalid JSON: " + parsed.message);
    if (parsed.fault == rtdb::JsonFault::TooDeep) {
      throw Failure("update value nested deeper than " + std::to_string(rtdb::MAX_DEPTH) +
                    " levels");
    }
    if (parsed.fault == rtdb::JsonFault::TooLarge) throw Failure("update is " + parsed.message);
    const nlohmann::json& values = parsed.value;
    if (!values.is_object()) throw Failure("update takes a JSON object of relative paths");
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> parts;
    for (const auto& [key, value] : values.items()) {
      rtdb::Path rel = pathArg(key);
      if (rel.isRoot()) throw Failure("update key \"" + key + "\" names no child");
      parts.emplace_back(rel, must(rtdb::fromJson(value, path.concat(rel), db->nowMs())));
    }
    Durable durable;
    must(db->update(path, std::move(parts), durable.completion()));
    durable.wait();
    return 0;
  }
  if (command == "remove") {
    expectWords(w, 1, "remove PATH [--root]");
    rtdb::Path path = pathArg(w.positional[0]);
    checkRoot(w, "remove", path);
    Durable durable;
    must(db->remove(path, durable.completion()));
    durable.wait();
    return 0;
  }
  if (command == "push") {
    if (w.has("--stdin")) {
      expectWords(w, 1, "push PATH --stdin");
      return pushStdin(*db, pathArg(w.positional[0]));
    }
    expectWords(w, 2, "push PATH JSON");
    std::string key = rtdb::Database::pushKey();
    rtdb::Path path = pathArg(w.positional[0]).child(key);
    rtdb::NodePtr node =
        must(rtdb::parseJson(w.positional[1], path, db->nowMs(), db->options().maxValueBytes));
    Durable durable;
    must(db->set(path, node, durable.completion()));
    durable.wait();
    std::cout << key << "\n";
    return 0;
  }
  if (command == "query") {
    expectWords(w, 1, "query PATH (--order-by-child KEY | --order-by-key) [...]");
    rtdb::QueryParams params;
    const std::string* child = w.option("--order-by-child");
    if (child && w.has("--order-by-key"))
      throw Failure("give --order-by-child or --order-by-key, not both");
    if (!child && !w.has("--order-by-key"))
      throw Failure("query needs --order-by-child KEY or --order-by-key");
    if (child) {
      params.orderBy = rtdb::OrderBy::Child;
      params.childPath = pathArg(*child);
    }
    bool keyOrder = params.orderBy == rtdb::OrderBy::Key;
    if (const std::string* v = w.option("--start-at")) {
      params.start = rtdb::Bound{
          must(rtdb::OrderValue::fromJson(boundArg("--start-at", *v, keyOrder))), std::nullopt};
    }
    if (const std::string* v = w.option("--end-at")) {
      params.end = rtdb::Bound{must(rtdb::OrderValue::fromJson(boundArg("--end-at", *v, keyOrder))),
                               std::nullopt};
    }
    const std::string* first = w.option("--limit-to-first");
    const std::string* last = w.option("--limit-to-last");
    dbargs::applyLimit(first, last, params);
    auto rows = must(db->query(pathArg(w.positional[0]), params));
    std::string out;
    for (const auto& row : rows) {
      out += "{\"key\":" + nlohmann::json(row.key).dump() +
             ",\"value\":" + rtdb::toJsonText(row.node) + "}\n";
    }
    std::cout << out;
    return 0;
  }
  // import
  expectWords(w, 2, "import PATH FILE [--root]");
  rtdb::Path path = pathArg(w.positional[0]);
  checkRoot(w, "import", path);
  const std::size_t maxBytes = db->options().maxValueBytes;
  rtdb::NodePtr node =
      must(rtdb::parseJson(readFile(w.positional[1], maxBytes), path, db->nowMs(), maxBytes));
  Durable durable;
  must(db->set(path, node, durable.completion()));
  durable.wait();
  return 0;
}

}  // namespace

int dbCommand(const Args& args) {
  try {
    int rc = run(args);
    std::cout.flush();
    cloud::Database::closeAll();
    return rc;
  } catch (const std::exception& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::cerr << "glimora db: " << message << "\n";
    cloud::Database::closeAll();
    return 2;
  }
}

}  // namespace glimora::app
