// The effigy's schedule in the Dussehra scene: the festival day counter, the countdown to the
// burning, the one-time evening alert, the one-time recording hint, the automatic start of the
// burning at the scheduled moment, the play button of the manual view, and the hand-over to the
// closing rockets once the effigy has burnt down.
//
// With B the burning time, N the device's local time, H the offset in hours and D the length
// of the burning in minutes: N <= B - H h shows the day notice; B - H h < N < B the countdown
// while the effigy is in view; N >= B - 15 min the final-burst panel; B <= N <= B + D the burning
// (started by itself in view, unless the player chose the view by hand); N > B + D the closing
// rockets once the effigy has collapsed and no recording by the player is running.
//
// The game screen's panels (day notice, final burst, play button) and its recording hint are
// wired by the scene. `Instance` is the first one that starts. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"

namespace glimora {

class ManageRavanUtil : public engine::Component {
 public:
  static constexpr double DEFAULT_HOUR_OFFSET = 43.0;
  // The burning lasts 2.13333 minutes, the single-precision value widened.
  static constexpr double TOTAL_RAVAN_DAHAN_MINUTES = static_cast<double>(2.13333f);
  static constexpr double FINAL_QUARTER_MINUTES = 15.0;
  static constexpr double SEVEN_PM_NOTE_DELAY = 3.0;  // seconds, on the first sighting
  static constexpr double COUNTER_DELAY = 0.25;       // seconds, on later sightings
  static constexpr const char* PREF_SEEN_7PM = "pp_seen_7pm_message";
  static constexpr const char* PREF_SEEN_RECORDING_HELP = "SEEN_DUSSEHRA_RECORDING_HELP";

  static inline engine::Handle<ManageRavanUtil> Instance;

  engine::Handle<engine::SceneObject> arMainCamera;
  std::vector<engine::Handle<engine::SceneObject>> _spawnedObjects;
  bool isSortingMinimumDistanceCompleted = false;
  int currentIndexMarkerToFind = 0;
  engine::Handle<ui::Text> lbl_RavanCount;
  engine::Handle<ui::Text> lbl_DussehraDay;
  // Three children (hours, minutes, seconds), each with its text label as its first child.
  engine::Handle<engine::SceneObject> Panel_RavanTime;
  engine::Handle<engine::SceneObject> Panel_GuinessWorldInfo;
  engine::LocalDateTime dateTimeRavan;
  engine::LocalDateTime nowTime;
  double hour_offset_dussehra = DEFAULT_HOUR_OFFSET;
  double totalRavanDahanTime = TOTAL_RAVAN_DAHAN_MINUTES;
  int isSeen_7PM_Message_User = 0;

  // The game screen's parts this schedule switches (wired by the scene).
  engine::Handle<engine::SceneObject> Panel_DayNotice;
  // Says the festival is over: shown instead of the final-burst panel ("Watch Ravana burn!")
  // once the burning time has passed without a burning, where nothing would burn any more (the
  // automatic view; the manual view has its play button).
  engine::Handle<engine::SceneObject> Panel_FestivalOver;
  engine::Handle<engine::SceneObject> Panel_FinalRavanBrustScreen;
  engine::Handle<engine::SceneObject> BT_Play_RavanAnimation;
  // Shows "Tap to record and share" (the game screen's OpenRecordingHelpPopup).
  std::function<void()> openRecordingHelpPopup;

  void addRavan(engine::SceneObject& ravan);
  // The effigy the player is shown (none before one is placed).
  engine::SceneObject* currentRavan() const;
  void Manage_Visibility_Timer(bool isRavanVisibleOnFOV);
  void checkDay();
  void Update_Ravan_ElapsedTime();
  void showCounterOnDelay();
  void visible_PLAY_and_Record();
  void Start_Ravan_Dahan();

  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onDestroyed() override;

 private:
  bool burningOver(const engine::LocalDateTime& now) const;
  bool tooEarly(const engine::LocalDateTime& now) const;
  bool burning(const engine::LocalDateTime& now) const;
  // Past the burning with no burning started in this visit, in the automatic view.
  bool festivalOver(const engine::LocalDateTime& now) const;
  void showFestivalOver();
  void startBurning();
  bool burningStarted_ = false;
  void hideCountdownPanels();
};

}  // namespace glimora
