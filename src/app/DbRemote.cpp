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

constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);
constexpr auto REPLY_TIMEOUT = std::chrono::seconds(60);
// What one value may be; the server enforces its own limit as well.
constexpr std::size_t MAX_VALUE_BYTES = rtdb::DEFAULT_MAX_VALUE_BYTES;

using dbargs::boundArg;

std::string pathText(const std::string& text) {
  auto p = rtdb::Path::parse(text);
  if (!p) throw UsageError(p.message());
  return p->toString();
}

class Session {
 public:
  Session(const std::string& address, const std::string& token) {
    auto parsed = cloud::WsAddress::parse(address);
    if (!parsed) throw UsageError(parsed.message());
    cloud::WsTransport::Options options;
    options.caFile = engine::Settings::getString("database_tls_ca_file", "");
    client_ =
        std::make_unique<cloud::RemoteClient>(*parsed, cloud::RemoteClient::Handlers{}, options);
    auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    while (!client_->connected()) {
      std::string why = client_->lastError();
      // A server that answers and declines (no such database) will not change its mind.
      if (std::chrono::steady_clock::now() > deadline || why.find("declined") != std::string::npos)
        throw RunFailure("cannot reach " + address + (why.empty() ? std::string() : ": " + why));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!token.empty()) call({{"op", "auth"}, {"token", token}});
  }

  nlohmann::json call(nlohmann::json msg) {
    auto promise = std::make_shared<std::promise<nlohmann::json>>();
    auto future = promise->get_future();
    bool isAuth = msg.value("op", "") == "auth";
    client_->request(
        std::move(msg), [promise](const nlohmann::json& reply) { promise->set_value(reply); },
        isAuth);
    if (future.wait_for(REPLY_TIMEOUT) != std::future_status::ready)
      throw RunFailure("no answer from the server within 60 s");
    nlohmann::json reply = future.get();
    if (!reply.value("ok", false)) {
      throw RunFailure(reply.value("message", std::string("refused")) + " (" +
                       reply.value("code", std::string("error")) + ")");
    }
    return reply;
  }

 private:
  std::unique_ptr<cloud::RemoteClient> client_;
};

std::string text(const nlohmann::json& exported, bool withPriorities) {
  auto node = rtdb::fromJson(exported, rtdb::Path(), 0);
  if (!node) throw RunFailure("the server sent a malformed value: " + node.message());
  return rtdb::toJsonText(*node, withPriorities);
}

}  // namespace

int dbRemote(const std::string& address, const std::string& token, const std::string& command,
             const std::vector<std::string>& words,
             const std::vector<std::pair<std::string, std::string>>& options) {
  Session s(address, token);
  if (command == "get" || command == "export") {
    auto reply = s.call({{"op", "get"}, {"path", pathText(words[0])}});
    std::cout << text(reply["value"], command == "export") << "\n";
    return 0;
  }
  if (command == "set" || command == "import") {
    nlohmann::json value;
    if (command == "import") {
      value = dbargs::jsonArg(dbargs::readFile(words[1], MAX_VALUE_BYTES), MAX_VALUE_BYTES);
    } else {
      value = dbargs::jsonArg(words[1], MAX_VALUE_BYTES);
    }
    if (const std::string* p = dbargs::option(options, "--priority")) {
      nlohmann::json prio = boundArg("--priority", *p, false);
      if (value.is_object()) {
        value[".priority"] = prio;
      } else {
        value = {{".value", value}, {".priority", prio}};
      }
    }
    s.call({{"op", "set"}, {"path", pathText(words[0])}, {"value", value}});
    return 0;
  }
  if (command == "update") {
    nlohmann::json values = dbargs::jsonArg(words[1], MAX_VALUE_BYTES);
    if (!values.is_object()) throw UsageError("update takes a JSON object of relative paths");
    s.call({{"op", "update"}, {"path", pathText(words[0])}, {"values", values}});
    return 0;
  }
  if (command == "remove") {
    s.call({{"op", "remove"}, {"path", pathText(words[0])}});
    return 0;
  }
  if (command == "push") {
    if (dbargs::option(options, "--stdin")) {
      std::string path = pathText(words[0]);
      std::string line;
      std::size_t lineNo = 0;
      while (std::getline(std::cin, line)) {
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
      return 0;
    }
    auto reply = s.call({{"op", "push"},
                         {"path", pathText(words[0])},
                         {"value", dbargs::jsonArg(words[1], MAX_VALUE_BYTES)}});
    std::cout << reply.value("key", std::string()) << "\n";
    return 0;
  }
  if (command == "query") {
    rtdb::QueryParams params = dbargs::queryParams(options);
    std::string path = pathText(words[0]);
    auto reply = s.call({{"op", "get"}, {"path", path}, {"query", rtdb::queryToJson(params)}});
    auto node = rtdb::fromJson(reply["value"], rtdb::Path(), 0);
    if (!node) throw RunFailure("the server sent a malformed value: " + node.message());
    std::string out;
    for (const auto& row : rtdb::scanQuery(*node, params)) {
      out += "{\"key\":" + nlohmann::json(row.key).dump() +
             ",\"value\":" + rtdb::toJsonText(row.node) + "}\n";
    }
    std::cout << out;
    return 0;
  }
  throw UsageError("unknown subcommand '" + command + "'");
}

}  // namespace glimora::app
