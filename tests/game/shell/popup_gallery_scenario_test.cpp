// The popup gallery's scenario, run with the interface steps registered, as the game's
// scenario runner runs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "content/ui/PopupGallery.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/UiScenarioSteps.h"
#include "shell/Popup.h"

namespace glimora {
namespace {

TEST(PopupGalleryScenario, Passes) {
  ui::registerUiScenarioSteps();
  content::registerPopupGalleryScene();
  Popup::ResetStatics();
  host::RunOptions options;
  options.dataDir = std::filesystem::temp_directory_path() /
                    ("glimora-popup-gallery-" + std::to_string(::getpid()));
  options.fresh = true;
  auto result = host::runScenarioFile(
      std::filesystem::path(GLIMORA_SOURCE_DIR) / "tests/scenarios/ui_popup_gallery.json", options);
  EXPECT_TRUE(result.ok) << result.error;
  std::filesystem::remove_all(*options.dataDir);
  Popup::ResetStatics();
}

}  // namespace
}  // namespace glimora
