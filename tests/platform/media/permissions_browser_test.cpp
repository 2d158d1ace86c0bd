// Runtime permissions (answers scripted, waiting or fixed by the system) and the browser's
// address check.
#include <gtest/gtest.h>

#include "platform/cloud/services_test_support.h"
#include "platform/engine/Device.h"
#include "platform/media/Browser.h"
#include "platform/media/Permissions.h"

namespace glimora {
namespace {

using media::Browser;
using media::Permissions;
using media::PermissionState;

// Plays out permission requests and browser launches with scripted answers, then checks the
// outcome in three places: the callback's result, the stored state and the traced events. A
// request is answered by a script, by a presenter standing in for the system dialog, or without
// asking. Stored grants are read back through Device, which the fixture clears before each test.
// The last test sends addresses to a fake launcher that records what reaches it.
class PermissionsTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    engine::Device::clearPermissions();
  }
  // Keeps only the "answer" events, in the order traced, so other permission events such as
  // "open_settings" do not disturb the comparison.
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    for (auto& e : eventsOfKind("permission"))
      if (e["op"] == "answer") out.push_back(e["result"]);
    return out;
  }
};

TEST_F(PermissionsTest, MissingHardwareIsNeverAskedFor) {
  int shown = 0;
  // Answers on the spot, so `shown` counts how often the player was really asked.
  Permissions::setPresenter([&](const std::string&, auto answer) {
    ++shown;
    answer(PermissionState::CanAsk);
  });
  Permissions::setHardwareMissing(Permissions::MICROPHONE);
  EXPECT_TRUE(Permissions::isGranted(Permissions::MICROPHONE));
  bool granted = false;
  Permissions::request(Permissions::MICROPHONE, [&](bool g) { granted = g; });
  // The callback has already run when request() returns; nothing waits for an answer here.
  EXPECT_TRUE(granted);
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(engine::Device::hasPermission(Permissions::MICROPHONE)) << "nothing to remember";
  // Reads the newest event, so this must come before the camera request below.
  EXPECT_EQ(eventsOfKind("permission").back()["device"], "missing");
  // The camera is still asked for.
  Permissions::request(Permissions::CAMERA);
  EXPECT_EQ(shown, 1);
}

// One continuous story: each step starts from the camera state the step before left, so the steps
// cannot be reordered.
TEST_F(PermissionsTest, ARequestIsAnsweredByScriptWaitsOrIsNotAskedAgain) {
  std::vector<bool> results;
  auto record = [&](bool granted) { results.push_back(granted); };

  // Nobody has answered yet: the request waits for the player.
  Permissions::request(Permissions::CAMERA, record);
  EXPECT_TRUE(Permissions::requestPending());
  EXPECT_TRUE(results.empty());
  Permissions::request(Permissions::MICROPHONE, record);  // one system request at a time
  EXPECT_EQ(results, std::vector<bool>{false});
  Permissions::scriptAnswer(Permissions::CAMERA, PermissionState::CanAsk);
  // The first false is the microphone's immediate refusal, the second the camera's: scripting an
  // answer while a request waits settles that request at once, and CanAsk counts as not granted.
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_EQ(Permissions::state(Permissions::CAMERA), PermissionState::CanAsk);

  // An answer given in advance is used by the next request.
  Permissions::scriptAnswer(Permissions::CAMERA, PermissionState::DeniedForGood);
  Permissions::request(Permissions::CAMERA, record);
  EXPECT_TRUE(Permissions::isDeniedForGood(Permissions::CAMERA));
  // Denied for good: the system answers by itself, whatever is scripted.
  Permissions::scriptAnswer(Permissions::CAMERA, PermissionState::Granted);
  Permissions::request(Permissions::CAMERA, record);
  EXPECT_EQ(results.back(), false);

  // The settings page is the way back; a granted permission is the device's.
  Permissions::openAppSettings();
  Permissions::setState(Permissions::CAMERA, PermissionState::Granted);
  EXPECT_TRUE(engine::Device::hasPermission("camera"));
  Permissions::request(Permissions::CAMERA, record);
  EXPECT_EQ(results.back(), true);
  // Four answers for five requests: the microphone refused while the camera was pending leaves
  // none.
  EXPECT_EQ(answers(),
            (std::vector<std::string>{"denied", "denied_for_good", "denied_for_good", "granted"}));
  EXPECT_EQ(eventsOfKind("permission")[0]["name"], "camera");
  bool opened = false;
  for (auto& e : eventsOfKind("permission"))
    opened = opened || e["op"] == "open_settings";
  EXPECT_TRUE(opened);
}

// The presenter keeps the answer function instead of calling it, as a real dialog would, so the
// request finishes only when the test calls it.
TEST_F(PermissionsTest, AHostPresenterAnswersWhenNothingIsScripted) {
  std::function<void(PermissionState)> answer;
  Permissions::setPresenter([&](const std::string& name, auto a) {
    EXPECT_EQ(name, "microphone");
    answer = a;
  });
  bool granted = false;
  Permissions::request(Permissions::MICROPHONE, [&](bool g) { granted = g; });
  // Calling an empty std::function would throw, so stop here if the presenter was never reached.
  ASSERT_TRUE(answer);
  answer(PermissionState::Granted);
  EXPECT_TRUE(granted);
  EXPECT_TRUE(Permissions::isGranted(Permissions::MICROPHONE));
}

TEST_F(PermissionsTest, TheBrowserOpensOnlyWebAddresses) {
  std::vector<std::string> launched;
  // An empty string from the launcher means success; any other text is the reason it failed, as
  // the last check shows.
  Browser::setLauncher([&](const std::string& url) {
    launched.push_back(url);
    return std::string();
  });
  struct Case {
    const char* url;
    const char* refusal;  // nullptr: opened
  };
  for (const Case& c : {
           Case{"https://glimora.app/legal/tnc.html", nullptr},
           Case{"http://example.com", nullptr},
           Case{"file:///etc/passwd", "only http:// and https://"},
           Case{"javascript:alert(1)", "only http:// and https://"},
           Case{"https:///path", "names no host"},
           Case{"https://a.example/x y", "blank or a control character"},
           Case{"https://a.example/\n--help", "blank or a control character"},
           Case{"--version", "only http:// and https://"},
           Case{"", "empty"},
       }) {
    const std::size_t before = launched.size();
    const bool opened = Browser::openUrl(c.url);
    EXPECT_EQ(opened, c.refusal == nullptr) << c.url;
    // A refused address must never reach the launcher, so the list grows by one only for an opened
    // one.
    EXPECT_EQ(launched.size(), before + (opened ? 1 : 0)) << c.url;
    if (c.refusal) {
      EXPECT_TRUE(logged(c.refusal)) << c.url;
    }
  }
  auto traced = eventsOfKind("open_url");
  // Only the two accepted addresses of the nine are traced.
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[0]["url"], "https://glimora.app/legal/tnc.html");

  Browser::setLauncher([](const std::string&) { return std::string("no browser installed"); });
  EXPECT_FALSE(Browser::openUrl("https://example.com")) << "a launcher failure is not success";
  EXPECT_TRUE(logged("no browser installed"));
}

}  // namespace
}  // namespace glimora
