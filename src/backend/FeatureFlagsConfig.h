// The feature-flag snapshot: screen switches and one carousel switch per firework kind, as
// read from remote configuration when the snapshot was taken.
#pragma once

#include <utility>
#include <vector>

#include "backend/RemoteFirecracker.h"

namespace glimora {

class FeatureFlagsConfig {
 public:
  FeatureFlagsConfig(bool dussehra_screen_visibility, bool diwali_screen_visible,
                     bool coin_screen_tap, bool record_button_visibility,
                     std::vector<RemoteFirecracker> firecrackers)
      : dussehra_screen_visibility(dussehra_screen_visibility),
        diwali_screen_visible(diwali_screen_visible),
        coin_screen_tap(coin_screen_tap),
        record_button_visibility(record_button_visibility),
        firecrackers(std::move(firecrackers)) {}

  bool dussehra_screen_visibility;
  bool diwali_screen_visible;
  bool coin_screen_tap;
  bool record_button_visibility;
  std::vector<RemoteFirecracker> firecrackers;
};

}  // namespace glimora
