// One per-kind carousel switch of the feature-flag snapshot.
#pragma once

#include "play/ARFireworksType.h"

namespace glimora {

// A mutable pair of switch state and firework kind. The constructor takes the state first, the
// reverse of the order in the CAROUSEL_KEYS pairs it is built from.
class RemoteFirecracker {
 public:
  RemoteFirecracker(bool isOn, ARFireworksType fireworksType)
      : isOn(isOn), fireworksType(fireworksType) {}

  bool IsOn() const { return isOn; }
  void IsOn(bool value) { isOn = value; }
  ARFireworksType FireworksType() const { return fireworksType; }
  void FireworksType(ARFireworksType value) { fireworksType = value; }

  bool isOn;
  ARFireworksType fireworksType;
};

}  // namespace glimora
