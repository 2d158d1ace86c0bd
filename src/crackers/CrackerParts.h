// Small steps that every cracker behaviour takes on the parts its object template wires in:
// showing and hiding effect objects, stopping particle systems, starting sounds back to back on
// the audio clock, and the one-time report of parts a template forgot to wire.
//
// A part that is not wired (an empty handle) is skipped, so a template with a missing piece
// still plays the rest of its show and still reports its end; `reportMissingParts` says once,
// in the log, what is missing. Main thread only.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora::crackers {

inline void setShown(const engine::Handle<engine::SceneObject>& part, bool shown) {
  if (auto* obj = part.get()) obj->setActive(shown);
}

inline void setIntensity(const engine::Handle<fx::Light>& light, float intensity) {
  if (auto* l = light.get()) l->setIntensity(intensity);
}

// New particles cease; live ones finish their lives.
inline void stopEmitting(const engine::Handle<fx::ParticleSystem>& system) {
  if (auto* ps = system.get()) ps->stop();
}

inline void playNow(const engine::Handle<fx::AudioSource>& source) {
  if (auto* s = source.get()) s->play();
}

inline void stopSound(const engine::Handle<fx::AudioSource>& source) {
  if (auto* s = source.get()) s->stop();
}

// Seconds of the source's clip, from its sample count and rate (0 without a clip).
double clipSeconds(const engine::Handle<fx::AudioSource>& source);

// Schedules `ignition` 0.1 s from the current audio-clock time and `burning` right where the
// ignition clip ends, so the two sound as one with no gap however long frames take: both are
// placed on the audio clock, not in frames.
void scheduleIgnitionThenBurning(const engine::Handle<fx::AudioSource>& ignition,
                                 const engine::Handle<fx::AudioSource>& burning);

// Logs one line naming every part in `parts` (name, wired?) that is not wired, e.g.
// "Chakri on 'Chakri_Basic' lacks parts: smoke, chakriEndAudio". Nothing when all are wired.
void reportMissingParts(const engine::Component& behaviour, std::string_view className,
                        std::initializer_list<std::pair<const char*, bool>> parts);

}  // namespace glimora::crackers
