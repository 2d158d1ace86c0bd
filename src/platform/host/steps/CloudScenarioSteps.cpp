#include "platform/host/steps/CloudScenarioSteps.h"

#include <ctime>
#include <memory>

#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/Auth.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/RemoteClient.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/cloud/WsTransport.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::cloud {
namespace {

using host::ScenarioError;

// The run's scripted provider, installed by its first "account" step. A clean slate between
// runs restores the default provider, so a new run installs a fresh one.
ScriptedAccountProvider& scriptedProvider() {
  if (auto* scripted = dynamic_cast<ScriptedAccountProvider*>(&AccountProvider::current())) {
    return *scripted;
  }
  auto provider = std::make_shared<ScriptedAccountProvider>();
  AccountProvider::setCurrent(provider);
  return *provider;
}

void accountStep(host::StepContext& ctx) {
  const std::string outcome = ctx.text(ctx.value(), "the account outcome");
  ScriptedAccountProvider::Outcome next;
  auto textOption = [&](const char* key) -> std::optional<std::string> {
    const auto* v = ctx.option(key);
    if (!v) return std::nullopt;
    return ctx.text(*v, std::string("'") + key + "'");
  };
  auto name = textOption("name");
  auto email = textOption("email");
  auto picture = textOption("picture");
  auto error = textOption("error");
  if (outcome == "success") {
    if (!name || !email) {
      throw ScenarioError(
          "a successful account needs \"name\" and \"email\" (and may give "
          "\"picture\")");
    }
    if (email->find('@') == std::string::npos) {
      throw ScenarioError("'" + *email + "' is not an e-mail address");
    }
    if (error) throw ScenarioError("\"error\" goes with \"fault\", not \"success\"");
    next.outcome = AccountOutcome::Success;
    next.profile = {*name, *email, picture.value_or("")};
  } else if (outcome == "cancel" || outcome == "fault") {
    if (name || email || picture) {
      throw ScenarioError("\"name\", \"email\" and \"picture\" go with \"success\" only");
    }
    if (outcome == "cancel" && error) throw ScenarioError("\"error\" goes with \"fault\" only");
    next.outcome = outcome == "cancel" ? AccountOutcome::Cancelled : AccountOutcome::Faulted;
    next.error = error.value_or("");
  } else {
    throw ScenarioError("unknown account outcome '" + outcome +
                        "' (known: success, cancel, fault)");
  }
  scriptedProvider().push(std::move(next));
}

void remoteConfigKey(host::TopLevelContext& ctx) {
  try {
    RemoteConfig::defaultInstance().serveNextFetch(ctx.value);
  } catch (const std::invalid_argument& e) {
    throw ScenarioError(std::string("scenario: remote_config: ") + e.what());
  }
}

// The database step's fields: {"db": ADDRESS (optional), "path": PATH, "value": JSON}.
struct DbTarget {
  std::string address;
  std::string path;
  const nlohmann::json* value;
};

DbTarget dbTarget(host::StepContext& ctx) {
  const auto& v = ctx.value();
  if (!v.is_object()) {
    throw ScenarioError("needs an object such as {\"path\": \"db_map/ttnf\", \"value\": ...}");
  }
  for (auto& [key, field] : v.items()) {
    if (key != "db" && key != "path" && key != "value") {
      throw ScenarioError("unknown field '" + key + "' (known: db, path, value)");
    }
  }
  if (!v.contains("path")) throw ScenarioError("needs \"path\"");
  if (!v.contains("value")) throw ScenarioError("needs \"value\" (null for none)");
  DbTarget t;
  t.address = v.contains("db") ? ctx.text(v["db"], "'db'") : Database::defaultAddress();
  t.path = ctx.text(v["path"], "'path'");
  t.value = &v["value"];
  return t;
}

// Equal JSON values, numbers compared by value (1 equals 1.0).
bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto& [key, va] : a.items()) {
      auto it = b.find(key);
      if (it == b.end() || !sameValue(va, *it)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameValue(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

constexpr auto REMOTE_STEP_TIMEOUT = std::chrono::seconds(10);

// A request to a database server on a connection of its own, signed in as this device's
// player (when someone is signed in); the server's refusal fails the step.
nlohmann::json remoteStep(const std::string& address, nlohmann::json message) {
  auto parsed = WsAddress::parse(address);
  if (!parsed) throw ScenarioError(parsed.message());
  RemoteClient client(*parsed, {});
  if (!client.waitConnected(REMOTE_STEP_TIMEOUT)) {
    throw ScenarioError("cannot reach " + address + ": " + client.lastError());
  }
  std::string token =
      Auth::defaultInstance().idTokenAt(static_cast<std::int64_t>(std::time(nullptr)));
  if (!token.empty()) {
    auto r = client.call({{"op", "auth"}, {"token", token}}, REMOTE_STEP_TIMEOUT);
    if (!r.value("ok", false)) throw ScenarioError(address + ": " + r.value("message", ""));
  }
  auto r = client.call(std::move(message), REMOTE_STEP_TIMEOUT);
  if (!r.value("ok", false)) throw ScenarioError(address + ": " + r.value("message", ""));
  return r;
}

// Another player writes: this process's listeners see it like any change from the network.
// On a server, the write goes through a connection of its own as this device's player.
void dbSetStep(host::StepContext& ctx) {
  DbTarget t = dbTarget(ctx);
  if (WsAddress::looksLike(t.address)) {
    remoteStep(t.address, {{"op", "set"}, {"path", t.path}, {"value", *t.value}});
    return;
  }
  auto status = Database::writeAsOtherClient(t.address, t.path, *t.value);
  if (!status.isOk()) throw ScenarioError(status.message());
}

void dbExpectStep(host::StepContext& ctx) {
  DbTarget t = dbTarget(ctx);
  rtdb::Result<nlohmann::json> actual = rtdb::Error{""};
  if (WsAddress::looksLike(t.address)) {
    auto r = remoteStep(t.address, {{"op", "get"}, {"path", t.path}});
    auto node =
        rtdb::fromJson(r.contains("value") ? r["value"] : nlohmann::json(), rtdb::Path(), 0);
    if (!node) throw ScenarioError("the server sent a malformed value: " + node.message());
    actual = rtdb::toJson(*node);
  } else {
    actual = Database::readNow(t.address, t.path);
  }
  if (!actual.isOk()) throw ScenarioError(actual.message());
  if (!sameValue(actual.value(), *t.value)) {
    throw ScenarioError(t.address + "/" + t.path + " holds " + actual.value().dump() + ", not " +
                        t.value->dump());
  }
}

// {"wait_db": true} (optionally with "timeout": SECONDS, default 10): waits in real time until
// every network database has its writes acknowledged and has taken in what its server sent;
// the next frame delivers it.
void waitDbStep(host::StepContext& ctx) {
  const auto& v = ctx.value();
  if (!v.is_boolean() || !v.get<bool>()) throw ScenarioError("takes true");
  double seconds = 10;
  if (const auto* t = ctx.option("timeout")) {
    seconds = ctx.number(*t, "'timeout'");
    if (seconds <= 0 || seconds > 600) {
      throw ScenarioError("'timeout' takes seconds, more than 0 and at most 600");
    }
  }
  auto timeout = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
  if (!Database::waitForServers(timeout)) {
    throw ScenarioError("the database server did not answer within " +
                        std::to_string(static_cast<int>(seconds)) + " s");
  }
}

}  // namespace

void registerCloudScenarioSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::add("account", accountStep, {"name", "email", "picture", "error"});
  host::ScenarioSteps::add("db_set", dbSetStep);
  host::ScenarioSteps::add("db_expect", dbExpectStep);
  host::ScenarioSteps::add("wait_db", waitDbStep, {"timeout"});
  // After settings, device and prefs: the data folder and clock are in place by then.
  host::ScenarioSteps::addTopLevel("remote_config", 30, remoteConfigKey);
}

}  // namespace glimora::cloud
