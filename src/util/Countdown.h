// A looping or one-shot countdown, advanced from a per-frame update.
//
// `Progress` reports true on the call in which the countdown crosses zero. A looping one is
// refilled at the start of the next call, keeping the overshoot so periods do not drift; at
// most one refill happens per call, so a step longer than a whole period makes it fire on
// consecutive calls until it has caught up. Main thread only.
#pragma once

#include <functional>
#include <optional>

namespace glimora {

class Countdown {
 public:
  using DurationFunction = std::function<float()>;

  explicit Countdown(bool loop);
  Countdown(bool loop, float startDuration);
  // When `startDuration` is absent it comes from one call of the function.
  Countdown(bool loop, DurationFunction calculateDurationDelegate,
            std::optional<float> startDuration = std::nullopt);
  virtual ~Countdown() = default;

  float TimeLeft = 0.0f;
  float Duration = 0.0f;
  // When set, supplies the period length afresh at every refill and reset.
  DurationFunction CalculateDurationDelegate;
  bool Loop = false;

  bool ReachedZero() const { return TimeLeft <= 0.0f; }
  bool IsRunning() const { return TimeLeft > 0.0f; }
  float TimePassed() const { return Duration - TimeLeft; }
  float PercentLeft() const;
  float PercentElapsed() const { return 1.0f - PercentLeft(); }

  // Advances by `deltaTime` (the frame time when absent); true when zero was reached now.
  bool Progress(std::optional<float> deltaTime = std::nullopt);
  void Reset();
  void Reset(float timeLeft);
  void Refill();
  void Refill(float newTotalTimeLeft);
};

// A countdown whose period is a scene setting (`time`).
class CountdownProperty : public Countdown {
 public:
  explicit CountdownProperty(bool loop);
  // The duration function refers to this object's own `time`, so copies would be wrong.
  CountdownProperty(const CountdownProperty&) = delete;
  CountdownProperty& operator=(const CountdownProperty&) = delete;

  float time = 0.0f;
  bool initialized = false;

  // Called once the scene has loaded the settings: the first time only, resets to `time`.
  void OnAfterDeserialize();
  float GetTimeProperty() const { return time; }
};

class CountdownPropertyLoop : public CountdownProperty {
 public:
  CountdownPropertyLoop() : CountdownProperty(true) {}
};

class CountdownPropertyOnce : public CountdownProperty {
 public:
  CountdownPropertyOnce() : CountdownProperty(false) {}
};

}  // namespace glimora
