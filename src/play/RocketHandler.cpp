#include "play/RocketHandler.h"

namespace glimora {

// The delays are the display's own: whatever a template sets is put back, on creation and again
// on first run.
void RocketHandler::setDelays() {
  delayOne = 5;
  delayTwo = 33;
  delayThree = 68;
  delayFour = 136;
  delayFive = 180;
}

void RocketHandler::onCreated() {
  setDelays();
}

void RocketHandler::onFirstRun() {
  setDelays();
  startRoutine(show(displayOne, delayOne));
  startRoutine(show(displayTwo, delayTwo));
  startRoutine(show(displayThree, delayThree));
  startRoutine(show(displayFour, delayFour));
  startRoutine(show(displayFive, delayFive));
}

engine::Routine RocketHandler::show(engine::Handle<engine::SceneObject> display, float delay) {
  co_await engine::wait(delay);
  if (auto* d = display.get()) d->setActive(true);
}

}  // namespace glimora
