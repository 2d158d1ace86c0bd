// The effigy's schedule: the phases around the burning time B (day notice, countdown, final
// quarter hour, burning, over) with the offset H and the burning length D, the countdown labels,
// the festival day counter, the evening note's delays and the manual view's play button.
#include <gtest/gtest.h>

#include <string>

#include "content/DussehraScene.h"
#include "crackers/Burning_Effigy.h"
#include "dussehra/DateUtil.h"
#include "dussehra/LookAtObject.h"
#include "dussehra/ManageRavanUtil.h"
#include "platform/engine/Engine.h"
#include "platform/fx/ClipSynth.h"
#include "platform/ui/Text.h"
#include "shell/AppManager.h"
#include "video/VideoRecorder.h"

namespace glimora {
namespace {

using engine::LocalDateTime;
using engine::SceneObject;

// B is the default burning time: 2020-10-25 07:00 on the device's clock.
LocalDateTime at(const char* text) {
  return *LocalDateTime::parse(text);
}

struct ScheduleTest : ::testing::Test {
  struct CleanSlate {
    CleanSlate() {
      engine::Statics::resetAll();
      engine::Log::setEchoToStderr(false);
      engine::DeviceClock::simulate(at("2020-10-24T12:00:00"), 330);
      engine::Prefs::deleteAll();
      fx::registerDefaultClips();
      content::registerDussehraScene();
    }
    ~CleanSlate() { engine::Log::setEchoToStderr(true); }
  } cleanSlate;
  engine::Scene scene;
  SceneObject& dayNotice = panel("Panel_DayNotice");
  SceneObject& finalBurst = panel("Panel_FinalRavanBrustScreen");
  SceneObject& play = panel("BT_Play_RavanAnimation");
  SceneObject& countdown = countdownPanel();
  SceneObject& guinness = panel("Panel_GuinessWorldInfo");
  SceneObject& note = panel("seventPM_Note");
  SceneObject& ravan = scene.instantiate(content::ravanaTemplate());
  ManageRavanUtil& manage = scene.createObject("Dussehra").addComponent<ManageRavanUtil>();
  LookAtObject& look = scene.createObject("Viewer").addComponent<LookAtObject>();
  int recordingHints = 0;

  ScheduleTest() {
    manage.Panel_DayNotice = dayNotice.handle();
    manage.Panel_FinalRavanBrustScreen = finalBurst.handle();
    manage.BT_Play_RavanAnimation = play.handle();
    manage.Panel_RavanTime = countdown.handle();
    manage.Panel_GuinessWorldInfo = guinness.handle();
    manage.openRecordingHelpPopup = [this] { ++recordingHints; };
    look.seventPM_Note = note.handle();
    manage.addRavan(ravan);
    scene.tick(1.0f / 60.0f);  // first runs: B is read, the checks are scheduled
    look.cancelInvoke();       // the view is given by each test, not by a camera
  }

  SceneObject& panel(const char* name) {
    auto& p = scene.createObject(name);
    p.setActive(false);
    return p;
  }
  SceneObject& countdownPanel() {
    auto& p = panel("Panel_RavanTime");
    for (const char* cell : {"Hours", "Minutes", "Seconds"}) {
      auto& c = scene.createObject(cell, &p.transform());
      scene.createObject("Value", &c.transform()).addComponent<ui::Text>();
    }
    return p;
  }
  std::string counter(int cell) const {
    return countdown.transform().child(cell)->child(0)->object().getComponent<ui::Text>()->text();
  }
  Burning_Effigy& burning() const {
    return *ravan.transform().child(4)->object().getComponent<Burning_Effigy>();
  }
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i)
      scene.tick(1.0f / 60.0f);
  }
};

TEST(DateUtilTest, FestivalDayCountsWholeDaysToTheBurning) {
  engine::Statics::resetAll();
  struct Case {
    const char* now;
    int day;
  } cases[] = {{"2020-10-25T06:00:00", 10},   // the burning day
               {"2020-10-21T20:00:00", 7},    // three days and some hours before
               {"2020-10-26T08:00:00", 11},   // a full day after
               {"2020-10-24T07:00:01", 10}};  // less than a whole day before
  for (const Case& c : cases) {
    engine::DeviceClock::simulate(at(c.now), 330);
    EXPECT_EQ(DateUtil::getDay_RavanDahan(), c.day) << c.now;
  }
  engine::DeviceClock::simulate(at("2020-10-22T12:00:00"), 330);
  EXPECT_EQ(DateUtil::GetDussehraDay(), 2);
}

// One phase check with the effigy in view, at times around B with H = 43 h and D = 2.13333 min.
TEST(SchedulePhasesTest, PhasesAroundTheBurningTime) {
  struct Case {
    const char* now;
    bool dayNotice, finalBurst, burns, over;
  } cases[] = {
      {"2020-10-23T11:59:00", true, false, false, false},   // B - 43 h - 1 min: too early
      {"2020-10-23T12:01:00", false, false, false, false},  // B - 43 h + 1 min: countdown
      {"2020-10-25T06:44:59", false, false, false, false},  // before the final quarter hour
      {"2020-10-25T06:50:00", false, true, false, false},   // B - 10 min
      {"2020-10-25T07:01:00", false, true, true, false},    // B + 1 min: burning
      {"2020-10-25T07:02:07", false, true, true, false},    // B + 127 s, still within D
      // B + 3 min: no automatic start any more, so no promise of a burning: the festival is
      // over.
      {"2020-10-25T07:03:00", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    engine::Statics::resetAll();
    engine::Prefs::deleteAll();
    engine::Log::setEchoToStderr(false);
    engine::DeviceClock::simulate(at(c.now), 330);
    fx::registerDefaultClips();
    content::registerDussehraScene();
    engine::Scene s;
    auto& notice = s.createObject("Panel_DayNotice");
    notice.setActive(false);
    auto& final = s.createObject("Panel_FinalRavanBrustScreen");
    final.setActive(false);
    auto& over = s.createObject("Panel_FestivalOver");
    over.setActive(false);
    auto& r = s.instantiate(content::ravanaTemplate());
    auto& m = s.createObject("Dussehra").addComponent<ManageRavanUtil>();
    m.Panel_DayNotice = notice.handle();
    m.Panel_FinalRavanBrustScreen = final.handle();
    m.Panel_FestivalOver = over.handle();
    m.addRavan(r);
    s.createObject("Viewer").addComponent<LookAtObject>();
    s.tick(1.0f / 60.0f);
    m.Manage_Visibility_Timer(true);
    EXPECT_EQ(notice.activeSelf(), c.dayNotice);
    EXPECT_EQ(final.activeSelf(), c.finalBurst);
    EXPECT_EQ(over.activeSelf(), c.over);
    EXPECT_EQ(r.transform()
                  .child(4)
                  ->object()
                  .getComponent<Burning_Effigy>()
                  ->isAnimation_RavanDahan_Started,
              c.burns);
  }
  engine::Log::setEchoToStderr(true);
}

TEST_F(ScheduleTest, DayNoticeShowsOnlyBeforeTheCountdownStarts) {
  engine::DeviceClock::set(at("2020-10-23T11:00:00"));
  manage.checkDay();
  EXPECT_TRUE(dayNotice.activeSelf());
  EXPECT_FALSE(countdown.activeSelf());
  engine::DeviceClock::set(at("2020-10-23T12:00:01"));
  manage.checkDay();
  EXPECT_FALSE(dayNotice.activeSelf()) << "it would cover the effigy once the day has come";
}

TEST_F(ScheduleTest, CountdownShowsWholeHoursMinutesAndSecondsLeft) {
  // B - 43 h + 1 min, with B at 07:00: 42 h 59 min left.
  engine::DeviceClock::set(at("2020-10-23T12:01:00"));
  manage.Update_Ravan_ElapsedTime();
  EXPECT_EQ(counter(0), "42");
  EXPECT_EQ(counter(1), "59");
  EXPECT_EQ(counter(2), "00");
  engine::DeviceClock::set(at("2020-10-25T06:50:51"));
  manage.Update_Ravan_ElapsedTime();
  EXPECT_EQ(counter(0), "00");
  EXPECT_EQ(counter(1), "09");
  EXPECT_EQ(counter(2), "09");
  // Past the moment it rests at zero instead of counting negative parts.
  engine::DeviceClock::set(at("2020-10-25T07:00:30"));
  manage.Update_Ravan_ElapsedTime();
  EXPECT_EQ(counter(1), "00");
  EXPECT_EQ(counter(2), "00");
}

TEST_F(ScheduleTest, EveningNoteShowsThreeSecondsOnFirstSightThenTheCounterComesQuicker) {
  engine::DeviceClock::set(at("2020-10-24T18:00:00"));
  manage.Manage_Visibility_Timer(true);
  EXPECT_TRUE(note.activeSelf());
  EXPECT_EQ(engine::Prefs::getInt(ManageRavanUtil::PREF_SEEN_7PM), 1);
  run(2.9);
  EXPECT_FALSE(countdown.activeSelf());
  run(0.2);
  EXPECT_TRUE(countdown.activeSelf());
  EXPECT_TRUE(guinness.activeSelf());
  EXPECT_FALSE(note.activeSelf());
  // The effigy leaves the view: the counter goes; on its return it is back after 0.25 s.
  look.isSevenPMAlertVisible = false;
  manage.Manage_Visibility_Timer(false);
  EXPECT_FALSE(countdown.activeSelf());
  manage.Manage_Visibility_Timer(true);
  EXPECT_FALSE(note.activeSelf());
  run(0.3);
  EXPECT_TRUE(countdown.activeSelf());
}

TEST_F(ScheduleTest, FinalQuarterHidesTheRecordPanelButKeepsTheCounter) {
  engine::DeviceClock::set(at("2020-10-25T06:50:00"));
  engine::Prefs::setInt(ManageRavanUtil::PREF_SEEN_7PM, 1);
  manage.Manage_Visibility_Timer(true);
  run(0.5);
  EXPECT_TRUE(finalBurst.activeSelf());
  EXPECT_TRUE(countdown.activeSelf());
  EXPECT_FALSE(guinness.activeSelf());
}

TEST_F(ScheduleTest, BurningStartsOnceAndTheRecordingHintShowsOnceEver) {
  engine::DeviceClock::set(at("2020-10-25T07:01:00"));
  manage.Manage_Visibility_Timer(true);
  manage.Manage_Visibility_Timer(true);
  EXPECT_TRUE(burning().isAnimation_RavanDahan_Started);
  EXPECT_EQ(recordingHints, 1);
  EXPECT_EQ(engine::Prefs::getInt(ManageRavanUtil::PREF_SEEN_RECORDING_HELP), 1);
  EXPECT_FALSE(countdown.activeSelf());
}

TEST_F(ScheduleTest, ManualViewWaitsForThePlayButton) {
  auto& app = scene.createObject("App").addComponent<AppManager>();
  app.isManualSelect_DussehraView = true;
  engine::DeviceClock::set(at("2020-10-25T06:50:00"));
  manage.Manage_Visibility_Timer(true);
  EXPECT_TRUE(play.activeSelf());
  engine::DeviceClock::set(at("2020-10-25T07:01:00"));
  manage.Manage_Visibility_Timer(true);
  EXPECT_FALSE(burning().isAnimation_RavanDahan_Started);
  manage.Start_Ravan_Dahan();
  EXPECT_TRUE(burning().isAnimation_RavanDahan_Started);
  EXPECT_EQ(play.transform().localScale().x, 0.0f);
  EXPECT_EQ(play.transform().localScale().y, 1.0f);
}

TEST_F(ScheduleTest, ClosingRocketsWaitForTheCollapseAndForTheRecordingToEnd) {
  engine::DeviceClock::set(at("2020-10-25T07:03:00"));
  run(1.1);
  EXPECT_TRUE(manage.isInvoking("checkDay")) << "no collapse yet";
  EXPECT_FALSE(countdown.activeSelf());
  Burning_Effigy::isDestroyedRavan = true;
  VideoRecorder::isRecordingVideoStartedByUser = true;
  run(2.0);
  EXPECT_TRUE(manage.isInvoking("checkDay")) << "the player is still recording";
  VideoRecorder::isRecordingVideoStartedByUser = false;
  run(1.0);
  // Without a scene controller nothing launches, but the checks have handed over.
  EXPECT_FALSE(manage.isInvoking("checkDay"));
}

}  // namespace
}  // namespace glimora
