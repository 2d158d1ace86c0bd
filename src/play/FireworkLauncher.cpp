/*
 * Launches the patterns one after another with two coroutines: starter ticks every LAUNCH_EVERY
 * seconds and launchOne waits LAUNCH_DELAY before it instantiates. fireworkLaunching keeps
 * launches from overlapping.
 */
#include "play/FireworkLauncher.h"

#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace glimora {

void FireworkLauncher::onFirstRun() {
  fireworkClone.assign(CLONE_SLOTS, {});
  startRoutine("starter", starter());
}

engine::Routine FireworkLauncher::starter() {
  // Ends once every pattern has been launched: there is nothing left to start.
  while (fireworkCount < static_cast<int>(fireworks.size())) {
    if (!fireworkLaunching) startRoutine(launchOne());
    co_await engine::wait(LAUNCH_EVERY);
  }
}

engine::Routine FireworkLauncher::launchOne() {
  fireworkLaunching = true;
  // Counted from 1: launch n reads pattern n - 1 and fills clone slot n. Raising the count before
  // the wait lets starter see it.
  const int n = ++fireworkCount;
  co_await engine::wait(LAUNCH_DELAY);
  const Pattern& pattern = fireworks[static_cast<std::size_t>(n - 1)];
  if (pattern.tpl) {
    auto& copy = scene().instantiate(pattern.tpl, pattern.position, pattern.rotation);
    fireworkClone[static_cast<std::size_t>(n)] = copy.handle();
    copy.setActive(true);
  }
  fireworkLaunching = false;
}

}  // namespace glimora
