/*
 * Finds which particles appeared or went by comparing the live ones with a table kept between
 * calls. particleDelta stamps every entry it meets with the number of the current pass, appends
 * unknown seeds, then drops entries with an older stamp. Snapshots live in entries_, and index_
 * holds positions into it, so moving entries calls for rebuildIndex.
 */
#include "crackers/ParticleDelta.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace glimora::crackers {

// Needs a table that is not empty, which find and particleDelta check beforehand, and one free
// slot, without which the search for an unknown seed would not end.
std::size_t TrackedParticles::slotOf(std::uint32_t seed) const {
  // Fibonacci hashing spreads seeds that are small or close together.
  const std::size_t mask = index_.size() - 1;
  // The shift binds before the mask: the product's upper half is cut to the table size, which must
  // be a power of two.
  std::size_t slot = (static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull) >> 32 & mask;
  while (index_[slot] != EMPTY &&
         entries_[static_cast<std::size_t>(index_[slot])].particle.randomSeed != seed) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

// The pointer leads into entries_, so it must not be kept past the next particleDelta or clear.
const fx::Particle* TrackedParticles::find(std::uint32_t seed) const {
  if (index_.empty()) return nullptr;
  const std::int32_t i = index_[slotOf(seed)];
  return i == EMPTY ? nullptr : &entries_[static_cast<std::size_t>(i)].particle;
}

const fx::Particle& TrackedParticles::at(std::uint32_t seed) const {
  if (const fx::Particle* p = find(seed)) return *p;
  throw std::out_of_range("no tracked particle has seed " + std::to_string(seed));
}

void TrackedParticles::clear() {
  entries_.clear();
  index_.clear();
}

void TrackedParticles::rebuildIndex(std::size_t capacityFor) {
  // At most half full, so probes stay short; kept at its size while that holds, so a system
  // that loses and gains particles every frame does not resize its table every frame.
  std::size_t capacity = std::max<std::size_t>(index_.size(), 16);
  // For 20 entries the size goes 16, 32, 64, the first that is at least 40.
  while (capacity < 2 * capacityFor)
    capacity *= 2;
  index_.assign(capacity, EMPTY);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_[slotOf(entries_[i].particle.randomSeed)] = static_cast<std::int32_t>(i);
}

ParticleDelta particleDelta(std::span<const fx::Particle> live, TrackedParticles& tracked) {
  ParticleDelta delta;
  const std::uint64_t pass = ++tracked.pass_;
  if (tracked.index_.empty()) tracked.rebuildIndex(live.size());
  std::size_t seen = 0;  // distinct tracked seeds among `live`
  for (const fx::Particle& p : live) {
    std::size_t slot = tracked.slotOf(p.randomSeed);
    const std::int32_t i = tracked.index_[slot];
    if (i == TrackedParticles::EMPTY) {
      // With 16 slots the ninth entry triggers this (18 > 16) and the table grows to 32. Every
      // position may change, so the slot is looked up again.
      if (2 * (tracked.entries_.size() + 1) > tracked.index_.size()) {
        tracked.rebuildIndex(tracked.entries_.size() + 1);
        slot = tracked.slotOf(p.randomSeed);
      }
      tracked.index_[slot] = static_cast<std::int32_t>(tracked.entries_.size());
      tracked.entries_.push_back({p, pass});
      delta.Added.push_back(p);
      ++seen;
    } else {
      auto& entry = tracked.entries_[static_cast<std::size_t>(i)];
      // Counts a repeated seed once. With 7 and 9 tracked and 7, 7 live, seen is 1 against 2
      // entries, which reveals that 9 has gone.
      if (entry.seenInPass != pass) ++seen;
      entry.particle = p;
      entry.seenInPass = pass;
    }
  }
  if (seen == tracked.entries_.size()) return delta;  // nothing has gone

  std::size_t kept = 0;
  for (std::size_t i = 0; i < tracked.entries_.size(); ++i) {
    auto& entry = tracked.entries_[i];
    if (entry.seenInPass != pass) {
      delta.Removed.push_back(entry.particle);
    } else {
      // Survivors move down in place and keep their order, which is what keeps Removed oldest
      // first in later passes.
      if (kept != i) tracked.entries_[kept] = entry;
      ++kept;
    }
  }
  tracked.entries_.resize(kept);
  // Positions have shifted, and emptying single slots would break the probe chains that run
  // through them.
  tracked.rebuildIndex(kept);
  return delta;
}

}  // namespace glimora::crackers
