// A fresh embedded database per test, frames pumped by hand, and a recorder of what a live
// geo query reports, for the tests of the geo store and the live query.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/geo/BaseGeoLocationParser.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoQuery.h"
#include "platform/cloud/Database.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace glimora::geotest {

// Metres per degree along a meridian on the sphere the distance is measured on.
inline constexpr double METERS_PER_DEGREE = 12735989.3 / 2 * std::numbers::pi / 180;

inline GeoLocation north(const GeoLocation& from, double metres) {
  return GeoLocation(from.latitude + metres / METERS_PER_DEGREE, from.longitude);
}

// Along the parallel; close to `metres` away for the short distances the tests use.
inline GeoLocation east(const GeoLocation& from, double metres) {
  double perDegree = METERS_PER_DEGREE * std::cos(from.latitude * std::numbers::pi / 180);
  return GeoLocation(from.latitude, from.longitude + metres / perDegree);
}

// Counts the entries the store reads, through the parser every store uses.
class CountingParser : public BaseGeoLocationParser {
 public:
  GeoLocation parse(const cloud::DataSnapshot& snapshot) override {
    ++parsed;
    return BaseGeoLocationParser::parse(snapshot);
  }
  int parsed = 0;
};

// What a query told its listeners, one line each: "entered k", "moved k", "exited k", "ready".
struct Recorder {
  std::vector<std::string> events;

  void attach(GeoQuery& query) {
    query.keyEnteredListeners().subscribe(
        [this](const std::string& key, const GeoLocation&) { events.push_back("entered " + key); });
    query.keyMovedListeners().subscribe(
        [this](const std::string& key, const GeoLocation&) { events.push_back("moved " + key); });
    query.keyExitedListeners().subscribe(
        [this](const std::string& key) { events.push_back("exited " + key); });
    query.geoQueryReadyListeners().subscribe([this] { events.push_back("ready"); });
  }
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

class GeoStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("glimora-geostore-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    engine::setDataDir(dir);
    engine::Settings::reload();
    engine::MainThread::clear();
    engine::Statics::resetAll();
    engine::Log::setEchoToStderr(false);
    auto opened = cloud::Database::getInstance("embedded:geostore");
    ASSERT_TRUE(opened.isOk()) << opened.message();
    db = *opened;
    store = db->getReference("fireworks_geo_fire/ttnf");
  }

  void TearDown() override {
    db.reset();
    cloud::Database::closeAll();
    engine::MainThread::clear();
    engine::Statics::resetAll();
    engine::Log::setEchoToStderr(true);
    std::filesystem::remove_all(dir);
  }

  // Frames until nothing is queued for the main thread: every event of the writes made so far
  // has been delivered, and every read they caused has answered.
  void frames() {
    for (int i = 0; i < 100 && engine::MainThread::pendingCount() > 0; ++i)
      engine::MainThread::runPending();
  }

  // Frames until `done` holds, for what waits on the disk (write completions); a few seconds
  // at most.
  template <class Fn>
  void framesUntil(Fn done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      engine::MainThread::runPending();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
  }

  // Writes `value` as another player's client would.
  void writeRaw(const std::string& key, const nlohmann::json& value) {
    auto status = cloud::Database::writeAsOtherClient(db->address(),
                                                      store.child(key).path().toString(), value);
    ASSERT_TRUE(status.isOk()) << status.message();
  }

  std::size_t listenerCount() const { return db->engine()->listenerCount(); }

  std::filesystem::path dir;
  std::shared_ptr<cloud::Database> db;
  cloud::DatabaseReference store;
};

}  // namespace glimora::geotest
