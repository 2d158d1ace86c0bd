/*
 * Times paired sounds on the audio clock and reports unwired parts in one log line.
 */
#include "crackers/CrackerParts.h"

#include <string>

#include "platform/engine/Log.h"
#include "platform/fx/AudioSystem.h"

namespace glimora::crackers {

double clipSeconds(const engine::Handle<fx::AudioSource>& source) {
  const auto* s = source.get();
  if (!s || !s->clip()) return 0.0;
  const auto& clip = *s->clip();
  // Converted before dividing, since whole-number division would drop the fraction: 66150 samples
  // at 44100 per second give 1.5 s.
  return static_cast<double>(clip.samples()) / static_cast<double>(clip.frequency());
}

void scheduleIgnitionThenBurning(const engine::Handle<fx::AudioSource>& ignition,
                                 const engine::Handle<fx::AudioSource>& burning) {
  const double length = clipSeconds(ignition);
  const double startAt = fx::AudioSystem::dspTime() + 0.1;
  if (auto* s = ignition.get()) s->playScheduled(startAt);
  // At clock 10.0 with a 1.5 s ignition, ignition starts at 10.1 and burning at 11.6. Without an
  // ignition clip the length is 0 and burning starts at 10.1.
  if (auto* s = burning.get()) s->playScheduled(startAt + length);
}

void reportMissingParts(const engine::Component& behaviour, std::string_view className,
                        std::initializer_list<std::pair<const char*, bool>> parts) {
  std::string missing;
  for (const auto& [name, wired] : parts) {
    if (wired) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  if (missing.empty()) return;
  engine::Log::line(std::string(className) + " on '" + behaviour.object().path() +
                    "' lacks parts: " + missing);
}

}  // namespace glimora::crackers
