/*
 * Runs one database subcommand against a remote server and prints its result to standard output.
 * dbRemote looks the command up in a table, builds a Session for it and calls the matching
 * handler, which turns the words and options into a JSON message with an "op" field. Session::call
 * opens the connection on first use, signs in if credentials were given, then sends the message
 * and blocks until its reply arrives. Bad input surfaces as UsageError, while connection trouble,
 * a missing answer or a refusal surfaces as RunFailure.
 */
#include "app/DbRemote.h"

#include "app/DbArgs.h"

#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/cloud/RemoteClient.h"
#include "platform/engine/Settings.h"
#include "rtdb/JsonText.h"
#include "rtdb/Node.h"
#include "rtdb/Ordering.h"
#include "rtdb/QueryJson.h"

namespace glimora::app {
namespace {

// Covers only reaching the server. Signing in waits under REPLY_TIMEOUT, so a first call can take
// up to 10 + 60 + 60 seconds.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);
// The timeout message in Session::request spells out "60 s", so change both together.
constexpr auto REPLY_TIMEOUT = std::chrono::seconds(60);
// What one value may be; the server enforces its own limit as well.
constexpr std::size_t MAX_VALUE_BYTES = rtdb::DEFAULT_MAX_VALUE_BYTES;

using dbargs::boundArg;

// Parses the word and prints it back from the parsed path, so a malformed path becomes a
// UsageError before any message is built from it.
std::string pathText(const std::string& text) {
  auto p = rtdb::Path::parse(text);
  if (!p) throw UsageError(p.message());
  return p->toString();
}

// A connection to the server, made at the first request, so that the words of a command are
// all checked before anything goes over the network.
class Session {
 public:
  // Only parses the address, so a malformed one is a usage error; nothing is sent here.
  Session(const std::string& address, RemoteSignIn signIn)
      : address_(address), signIn_(std::move(signIn)) {
    auto parsed = cloud::WsAddress::parse(address);
    if (!parsed) throw UsageError(parsed.message());
    parsed_ = *parsed;
  }

  nlohmann::json call(nlohmann::json msg) {
    if (!client_) connect();
    return request(std::move(msg));
  }

 private:
  // Returns once the transport is up and any sign-in has been accepted; request() blocks, so the
  // caller's own message can't overtake the sign-in. A token wins over a refresh credential when
  // both are set, and with neither no sign-in message is sent.
  void connect() {
    cloud::WsTransport::Options options;
    options.caFile = engine::Settings::getString("database_tls_ca_file", "");
    client_ =
        std::make_unique<cloud::RemoteClient>(parsed_, cloud::RemoteClient::Handlers{}, options);
    auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    while (!client_->connected()) {
      std::string why = client_->lastError();
      // A server that answers and declines (no such database) will not change its mind.
      if (std::chrono::steady_clock::now() > deadline || why.find("declined") != std::string::npos)
        throw RunFailure("cannot reach " + address_ + (why.empty() ? std::string() : ": " + why));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!signIn_.token.empty()) {
      request({{"op", "auth"}, {"token", signIn_.token}});
    } else if (!signIn_.refresh.empty()) {
      request({{"op", "refresh"}, {"refresh", signIn_.refresh}});
    }
  }

  nlohmann::json request(nlohmann::json msg) {
    // Shared with the callback, so a reply that comes after the wait has timed out still finds a
    // live promise to fill.
    auto promise = std::make_shared<std::promise<nlohmann::json>>();
    auto future = promise->get_future();
    // Read before msg is moved into the client below.
    const std::string op = msg.value("op", "");
    bool isAuth = op == "auth" || op == "refresh";
    client_->request(
        std::move(msg), [promise](const nlohmann::json& reply) { promise->set_value(reply); },
        isAuth);
    if (future.wait_for(REPLY_TIMEOUT) != std::future_status::ready)
      throw RunFailure("no answer from the server within 60 s");
    nlohmann::json reply = future.get();
    // A reply without "ok" counts as a refusal. One holding only "ok": false gives the text
    // "refused (error)".
    if (!reply.value("ok", false)) {
      throw RunFailure(reply.value("message", std::string("refused")) + " (" +
                       reply.value("code", std::string("error")) + ")");
    }
    return reply;
  }

  std::string address_;
  RemoteSignIn signIn_;
  cloud::WsAddress parsed_;
  // Null until the first call, which is how call() knows it must connect.
  std::unique_ptr<cloud::RemoteClient> client_;
};

std::string text(const nlohmann::json& exported, bool withPriorities) {
  auto node = rtdb::fromJson(exported, rtdb::Path(), 0);
  if (!node) throw RunFailure("the server sent a malformed value: " + node.message());
  return rtdb::toJsonText(*node, withPriorities);
}

using Options = dbargs::Options;
using Words = std::vector<std::string>;

// The subcommands over the network; the words and options are those the command's table
// allowed, each read before the first request.

int getValue(Session& s, const Words& words, bool withPriorities) {
  // A reply with no "value" reads as JSON null, because operator[] on a non-const object inserts
  // null for a missing key.
  auto reply = s.call({{"op", "get"}, {"path", pathText(words[0])}});
  std::cout << text(reply["value"], withPriorities) << "\n";
  return EXIT_OK;
}

int remoteGet(Session& s, const Words& words, const Options&) {
  return getValue(s, words, false);
}

int remoteExport(Session& s, const Words& words, const Options&) {
  return getValue(s, words, true);
}

// Shared by set and import. A priority is folded into the value itself: with priority 5, {"a": 1}
// becomes {"a": 1, ".priority": 5}, while a bare 7 becomes {".value": 7, ".priority": 5}. Arrays
// are not objects, so they are wrapped like scalars. In an object, the option replaces a
// ".priority" already there.
int setValue(Session& s, const std::string& pathWord, nlohmann::json value,
             const Options& options) {
  std::string path = pathText(pathWord);
  if (const std::string* p = dbargs::option(options, "--priority")) {
    nlohmann::json prio = boundArg("--priority", *p, false);
    if (value.is_object()) {
      value[".priority"] = prio;
    } else {
      value = {{".value", value}, {".priority", prio}};
    }
  }
  s.call({{"op", "set"}, {"path", path}, {"value", value}});
  return EXIT_OK;
}

int remoteSet(Session& s, const Words& words, const Options& options) {
  return setValue(s, words[0], dbargs::jsonArg(words[1], MAX_VALUE_BYTES), options);
}

int remoteImport(Session& s, const Words& words, const Options& options) {
  return setValue(s, words[0],
                  dbargs::jsonArg(dbargs::readFile(words[1], MAX_VALUE_BYTES), MAX_VALUE_BYTES),
                  options);
}

int remoteUpdate(Session& s, const Words& words, const Options&) {
  std::string path = pathText(words[0]);
  nlohmann::json values = dbargs::jsonArg(words[1], MAX_VALUE_BYTES);
  if (!values.is_object()) throw UsageError("update takes a JSON object of relative paths");
  s.call({{"op", "update"}, {"path", path}, {"values", values}});
  return EXIT_OK;
}

int remoteRemove(Session& s, const Words& words, const Options&) {
  s.call({{"op", "remove"}, {"path", pathText(words[0])}});
  return EXIT_OK;
}

int pushLines(Session& s, const std::string& path) {
  std::string line;
  std::size_t lineNo = 0;
  while (std::getline(std::cin, line)) {
    // Counted before blank lines are skipped, so the number in an error matches the line in the
    // input.
    ++lineNo;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    nlohmann::json value;
    try {
      value = dbargs::jsonArg(line, MAX_VALUE_BYTES);
    } catch (const UsageError& e) {
      throw UsageError("line " + std::to_string(lineNo) + ": " + e.what());
    }
    auto reply = s.call({{"op", "push"}, {"path", path}, {"value", value}});
    // Printed only once acknowledged durable.
    std::cout << reply.value("key", std::string()) << std::endl;
  }
  // getline also ends the loop at a normal end of input; bad() singles out a real read error.
  if (std::cin.bad()) {
    throw UsageError("cannot read standard input" +
                     (lineNo ? " after line " + std::to_string(lineNo) : std::string()));
  }
  return EXIT_OK;
}

int remotePush(Session& s, const Words& words, const Options& options) {
  std::string path = pathText(words[0]);
  // Checked before words[1] is touched, since with --stdin the values come from the input instead.
  if (dbargs::option(options, "--stdin")) return pushLines(s, path);
  nlohmann::json value = dbargs::jsonArg(words[1], MAX_VALUE_BYTES);
  auto reply = s.call({{"op", "push"}, {"path", path}, {"value", value}});
  std::cout << reply.value("key", std::string()) << "\n";
  return EXIT_OK;
}

// The same params are used twice: sent to the server with the request, then applied by scanQuery
// to the returned node, so the printed lines follow the query rather than the key order of the
// reply's JSON.
int remoteQuery(Session& s, const Words& words, const Options& options) {
  rtdb::QueryParams params = dbargs::queryParams(options);
  std::string path = pathText(words[0]);
  auto reply = s.call({{"op", "get"}, {"path", path}, {"query", rtdb::queryToJson(params)}});
  auto node = rtdb::fromJson(reply["value"], rtdb::Path(), 0);
  if (!node) throw RunFailure("the server sent a malformed value: " + node.message());
  std::cout << dbargs::queryLines(rtdb::scanQuery(*node, params));
  return EXIT_OK;
}

struct RemoteSubcommand {
  const char* name;
  int (*run)(Session&, const Words&, const Options&);
};

const RemoteSubcommand REMOTE[] = {
    {"get", remoteGet},       {"set", remoteSet},       {"update", remoteUpdate},
    {"remove", remoteRemove}, {"push", remotePush},     {"query", remoteQuery},
    {"export", remoteExport}, {"import", remoteImport},
};

}  // namespace

int dbRemote(const std::string& address, const RemoteSignIn& signIn, const std::string& command,
             const std::vector<std::string>& words,
             const std::vector<std::pair<std::string, std::string>>& options) {
  for (const RemoteSubcommand& sub : REMOTE) {
    if (command != sub.name) continue;
    // Lives for this one command, so its connection ends when the handler returns or throws.
    Session s(address, signIn);
    return sub.run(s, words, options);
  }
  throw UsageError("unknown subcommand '" + command + "'");
}

}  // namespace glimora::app
