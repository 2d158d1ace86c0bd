// Local notifications fired by the device clock, push registration and messages, and the
// dependency check.
#include <gtest/gtest.h>

#include "platform/cloud/CloudDependencies.h"
#include "platform/cloud/LocalNotifications.h"
#include "platform/cloud/PushMessaging.h"
#include "platform/cloud/services_test_support.h"

namespace glimora {
namespace {

using cloud::LocalNotifications;

class NotificationsTest : public testing::ServicesTest {};

TEST_F(NotificationsTest, LocalNotificationsFireByTheDeviceClockInTimeOrder) {
  auto later = LocalNotifications::schedule({"Later", "b", "", "", "2"}, 120);
  auto sooner = LocalNotifications::schedule({"Sooner", "a", "icon_s", "icon_l", "1"}, 60);
  auto cancelled = LocalNotifications::schedule({"Gone", "c", "", "", ""}, 30);
  ASSERT_TRUE(later && sooner && cancelled);
  EXPECT_TRUE(LocalNotifications::cancel(*cancelled));
  // The cancellation adds no event of this kind, so entries 0 to 2 are the schedules and entry 3
  // is the first firing.
  auto scheduled = eventsOfKind("notification");
  ASSERT_EQ(scheduled.size(), 3u);
  // Entry 1 is "Sooner", due 60 seconds after the clock's start at 10:00:00.
  EXPECT_EQ(scheduled[1]["at"], "2020-10-20T10:01:00.000");

  engine::DeviceClock::advance(59.9);
  // At 59.9 seconds the cancelled one would have been due since 30, so zero also proves that
  // cancel() took effect.
  EXPECT_EQ(LocalNotifications::fireDue(), 0u);
  // The phone was away for a while: both are due now and fire in their order.
  engine::DeviceClock::advance(100);
  // The clock now stands at 159.9 seconds, past both 60 and 120. "Sooner" comes first although it
  // was scheduled second.
  EXPECT_EQ(LocalNotifications::fireDue(), 2u);
  ASSERT_EQ(LocalNotifications::delivered().size(), 2u);
  EXPECT_EQ(LocalNotifications::delivered()[0].notification.title, "Sooner");
  EXPECT_EQ(LocalNotifications::delivered()[1].notification.title, "Later");
  auto fired = eventsOfKind("notification");
  EXPECT_EQ(fired[3]["op"], "fire");
  EXPECT_EQ(fired[3]["custom_data"], "1");
  EXPECT_TRUE(LocalNotifications::pending().empty());

  // A delay must be a number, not negative and not absurdly large; 1e12 seconds is over thirty
  // thousand years.
  for (double bad : {-1.0, std::nan(""), 1e12}) {
    EXPECT_FALSE(LocalNotifications::schedule({"T", "x", "", "", ""}, bad)) << bad;
  }
  EXPECT_FALSE(LocalNotifications::schedule({"", "", "", "", ""}, 5));
  EXPECT_TRUE(logged("neither title nor text"));
}

TEST_F(NotificationsTest, WaitingNotificationsSurviveARestartAndABadFileIsSetAside) {
  ASSERT_TRUE(LocalNotifications::schedule({"Dussehra", "Tomorrow", "", "", "d"}, 600));
  auto kept = LocalNotifications::schedule({"Diwali", "Soon", "s", "l", "w"}, 1200);
  ASSERT_TRUE(kept);
  LocalNotifications::reset();  // the app is closed and opened again
  ASSERT_EQ(LocalNotifications::pending().size(), 2u);
  EXPECT_EQ(LocalNotifications::pending()[1].notification.largeIcon, "l");
  auto next = LocalNotifications::schedule({"Third", "x", "", "", ""}, 60);
  ASSERT_TRUE(next);
  // The id counter has to survive the restart along with the list, or a new notification could
  // take the id of a waiting one.
  EXPECT_GT(*next, *kept) << "ids are not handed out twice";
  engine::DeviceClock::advance(700);
  // At 700 seconds "Third" (60) and "Dussehra" (600) are due, while "Diwali" (1200) keeps waiting.
  EXPECT_EQ(LocalNotifications::fireDue(), 2u);
  LocalNotifications::reset();
  EXPECT_EQ(LocalNotifications::pending().size(), 1u) << "fired ones are gone for good";

  { std::ofstream(dir / "notifications.json") << R"({"next_id": 3, "pending": [{"id": "x"}]})"; }
  // The id in the file is text, so the load refuses the file and starts with an empty list.
  LocalNotifications::reset();
  EXPECT_TRUE(LocalNotifications::pending().empty());
  EXPECT_TRUE(logged("holds a notification that is not one"));
  EXPECT_TRUE(std::filesystem::exists(dir / "notifications.json.bad"));
  // A rejected file must not block later scheduling.
  EXPECT_TRUE(LocalNotifications::schedule({"After", "x", "", "", ""}, 5));
}

TEST_F(NotificationsTest, PushRegistrationDeliversATokenThatIsNeverTraced) {
  std::string token;
  std::vector<std::string> senders;
  // The handlers write to locals of this test, and the token reaches the first one when the frames
  // run.
  auto a = cloud::PushMessaging::subscribeTokenReceived([&](const std::string& t) { token = t; });
  auto b = cloud::PushMessaging::subscribeMessageReceived(
      [&](const cloud::PushMessage& m) { senders.push_back(m.from); });
  EXPECT_TRUE(token.empty()) << "registration completes in a later frame";
  frames();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_TRUE(cloud::PushMessaging::registered());
  cloud::PushMessaging::deliver({"/topics/festival", "Tonight", "Fireworks at 7", {}});
  frames();
  EXPECT_EQ(senders, std::vector<std::string>{"/topics/festival"});
  // Searches the full text of each recorded event, so the token would be found under any key.
  for (auto& e : events)
    EXPECT_EQ(e.dump().find(token), std::string::npos) << e.dump();
  b.disconnect();
  cloud::PushMessaging::deliver({"/topics/festival", "", "", {}});
  frames();
  EXPECT_EQ(senders.size(), 1u) << "a dropped subscription hears nothing";
}

// The default answer is Available, and failNextChecks replaces it for the check that follows.
TEST_F(NotificationsTest, TheDependencyCheckReportsLaterAndCanBeMadeToFail) {
  std::vector<cloud::DependencyStatus> results;
  auto record = [&](cloud::DependencyStatus s) { results.push_back(s); };
  cloud::CloudDependencies::checkAndFixDependencies(record);
  EXPECT_TRUE(results.empty());
  frames();
  cloud::CloudDependencies::failNextChecks(cloud::DependencyStatus::UnavailableMissing);
  cloud::CloudDependencies::checkAndFixDependencies(record);
  frames();
  // Comparing the whole list checks the order and that each check reported exactly once.
  EXPECT_EQ(results,
            (std::vector<cloud::DependencyStatus>{cloud::DependencyStatus::Available,
                                                  cloud::DependencyStatus::UnavailableMissing}));
}

}  // namespace
}  // namespace glimora
