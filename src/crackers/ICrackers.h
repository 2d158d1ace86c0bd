// The contract of every lit cracker behaviour: the firework manager finds the component that
// implements it on the placed object and calls StartFireworks(); the behaviour runs its whole
// show by itself and reports the end through ARFireworksManager::FireworkEndedCallback() with
// no follow-up action, once (the sky lantern never reports an end).
#pragma once

namespace glimora {

class ICrackers {
 public:
  virtual ~ICrackers() = default;
  // Begins the whole show at once and returns.
  virtual void StartFireworks() = 0;
};

}  // namespace glimora
