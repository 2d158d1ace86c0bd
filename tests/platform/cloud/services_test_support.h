// A clean data folder, simulated clock and captured trace for tests of the cloud services.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::testing {

// Gives each test its own data folder, a simulated clock and a live copy of the trace, then resets
// the shared engine state afterwards. SetUp points the engine at the new folder before it closes
// the preferences and reloads the settings, so that neither carries on with an earlier folder. The
// trace sink appends to events, which eventsOfKind filters by "k" and logged searches for a text
// fragment. A test calls frames to run work posted to the main thread.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite name, test name and process id together keep test processes that run side by side out
    // of each other's folders.
    dir = std::filesystem::temp_directory_path() /
          ("glimora-svc-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::setDataDir(dir);
    engine::Prefs::close();
    engine::Settings::reload();
    engine::MainThread::clear();
    engine::Statics::resetAll();
    engine::Log::setEchoToStderr(false);
    engine::DeviceClock::simulate(*engine::LocalDateTime::parse("2020-10-20T10:00:00"), 330);
    sink = engine::Trace::addSink([this](const nlohmann::json& e) { events.push_back(e); });
  }
  void TearDown() override {
    // The sink captures this, so it must be gone before the fixture and its events are destroyed.
    engine::Trace::removeSink(sink);
    engine::MainThread::clear();
    engine::Statics::resetAll();
    engine::Settings::reload();
    engine::Log::setEchoToStderr(true);
    engine::DeviceClock::useSystemClock();
    std::filesystem::remove_all(dir);
  }

  // Stands for the frames it takes until nothing is queued for the main thread.
  void frames() {
    // The limit of 100 rounds ends the loop even when posted work keeps posting more.
    for (int i = 0; i < 100 && engine::MainThread::pendingCount() > 0; ++i)
      engine::MainThread::runPending();
  }

  std::vector<nlohmann::json> eventsOfKind(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (auto& e : events)
      if (e.value("k", "") == kind) out.push_back(e);
    return out;
  }
  bool logged(const std::string& fragment) const {
    for (auto& e : eventsOfKind("log"))
      if (e.value("text", "").find(fragment) != std::string::npos) return true;
    return false;
  }
  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path dir;
  std::vector<nlohmann::json> events;
  int sink = 0;
};

}  // namespace glimora::testing
