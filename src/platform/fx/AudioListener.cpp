/*
 * Each listener registers in its scene's effects world when created and leaves it when destroyed.
 * `current` picks one of them and turns its transform into the position, rotation and velocity the
 * mixer hears through. The velocity needs the position that the previous call stored on the chosen
 * listener.
 */
#include "platform/fx/AudioListener.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"
#include "platform/fx/AudioSettings.h"
#include "platform/fx/FxWorld.h"

namespace glimora::fx {
namespace {
float masterVolume = 1.0f;
engine::StaticsReset resetVolume{"fx::AudioListener", [] { masterVolume = 1.0f; }};
}  // namespace

float AudioListener::volume() {
  return masterVolume;
}

void AudioListener::setVolume(float volume) {
  masterVolume = checkedSetting("listener volume", volume, 0.0f, 1.0f);
}

void AudioListener::onCreated() {
  auto world = FxWorld::of(scene());
  world_ = world;
  world->listeners.add(this);
}

void AudioListener::onDestroyed() {
  if (auto world = world_.lock()) world->listeners.remove(this);
}

ListenerState AudioListener::current(FxWorld& world, double deltaTime) {
  ListenerState state;
  state.volume = masterVolume;
  AudioListener* chosen = nullptr;
  world.listeners.forEach([&](AudioListener& l) {
    if (!chosen && l.isActiveAndEnabled()) chosen = &l;
  });
  if (!chosen) return state;
  const engine::Transform& t = chosen->transform();
  state.position = t.position();
  state.rotation = t.rotation();
  // A first reading has no earlier position, so velocity stays zero; later, 2 m moved in 0.5 s
  // gives 4 m/s.
  if (chosen->hasLast_ && deltaTime > 0.0) {
    state.velocity = (state.position - chosen->lastPosition_) / static_cast<float>(deltaTime);
  }
  chosen->lastPosition_ = state.position;
  chosen->hasLast_ = true;
  return state;
}

}  // namespace glimora::fx
