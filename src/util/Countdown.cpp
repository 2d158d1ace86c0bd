/*
 * Counts a duration down by subtracting the frame time from TimeLeft in Progress, which reports
 * the crossing of zero. Refill adds a period to what is left while Reset overwrites it, so the two
 * differ by the overshoot. CountdownProperty feeds the same steps from its `time` field through
 * the duration function.
 */
#include "util/Countdown.h"

#include <algorithm>

#include "platform/engine/Time.h"

namespace glimora {

Countdown::Countdown(bool loop) : Loop(loop) {}

Countdown::Countdown(bool loop, float startDuration)
    : TimeLeft(startDuration), Duration(startDuration), Loop(loop) {}

Countdown::Countdown(bool loop, DurationFunction calculateDurationDelegate,
                     std::optional<float> startDuration)
    : CalculateDurationDelegate(std::move(calculateDurationDelegate)), Loop(loop) {
  float start = startDuration ? *startDuration
                              : (CalculateDurationDelegate ? CalculateDurationDelegate() : 0.0f);
  TimeLeft = Duration = start;
}

float Countdown::PercentLeft() const {
  // Avoids a division by zero; the clamp below turns an overshot TimeLeft, such as -0.25, into 0.
  if (Duration == 0.0f) return 0.0f;
  return std::clamp(TimeLeft / Duration, 0.0f, 1.0f);
}

bool Countdown::Progress(std::optional<float> deltaTime) {
  float dt = deltaTime ? *deltaTime : static_cast<float>(engine::Time::deltaTime());
  if (TimeLeft <= 0.0f) {
    if (!Loop) return false;
    // With Duration 1 and TimeLeft -0.25, Refill gives 0.75, and a step of 0.5 then leaves 0.25.
    Refill();
    if (Duration <= 0.0f) return false;  // a zero-length loop never fires
  }
  TimeLeft -= dt;
  return TimeLeft <= 0.0f;
}

void Countdown::Reset() {
  if (CalculateDurationDelegate) Duration = CalculateDurationDelegate();
  TimeLeft = Duration;
}

void Countdown::Reset(float timeLeft) {
  TimeLeft = Duration = timeLeft;
}

void Countdown::Refill() {
  if (CalculateDurationDelegate) {
    float d = CalculateDurationDelegate();
    TimeLeft += d;
    Duration = d;
  } else {
    TimeLeft += Duration;
  }
}

void Countdown::Refill(float newTotalTimeLeft) {
  TimeLeft += newTotalTimeLeft;
  Duration = newTotalTimeLeft;
}

CountdownProperty::CountdownProperty(bool loop) : Countdown(loop) {
  // Stays at zero until OnAfterDeserialize, because `time` is not loaded yet during construction.
  TimeLeft = Duration = 0.0f;
  CalculateDurationDelegate = [this] { return GetTimeProperty(); };
}

void CountdownProperty::OnAfterDeserialize() {
  if (initialized) return;
  initialized = true;
  Reset();
}

}  // namespace glimora
