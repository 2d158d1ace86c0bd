/*
 * Runs each recording as one routine steered by a single flag, `pressed`. A tap that passes the
 * checks in `OnTap` either starts `recordingRoutine`, which raises the flag, or lowers it; the
 * routine sees the change when it next resumes and does the ending itself. `MaxRecordingTime` is
 * read afresh every frame, so the bus handlers can move the limit of a running recording.
 */
#include "video/VideoRecordButton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backend/RemoteConfigRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Time.h"
#include "platform/media/Permissions.h"
#include "platform/ui/Button.h"
#include "play/ARFireworksManager.h"
#include "video/VideoRecorder.h"
#include "video/VideoRecorderUI.h"

namespace glimora {

// Minutes are not folded into hours: 75 gives "01:15", 3600 gives "60:00". A negative count reads
// "00:00", and the largest int, "35791394:07", still fits the buffer.
std::string VideoRecordButton::ElapsedLabel(int seconds) {
  seconds = std::max(seconds, 0);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

void VideoRecordButton::onCreated() {
  MaxRecordingTime = DEFAULT_MAX_RECORDING_TIME;
  if (auto* b = object().getComponent<ui::Button>()) {
    // The button keeps this listener, so it captures a handle instead of `this` and checks it on
    // each tap.
    auto self = handleAs<VideoRecordButton>();
    b->addListener([self] {
      if (VideoRecordButton* me = self.get()) me->OnTap();
    });
  }
  // Bus subscriptions bound to this component hear only while it is enabled.
  listen<std::string>("fire_show_started", [this](const std::string&) {
    MaxRecordingTime = FIRE_SHOW_MAX_RECORDING_TIME;
  });
  listen<std::string>("fire_show_removed", [this](const std::string&) {
    MaxRecordingTime = DEFAULT_MAX_RECORDING_TIME;
  });
}

void VideoRecordButton::onEnabled() {
  MaxRecordingTime = static_cast<float>(
      cloud::RemoteConfig::defaultInstance().getDouble(RemoteConfigRepo::MAX_RECORDING_TIME));
  // Written as a negated comparison so that NaN is caught too; an infinite limit would keep
  // progress at 0.
  if (!(MaxRecordingTime > 0.0f) || !std::isfinite(MaxRecordingTime)) {
    // A limit of zero or less would stop every recording in its first frame.
    MaxRecordingTime = DEFAULT_MAX_RECORDING_TIME;
  }
}

void VideoRecordButton::OnCarouselSelection() {
  using P = ItemData::Placement;
  P placement = ARFireworksManager::ActiveFireworkPlacementType;
  // Assigned afresh on each selection, so what `OnObjectPlacedOnGround` allowed lasts only until
  // the carousel settles again.
  VideoRecorderUI::isRecordingEnabled =
      placement == P::Air || placement == P::GroundToAir ||
      ARFireworksManager::activeFireworksType == ARFireworksType::Rangoli;
}

void VideoRecordButton::OnObjectPlacedOnGround() {
  VideoRecorderUI::isRecordingEnabled = true;
}

void VideoRecordButton::OnTap() {
  if (!media::Permissions::isGranted(media::Permissions::MICROPHONE)) {
    // The first tap asks; the answer, when it allows, carries on with this tap.
    if (media::Permissions::requestPending()) return;
    auto self = handleAs<VideoRecordButton>();
    media::Permissions::request(media::Permissions::MICROPHONE, [self](bool granted) {
      VideoRecordButton* me = self.get();
      // The answer comes later, when the component may be gone or disabled.
      if (granted && me && me->isActiveAndEnabled()) me->OnTap();
    });
    return;
  }
  if (!VideoRecorderUI::isRecordingEnabled) return;
  if (!pressed) {
    startRoutine("recording", recordingRoutine());
    return;
  }
  cloud::Analytics::logEvent("video_recording_stopped");
  pressed = false;
}

engine::Routine VideoRecordButton::recordingRoutine() {
  pressed = true;
  co_await engine::wait(ARMING_SECONDS);
  // Leaving here raises neither event, so `onTouchDown` and `onTouchUp` stay paired.
  if (!pressed) co_return;

  onTouchDown.raise();
  const double start = engine::Time::time();
  if (ui::Image* icon = recordIconImage.get()) icon->object().setActive(false);
  cloud::Analytics::logEvent("video_recording_started");

  double progress = 0.0;
  while (pressed) {
    const double elapsed = engine::Time::time() - start;
    // At 15 s of 60 the ring is at 0.25 and the face at 0.75. If the limit drops from 120 to 60 at
    // 90 s, progress jumps from 0.75 to 1.5 and the loop ends.
    progress = elapsed / MaxRecordingTime;
    if (progress >= 1.0) break;
    if (ui::Image* ring = countdown.get()) ring->setFillAmount(static_cast<float>(progress));
    if (ui::Image* face = button.get()) face->setFillAmount(static_cast<float>(1.0 - progress));
    if (ui::Text* label = countdownText.get())
      label->setText(ElapsedLabel(static_cast<int>(std::floor(elapsed + engine::Time::EPSILON))));
    co_await engine::nextFrame();
  }

  Reset();
  pressed = false;
  onTouchUp.raise();
  // `progress` reaches 1 only when the limit ended the loop; a stop by tap was logged in `OnTap`.
  if (progress >= 1.0) cloud::Analytics::logEvent("video_recording_stopped_after_time");
}

void VideoRecordButton::Reset() {
  if (ui::Image* icon = recordIconImage.get()) icon->object().setActive(true);
  if (ui::Text* label = countdownText.get()) label->setText("");
  if (ui::Image* face = button.get()) face->setFillAmount(1.0f);
  if (ui::Image* ring = countdown.get()) ring->setFillAmount(0.0f);
}

}  // namespace glimora
