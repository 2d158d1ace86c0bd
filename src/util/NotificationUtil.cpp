/*
 * Schedules local notifications through the device service and keeps one component reachable
 * through the static Instance. onCreated claims that slot, ResetStatics empties it, and
 * SendNotification passes fixed sample values to Set_All_Notifications.
 */
#include "util/NotificationUtil.h"

#include "platform/cloud/LocalNotifications.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {

engine::StaticsReset resetNotificationUtil{"NotificationUtil",
                                           [] { NotificationUtil::ResetStatics(); }};

constexpr double SAMPLE_DELAY_SECONDS = 60.0;

}  // namespace

void NotificationUtil::ResetStatics() {
  Instance = {};
}

void NotificationUtil::onCreated() {
  object().keepOnSceneLoad();
  // The first live component keeps the slot; a later one is also kept across scene loads but does
  // not replace it.
  if (!Instance) Instance = handleAs<NotificationUtil>();
}

bool NotificationUtil::Set_All_Notifications(const std::string& title, const std::string& text,
                                             double timeDelayFromNow, const std::string& smallIcon,
                                             const std::string& largeIcon,
                                             const std::string& customData) {
  cloud::LocalNotification n{title, text, smallIcon, largeIcon, customData};
  // The service's optional result is reduced to whether it holds a value.
  return cloud::LocalNotifications::schedule(n, timeDelayFromNow).has_value();
}

bool NotificationUtil::checkNotificationTime(const engine::LocalDateTime& time) {
  const engine::LocalDateTime now = engine::DeviceClock::now();
  // The comparison is strict, so a time equal to now counts as passed.
  if (now < time) return true;
  engine::Log::line("the notification time " + time.toString() + " has passed (now " +
                    now.toString() + ")");
  return false;
}

void NotificationUtil::SendNotification() {
  Set_All_Notifications(SAMPLE_TITLE, SAMPLE_TEXT, SAMPLE_DELAY_SECONDS, "", "",
                        SAMPLE_CUSTOM_DATA);
}

}  // namespace glimora
