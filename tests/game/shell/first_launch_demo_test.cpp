// The shipped first-launch demo (what `make run` plays without a display) keeps passing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "content/Content.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora {
namespace {

TEST(FirstLaunchDemo, GoesFromAFreshInstallIntoTheGame) {
  content::registerAll();
  host::RunOptions options;
  options.dataDir = std::filesystem::temp_directory_path() /
                    ("glimora-first-launch-" + std::to_string(::getpid()));
  options.fresh = true;
  auto result = host::runScenarioFile(
      std::filesystem::path(GLIMORA_SOURCE_DIR) / "share/demo/first_launch.json", options);
  EXPECT_TRUE(result.ok) << result.error;
  std::filesystem::remove_all(*options.dataDir);
}

}  // namespace
}  // namespace glimora
