// The component lifecycle, objects, templates, handles, lookups and scene loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace glimora::engine {
namespace {

// Checks the order in which components are created, enabled, updated, disabled and destroyed, and
// how objects are found, kept or removed as scenes change. Recorder appends strings such as
// "a.update" to this shared list, and tests compare it with the exact sequence they expect.
// LifecycleTest empties the list before each test, and several tests empty it again after a
// warm-up frame so that only the step of interest is compared. An object passed to destroy lasts
// until a tick ends, while destroyImmediate acts at once.
std::vector<std::string> calls;

class Recorder : public Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  std::function<void()> onUpdateDo;

 protected:
  void onCreated() override {
    // Created runs after the whole hierarchy exists: the child is already there.
    calls.push_back(
        tag_ + ".created" +
        (transform().childCount() ? "(" + std::to_string(transform().childCount()) + ")" : ""));
  }
  void onEnabled() override { calls.push_back(tag_ + ".enabled"); }
  void onFirstRun() override { calls.push_back(tag_ + ".firstRun"); }
  void onUpdate() override {
    calls.push_back(tag_ + ".update");
    // The exchange empties onUpdateDo before the call, so an action runs in one update only. It
    // also moves the callable into a temporary, so an action that destroys this Recorder is not
    // running out of a member of the object it tears down.
    if (onUpdateDo) std::exchange(onUpdateDo, {})();
  }
  void onDisabled() override { calls.push_back(tag_ + ".disabled"); }
  void onDestroyed() override { calls.push_back(tag_ + ".destroyed"); }

 private:
  std::string tag_;
};

constexpr double DT = 1.0 / 60.0;

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list and the registry are static, so entries from an earlier test would otherwise show
    // up in this one.
    calls.clear();
    SceneRegistry::clear();
  }
  Scene scene;
};

TEST_F(LifecycleTest, ObjectCreatedBetweenFramesRunsCallbacksInOrder) {
  auto& obj = scene.createObject("A");
  obj.addComponent<Recorder>("a");
  EXPECT_EQ(calls, (std::vector<std::string>{"a.created", "a.enabled"}));
  scene.tick(DT);
  scene.tick(DT);
  scene.destroy(obj);
  EXPECT_EQ(calls.back(), "a.update") << "destroy waits for the end of the frame";
  scene.tick(DT);
  // The third a.update belongs to the tick after destroy: the object still gets its whole frame
  // and is disabled and destroyed at the end of it. firstRun appears once, just before the first
  // update.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.created", "a.enabled", "a.firstRun", "a.update",
                                             "a.update", "a.update", "a.disabled", "a.destroyed"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  auto& a = scene.createObject("A").addComponent<Recorder>("a");
  scene.tick(DT);
  calls.clear();
  // B is created while A updates, so its created and enabled callbacks run on the spot but its
  // first run waits a frame. In that next frame b.firstRun comes before a.update, which shows that
  // pending first runs go ahead of the updates.
  a.onUpdateDo = [&] { scene.createObject("B").addComponent<Recorder>("b"); };
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.update", "b.created", "b.enabled"}));
  calls.clear();
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.firstRun", "a.update", "b.update"}));
}

TEST_F(LifecycleTest, TemplateInstanceRunsCreatedAfterWholeHierarchy) {
  ObjectTemplate tpl{"Cracker", [](SceneObject& root) {
                       // The count is taken anew on each build, because the second instance starts
                       // with the entries of the first already in the list.
                       const std::size_t before = calls.size();
                       root.addComponent<Recorder>("root");
                       auto& child = root.scene().createObject("Fuse", &root.transform());
                       child.addComponent<Recorder>("fuse");
                       EXPECT_EQ(calls.size(), before) << "nothing runs while the template builds";
                     }};
  auto& obj = scene.instantiate(tpl, Vec3(1, 2, 3), identityQuat());
  EXPECT_EQ(obj.name(), "Cracker");
  EXPECT_EQ(obj.transform().position(), Vec3(1, 2, 3));
  // The "(1)" is the child count seen from onCreated, so Fuse was attached before the root's
  // callback ran. Callbacks go object by object, parent first, with created and enabled together
  // for each.
  EXPECT_EQ(calls, (std::vector<std::string>{"root.created(1)", "root.enabled", "fuse.created",
                                             "fuse.enabled"}));
  // A second instance is built anew, with its own components.
  auto& second = scene.instantiate(tpl);
  EXPECT_NE(second.getComponent<Recorder>(), obj.getComponent<Recorder>());
}

TEST_F(LifecycleTest, DeactivationDisablesAndStopsRoutinesReactivationEnables) {
  auto& parent = scene.createObject("P");
  auto& child = scene.createObject("C", &parent.transform());
  auto& rec = child.addComponent<Recorder>("c");
  scene.tick(DT);
  calls.clear();
  // Only the parent's own flag changes, and the child becomes inactive through it. The tick in
  // between adds no update, and reactivation brings enabled and update but no second firstRun,
  // since that was used up in the warm-up frame.
  parent.setActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  scene.tick(DT);
  parent.setActive(true);
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"c.disabled", "c.enabled", "c.update"}));
  calls.clear();
  rec.setEnabled(false);
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"c.disabled"}));
}

TEST_F(LifecycleTest, DisabledComponentFirstRunsWhenFirstEnabled) {
  auto& obj = scene.createObject("A");
  obj.setActive(false);
  auto& rec = obj.addComponent<Recorder>("a");
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.created"}));
  obj.setActive(true);
  // Components start out enabled, so this call changes nothing and must not add a second
  // "a.enabled".
  rec.setEnabled(true);
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.created", "a.enabled", "a.firstRun", "a.update"}));
}

TEST_F(LifecycleTest, HandleReadsAsGoneAfterDestroyAtEndOfFrame) {
  auto& obj = scene.createObject("A");
  auto& rec = obj.addComponent<Recorder>("a");
  Handle<SceneObject> h = obj.handle();
  Handle<Recorder> hc = rec.handleAs<Recorder>();
  Handle<SceneObject> child = scene.createObject("Child", &obj.transform()).handle();
  scene.destroy(obj);
  EXPECT_TRUE(h.alive()) << "still there until the frame ends";
  EXPECT_TRUE(obj.destroyRequested());
  scene.tick(DT);
  EXPECT_TRUE(h == nullptr);
  EXPECT_EQ(hc.get(), nullptr);
  EXPECT_FALSE(child) << "children go with their parent";
  // EXPECT_THROW cannot look at the message, so a try block checks that it names the component
  // type. ADD_FAILURE records a failure if the call returns, as no exception would then reach the
  // handler.
  try {
    hc->name();
    ADD_FAILURE() << "a gone handle was dereferenced";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("Recorder"), std::string::npos) << e.what();
  }
  EXPECT_THROW(*h, std::logic_error);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsItsTime) {
  Handle<SceneObject> h = scene.createObject("A").handle();
  scene.destroy(*h, 0.5);
  int frames = 0;
  while (h) {
    scene.tick(DT);
    ++frames;
  }
  // 0.5 s at 1/60 s per frame is 30 frames. The object must go in the very frame whose time
  // reaches the delay, so rounding in the summed steps must not push it to frame 31.
  EXPECT_EQ(frames, 30);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesTheObject) {
  auto& obj = scene.createObject("A");
  auto& rec = obj.addComponent<Recorder>("a");
  scene.destroy(rec);
  scene.tick(DT);
  EXPECT_EQ(obj.getComponent<Recorder>(), nullptr);
  EXPECT_EQ(calls.back(), "a.destroyed");
}

TEST_F(LifecycleTest, LookupsByTypeNameTagAndPath) {
  auto& root = scene.createObject("Canvas");
  auto& panel = scene.createObject("Panel", &root.transform());
  auto& label = scene.createObject("Label", &panel.transform());
  label.setTag("Hint");
  label.addComponent<Recorder>("l");
  // A bare name finds an object two levels down, and a path with slashes starts at a root. The
  // search on a transform is relative to it, so its path leaves out "Canvas".
  EXPECT_EQ(scene.find("Label"), &label);
  EXPECT_EQ(scene.find("Canvas/Panel/Label"), &label);
  EXPECT_EQ(root.transform().find("Panel/Label"), &label.transform());
  EXPECT_EQ(scene.findWithTag("Hint"), &label);
  EXPECT_NE(root.getComponentInChildren<Recorder>(), nullptr);
  EXPECT_NE(scene.findObjectOfType<Recorder>(), nullptr);
  EXPECT_EQ(label.getComponentInParent<Recorder>(), label.getComponent<Recorder>());
  EXPECT_EQ(label.path(), "Canvas/Panel/Label");

  // Label's own flag is untouched; it counts as inactive because its parent is. The component
  // lookups skip it unless they are passed true.
  panel.setActive(false);
  EXPECT_EQ(scene.find("Label"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(root.getComponentInChildren<Recorder>(), nullptr);
  EXPECT_NE(root.getComponentInChildren<Recorder>(true), nullptr);
  EXPECT_EQ(scene.findObjectOfType<Recorder>(), nullptr);
  EXPECT_NE(scene.findObjectOfType<Recorder>(true), nullptr);
}

TEST_F(LifecycleTest, SceneLoadDestroysOldObjectsAndKeepsSurvivors) {
  SceneRegistry::add(0, "Home",
                     [](Scene& s) { s.createObject("HomeRoot").addComponent<Recorder>("home"); });
  SceneRegistry::add(2, "GameScene_Diwali", [](Scene& s) {
    s.createObject("DiwaliRoot").addComponent<Recorder>("diwali");
  });
  scene.loadScene(0);
  auto& keeper = scene.createObject("AppManager");
  keeper.addComponent<Recorder>("app");
  keeper.keepOnSceneLoad();
  scene.tick(DT);
  calls.clear();

  keeper.getComponent<Recorder>()->onUpdateDo = [&] { scene.loadScene("GameScene_Diwali"); };
  scene.tick(DT);
  EXPECT_EQ(scene.activeSceneIndex(), 2);
  EXPECT_EQ(scene.activeSceneName(), "GameScene_Diwali");
  // The whole switch happens within one tick: the old scene's objects are disabled and destroyed
  // before the new scene's are created. The survivor adds no disabled or destroyed entry, and the
  // new object has no firstRun yet.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"home.update", "app.update", "home.disabled",
                                      "home.destroyed", "diwali.created", "diwali.enabled"}));
  EXPECT_EQ(scene.find("HomeRoot"), nullptr);
  EXPECT_NE(scene.find("AppManager"), nullptr);
  EXPECT_THROW(scene.loadScene(7), std::invalid_argument);
  EXPECT_THROW(scene.loadScene("Nowhere"), std::invalid_argument);
}

TEST_F(LifecycleTest, ASurvivorInsideALeavingHierarchyIsLiftedToTheRoot) {
  // The next scene is empty, so whatever the root list holds after the load must be a survivor.
  SceneRegistry::add(3, "Next", [](Scene&) {});
  auto& services = scene.createObject("Services");
  services.transform().setLocalPosition({1, 2, 3});
  auto& keeper = scene.createObject("Analytics", &services.transform());
  keeper.transform().setLocalPosition({0, 1, 0});
  keeper.addComponent<Recorder>("analytics");
  keeper.keepOnSceneLoad();
  scene.createObject("Sibling", &services.transform());
  scene.tick(DT);
  calls.clear();

  scene.loadScene(3);
  EXPECT_EQ(scene.find("Services"), nullptr);
  EXPECT_EQ(scene.find("Sibling"), nullptr) << "only the marked object stays";
  ASSERT_EQ(scene.find("Analytics"), &keeper);
  EXPECT_EQ(keeper.transform().parent(), nullptr);
  EXPECT_EQ(scene.rootObjects(), std::vector<SceneObject*>{&keeper}) << "a root now";
  // {1, 2, 3} from Services plus {0, 1, 0} of its own gives {1, 3, 3}. With the parent gone, the
  // object's local position has to take over the parent's offset, or it would jump to {0, 1, 0}.
  EXPECT_EQ(keeper.transform().position(), (Vec3{1, 3, 3})) << "its world pose is kept";
  EXPECT_TRUE(std::find(calls.begin(), calls.end(), "analytics.destroyed") == calls.end());
}

TEST_F(LifecycleTest, DestroyImmediateRunsCallbacksAtOnceAndIsSafeMidUpdate) {
  auto& a = scene.createObject("A").addComponent<Recorder>("a");
  scene.tick(DT);
  calls.clear();
  a.onUpdateDo = [&] { scene.destroyImmediate(a.object()); };  // destroys itself mid-call
  // The tick has to carry on after the component it is updating has been removed. All three
  // entries come from this one tick, with no wait for the end of the frame.
  scene.tick(DT);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.update", "a.disabled", "a.destroyed"}));
  EXPECT_EQ(scene.find("A"), nullptr);
}

TEST_F(LifecycleTest, HandleReadsAsGoneRightAfterDestroyImmediate) {
  auto& obj = scene.createObject("A");
  Handle<SceneObject> h = obj.handle();
  Handle<Recorder> hc = obj.addComponent<Recorder>("a").handleAs<Recorder>();
  scene.destroyImmediate(obj);
  // No tick comes between the call and these checks, unlike after destroy, where the handle stays
  // alive until the frame ends.
  EXPECT_FALSE(h);
  EXPECT_EQ(hc.get(), nullptr);
}

TEST_F(LifecycleTest, TemplateKeepsItsLocalPoseUnlessGivenOne) {
  auto& parent = scene.createObject("Parent");
  parent.transform().setLocalPosition({5, 0, 0});
  ObjectTemplate tpl{"Tip", [](SceneObject& root) {
                       root.transform().setLocalPosition({0, 1, 0});
                     }};
  // Without a pose the template's own local position {0, 1, 0} stands, and the parent at {5, 0, 0}
  // moves it to {5, 1, 0} in the world.
  auto& kept = scene.instantiate(tpl, &parent.transform());
  EXPECT_EQ(kept.transform().localPosition(), Vec3(0, 1, 0));
  EXPECT_EQ(kept.transform().position(), Vec3(5, 1, 0));
  // A pose passed in is a world pose even with a parent: under x = 5 the object lands at {1, 2,
  // 3}, which means a local position of {-4, 2, 3}.
  auto& placed = scene.instantiate(tpl, Vec3(1, 2, 3), identityQuat(), &parent.transform());
  EXPECT_EQ(placed.transform().position(), Vec3(1, 2, 3));
}

}  // namespace
}  // namespace glimora::engine
