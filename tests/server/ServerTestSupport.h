// A real server on a free loopback port for the server and client tests, with the game's
// rules, a fixed token secret, and helpers to run frames and make raw protocol calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/RemoteClient.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "rtdb/Rules.h"
#include "server/Server.h"

namespace glimora::server::testing {

// Signs the tokens of tokenFor and is set as the server's tokenSecret; the two have to match for a
// sign-in to succeed.
inline constexpr const char* SECRET = "server-test-secret-0123456789abcdef";

// A file that cannot be opened gives "" and no error.
inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A negative ttl makes a token that has already expired: -10 puts exp ten seconds in the past.
// Another secret makes one whose signature the server refuses.
inline std::string tokenFor(const std::string& uid, bool admin = false, std::int64_t ttl = 3600,
                            const std::string& secret = SECRET) {
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  nlohmann::json claims = {
      {"iss", cloud::AUTH_TOKEN_ISSUER}, {"sub", uid}, {"iat", now}, {"exp", now + ttl}};
  // The claim is left out, not set to false, for ordinary users.
  if (admin) claims["admin"] = true;
  return cloud::signToken(claims, secret);
}

class ServerTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  // The data directory is a setting of the whole process, so TearDown puts it back for the tests
  // that follow.
  std::filesystem::path previousDataDir;
  // Shared with the running server, which is how a test can change limits or hooks after SetUp.
  std::shared_ptr<ServerContext> ctx;
  std::unique_ptr<Server> server;
  std::vector<std::string> logLines;
  std::mutex logMutex;

  void SetUp() override {
    previousDataDir = engine::dataDir();
    // The test's name and the process id keep tests that run at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("glimora-server-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    engine::setDataDir(dir);
    engine::Settings::reload();
    engine::MainThread::clear();
    ctx = std::make_shared<ServerContext>();
    ctx->tokenSecret = SECRET;
    auto rules = rtdb::Rules::parse(
        readText(std::string(GLIMORA_SOURCE_DIR) + "/share/database.rules.json"));
    ASSERT_TRUE(rules.isOk()) << rules.message();
    ctx->rules = std::make_shared<rtdb::Rules>(std::move(*rules));
    // The same clock that tokenFor stamps its tokens with, so iat and exp agree with the server's
    // time.
    ctx->nowSeconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    // Captures the fixture, so the lines can be read after the server has written them; any reader
    // takes logMutex too.
    ctx->log = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    };
    // The second name is the default of url(), player() and stored().
    auto backend = EngineBackend::open({"default", "region_tsq4"});
    ASSERT_TRUE(backend.isOk()) << backend.message();
    ctx->backend = *backend;
    // Port 0 lets the system choose a free one; url() asks the server which it was.
    startServer(0);
  }

  void startServer(std::uint16_t port) {
    server = std::make_unique<Server>(ServerOptions{"127.0.0.1", port, 2, {}, {}}, ctx);
    rtdb::Status s = server->start();
    ASSERT_TRUE(s.isOk()) << s.message();
  }

  void TearDown() override {
    // SetUp may have stopped at a failed ASSERT before there was a server, and TearDown runs even
    // then.
    if (server) server->stop();
    server.reset();
    // The clients are closed before the main thread's queue is cleared, so callbacks they queue
    // while closing are dropped too and don't run in a later test.
    cloud::Database::closeAll();
    engine::MainThread::clear();
    ctx.reset();
    std::filesystem::remove_all(dir);
    engine::setDataDir(previousDataDir);
    engine::Settings::reload();
  }

  std::string url(const std::string& name = "region_tsq4") const {
    return "ws://127.0.0.1:" + std::to_string(server->port()) + "/" + name;
  }

  // A game client signed in as `uid` (a separate connection, as another device).
  std::shared_ptr<cloud::Database> player(const std::string& uid,
                                          const std::string& name = "region_tsq4") {
    auto db = cloud::Database::connect(url(name));
    EXPECT_TRUE(db.isOk()) << db.message();
    (*db)->remote()->useToken(tokenFor(uid));
    return *db;
  }

  // Runs frames until `done` holds, for at most five seconds of real time.
  template <class F>
  bool frameUntil(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      // False means the time ran out, so callers wrap this in ASSERT_TRUE. The condition is tested
      // again after each frame, to avoid a needless sleep once it holds.
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::MainThread::runPending();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Waits for the server's answers, then runs the frames that deliver them.
  void settle() {
    cloud::Database::waitForServers(std::chrono::seconds(5));
    // More than one round, so that work queued by a callback in one round gets its turn in the
    // next.
    for (int i = 0; i < 3; ++i)
      engine::MainThread::runPending();
  }

  // The value at `path` as the engine behind the server holds it.
  nlohmann::json stored(const std::string& path, const std::string& name = "region_tsq4") {
    // Goes straight to the backend, past the protocol and its sign-in, so it shows what was really
    // committed. A path with nothing stored gives a JSON null.
    auto store = ctx->backend->find(name);
    auto snap = store->snapshot(*rtdb::Path::parse(path), {});
    return rtdb::toJson(snap->node);
  }
};

// A raw protocol client: one request at a time, blocking.
class RawClient {
 public:
  explicit RawClient(const std::string& url) {
    client_ = std::make_unique<cloud::RemoteClient>(*cloud::WsAddress::parse(url),
                                                    cloud::RemoteClient::Handlers{});
    // Running out of time is not reported here; the calls that follow then show it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client_->connected() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  nlohmann::json call(nlohmann::json msg) {
    // Shared with the callback, so a reply that comes after the timeout below still has a promise
    // to fill.
    auto p = std::make_shared<std::promise<nlohmann::json>>();
    auto f = p->get_future();
    client_->request(
        std::move(msg), [p](const nlohmann::json& reply) { p->set_value(reply); }, false);
    // This reply has neither "ok" nor "code", so a lost answer fails the caller's check instead of
    // hanging the test.
    if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      return {{"timeout", true}};
    return f.get();
  }
  // For requests that must overlap, which call() cannot do because it waits for each answer.
  cloud::RemoteClient& client() { return *client_; }

 private:
  std::unique_ptr<cloud::RemoteClient> client_;
};

}  // namespace glimora::server::testing
