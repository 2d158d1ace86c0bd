// Costs of the cloud services on the main thread: signing and checking a session token (every
// sign-in and every renewal), recording an analytics event (file line plus trace), and the
// remote-configuration reads a feature-flag snapshot makes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "backend/RemoteConfigRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/AuthToken.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace {

using namespace glimora;

// A scratch data folder for one benchmark, removed afterwards.
struct ScratchFolder {
  // The process id in the folder name keeps two benchmark processes running at once out of each
  // other's data.
  explicit ScratchFolder(const char* name)
      : path(std::filesystem::temp_directory_path() /
             (std::string("glimora-bench-") + name + "-" + std::to_string(::getpid()))) {
    // A folder left by an earlier process with the same id goes first. The data folder is switched
    // before the settings reload and the statics reset, so neither works against the previous
    // benchmark's folder.
    std::filesystem::remove_all(path);
    engine::setDataDir(path);
    engine::Settings::reload();
    engine::Statics::resetAll();
    engine::Log::setEchoToStderr(false);
  }
  // Statics and pending main-thread work are dropped while the folder still exists; deleting it
  // comes last.
  ~ScratchFolder() {
    engine::Statics::resetAll();
    engine::MainThread::clear();
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};

void BM_SessionTokenSignAndVerify(benchmark::State& state) {
  const std::string secret(64, 'k');
  // The claims span 3,600 seconds from iat to exp. The check below passes 1603000001, one second
  // after iat, so the token is inside its lifetime whatever the machine's clock says.
  const nlohmann::json claims = {
      {"iss", "auth.glimora"},       {"sub", "u1234567890123456789012345678"},
      {"email", "asha@example.com"}, {"name", "Asha"},
      {"iat", 1603000000},           {"exp", 1603003600}};
  // One item is a sign and a verify together, so the reported rate counts pairs.
  for (auto _ : state) {
    auto token = cloud::signToken(claims, secret);
    auto check = cloud::verifyToken(token, secret, "auth.glimora", 1603000001);
    benchmark::DoNotOptimize(check);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionTokenSignAndVerify);

void BM_AnalyticsLogEvent(benchmark::State& state) {
  ScratchFolder folder("analytics");
  // Set once outside the loop, so the timing covers logEvent alone.
  cloud::Analytics::setUserId("device-1");
  for (auto _ : state) {
    bool ok = cloud::Analytics::logEvent("firework_selected",
                                         {{"type", "SingleShotSkyRocket"}, {"position", 3}});
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyticsLogEvent);

void BM_FeatureFlagSnapshot(benchmark::State& state) {
  ScratchFolder folder("flags");
  cloud::RemoteConfig::defaultInstance().setDefaults(RemoteConfigRepo::defaultValues());
  engine::Log::setEchoToStderr(false);
  for (auto _ : state) {
    // Each iteration rebuilds the flags and then reads one back, so an item is a whole snapshot
    // plus a single lookup.
    RemoteConfigRepo::setFeatureFlags();
    benchmark::DoNotOptimize(RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType::Bomb));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FeatureFlagSnapshot);

void BM_RemoteConfigRead(benchmark::State& state) {
  ScratchFolder folder("reads");
  // The instance is fetched and given its defaults before timing starts, leaving only the lookup
  // by key in the loop.
  auto& config = cloud::RemoteConfig::defaultInstance();
  config.setDefaults(RemoteConfigRepo::defaultValues());
  for (auto _ : state) {
    benchmark::DoNotOptimize(config.getDouble("low_light_value"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoteConfigRead);

}  // namespace
