// What a computer adds as the game's device: permissions remembered in the data folder across
// restarts, and no location source.
#include <gtest/gtest.h>

#include "platform/cloud/services_test_support.h"
#include "platform/engine/Device.h"
#include "platform/host/desktop/DesktopServices.h"
#include "platform/location/LocationProvider.h"
#include "platform/media/Permissions.h"

namespace glimora::host {
namespace {

using media::Permissions;
using media::PermissionState;

// The tests script the user's answers, request permissions, and then read back both the permission
// states and the JSON file in the data folder. restart() drops what the process holds in memory,
// so an answer that is still there afterwards must have come from `file`.
class RememberedPermissionsTest : public glimora::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // Permissions are held behind static calls, so answers from an earlier test in the same
    // process could otherwise leak into this one.
    engine::Device::clearPermissions();
    file = dir / PERMISSIONS_FILE;
  }
  // A new process on the same data folder: nothing but the file carries over.
  void restart() {
    engine::Statics::resetAll();
    engine::Device::clearPermissions();
    installDesktopDevice();
  }
  std::filesystem::path file;
};

TEST_F(RememberedPermissionsTest, AnswersSurviveARestartOnTheSameDataFolder) {
  installDesktopDevice();
  EXPECT_FALSE(location::LocationProvider::hasSource());
  EXPECT_FALSE(Permissions::isGranted(Permissions::CAMERA));
  Permissions::scriptAnswer(Permissions::CAMERA, PermissionState::Granted);
  Permissions::scriptAnswer(Permissions::MICROPHONE, PermissionState::DeniedForGood);
  Permissions::request(Permissions::CAMERA);
  Permissions::request(Permissions::MICROPHONE);
  // The mask leaves the nine read, write and execute bits, so equality means exactly 0600: group
  // and others get nothing.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  restart();
  EXPECT_TRUE(Permissions::isGranted(Permissions::CAMERA));
  EXPECT_TRUE(Permissions::isDeniedForGood(Permissions::MICROPHONE));
  // The settings page gives the microphone back to "ask": nothing stays stored for it.
  Permissions::setState(Permissions::MICROPHONE, PermissionState::CanAsk);
  // Comparing the whole object proves the microphone's key is gone, not merely stored with another
  // value.
  EXPECT_EQ(nlohmann::json::parse(readFile(file)), (nlohmann::json{{"camera", "granted"}}));

  restart();
  EXPECT_TRUE(Permissions::isGranted(Permissions::CAMERA));
  // isGranted() would be false for a lasting denial too; only the exact state tells the two apart.
  EXPECT_EQ(Permissions::state(Permissions::MICROPHONE), PermissionState::CanAsk);
}

TEST_F(RememberedPermissionsTest, AnUnusableFileIsSetAsideAndEverythingIsAskedAgain) {
  // This is valid JSON, but 7 is a number where a state's name belongs, so only that entry is
  // dropped.
  writeFile(file, R"({"camera": "granted", "microphone": 7})");
  installDesktopDevice();
  EXPECT_TRUE(Permissions::isGranted(Permissions::CAMERA)) << "the sound entry still counts";
  EXPECT_FALSE(Permissions::isGranted(Permissions::MICROPHONE));
  EXPECT_TRUE(logged("\"microphone\" has no usable state"));

  // Cut off after the key, this does not parse at all, so no entry can be kept.
  writeFile(file, "{\"camera\": ");
  restart();
  EXPECT_FALSE(Permissions::isGranted(Permissions::CAMERA));
  EXPECT_EQ(readFile(dir / (std::string(PERMISSIONS_FILE) + ".rejected")), "{\"camera\": ");
  EXPECT_TRUE(logged("every permission will be asked again"));
  Permissions::scriptAnswer(Permissions::CAMERA, PermissionState::Granted);
  Permissions::request(Permissions::CAMERA);
  // A new answer is stored under the usual name again, after the broken content moved to the
  // ".rejected" file.
  EXPECT_EQ(nlohmann::json::parse(readFile(file)), (nlohmann::json{{"camera", "granted"}}));
}

}  // namespace
}  // namespace glimora::host
