// Changes heard by many connections at once (one body of text shared by all of them), and the
// close handshake when either side goes away.
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "platform/cloud/WsTransport.h"

namespace glimora::server {
namespace {

using namespace testing;

// A protocol client that keeps every change it is sent.
struct Listener {
  std::mutex mutex;
  std::vector<nlohmann::json> changes;
  std::unique_ptr<cloud::RemoteClient> client;

  explicit Listener(const std::string& url) {
    cloud::RemoteClient::Handlers h;
    h.onData = [this](std::uint64_t, const nlohmann::json& msg) {
      std::lock_guard lock(mutex);
      changes.push_back(msg);
    };
    client = std::make_unique<cloud::RemoteClient>(*cloud::WsAddress::parse(url), std::move(h));
    client->waitConnected(std::chrono::seconds(5));
    client->call({{"op", "auth"}, {"token", tokenFor("admin", true)}}, std::chrono::seconds(5));
  }
  std::vector<nlohmann::json> take() {
    std::lock_guard lock(mutex);
    return std::exchange(changes, {});
  }
};

// The change messages without their "ev"/"id" envelope order, for comparison.
nlohmann::json shape(const nlohmann::json& msg) {
  nlohmann::json out = {{"ev", msg.value("ev", "")}, {"id", msg.value("id", 0)}};
  if (msg.contains("value")) out["value"] = msg["value"];
  if (msg.contains("children")) out["children"] = msg["children"];
  return out;
}

bool waitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(ServerTest, EveryListenerOfANodeHearsTheSameChangesInOrder) {
  constexpr int LISTENERS = 24;  // spread over both io threads
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
  for (int i = 0; i < LISTENERS; ++i) {
    listeners.push_back(std::make_unique<Listener>(url()));
    auto& c = *listeners.back()->client;
    // Listen ids differ between connections (the first ones skip some): the shared text must
    // not carry one of them.
    for (int skip = 0; skip < i % 3; ++skip)
      c.unlisten(c.listen("elsewhere", nullptr));
    ids.push_back({c.listen("fan", nullptr), c.listen("fan", {{"limitToLast", 1}})});
    ASSERT_TRUE(c.waitIdle(std::chrono::seconds(5)));
  }
  RawClient writer(url());
  ASSERT_EQ(writer.call({{"op", "auth"}, {"token", tokenFor("admin", true)}})["ok"], true);
  ASSERT_EQ(writer.call({{"op", "set"}, {"path", "fan/a"}, {"value", 1}})["ok"], true);
  ASSERT_EQ(
      writer.call({{"op", "update"}, {"path", "fan"}, {"values", {{"b", {{"x", "é"}}}}}})["ok"],
      true);
  ASSERT_EQ(writer.call({{"op", "remove"}, {"path", "fan/a"}})["ok"], true);
  ASSERT_EQ(writer.call({{"op", "remove"}, {"path", "fan"}})["ok"], true);

  for (int i = 0; i < LISTENERS; ++i) {
    auto& l = *listeners[static_cast<std::size_t>(i)];
    ASSERT_TRUE(l.client->sync(std::chrono::seconds(5)));
    const auto [p, q] = ids[static_cast<std::size_t>(i)];
    std::vector<nlohmann::json> plain, query;
    // The skipped listens may still answer with their first value before the unlisten lands.
    for (const auto& m : l.take()) {
      if (m["id"] == p)
        plain.push_back(shape(m));
      else if (m["id"] == q)
        query.push_back(shape(m));
    }
    EXPECT_EQ(plain, (std::vector<nlohmann::json>{
                         {{"ev", "data"}, {"id", p}, {"value", nullptr}},
                         {{"ev", "merge"}, {"id", p}, {"children", {{"a", 1}}}},
                         {{"ev", "merge"}, {"id", p}, {"children", {{"b", {{"x", "é"}}}}}},
                         {{"ev", "merge"}, {"id", p}, {"children", {{"a", nullptr}}}},
                         {{"ev", "data"}, {"id", p}, {"value", nullptr}},
                     }))
        << "listener " << i;
    // A query always gets its whole window.
    EXPECT_EQ(query, (std::vector<nlohmann::json>{
                         {{"ev", "data"}, {"id", q}, {"value", nullptr}},
                         {{"ev", "data"}, {"id", q}, {"value", {{"a", 1}}}},
                         {{"ev", "data"}, {"id", q}, {"value", {{"b", {{"x", "é"}}}}}},
                         {{"ev", "data"}, {"id", q}, {"value", nullptr}},
                     }))
        << "listener " << i;
  }
}

TEST_F(ServerTest, EitherSideClosesWithACloseFrame) {
  // The client going away: the server hears a close frame, not a dropped socket.
  {
    RawClient c(url());
    ASSERT_TRUE(c.client().connected());
  }
  EXPECT_TRUE(waitFor([&] {
    std::lock_guard lock(logMutex);
    return std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) {
      return l.find("closed (by the client)") != std::string::npos;
    });
  }));
  // The server stopping: the client hears a close frame too.
  std::mutex mutex;
  std::vector<std::string> downs;
  std::atomic<bool> opened{false};
  cloud::WsTransport link(*cloud::WsAddress::parse(url()),
                          {[&] { opened = true; }, [](std::string&&) {},
                           [&](const std::string& why) {
                             std::lock_guard lock(mutex);
                             downs.push_back(why);
                           }},
                          {});
  link.start();
  ASSERT_TRUE(waitFor([&] { return opened.load(); }));
  server->stop();
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return !downs.empty();
  }));
  link.stop();
  std::lock_guard lock(mutex);
  EXPECT_NE(downs.front().find("gracefully closed"), std::string::npos) << downs.front();
}

}  // namespace
}  // namespace glimora::server
