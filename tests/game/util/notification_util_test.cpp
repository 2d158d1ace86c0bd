// The notification wrapper and the push registration, on the headless host's clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/cloud/LocalNotifications.h"
#include "platform/cloud/PushMessaging.h"
#include "platform/engine/Engine.h"
#include "platform/host/headless/HeadlessHost.h"
#include "util/NotificationUtil.h"
#include "util/PushCloudMessagingController.h"

namespace glimora {
namespace {

// Runs both notification components inside a headless host and reads the results from the host's
// event list. Scene 61 creates the components and scene 62 is empty, so loading 62 shows what
// survives a scene change. Time passes only when a test advances it, which makes the delays exact.
class NotificationUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's data.
    dir = std::filesystem::temp_directory_path() / ("glimora-notify-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    host::HeadlessHost::Options o;
    o.dataDir = dir;
    host = std::make_unique<host::HeadlessHost>(o);
    engine::SceneRegistry::add(61, "NotifyHome", [](engine::Scene& s) {
      s.createObject("Notifications").addComponent<NotificationUtil>();
      s.createObject("Push").addComponent<PushCloudMessagingController>();
    });
    engine::SceneRegistry::add(62, "NotifyGame", [](engine::Scene&) {});
    host->scene().loadScene(61);
  }
  void TearDown() override {
    // The host goes first, as it works in the directory that is deleted next.
    host.reset();
    std::filesystem::remove_all(dir);
  }
  std::vector<nlohmann::json> ofKind(const std::string& kind, const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (auto& e : host->events())
      if (e.value("k", "") == kind && e.value("op", "") == op) out.push_back(e);
    return out;
  }
  bool logged(const std::string& text) const {
    for (auto& e : host->events())
      if (e.value("k", "") == "log" && e.value("text", "").find(text) != std::string::npos)
        return true;
    return false;
  }

  std::filesystem::path dir;
  std::unique_ptr<host::HeadlessHost> host;
};

TEST_F(NotificationUtilTest, ItOutlivesScenesAndFiresWhatItSchedulesByTheDeviceClock) {
  host->frame();
  ASSERT_TRUE(NotificationUtil::Instance);
  host->scene().loadScene(62);
  host->frame();
  NotificationUtil* util = NotificationUtil::Instance.get();
  ASSERT_NE(util, nullptr) << "kept across the scene load";

  // Schedules the sample notification, which is still pending when the first check below finds a
  // single one fired.
  util->SendNotification();
  EXPECT_TRUE(
      util->Set_All_Notifications("Diwali", "Tonight at 7", 2.0, "ic_small", "ic_large", "diwali"));
  // A negative delay is refused, and nothing titled "Bad" fires later.
  EXPECT_FALSE(util->Set_All_Notifications("Bad", "delay", -1.0, "", "", ""));
  host->advance(2.1);
  auto fired = ofKind("notification", "fire");
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0]["title"], "Diwali");
  EXPECT_EQ(fired[0]["custom_data"], "diwali");
  // The sample waits its minute on the device clock, however the clock gets there.
  engine::DeviceClock::advance(58.0);
  // 2.1 s and 58 s add up to 60.1 s, just past the minute. Moving the clock fires nothing here
  // until a frame runs.
  host->frame();
  fired = ofKind("notification", "fire");
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1]["title"], "Game Title");
  EXPECT_EQ(fired[1]["text"], "Notification body");

  const auto now = engine::DeviceClock::now();
  // One millisecond ahead is still accepted, while the present moment already counts as passed.
  EXPECT_TRUE(util->checkNotificationTime(engine::LocalDateTime::fromMillis(now.toMillis() + 1)));
  EXPECT_FALSE(util->checkNotificationTime(now));
  EXPECT_TRUE(logged("has passed"));
}

TEST_F(NotificationUtilTest, PushRegistersFiveSecondsInAndLogsOnlyTheSender) {
  host->advance(4.9);
  EXPECT_FALSE(cloud::PushMessaging::registered());
  // 4.9 s and 0.2 s bracket the five-second delay.
  host->advance(0.2);
  EXPECT_TRUE(cloud::PushMessaging::registered());
  EXPECT_EQ(ofKind("notification", "push_registered").size(), 1u);

  // The subscriptions last beyond the home scene.
  host->scene().loadScene(62);
  host->frame();
  // Delivered while the empty scene is loaded, so the log entry must come from a subscription that
  // outlived scene 61.
  cloud::PushMessaging::deliver({"/topics/festival", "Tonight", "Fireworks", {}});
  host->frame();
  EXPECT_TRUE(logged("Received a new message from: /topics/festival"));
}

}  // namespace
}  // namespace glimora
