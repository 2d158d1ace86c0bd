/*
 * Runs a tree of objects and their components frame by frame, with tick setting the order in which
 * clock, input, updates, routines, timers, destruction and scene loads take their turn. destroy
 * only marks and queues; teardownObject does the work later, and the graveyards hold the memory
 * until the tick ends. Callbacks can change the lists being walked, so those walks use copies or a
 * count fixed at the start, while dead routines and timers are flagged first and erased
 * afterwards.
 */
#include "platform/engine/Scene.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"

namespace glimora::engine {

// One started routine. top is a raw coroutine handle owned by the record, so finishRecord must
// free the frame; the record itself stays in routines_ until runRoutines erases the dead ones.
struct Scene::RoutineRecord {
  std::uint64_t id;
  Component* owner;
  std::string name;
  Routine::Handle top;
  // True while the coroutine is on the call stack. Its frame must not be destroyed then, so a stop
  // only sets killed, and resumeRecord finishes the job.
  bool running = false;
  bool killed = false;
  bool dead() const { return !top; }
};

struct Scene::TimerRecord {
  Component* owner;
  std::string name;
  double due;
  double rate;  // 0: once
  std::int64_t firstFrame;
  std::uint64_t seq;
  std::function<void()> fn;
  bool cancelled = false;
};

namespace {
Scene* currentScene = nullptr;
// Bounds the catch-up of a repeating timer whose rate is far below the frame time.
constexpr int MAX_TIMER_CALLS_PER_FRAME = 1000;
}  // namespace

Scene::Scene() {
  currentScene = this;
  Time::reset();
}

Scene::~Scene() {
  // Destroy everything with callbacks, so components release what they hold elsewhere.
  for (auto* root : rootObjects())
    teardownObject(*root);
  for (auto& rec : routines_)
    finishRecord(*rec);
  if (currentScene == this) currentScene = nullptr;
}

Scene* Scene::current() {
  return currentScene;
}

// ---------------------------------------------------------------------------------------------
// Objects

SceneObject& Scene::createObject(std::string name, Transform* parent) {
  auto obj = std::make_shared<SceneObject>(*this, std::move(name), nextObjectId_++);
  SceneObject& ref = *obj;
  objects_.emplace(ref.id(), std::move(obj));
  if (parent) {
    ref.transform_.parent_ = parent;
    parent->children_.push_back(&ref.transform_);
    ref.activeInHierarchy_ = parent->object().activeInHierarchy();
  } else {
    roots_.push_back(&ref);
  }
  if (Trace::active()) {
    Trace::emit("object", {{"op", "create"}, {"name", ref.name()}, {"path", ref.path()}});
  }
  return ref;
}

SceneObject& Scene::instantiate(const ObjectTemplate& tpl, Transform* parent) {
  return build(tpl, parent, nullptr, nullptr);
}

SceneObject& Scene::instantiate(const ObjectTemplate& tpl, const Vec3& position,
                                const Quat& rotation, Transform* parent) {
  return build(tpl, parent, &position, &rotation);
}

// Runs the builder, applies the given pose, then calls onCreated for the whole batch. buildDepth_
// counts builds inside builds: when a builder instantiates a second template the depth goes 1, 2,
// 1, 0, and the callbacks run only at 0, once the outermost hierarchy is complete.
SceneObject& Scene::build(const ObjectTemplate& tpl, Transform* parent, const Vec3* position,
                          const Quat* rotation) {
  if (!tpl) throw std::invalid_argument("instantiate: template '" + tpl.name + "' has no builder");
  ++buildDepth_;
  SceneObject* root = nullptr;
  try {
    root = &createObject(tpl.name, parent);
    tpl.build(*root);
  } catch (...) {
    --buildDepth_;
    throw;
  }
  if (position) root->transform().setPosition(*position);
  if (rotation) root->transform().setRotation(*rotation);
  if (--buildDepth_ == 0) {
    // The depth is already 0 and the list is moved out, so a template instantiated from onCreated
    // forms its own batch instead of growing this one.
    auto pending = std::move(pendingCreate_);
    pendingCreate_.clear();
    for (auto& c : pending) {
      if (!c->torndown_) runCreated(*c);
    }
  }
  return *root;
}

// slot_ remembers the index in updateList_, so teardownComponent can clear the entry without a
// search.
void Scene::registerComponent(Component& c) {
  c.slot_ = updateList_.size();
  updateList_.push_back(&c);
  pendingStart_.push_back(c.shared_from_this());
}

void Scene::runCreated(Component& c) {
  c.created_ = true;
  c.onCreated();
  // onCreated may have destroyed, disabled or already enabled the component, so all three are
  // checked again. enabledCalled_ pairs each onEnabled with one onDisabled.
  if (!c.torndown_ && c.isActiveAndEnabled() && !c.enabledCalled_) {
    c.enabledCalled_ = true;
    c.onEnabled();
  }
}

// Marks the whole subtree now although teardown comes later, so startRoutine refuses its
// components from this moment.
void Scene::requestDestroy(SceneObject& obj) {
  if (obj.destroyRequested_) return;
  obj.destroyRequested_ = true;
  for (auto& c : obj.components_)
    c->destroyRequested_ = true;
  for (Transform* child : obj.transform_.children())
    requestDestroy(child->object());
}

// A delayed destroy leaves the object unmarked and working until its time comes. Handles are
// queued rather than pointers, because the object may be gone by then.
void Scene::destroy(SceneObject& object, double delaySeconds) {
  if (delaySeconds > 0.0) {
    delayedDestroys_.emplace_back(Time::time() + delaySeconds, object.handle());
    return;
  }
  requestDestroy(object);
  destroyQueue_.push_back(object.handle());
}

void Scene::destroy(Component& component) {
  component.destroyRequested_ = true;
  componentDestroyQueue_.push_back(component.handleAs<Component>());
}

void Scene::destroyImmediate(SceneObject& object) {
  requestDestroy(object);
  teardownObject(object);
}

void Scene::teardownComponent(Component& c) {
  if (c.torndown_) return;
  // Keep the memory until the end of the frame: the component may be running right now.
  componentGraveyard_.push_back(c.shared_from_this());
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    c.onDisabled();
  }
  if (c.created_) c.onDestroyed();
  // Set after the callbacks but before the cleanup: what onDisabled or onDestroyed scheduled is
  // cancelled below, and from here on schedule and startRoutine refuse this component.
  c.torndown_ = true;
  stopRoutines(c, std::nullopt);
  cancelTimers(c, std::nullopt);
  EventBus::removeOwner(&c);
  if (c.slot_ < updateList_.size() && updateList_[c.slot_] == &c) {
    // Left as a hole, since tick may be walking the list by index; compactUpdateList closes holes
    // later.
    updateList_[c.slot_] = nullptr;
    ++updateListHoles_;
  }
  std::erase_if(pendingStart_, [&c](auto& p) { return p.get() == &c; });
}

// Tears down components, then children, and only then unlinks the object, so callbacks and the
// traced path still have the parent links above them.
void Scene::teardownObject(SceneObject& obj) {
  if (obj.torndown_) return;
  auto self = obj.shared_from_this();
  graveyard_.push_back(self);
  obj.destroyRequested_ = true;
  // Copied because callbacks may add or remove components; children are copied because each one
  // unlinks itself.
  auto comps = obj.components_;
  for (auto& c : comps)
    teardownComponent(*c);
  auto children = obj.transform_.children();
  for (Transform* child : children)
    teardownObject(child->object());
  if (Trace::active()) {
    Trace::emit("object", {{"op", "destroy"}, {"name", obj.name()}, {"path", obj.path()}});
  }
  obj.torndown_ = true;
  obj.activeInHierarchy_ = false;
  if (obj.transform_.parent_) {
    obj.transform_.detachFromParent();
  } else {
    std::erase(roots_, &obj);
  }
  objects_.erase(obj.id());
  // Components that lived on this object can no longer be found through it.
  obj.components_.clear();
}

void Scene::processDestroyQueue() {
  // Delayed destroys whose time has come join the queue.
  for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
    if (!it->second) {
      it = delayedDestroys_.erase(it);
    } else if (it->first <= Time::time() + Time::EPSILON) {
      requestDestroy(*it->second);
      destroyQueue_.push_back(it->second);
      it = delayedDestroys_.erase(it);
    } else {
      ++it;
    }
  }
  // Callbacks may ask for more destruction; keep going until nothing is left.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    // Taking the queue into a local lets callbacks queue more without disturbing this walk; the
    // outer loop handles those in another pass.
    auto components = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& h : components) {
      if (Component* c = h.get()) {
        teardownComponent(*c);
        auto& list = c->object_->components_;
        std::erase_if(list, [c](auto& p) { return p.get() == c; });
      }
    }
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& h : objects) {
      if (SceneObject* o = h.get()) teardownObject(*o);
    }
  }
}

// A name with a slash is a path: "Canvas/Panel/Title" asks each active root named Canvas for
// "Panel/Title" until one yields an active object. A plain name matches an active object at any
// depth.
SceneObject* Scene::find(std::string_view name) const {
  if (name.find('/') != std::string_view::npos) {
    auto slash = name.find('/');
    std::string_view first = name.substr(0, slash);
    for (SceneObject* root : roots_) {
      if (root->name() != first || !root->activeInHierarchy()) continue;
      if (Transform* t = root->transform().find(name.substr(slash + 1))) {
        if (t->object().activeInHierarchy()) return &t->object();
      }
    }
    return nullptr;
  }
  for (auto& [id, obj] : objects_) {
    if (!obj->torndown_ && obj->activeInHierarchy() && obj->name() == name) return obj.get();
  }
  return nullptr;
}

SceneObject* Scene::findWithTag(std::string_view tag) const {
  for (auto& [id, obj] : objects_) {
    if (!obj->torndown_ && obj->activeInHierarchy() && obj->tag() == tag) return obj.get();
  }
  return nullptr;
}

std::vector<SceneObject*> Scene::findObjectsWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (auto& [id, obj] : objects_) {
    if (!obj->torndown_ && obj->activeInHierarchy() && obj->tag() == tag) out.push_back(obj.get());
  }
  return out;
}

std::vector<SceneObject*> Scene::rootObjects() const {
  return roots_;
}

// ---------------------------------------------------------------------------------------------
// The frame

void Scene::tick(double deltaTime) {
  currentScene = this;
  Time::delta_ = deltaTime;
  Time::time_ += deltaTime;
  ++Time::frames_;
  inFrame_ = true;

  // Runs before the input snapshot changes, so posted functions still see the previous frame's
  // input, though the clock has already moved on.
  MainThread::runPending();  // 1

  Input::beginFrame();  // 2
  runHooks(FrameStage::Input, deltaTime);

  {  // 3: components not yet started that are now enabled on an active object
    // A copy, because onFirstRun may register or destroy components. A disabled or inactive one
    // stays in pendingStart_ and is tried again next frame; one started here can get its onUpdate
    // in this same frame.
    auto pending = pendingStart_;
    for (auto& c : pending) {
      if (c->started_ || c->torndown_ || !c->created_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      std::erase_if(pendingStart_, [&c](auto& p) { return p == c; });
      c->onFirstRun();
    }
  }

  {  // 4: the list may grow during the walk; new entries wait for the next frame
    const std::size_t n = updateList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = updateList_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) c->onUpdate();
    }
  }

  runRoutines();                             // 5
  runTimers();                               // 6
  runHooks(FrameStage::Systems, deltaTime);  // 7

  processDestroyQueue();  // 8
  if (pendingLoad_) applySceneLoad();

  // Cleared before the render hooks, so a loadScene called from one takes effect at once rather
  // than in the next tick.
  inFrame_ = false;
  runHooks(FrameStage::Render, deltaTime);  // 9

  graveyard_.clear();
  componentGraveyard_.clear();
  compactUpdateList();
}

void Scene::compactUpdateList() {
  // Compacts only when there are at least 256 holes and they fill a quarter of the list: 300 holes
  // in 1000 entries are closed (1200 >= 1000), 300 in 2000 are left (1200 < 2000). Entries move,
  // so this must stay outside the update walk.
  if (updateListHoles_ < 256 || updateListHoles_ * 4 < updateList_.size()) return;
  std::erase(updateList_, nullptr);
  for (std::size_t i = 0; i < updateList_.size(); ++i)
    updateList_[i]->slot_ = i;
  updateListHoles_ = 0;
}

int Scene::addFrameHook(FrameStage stage, std::function<void(double)> hook) {
  hooks_.push_back({nextHookId_, stage, std::move(hook)});
  return nextHookId_++;
}

void Scene::removeFrameHook(int id) {
  std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

void Scene::runHooks(FrameStage stage, double dt) {
  if (hooks_.empty()) return;
  // Copied so a hook can add or remove hooks; such a change counts from the next runHooks call.
  auto hooks = hooks_;
  for (auto& h : hooks) {
    if (h.stage == stage) h.fn(dt);
  }
}

// ---------------------------------------------------------------------------------------------
// Routines

RoutineHandle Scene::startRoutine(Component& owner, std::string name, Routine routine) {
  if (!routine.valid()) return {};
  // A refused routine has run none of its body, since routines start suspended; its frame is
  // destroyed with the parameter.
  if (owner.torndown_ || owner.destroyRequested_ || !owner.object_->activeInHierarchy()) {
    Log::line("routine '" + name + "' not started: '" + owner.object().name() +
              "' is inactive or being destroyed");
    return {};
  }
  auto rec = std::make_unique<RoutineRecord>();
  rec->id = nextRoutineId_++;
  rec->owner = &owner;
  rec->name = std::move(name);
  rec->top = routine.release();
  RoutineRecord& ref = *rec;
  routines_.push_back(std::move(rec));
  resumeRecord(ref);  // the first step runs at once
  return {ref.id};
}

// Frees the frame and marks the record dead by clearing top. An exception that escaped the
// outermost routine ends here as a log line; a nested one reaches its parent first, through
// await_resume.
void Scene::finishRecord(RoutineRecord& rec) {
  if (rec.top) {
    if (rec.top.done() && rec.top.promise().error) {
      try {
        std::rethrow_exception(rec.top.promise().error);
      } catch (const std::exception& e) {
        Log::line("routine '" + rec.name + "' failed: " + e.what());
      } catch (...) {
        Log::line("routine '" + rec.name + "' failed");
      }
    }
    // Destroying the outermost frame destroys any nested routine it is awaiting.
    rec.top.destroy();
    rec.top = {};
  }
}

// Resumes the innermost routine, the one actually waiting. When it ends, the routine awaiting it
// runs on, and so upwards; the climb stops at the first routine that suspends again, or when the
// record is killed.
void Scene::resumeRecord(RoutineRecord& rec) {
  rec.running = true;
  Routine::Handle leaf = rec.top;
  while (leaf.promise().child)
    leaf = leaf.promise().child;
  leaf.resume();
  // A nested routine that ended hands control back to the routine awaiting it.
  while (!rec.killed && leaf.done() && leaf.promise().parent) {
    Routine::Handle parent = leaf.promise().parent;
    parent.promise().child = {};
    leaf = parent;
    leaf.resume();
  }
  rec.running = false;
  if (rec.killed || rec.top.done()) finishRecord(rec);
}

void Scene::runRoutines() {
  const double now = Time::time();
  const std::int64_t frame = Time::frameCount();
  // Routines started during the walk have had their first step already. References to records
  // survive growth of routines_ because each sits behind a unique_ptr.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineRecord& rec = *routines_[i];
    if (rec.dead()) continue;
    Routine::Handle leaf = rec.top;
    while (leaf.promise().child)
      leaf = leaf.promise().child;
    auto& p = leaf.promise();
    bool ready = false;
    switch (p.waitKind) {
      case Routine::WaitKind::None:
        ready = true;
        break;
      case Routine::WaitKind::NextFrame:
        ready = frame >= p.resumeFrame;
        break;
      case Routine::WaitKind::Seconds:
        // A wait of 0.5 begun at time 2.0 in frame 10 needs frame 11 or later and time 2.5, less
        // EPSILON for rounding in the summed frame times. A wait of 0 still needs frame 11.
        ready = frame >= p.resumeFrame && now + Time::EPSILON >= p.resumeAt;
        break;
      case Routine::WaitKind::Until:
        ready = frame >= p.resumeFrame && p.until && p.until();
        break;
    }
    if (ready) resumeRecord(rec);
  }
  std::erase_if(routines_, [](auto& r) { return r->dead(); });
}

// Id and owner must both match. A routine that stops itself is only flagged, and runs on to its
// next suspension.
void Scene::stopRoutine(Component& owner, RoutineHandle handle) {
  for (auto& rec : routines_) {
    if (rec->id != handle.id || rec->owner != &owner || rec->dead()) continue;
    if (rec->running) {
      rec->killed = true;
    } else {
      finishRecord(*rec);
    }
  }
}

void Scene::stopRoutines(Component& owner, std::optional<std::string_view> name) {
  for (auto& rec : routines_) {
    if (rec->owner != &owner || rec->dead() || (name && rec->name != *name)) continue;
    if (rec->running) {
      rec->killed = true;
    } else {
      finishRecord(*rec);
    }
  }
}

bool Scene::routineRunning(const Component& owner, RoutineHandle handle) const {
  for (auto& rec : routines_) {
    if (rec->id == handle.id && rec->owner == &owner) return !rec->dead() && !rec->killed;
  }
  return false;
}

std::size_t Scene::routineCount() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->dead(); }));
}

// ---------------------------------------------------------------------------------------------
// Scene timers

void Scene::schedule(Component& owner, std::string name, double delay, double rate,
                     std::function<void()> fn) {
  if (owner.torndown_) return;
  // Keeps one live timer per owner and name: scheduling again replaces the earlier one.
  cancelTimers(owner, name);
  auto rec = std::make_unique<TimerRecord>();
  rec->owner = &owner;
  rec->name = std::move(name);
  rec->due = Time::time() + std::max(0.0, delay);
  rec->rate = rate;
  rec->firstFrame = Time::frameCount() + 1;
  rec->seq = nextTimerSeq_++;
  rec->fn = std::move(fn);
  timers_.push_back(std::move(rec));
}

void Scene::cancelTimers(Component& owner, std::optional<std::string_view> name) {
  for (auto& t : timers_) {
    // Flagged, not erased, because runTimers may hold pointers to these records.
    if (t->owner == &owner && (!name || t->name == *name)) t->cancelled = true;
  }
}

bool Scene::hasTimer(const Component& owner, std::optional<std::string_view> name) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](auto& t) {
    return !t->cancelled && t->owner == &owner && (!name || t->name == *name);
  });
}

// Fires timers in order of due time, but each catches up before the next: at time 1.5, a timer due
// at 1.0 with rate 0.25 is called three times (1.0, 1.25, 1.5) before one due at 1.1. Adding rate
// to due, not to the current time, keeps late frames from shifting the rhythm.
void Scene::runTimers() {
  const double now = Time::time() + Time::EPSILON;
  const std::int64_t frame = Time::frameCount();
  std::vector<TimerRecord*> due;
  for (auto& t : timers_) {
    if (!t->cancelled && t->firstFrame <= frame && t->due <= now) due.push_back(t.get());
  }
  std::sort(due.begin(), due.end(),
            [](auto* a, auto* b) { return a->due != b->due ? a->due < b->due : a->seq < b->seq; });
  for (TimerRecord* t : due) {
    int calls = 0;
    // Past the cap, a timer's remaining calls stay due and continue in the next frame.
    while (!t->cancelled && t->due <= now && calls++ < MAX_TIMER_CALLS_PER_FRAME) {
      if (t->rate <= 0.0)
        t->cancelled = true;  // once: gone before its call, so it may re-arm
      else
        t->due += t->rate;
      auto fn = t->fn;  // the call may replace this timer
      fn();
    }
  }
  std::erase_if(timers_, [](auto& t) { return t->cancelled; });
}

// ---------------------------------------------------------------------------------------------
// Scene loading

void Scene::loadScene(int buildIndex) {
  // Checked here so that a bad index throws to the caller instead of later inside tick.
  if (!SceneRegistry::byIndex(buildIndex)) {
    throw std::invalid_argument("no scene with build index " + std::to_string(buildIndex));
  }
  // Of several loads asked for in one frame, the last wins.
  pendingLoad_ = buildIndex;
  if (!inFrame_) applySceneLoad();
}

void Scene::loadScene(std::string_view name) {
  const SceneInfo* info = SceneRegistry::byName(name);
  if (!info) throw std::invalid_argument("no scene named '" + std::string(name) + "'");
  loadScene(info->index);
}

void Scene::applySceneLoad() {
  int index = *pendingLoad_;
  pendingLoad_.reset();
  const SceneInfo* info = SceneRegistry::byIndex(index);
  // An object marked to survive keeps surviving wherever it sits: one inside a hierarchy that
  // leaves is lifted out to the root first, keeping its world pose.
  std::vector<SceneObject*> lifted;
  // Gathers the topmost kept objects without descending into them, as their subtrees travel along.
  // Lifting waits until the walk is over, because reparenting changes the child lists being
  // walked.
  std::function<void(SceneObject&)> collect = [&](SceneObject& obj) {
    for (Transform* child : obj.transform().children()) {
      if (child->object().keptOnSceneLoad()) {
        lifted.push_back(&child->object());
      } else {
        collect(child->object());
      }
    }
  };
  for (SceneObject* root : rootObjects()) {
    if (!root->keptOnSceneLoad() && !root->destroyRequested()) collect(*root);
  }
  for (SceneObject* obj : lifted)
    obj->transform().setParent(nullptr, true);
  for (SceneObject* root : rootObjects()) {
    if (!root->keptOnSceneLoad()) teardownObject(*root);
  }
  // Carries out what the teardown callbacks queued before the new scene is built.
  processDestroyQueue();
  activeIndex_ = index;
  activeName_ = info->name;
  Screen::setSleepTimeout(Screen::SYSTEM_SETTING);  // a scene that wants it awake says so
  Trace::emit("scene", {{"op", "loaded"}, {"name", info->name}, {"index", index}});
  info->build(*this);
}

// ---------------------------------------------------------------------------------------------
// Scene registry

namespace {
std::vector<SceneInfo>& registry() {
  static std::vector<SceneInfo> r;
  return r;
}
}  // namespace

// Keeps index and name unique: adding 1, "shop" drops both an older 1, "home" and an older 2,
// "shop".
void SceneRegistry::add(int index, std::string name, std::function<void(Scene&)> build) {
  auto& r = registry();
  std::erase_if(r, [&](const SceneInfo& s) { return s.index == index || s.name == name; });
  r.push_back({index, std::move(name), std::move(build)});
}

// The pointer leads into the registry's vector and holds only until the next add or clear.
const SceneInfo* SceneRegistry::byIndex(int index) {
  for (auto& s : registry()) {
    if (s.index == index) return &s;
  }
  return nullptr;
}

const SceneInfo* SceneRegistry::byName(std::string_view name) {
  for (auto& s : registry()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const std::vector<SceneInfo>& SceneRegistry::all() {
  return registry();
}

void SceneRegistry::clear() {
  registry().clear();
}

}  // namespace glimora::engine
