// Physics bodies, materials and renderers, and lights.
#include <gtest/gtest.h>

#include "FxFixtures.h"
#include "platform/fx/ConstantForce.h"
#include "platform/fx/Light.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/Rigidbody.h"

namespace glimora::fx::testing {
namespace {

using engine::Vec3;

// Components are added to scene objects, set through their setters, and then read back either at
// once or after the scene has been stepped. The body tests let run() move time on, so they check
// velocities and positions summed over many steps. The material and light tests need no step,
// because copying, clamping and tinting show in the getters straight away. Gravity is set on
// Physics rather than on one body, so a change reaches bodies that are already moving.
struct Bodies : FxTest {
  Rigidbody& body(const char* name) { return scene.createObject(name).addComponent<Rigidbody>(); }
};

TEST_F(Bodies, FallByGravityUnlessKinematicOrToldNotTo) {
  auto& falling = body("Falling");
  auto& floating = body("Floating");
  floating.setUseGravity(false);
  floating.setVelocity({1, 0, 0});
  auto& held = body("Held");
  held.setIsKinematic(true);
  held.setVelocity({0, 5, 0});
  run(1.0, 0.01);
  EXPECT_NEAR(falling.velocity().y, -9.81f, 1e-3);
  // Half of 9.81 is 4.905 m. Summing in 0.01 s steps can land about 0.049 m away from that, hence
  // the wide tolerance.
  EXPECT_NEAR(falling.transform().position().y, -9.81f * 0.5f, 0.06f);
  EXPECT_NEAR(floating.transform().position().x, 1.0f, 1e-4);
  EXPECT_EQ(held.transform().position(), Vec3(0.0f));

  // A lantern-style scene: gravity turned upwards, slowly.
  Physics::setGravity({0, 0.04f, 0});
  // The first fall left about -9.81 m/s, which must go before the new pull of 0.04 over 2 s can
  // show as 0.08.
  falling.setVelocity({0, 0, 0});
  run(2.0, 0.02);
  EXPECT_NEAR(falling.speed(), 0.08f, 1e-4);
  EXPECT_THROW(Physics::setGravity({0, NAN, 0}), std::invalid_argument);
}

TEST_F(Bodies, ConstantForcePushesWhileEnabledAndSpinIsCapped) {
  auto& b = body("Lantern");
  b.setUseGravity(false);
  b.setMass(2.0f);
  auto& push = b.object().addComponent<ConstantForce>();
  // Force 4 on mass 2 gives 2 m/s² and so 2 m/s after one second. Switching the push off must keep
  // that speed, neither adding to it nor losing it.
  push.force = {0, 4, 0};
  run(1.0, 0.1);
  EXPECT_NEAR(b.velocity().y, 2.0f, 1e-4);
  push.setEnabled(false);
  run(1.0, 0.1);
  EXPECT_NEAR(b.velocity().y, 2.0f, 1e-4);

  // Without drag, the spin left after the tick is the cap itself: 100 asked for, 0.3 kept.
  b.setAngularDrag(0.0f);
  b.setMaxAngularVelocity(0.3f);
  b.addTorque({0, 100, 0}, ForceMode::VelocityChange);
  scene.tick(0.1);
  EXPECT_NEAR(glm::length(b.angularVelocity()), 0.3f, 1e-5);
  EXPECT_THROW(b.setVelocity({INFINITY, 0, 0}), std::invalid_argument);
}

TEST_F(Bodies, RenderersGetTheirOwnMaterialCopies) {
  auto shared = std::make_shared<Material>("Fuse");
  shared->setTextureOffset("_MainTex", {0.1f, 0});
  auto& a = scene.createObject("BombA").addComponent<MeshRenderer>();
  auto& b = scene.createObject("BombB").addComponent<MeshRenderer>();
  a.setSharedMaterial(shared);
  b.setSharedMaterial(shared);
  // The first call to material() gives this renderer its own copy, so the write reaches neither
  // the other renderer nor the shared material.
  a.material().setMainTextureOffset({0.43f, 0});
  EXPECT_EQ(a.material().mainTextureOffset().x, 0.43f);
  EXPECT_EQ(b.material().mainTextureOffset().x, 0.1f);
  EXPECT_EQ(shared->mainTextureOffset().x, 0.1f) << "the shared material is untouched";
  EXPECT_NE(a.sharedMaterial(), shared);

  Material& m = b.material();
  m.setTextureOffset("_DetailAlbedoMap", {0.05f, 0.05f});
  m.setColor("_TexTintColor", Color(1, 0.5f, 0, 1));
  auto texture = std::make_shared<engine::Texture>(engine::Texture{"rangoli", 2, 2, {}});
  m.setMainTexture(texture);
  EXPECT_EQ(m.textureOffset("_DetailAlbedoMap"), engine::Vec2(0.05f, 0.05f));
  EXPECT_EQ(m.color("_TexTintColor").g, 0.5f);
  EXPECT_EQ(m.mainTexture(), texture);
  EXPECT_EQ(m.color("_Unset"), COLOR_WHITE);
  EXPECT_FALSE(m.hasProperty("_Unset"));
  EXPECT_THROW(m.setTextureOffset("", {0, 0}), std::invalid_argument);
  EXPECT_THROW(m.setFloat("_Glow", NAN), std::invalid_argument);

  // With no shared material set, material() still yields a usable one, and sharedMaterial() then
  // returns that same one.
  auto& bare = scene.createObject("Bare").addComponent<MeshRenderer>();
  bare.material().setFloat("_Glow", 2);
  EXPECT_EQ(bare.sharedMaterial()->getFloat("_Glow"), 2.0f);
}

TEST_F(Bodies, LightsClampTheirSettingsAndTintByTemperature) {
  auto& light = scene.createObject("Flash").addComponent<Light>();
  light.setIntensity(3.5f);
  light.setColor(Color(1, 0.5f, 0.25f, 1));
  light.setRange(-2);
  EXPECT_EQ(light.range(), 0.0f);
  // Intensity scales the colour channels but not alpha: 0.5 · 3.5 = 1.75 and 0.25 · 3.5 = 0.875.
  EXPECT_EQ(light.emitted(), Color(3.5f, 1.75f, 0.875f, 1));
  light.setIntensity(-1);
  EXPECT_EQ(light.intensity(), 0.0f);
  EXPECT_THROW(light.setIntensity(NAN), std::invalid_argument);

  Color warm = Light::colorFromTemperature(2000), white = Light::colorFromTemperature(6600),
        cold = Light::colorFromTemperature(15000);
  EXPECT_EQ(warm.r, 1.0f);
  EXPECT_NEAR(warm.g, 0.54f, 0.03f);
  EXPECT_LT(warm.b, 0.2f);
  EXPECT_GT(white.b, 0.95f);
  EXPECT_GT(white.g, 0.95f);
  EXPECT_EQ(cold.b, 1.0f);
  EXPECT_LT(cold.r, 0.8f);
  // The negative setting above left the intensity at 0. Intensity 1 and white make the emitted
  // colour equal the temperature tint alone.
  light.setIntensity(1);
  light.setColor(COLOR_WHITE);
  light.setUseColorTemperature(true);
  light.setColorTemperature(2000);
  EXPECT_NEAR(light.emitted().g, warm.g, 1e-6);
  light.object().setActive(false);
  EXPECT_EQ(light.emitted(), COLOR_BLACK);
}

}  // namespace
}  // namespace glimora::fx::testing
