/*
 * Answers dependency checks with a preset status, delivered through the main thread's queue. The
 * forced status and the generation counter are shared by all checks; reset restores the first and
 * advances the second, and is also registered to run with the engine's statics reset.
 */
#include "platform/cloud/CloudDependencies.h"

#include <cstdint>

#include "platform/engine/MainThread.h"
#include "platform/engine/Statics.h"

namespace glimora::cloud {
namespace {

DependencyStatus forced = DependencyStatus::Available;
std::uint64_t generation = 0;

engine::StaticsReset resetDependencies{"CloudDependencies", [] { CloudDependencies::reset(); }};

}  // namespace

const char* toString(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
  }
  return "UnavailableInvalid";
}

void CloudDependencies::checkAndFixDependencies(std::function<void(DependencyStatus)> done) {
  const DependencyStatus result = forced;
  // Status and generation are both captured at the call: a status set later does not alter a
  // queued check, while a reset in between makes the generations differ and drops the callback
  // uncalled.
  const std::uint64_t gen = generation;
  engine::MainThread::post([gen, result, done = std::move(done)] {
    if (gen == generation && done) done(result);
  });
}

void CloudDependencies::failNextChecks(DependencyStatus status) {
  forced = status;
}

void CloudDependencies::reset() {
  forced = DependencyStatus::Available;
  ++generation;
}

}  // namespace glimora::cloud
