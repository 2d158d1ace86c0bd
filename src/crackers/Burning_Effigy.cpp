/*
 * Plays the show as three separate timed routines started in one call, each counting its own waits
 * from that moment. They don't signal each other, so only the chosen durations keep them in step:
 * the last flame stage has to come on before the collapse hides them all. The collapse ends by
 * raising a static flag for others to read.
 */
#include "crackers/Burning_Effigy.h"

#include "crackers/CrackerParts.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {
engine::StaticsReset resetBurningEffigy{"Burning_Effigy",
                                        [] { Burning_Effigy::isDestroyedRavan = false; }};
}

std::vector<engine::Handle<engine::SceneObject>> Burning_Effigy::shownStages() const {
  return {burnStageA, burnStageB, burnStageC, burnStageD, burnStageE,
          burnStageF, burnStageG, burnStageH, burnStageI, burnStageJ};
}

void Burning_Effigy::onFirstRun() {
  for (auto& stage : shownStages())
    crackers::setShown(stage, false);
  crackers::setShown(destroyEffigyFX, false);
}

void Burning_Effigy::start_Ravan_Dahan() {
  if (isAnimation_RavanDahan_Started) return;
  isAnimation_RavanDahan_Started = true;
  startRoutine("StartFire", StartFire());
  startRoutine("DestroyEffigy", DestroyEffigy());
  startRoutine("startLaughAudio", startLaughAudio());
  crackers::playNow(Burning_Effigy_Music);
  if (auto* body = animatorRavan.get()) body->setEnabled(true);
  for (auto& head : headAnimators) {
    if (auto* h = head.get()) h->setEnabled(true);
  }
}

engine::Routine Burning_Effigy::StartFire() {
  // The waits add up: stage A at 14.8 s, the fire sound at 15.8 s, B at 16.8 s, C at 22.8 s, D at
  // 32.8 s, E at 47.8 s.
  co_await engine::wait(14.8);
  crackers::setShown(burnStageA, true);
  co_await engine::wait(1.0);
  crackers::playNow(burningEffigyFireAudio);
  co_await engine::wait(1.0);
  crackers::setShown(burnStageB, true);
  co_await engine::wait(6.0);
  crackers::setShown(burnStageC, true);
  co_await engine::wait(10.0);
  crackers::setShown(burnStageD, true);
  co_await engine::wait(15.0);
  crackers::setShown(burnStageE, true);
  for (auto* stage : {&burnStageF, &burnStageG, &burnStageH, &burnStageI, &burnStageJ}) {
    // Five waits of 14 s bring F on at 61.8 s and J at 117.8 s.
    co_await engine::wait(14.0);
    crackers::setShown(*stage, true);
  }
}

engine::Routine Burning_Effigy::startLaughAudio() {
  co_await engine::wait(10.0);
  crackers::playNow(ominous_laugh);
  co_await engine::wait(5.0);
  crackers::stopSound(ominous_laugh);
}

engine::Routine Burning_Effigy::DestroyEffigy() {
  // Leaves 6.2 s between stage J and the collapse at 124 s; if StartFire grew by more than that, a
  // stage would come back on after being hidden below.
  co_await engine::wait(122.0);
  crackers::stopEmitting(smoke);
  co_await engine::wait(2.0);
  crackers::playNow(burningEffigyAsh);
  crackers::stopSound(burningEffigyFireAudio);
  crackers::stopEmitting(sparksA);
  crackers::stopEmitting(sparksB);
  crackers::setShown(destroyEffigyFX, true);
  crackers::setShown(effegyModel, false);
  for (auto& stage : shownStages())
    crackers::setShown(stage, false);
  crackers::setShown(rock, false);
  // Set last, so whoever reads it as true finds the model and stages already switched off.
  isDestroyedRavan = true;
}

}  // namespace glimora
