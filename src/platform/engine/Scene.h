// The scene: owns every scene object and runs the frame.
//
// One scene is current at a time (`Scene::current()`); "loading a scene" replaces its
// objects with those a registered scene builder makes, keeping objects marked to survive.
//
// The frame (`tick`), in this order:
//   1. the main-thread queue (completions of asynchronous work posted in earlier frames);
//   2. the input snapshot of the frame;
//   3. onFirstRun of every enabled component on an active object that has not run yet;
//   4. onUpdate of every enabled component on an active object, in creation order (components
//      added during this step start next frame);
//   5. timed routines whose wait is over;
//   6. due scene timers, in order of due time;
//   7. systems hooks (tweens, particles, animation, audio);
//   8. destruction of objects marked this frame (and delayed ones now due), then a requested
//      scene load;
//   9. render hooks (desktop host only).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/SceneObject.h"

namespace glimora::engine {

enum class FrameStage { Input, Systems, Render };

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The scene being run, or null when none exists.
  static Scene* current();

  // --- Objects ---------------------------------------------------------------------------
  SceneObject& createObject(std::string name, Transform* parent = nullptr);
  // Builds a fresh hierarchy from a template; components' onCreated run once it is complete.
  // Without a pose the root keeps the local pose its builder gave it (relative to `parent`);
  // with one, the root is placed at that world position and rotation.
  SceneObject& instantiate(const ObjectTemplate& tpl, Transform* parent = nullptr);
  SceneObject& instantiate(const ObjectTemplate& tpl, const Vec3& position, const Quat& rotation,
                           Transform* parent = nullptr);
  // Marks for destruction at the end of this frame (or after `delaySeconds`); between frames,
  // at the end of the next one.
  void destroy(SceneObject& object, double delaySeconds = 0.0);
  void destroy(Component& component);
  // Destroys at once, callbacks included. Only where something must vanish before the frame
  // ends; memory stays valid until the end of the frame.
  void destroyImmediate(SceneObject& object);

  // --- Lookups (active objects only unless asked) -----------------------------------------
  SceneObject* find(std::string_view name) const;  // a name, or a "/" path from a root
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* findObjectOfType(bool includeInactive = false) const {
    for (auto& [id, obj] : objects_) {
      if (obj->torndown_ || (!includeInactive && !obj->activeInHierarchy())) continue;
      if (auto* t = obj->template getComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& [id, obj] : objects_) {
      if (obj->torndown_ || (!includeInactive && !obj->activeInHierarchy())) continue;
      for (T* t : obj->template getComponents<T>())
        out.push_back(t);
    }
    return out;
  }
  std::vector<SceneObject*> rootObjects() const;
  std::size_t objectCount() const { return objects_.size(); }

  // --- The frame ---------------------------------------------------------------------------
  void tick(double deltaTime);
  bool inFrame() const { return inFrame_; }
  int addFrameHook(FrameStage stage, std::function<void(double deltaTime)> hook);
  void removeFrameHook(int id);

  // --- Scenes ------------------------------------------------------------------------------
  // Throws std::invalid_argument naming the scene when no scene has that index or name.
  // Inside a frame the load happens at its end; outside, at once.
  void loadScene(int buildIndex);
  void loadScene(std::string_view name);
  int activeSceneIndex() const { return activeIndex_; }
  const std::string& activeSceneName() const { return activeName_; }

  // --- Used by Component --------------------------------------------------------------------
  RoutineHandle startRoutine(Component& owner, std::string name, Routine routine);
  void stopRoutine(Component& owner, RoutineHandle handle);
  void stopRoutines(Component& owner, std::optional<std::string_view> name);
  bool routineRunning(const Component& owner, RoutineHandle handle) const;
  std::size_t routineCount() const;
  void schedule(Component& owner, std::string name, double delay, double rate,
                std::function<void()> fn);
  void cancelTimers(Component& owner, std::optional<std::string_view> name);
  bool hasTimer(const Component& owner, std::optional<std::string_view> name) const;

 private:
  friend class SceneObject;
  friend class Component;

  struct RoutineRecord;
  struct TimerRecord;
  struct Hook {
    int id;
    FrameStage stage;
    std::function<void(double)> fn;
  };

  SceneObject& build(const ObjectTemplate& tpl, Transform* parent, const Vec3* position,
                     const Quat* rotation);
  void registerComponent(Component& c);
  void runCreated(Component& c);
  void teardownComponent(Component& c);
  void teardownObject(SceneObject& obj);
  void requestDestroy(SceneObject& obj);
  void processDestroyQueue();
  void applySceneLoad();
  void runHooks(FrameStage stage, double dt);
  void runRoutines();
  void runTimers();
  void resumeRecord(RoutineRecord& rec);
  void finishRecord(RoutineRecord& rec);
  void compactUpdateList();

  std::map<std::uint64_t, std::shared_ptr<SceneObject>> objects_;  // creation order
  std::vector<SceneObject*> roots_;                                // root sibling order
  std::vector<Component*> updateList_;
  std::size_t updateListHoles_ = 0;
  std::vector<std::shared_ptr<Component>> pendingStart_;
  std::vector<std::shared_ptr<Component>> pendingCreate_;  // during template builds
  int buildDepth_ = 0;
  std::vector<Handle<SceneObject>> destroyQueue_;
  std::vector<std::pair<double, Handle<SceneObject>>> delayedDestroys_;
  std::vector<Handle<Component>> componentDestroyQueue_;
  std::vector<std::shared_ptr<SceneObject>> graveyard_;
  std::vector<std::shared_ptr<Component>> componentGraveyard_;
  std::vector<std::unique_ptr<RoutineRecord>> routines_;
  std::vector<std::unique_ptr<TimerRecord>> timers_;
  std::vector<Hook> hooks_;
  std::uint64_t nextObjectId_ = 1;
  std::uint64_t nextRoutineId_ = 1;
  std::uint64_t nextTimerSeq_ = 1;
  int nextHookId_ = 1;
  bool inFrame_ = false;
  std::optional<int> pendingLoad_;
  int activeIndex_ = -1;
  std::string activeName_;
};

// Scene builders by build index and name, registered by the content at start-up.
struct SceneInfo {
  int index;
  std::string name;
  std::function<void(Scene&)> build;
};

class SceneRegistry {
 public:
  static void add(int index, std::string name, std::function<void(Scene&)> build);
  static const SceneInfo* byIndex(int index);
  static const SceneInfo* byName(std::string_view name);
  static const std::vector<SceneInfo>& all();
  static void clear();
};

}  // namespace glimora::engine
