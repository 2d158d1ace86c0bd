// A clean data folder, captured trace and helpers for the tests of the player's account: the
// coin ledger, sign-in, the regional database choice and the chat store.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/cloud/Database.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/cloud/services_test_support.h"
#include "platform/engine/Device.h"
#include "platform/engine/MainThread.h"

namespace glimora::testing {

class AccountTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    engine::Device::setIdentifier("device-1");
  }
  void TearDown() override {
    cloud::Database::closeAll();
    ServicesTest::TearDown();
  }

  // Runs main-thread work until `done` holds; completions of writes wait for the disk.
  template <class F>
  bool until(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      if (engine::MainThread::runPending() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return done();
  }
  // Runs main-thread work until nothing more arrives for a while. Every write made so far is
  // made durable first, so a slow disk cannot pass for a quiet one.
  void drain() {
    int quiet = 0;
    for (int i = 0; i < 5000 && quiet < 20; ++i) {
      cloud::Database::flushAll();
      if (engine::MainThread::runPending() == 0) {
        ++quiet;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        quiet = 0;
      }
    }
  }

  static nlohmann::json read(const std::string& path,
                             const std::string& address = "embedded:default") {
    auto value = cloud::Database::readNow(address, path);
    EXPECT_TRUE(value.isOk()) << value.message();
    return value.isOk() ? *value : nlohmann::json();
  }
  static void write(const std::string& path, const nlohmann::json& value,
                    const std::string& address = "embedded:default") {
    auto s = cloud::Database::writeAsOtherClient(address, path, value);
    ASSERT_TRUE(s.isOk()) << s.message();
  }
  static void serveRemote(const nlohmann::json& values) {
    auto& rc = cloud::RemoteConfig::defaultInstance();
    rc.serveNextFetch(values);
    bool fetched = false, activated = false;
    rc.fetch(0, [&](const cloud::FetchResult&) {
      fetched = true;
      rc.activate([&](bool) { activated = true; });
    });
    for (int i = 0; i < 100 && !activated; ++i)
      engine::MainThread::runPending();
    ASSERT_TRUE(fetched && activated);
  }

  std::vector<nlohmann::json> analytics(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (auto& e : eventsOfKind("analytics"))
      if (e.value("name", "") == name) out.push_back(e["params"]);
    return out;
  }
  std::vector<nlohmann::json> dbWrites(const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (auto& e : eventsOfKind("db"))
      if (e.value("op", "") == op) out.push_back(e);
    return out;
  }
};

}  // namespace glimora::testing
