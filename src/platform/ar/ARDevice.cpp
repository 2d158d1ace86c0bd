/*
 * Keeps the simulated room's light settings within range and puts them back to defaults whenever
 * the statics are reset.
 */
#include "platform/ar/ARDevice.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/Statics.h"

namespace glimora::ar {
namespace {
engine::StaticsReset resetDevice{"ar::ARDevice", [] { ARDevice::reset(); }};
}  // namespace

void ARDevice::setRoomBrightness(float brightness) {
  if (!std::isfinite(brightness) || brightness < 0.0f || brightness > 1.0f) {
    throw std::invalid_argument("the room's brightness must be a number from 0 to 1, not " +
                                std::to_string(brightness));
  }
  brightness_ = brightness;
  // A new brightness also switches the estimate back on, so switch it off after this call, not
  // before.
  estimate_ = true;
}

void ARDevice::reset() {
  brightness_ = 1.0f;
  estimate_ = true;
}

}  // namespace glimora::ar
