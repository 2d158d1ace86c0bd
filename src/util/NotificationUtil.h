// Local notifications: a wrapper, kept alive across scene loads, that schedules notifications
// through the device's local-notification service. The game itself schedules none; a screen
// control may call `SendNotification`.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace glimora {

// A date and a time entered as three numbers each: (day, month, year) and (hour, minute,
// second).
struct DateTimeInspector {
  engine::Vec3 dateInspector{0.0f};
  engine::Vec3 timeInspector{0.0f};
};

struct Notification_Event_Data {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  std::string customData;
  DateTimeInspector dateInspector1;
};

class NotificationUtil : public engine::Component {
 public:
  static constexpr const char* SAMPLE_TITLE = "Game Title";
  static constexpr const char* SAMPLE_TEXT = "Notification body";
  static constexpr const char* SAMPLE_CUSTOM_DATA = "glimora_sample_notification";

  static inline engine::Handle<NotificationUtil> Instance;

  std::string openText;
  std::vector<Notification_Event_Data> notification_Event_Datas;

  // Schedules one notification `timeDelayFromNow` seconds ahead; false (logged) when the
  // service refuses it.
  bool Set_All_Notifications(const std::string& title, const std::string& text,
                             double timeDelayFromNow, const std::string& smallIcon,
                             const std::string& largeIcon, const std::string& customData);
  // True when the device clock is still earlier than `time`; the false case is logged.
  bool checkNotificationTime(const engine::LocalDateTime& time);
  // A fixed sample notification one minute ahead.
  void SendNotification();

  static void ResetStatics();

 protected:
  void onCreated() override;
};

}  // namespace glimora
