/*
 * Runs the burning's schedule on the device's clock. dateTimeRavan splits time into four
 * stretches: too early, counting down, burning and over, told apart by tooEarly, burning and
 * burningOver. onFirstRun reads that moment and the hour offset before it starts two tasks that
 * repeat each second, one for the counter's digits and one for the day notice and the end.
 * LookAtObject's reports reach Manage_Visibility_Timer, which starts the burning or schedules the
 * counter; in the manual view Start_Ravan_Dahan starts it instead.
 */
#include "dussehra/ManageRavanUtil.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "backend/RemoteConfigRepo.h"
#include "crackers/Burning_Effigy.h"
#include "dussehra/DateUtil.h"
#include "dussehra/LookAtObject.h"
#include "dussehra/SortMinimumDistance.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"
#include "play/GameController.h"
#include "shell/AppManager.h"
#include "video/VideoRecorder.h"

namespace glimora {
namespace {

engine::StaticsReset resetManageRavanUtil{"ManageRavanUtil",
                                          [] { ManageRavanUtil::ResetStatics(); }};

constexpr std::int64_t MILLIS_PER_MINUTE = 60'000;
constexpr const char* CHECK_DAY = "checkDay";
constexpr const char* ELAPSED = "Update_Ravan_ElapsedTime";
constexpr const char* SHOW_COUNTER = "showCounterOnDelay";

std::int64_t plusMinutes(const engine::LocalDateTime& t, double minutes) {
  return t.toMillis() + static_cast<std::int64_t>(minutes * MILLIS_PER_MINUTE);
}

void setActive(const engine::Handle<engine::SceneObject>& h, bool active) {
  if (auto* o = h.get()) o->setActive(active);
}

bool manualView() {
  const AppManager* app = AppManager::Instance.get();
  return app && app->isManualSelect_DussehraView;
}

std::string twoDigits(std::int64_t v) {
  return v <= 9 ? "0" + std::to_string(v) : std::to_string(v);
}

}  // namespace

void ManageRavanUtil::ResetStatics() {
  Instance = {};
}

void ManageRavanUtil::onFirstRun() {
  if (!Instance) Instance = handleAs<ManageRavanUtil>();
  nowTime = DateUtil::getTimeNow();
  dateTimeRavan = DateUtil::getDateTime_RavanDahan();
  if (auto* label = lbl_DussehraDay.get())
    label->setText(std::to_string(DateUtil::getDay_RavanDahan()));
  cloud::ConfigValue offset =
      cloud::RemoteConfig::defaultInstance().getValue(RemoteConfigRepo::HOUR_OFFSET_DUSSEHRA);
  // Without a default or a fetched value the configuration reads 0: keep the built-in offset.
  if (offset.source() != cloud::ValueSource::Static && std::isfinite(offset.asDouble()))
    hour_offset_dussehra = offset.asDouble();
  invokeRepeating(ELAPSED, 0.0, 1.0, [this] { Update_Ravan_ElapsedTime(); });
  invokeRepeating(CHECK_DAY, 0.0, 1.0, [this] { checkDay(); });
}

void ManageRavanUtil::onDestroyed() {
  if (Instance.get() == this) Instance = {};
}

void ManageRavanUtil::addRavan(engine::SceneObject& ravan) {
  // The order of adding matters: the values in SortMinimumDistance::indexSpawns are positions in
  // this list.
  _spawnedObjects.push_back(ravan.handle());
}

// Two lookups: currentIndexMarkerToFind picks a slot of indexSpawns, whose value picks the effigy.
// With slots {2, 0, 1} and marker 1 the value is 0, the first effigy added. No sorter, a marker
// out of range or a negative slot also gives the first. The result can be null, so callers check
// it.
engine::SceneObject* ManageRavanUtil::currentRavan() const {
  if (_spawnedObjects.empty()) return nullptr;
  int index = 0;
  if (const SortMinimumDistance* sort = SortMinimumDistance::Instance.get()) {
    if (currentIndexMarkerToFind >= 0 &&
        currentIndexMarkerToFind < static_cast<int>(sort->indexSpawns.size())) {
      index = sort->indexSpawns[static_cast<std::size_t>(currentIndexMarkerToFind)];
    }
  }
  if (index < 0) index = 0;
  if (index >= static_cast<int>(_spawnedObjects.size())) return nullptr;
  return _spawnedObjects[static_cast<std::size_t>(index)].get();
}

bool ManageRavanUtil::burningOver(const engine::LocalDateTime& now) const {
  return now.toMillis() > plusMinutes(dateTimeRavan, totalRavanDahanTime);
}

bool ManageRavanUtil::tooEarly(const engine::LocalDateTime& now) const {
  // With a 2 hour offset and a burning at 07:00, it is too early up to and including 05:00:00.000.
  return now.toMillis() <= plusMinutes(dateTimeRavan, -hour_offset_dussehra * 60.0);
}

bool ManageRavanUtil::burning(const engine::LocalDateTime& now) const {
  return now.toMillis() >= dateTimeRavan.toMillis() &&
         now.toMillis() <= plusMinutes(dateTimeRavan, totalRavanDahanTime);
}

bool ManageRavanUtil::festivalOver(const engine::LocalDateTime& now) const {
  // The closing screen is for a player who missed the burning: one started here, an effigy already
  // destroyed or the manual view rules it out.
  return burningOver(now) && !manualView() && !burningStarted_ && !Burning_Effigy::isDestroyedRavan;
}

void ManageRavanUtil::showFestivalOver() {
  setActive(Panel_FinalRavanBrustScreen, false);
  setActive(Panel_DayNotice, false);
  setActive(Panel_FestivalOver, true);
}

void ManageRavanUtil::hideCountdownPanels() {
  setActive(Panel_RavanTime, false);
  setActive(Panel_GuinessWorldInfo, false);
}

void ManageRavanUtil::Update_Ravan_ElapsedTime() {
  nowTime = DateUtil::getTimeNow();
  // Whole hours truncate toward zero; minutes and seconds are the parts within them. Once the
  // moment has passed the counter rests at zero rather than counting negative parts.
  const std::int64_t left =
      std::max<std::int64_t>(0, (dateTimeRavan.toMillis() - nowTime.toMillis()) / 1000);
  // 3725 seconds left give 1, 2 and 5, shown as 01, 02 and 05. Hours are not split into days, so
  // 90000 seconds show 25.
  const std::int64_t values[3] = {left / 3600, (left / 60) % 60, left % 60};
  engine::SceneObject* panel = Panel_RavanTime.get();
  if (!panel) return;
  for (int i = 0; i < 3 && i < panel->transform().childCount(); ++i) {
    engine::Transform* cell = panel->transform().child(i);
    if (!cell || cell->childCount() == 0) continue;
    if (auto* text = cell->child(0)->object().getComponent<ui::Text>())
      text->setText(twoDigits(values[i]));
  }
}

void ManageRavanUtil::checkDay() {
  nowTime = DateUtil::getTimeNow();
  if (burningOver(nowTime)) {
    hideCountdownPanels();
    if (festivalOver(nowTime)) showFestivalOver();
    // The rockets wait for the effigy to be destroyed and for the user's recording to end; the
    // check repeats each second until both hold, then cancels itself so that they are fired once.
    if (!VideoRecorder::isRecordingVideoStartedByUser && Burning_Effigy::isDestroyedRavan) {
      cancelInvoke(CHECK_DAY);
      if (GameController* game = GameController::Instance.get()) {
        game->FireMultiShot_Rocket(game->p_DussehraFinishRocket);
      } else {
        engine::Log::line("ManageRavanUtil: no scene controller to fire the closing rockets");
      }
    }
  } else if (tooEarly(nowTime)) {
    hideCountdownPanels();
    setActive(Panel_DayNotice, true);
  } else {
    // The notice says the day has not come; once it has, it would only cover the effigy.
    setActive(Panel_DayNotice, false);
  }
}

void ManageRavanUtil::startBurning() {
  engine::SceneObject* ravan = currentRavan();
  if (!ravan) return;
  ravan->setActive(true);
  engine::Transform* fifth = ravan->transform().child(4);
  Burning_Effigy* effigy = fifth ? fifth->object().getComponent<Burning_Effigy>() : nullptr;
  if (!effigy) {
    engine::Log::line("ManageRavanUtil: the effigy " + ravan->name() + " has no burning effect");
    return;
  }
  // Set only after the effect is found: a failed start leaves festivalOver free to report the end.
  burningStarted_ = true;
  effigy->start_Ravan_Dahan();
}

void ManageRavanUtil::Manage_Visibility_Timer(bool isRavanVisibleOnFOV) {
  nowTime = DateUtil::getTimeNow();
  LookAtObject* look = LookAtObject::Instance.get();
  if (!isRavanVisibleOnFOV) {
    // A counter scheduled during the last sighting must not appear once the effigy is out of view.
    cancelInvoke(SHOW_COUNTER);
    hideCountdownPanels();
  } else if (burningOver(nowTime)) {
    hideCountdownPanels();
  } else if (tooEarly(nowTime)) {
    hideCountdownPanels();
    setActive(Panel_DayNotice, true);
  } else if (burning(nowTime)) {
    // The flag is stored before the popup opens, so the help comes up once, not at each report in
    // the window.
    if (engine::Prefs::getInt(PREF_SEEN_RECORDING_HELP, 0) == 0) {
      engine::Prefs::setInt(PREF_SEEN_RECORDING_HELP, 1);
      if (openRecordingHelpPopup) openRecordingHelpPopup();
    }
    if (!manualView()) startBurning();
    setActive(Panel_FinalRavanBrustScreen, true);
    if (look) setActive(look->seventPM_Note, false);
    cancelInvoke(SHOW_COUNTER);
    hideCountdownPanels();
  } else if (look && !look->isSevenPMAlertVisible) {
    // Reports come once a second; this flag keeps them from scheduling the counter again until
    // LookAtObject clears it when the effigy leaves the view.
    look->isSevenPMAlertVisible = true;
    isSeen_7PM_Message_User = engine::Prefs::getInt(PREF_SEEN_7PM, 0);
    if (isSeen_7PM_Message_User == 0) {
      engine::Prefs::setInt(PREF_SEEN_7PM, 1);
      setActive(look->seventPM_Note, true);
      invoke(SHOW_COUNTER, SEVEN_PM_NOTE_DELAY, [this] { showCounterOnDelay(); });
    } else {
      invoke(SHOW_COUNTER, COUNTER_DELAY, [this] { showCounterOnDelay(); });
    }
  }
  // Runs for every report, whether or not the effigy is in view. The second branch has no upper
  // limit, so after a burning that was started here the final screen stays on.
  if (festivalOver(nowTime)) {
    showFestivalOver();
  } else if (nowTime.toMillis() >= plusMinutes(dateTimeRavan, -FINAL_QUARTER_MINUTES)) {
    setActive(Panel_FinalRavanBrustScreen, true);
    setActive(Panel_GuinessWorldInfo, false);
    visible_PLAY_and_Record();
  }
}

void ManageRavanUtil::showCounterOnDelay() {
  setActive(Panel_RavanTime, true);
  const engine::SceneObject* finalBurst = Panel_FinalRavanBrustScreen.get();
  // The information panel gives way to the final screen, as it does in Manage_Visibility_Timer.
  setActive(Panel_GuinessWorldInfo, !(finalBurst && finalBurst->activeInHierarchy()));
  if (LookAtObject* look = LookAtObject::Instance.get()) setActive(look->seventPM_Note, false);
}

void ManageRavanUtil::visible_PLAY_and_Record() {
  if (!manualView()) return;
  setActive(BT_Play_RavanAnimation, true);
  setActive(Panel_FinalRavanBrustScreen, true);
}

void ManageRavanUtil::Start_Ravan_Dahan() {
  if (auto* button = BT_Play_RavanAnimation.get()) {
    // Zero width hides the button while it stays active. visible_PLAY_and_Record activates it
    // again at later reports, which would undo a setActive(false) but leaves the scale alone.
    engine::Vec3 s = button->transform().localScale();
    s.x = 0.0f;
    button->transform().setLocalScale(s);
  }
  startBurning();
}

}  // namespace glimora
