// Animation players and controllers: which clip plays, at what speed, what it animates, and
// when it stops.
#include <gtest/gtest.h>

#include "FxFixtures.h"
#include "platform/fx/Animation.h"
#include "platform/fx/Animator.h"
#include "platform/fx/Light.h"
#include "platform/fx/MeshRenderer.h"

namespace glimora::fx::testing {
namespace {

// The tests tick a scene and read back the pose, light, material and activity that Animation and
// Animator clips drive. Many use clips from rise, whose curve takes local y from 0 to `seconds` in
// that many seconds, so at normal speed y reads directly as the clip's time. A clip is sampled at
// its start on the first tick after it begins, so n ticks show it n - 1 steps in. Expected values
// throughout depend on that one-step lag.
std::shared_ptr<AnimationClip> rise(const char* name, float seconds, WrapMode wrap) {
  auto clip = std::make_shared<AnimationClip>(name);
  clip->setCurve("", "localPosition.y", AnimationCurve::linear(0, 0, seconds, seconds));
  clip->wrapMode = wrap;
  return clip;
}

// Initialisation order matters: the base class supplies the scene, obj is created in it, and anim
// is added to obj.
struct Animations : FxTest {
  engine::SceneObject& obj = scene.createObject("Anim");
  Animation& anim = obj.addComponent<Animation>();
  float y() const { return obj.transform().localPosition().y; }
};

TEST_F(Animations, PlaysByNameAtItsSpeedAndStopsAtTheEndOfAOnceClip) {
  anim.addClip(rise("spiral", 1.0f, WrapMode::Once));
  anim.addClip(rise("other", 10.0f, WrapMode::Loop));
  anim["spiral"].speed = 5.0f;
  EXPECT_TRUE(anim.play("spiral"));
  scene.tick(0.1);
  EXPECT_FLOAT_EQ(y(), 0.0f) << "sampled at its start in the frame it starts";
  scene.tick(0.1);
  EXPECT_NEAR(y(), 0.5f, 1e-5);
  EXPECT_TRUE(anim.isPlaying("spiral"));
  // At speed 5 a 0.1 s tick moves the clip by 0.5 s, so these two ticks reach 1.0 and then 1.5,
  // past the end.
  run(0.2, 0.1);
  EXPECT_NEAR(y(), 1.0f, 1e-5) << "clamped to the end";
  EXPECT_FALSE(anim.isPlaying()) << "a Once clip stops past its end";
  EXPECT_FLOAT_EQ(anim["spiral"].time, 0.0f);

  anim.play("other");
  run(0.3, 0.1);
  // Three ticks sampled 0, 0.1 and 0.2. Going on gives 0.3 at the next one, whereas a restart
  // would give 0.
  anim.play("other");  // already playing: goes on
  scene.tick(0.1);
  EXPECT_NEAR(y(), 0.3f, 1e-5);
  anim.play("spiral");
  EXPECT_FALSE(anim.isPlaying("other")) << "playing one clip stops the others";
  anim.stop();
  EXPECT_FALSE(anim.isPlaying());
  EXPECT_FALSE(anim.play("missing"));
  EXPECT_EQ(anim.state("missing"), nullptr);
  // Looking up a missing clip through state returns null, but the index operator throws because it
  // has to return a reference.
  EXPECT_THROW(anim["missing"], std::out_of_range);
}

TEST_F(Animations, DefaultClipPlaysOnEnableAndLoopsWrap) {
  auto& other = scene.createObject("Quake");
  // The object is inactive before the component is added, so nothing can start until it is
  // activated.
  other.setActive(false);
  auto& quake = other.addComponent<Animation>();
  quake.setClip(rise("Quake", 1.0f, WrapMode::Loop));
  EXPECT_FALSE(quake.isPlaying());
  other.setActive(true);
  EXPECT_TRUE(quake.isPlaying());
  // These 27 ticks sample up to 26 * 0.05 = 1.3 s, which wraps to 0.3 in a clip of 1 s.
  run(1.35, 0.05);
  EXPECT_NEAR(other.transform().localPosition().y, 0.3f, 1e-4);
  quake.playAutomatically = false;
  other.setActive(false);
  other.setActive(true);
  EXPECT_FALSE(quake.isPlaying());
  EXPECT_TRUE(quake.play());
}

TEST_F(Animations, ClipsDriveChildrenLightsMaterialsAndActivityAndRaiseEvents) {
  auto& tip = scene.createObject("Tip", &obj.transform());
  auto& light = tip.addComponent<Light>();
  auto& mesh = tip.addComponent<MeshRenderer>();
  auto clip = std::make_shared<AnimationClip>("glow");
  clip->setCurve("Tip", "light.intensity", AnimationCurve::linear(0, 4, 1, 0));
  clip->setCurve("Tip", "material._MainTex.offset.x", AnimationCurve::linear(0, 0, 1, 0.5f));
  clip->setCurve("Tip", "material._TexTintColor.a", AnimationCurve::linear(0, 1, 1, 0));
  clip->setCurve("Tip", "localEulerAngles.y", AnimationCurve::linear(0, 0, 1, 90));
  // The infinite tangent makes a step: the value holds at 1 until 0.8 s where a finite slope would
  // fade it.
  clip->setCurve("Tip", "active", AnimationCurve{{0, 1, 0, INFINITY}, {0.8f, 0, 0, 0}});
  // No child has this path; the other curves must still be applied.
  clip->setCurve("Nowhere", "localScale.x", AnimationCurve::linear(0, 1, 1, 2));
  clip->addEvent(0.5f, "half");
  std::vector<std::string> events;
  auto c = anim.animationEvent.connect([&](const std::string& e) { events.push_back(e); });
  anim.setClip(clip);
  anim.play();
  run(0.5, 0.05);  // samples at 0.45
  // At 0.45 s each line has covered 45% of its range: 4 falls to 2.2, the offset rises to 0.225
  // and the yaw to 40.5. The event at 0.5 s is one tick away.
  EXPECT_NEAR(light.intensity(), 4 * 0.55f, 1e-4);
  EXPECT_NEAR(mesh.material().textureOffset("_MainTex").x, 0.225f, 1e-4);
  EXPECT_NEAR(mesh.material().color("_TexTintColor").a, 0.55f, 1e-4);
  EXPECT_NEAR(tip.transform().localEulerAngles().y, 40.5f, 1e-3);
  EXPECT_TRUE(events.empty());
  scene.tick(0.05);
  EXPECT_EQ(events, std::vector<std::string>{"half"});
  run(0.35, 0.05);
  EXPECT_FALSE(tip.activeSelf()) << "hidden from 0.8 s";

  // Bad property names are refused when the curve is set, before any playback: an unknown axis, a
  // material path with no property, and an unknown name.
  EXPECT_THROW(clip->setCurve("", "localPosition.w", {}), std::invalid_argument);
  EXPECT_THROW(clip->setCurve("", "material.", {}), std::invalid_argument);
  EXPECT_THROW(clip->setCurve("", "colour", {}), std::invalid_argument);
}

TEST_F(Animations, ControllersStartTheirDefaultStateWhenEnabled) {
  auto& head = scene.createObject("Head");
  auto& animator = head.addComponent<Animator>();
  animator.setEnabled(false);
  animator.addState("Burn", rise("burn", 2.0f, WrapMode::Once));
  animator.addState("Idle", rise("idle", 1.0f, WrapMode::Loop));
  // The first state added becomes the default.
  EXPECT_EQ(animator.defaultState(), "Burn");
  run(0.5, 0.1);
  EXPECT_FALSE(animator.isPlaying());
  animator.setEnabled(true);
  EXPECT_EQ(animator.currentState(), "Burn");
  // Thirty ticks carry the clip to 2.9 s, beyond its 2 s, so the pose clamps at the end.
  run(3.0, 0.1);
  EXPECT_NEAR(head.transform().localPosition().y, 2.0f, 1e-5) << "holds its last pose";
  // The second argument starts the 1 s clip halfway, and the first tick samples it there.
  EXPECT_TRUE(animator.play("Idle", 0.5f));
  scene.tick(0.1);
  EXPECT_NEAR(head.transform().localPosition().y, 0.5f, 1e-5);
  animator.setEnabled(false);
  scene.tick(0.1);
  EXPECT_NEAR(head.transform().localPosition().y, 0.5f, 1e-5) << "disabled: the pose stays";
  EXPECT_FALSE(animator.play("Nope"));
}

}  // namespace
}  // namespace glimora::fx::testing
