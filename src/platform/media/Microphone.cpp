#include "platform/media/Microphone.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/FxWorld.h"

namespace glimora::media {
namespace {

std::shared_ptr<AudioInputDevice>& device() {
  static std::shared_ptr<AudioInputDevice> d;
  return d;
}

engine::StaticsReset reset_{"Microphone", [] { Microphone::reset(); }};

}  // namespace

int SimulatedMicrophone::sampleRate() const {
  return fx::AudioSystem::outputRate();
}
int SimulatedMicrophone::channelCount() const {
  return fx::AudioSystem::OUTPUT_CHANNELS;
}

std::string SimulatedMicrophone::start(Callback callback) {
  if (tap_) return "the " + name() + " is already running";
  if (!callback) return "the " + name() + " needs a callback";
  // The mixer only runs while the scene has its effects systems; a silent scene must still
  // be heard (as silence) while it is recorded.
  if (auto* scene = engine::Scene::current()) fx::FxWorld::of(*scene);
  // A microphone hears from the moment it is switched on: a mixer that has to catch up with
  // the scene (a new effects session starts its clock at 0) mixes the past in one block, and
  // that part is not heard.
  const std::int64_t from =
      std::max(fx::AudioSystem::clockFrames(), fx::AudioSystem::frameAt(engine::Time::time()));
  tap_ = fx::AudioSystem::addTap(
      [this, from, cb = std::move(callback)](std::int64_t first, std::span<const float> samples) {
        const int ch = fx::AudioSystem::OUTPUT_CHANNELS;
        if (first < from) {
          const auto skip = static_cast<std::size_t>(from - first) * ch;
          if (skip >= samples.size()) return;
          samples = samples.subspan(skip);
        }
        if (gain_ == 1.0f) return cb(samples);
        scratch_.assign(samples.begin(), samples.end());
        for (float& s : scratch_)
          s *= gain_;
        cb(scratch_);
      });
  return {};
}

void SimulatedMicrophone::stop() {
  if (tap_) fx::AudioSystem::removeTap(std::exchange(tap_, 0));
}

std::shared_ptr<AudioInputDevice> Microphone::current() {
  if (!device()) device() = std::make_shared<SimulatedMicrophone>();
  return device();
}

void Microphone::setCurrent(std::shared_ptr<AudioInputDevice> d) {
  if (device() && device() != d) device()->stop();
  device() = std::move(d);
}

void Microphone::reset() {
  if (device()) device()->stop();
  device().reset();
}

}  // namespace glimora::media
