// The effects systems of one scene: the per-frame work of physics bodies, animation players,
// animation controllers, particle systems and the audio clock.
//
// Each scene gets its own world the first time an effects component is created in it (or the
// audio system is asked to record). The world adds one hook at FrameStage::Systems, so its
// work runs once per frame after routines and timers, in this order:
//   1. physics bodies (gravity, constant forces, velocities);
//   2. animation players and animation controllers (transforms, lights, materials);
//   3. particle systems (emission, simulation, deaths, sub-emitters, trigger volumes);
//   4. the audio clock: source positions are read and the mixer mixes exactly the samples
//      that bring the clock to the scene time.
// Why a hook and not each component's onUpdate: the work is batched by kind (all particle
// systems, then all sounds), it happens after every game update of the frame has run (so a
// particle system started in an update emits in the same frame, and a sound scheduled in an
// update is mixed in it), and a component that is never updated costs nothing.
//
// The world lives as long as its scene's hook: it is released when the scene is destroyed.
// Components register in onCreated and unregister in onDestroyed, so the registries never hold
// a destroyed component. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimora::engine {
class Scene;
}

namespace glimora::fx {

class Animation;
class Animator;
class AudioListener;
class ParticleSystem;
class Rigidbody;

// Components of one kind in creation order. Removal during a walk leaves a hole that the walk
// skips and that is swept once the outermost walk ends; additions during a walk wait for the
// next one.
template <class T>
class Registry {
 public:
  void add(T* item) { items_.push_back(item); }
  void remove(T* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    if (walking_ > 0) {
      *it = nullptr;
      holes_ = true;
    } else {
      items_.erase(it);
    }
  }
  template <class F>
  void forEach(F&& fn) {
    ++walking_;
    const std::size_t n = items_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (T* item = items_[i]) fn(*item);
    }
    if (--walking_ == 0 && holes_) {
      std::erase(items_, nullptr);
      holes_ = false;
    }
  }
  std::size_t size() const { return items_.size(); }

 private:
  std::vector<T*> items_;
  int walking_ = 0;
  bool holes_ = false;
};

class FxWorld {
 public:
  // The world of `scene`, made and hooked into its frame on first use.
  static std::shared_ptr<FxWorld> of(engine::Scene& scene);
  // The world of `scene` if it has one.
  static std::shared_ptr<FxWorld> find(const engine::Scene& scene);

  // Distinct for every world the process makes (scene addresses can be reused).
  std::uint64_t serial() const { return serial_; }
  // A fresh seed for each particle system of this scene, in creation order, so a scene built
  // the same way draws the same particles whatever ran before it in the process.
  std::uint32_t nextSystemSeed();

  Registry<Rigidbody> bodies;
  Registry<Animation> animations;
  Registry<Animator> animators;
  Registry<ParticleSystem> particleSystems;
  Registry<AudioListener> listeners;

  // One frame of effects work (the hook). Public for benchmarks and tests that drive a world
  // without a full frame.
  void step(double deltaTime);

  explicit FxWorld(std::uint64_t serial) : serial_(serial) {}

 private:
  std::uint64_t serial_;
  std::uint32_t systemsMade_ = 0;
};

}  // namespace glimora::fx
