// Which particles of a system are new this frame and which are gone, by particle identity
// (the random seed every particle keeps from its birth). The tracking sound components keep
// the particles seen so far and compare each frame's live particles against them.
//
// Cost: one pass over the live particles (a hash lookup and a snapshot copy each) and, in a
// frame where some have gone, one pass over the tracked ones; linear in the number of
// particles, with the snapshots stored contiguously so a frame walks memory in order.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/fx/Particle.h"

namespace glimora {

// One frame's difference. Every tracking component names this record as its own nested
// `ParticleDelta`.
struct ParticleDelta {
  std::vector<fx::Particle> Added;    // seen for the first time, in the order of the live array
  std::vector<fx::Particle> Removed;  // tracked before and not alive any more, oldest first
};

namespace crackers {

// The particles seen so far: seed to the particle's last snapshot.
class TrackedParticles {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool contains(std::uint32_t seed) const { return find(seed) != nullptr; }
  // The last snapshot of `seed`, or null when it is not tracked.
  const fx::Particle* find(std::uint32_t seed) const;
  // The same; throws std::out_of_range naming the seed when it is not tracked.
  const fx::Particle& at(std::uint32_t seed) const;
  void clear();

 private:
  friend ParticleDelta particleDelta(std::span<const fx::Particle> live, TrackedParticles& tracked);
  struct Entry {
    fx::Particle particle;
    std::uint64_t seenInPass;
  };
  static constexpr std::int32_t EMPTY = -1;

  std::size_t slotOf(std::uint32_t seed) const;  // where `seed` is or would go
  void rebuildIndex(std::size_t capacityFor);

  std::vector<Entry> entries_;       // in the order they were first seen
  std::vector<std::int32_t> index_;  // open addressing, linear probing: entry or EMPTY
  std::uint64_t pass_ = 0;
};

// The delta of `live` against `tracked`, which it updates: a tracked seed takes the new
// snapshot, an unknown one is added (and reported in Added), and every tracked seed that is not
// among `live` is reported in Removed with its last snapshot and forgotten. A seed that occurs
// twice in `live` counts once (its last snapshot is kept).
ParticleDelta particleDelta(std::span<const fx::Particle> live, TrackedParticles& tracked);

}  // namespace crackers
}  // namespace glimora
