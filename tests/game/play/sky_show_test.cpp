// The sky show as a player sees it: rendered frames (offscreen, fixed seed, 540 x 960) of
// bursts looked at, where launches are aimed for the way the player looks, and the look-up
// hint of a launch the camera cannot see.
//
// GLIMORA_SKY_FRAMES=DIR writes the frames the picture checks measure, to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "carousel/FireworkSkyshotType.h"
#include "content/Content.h"
#include "content/DiwaliCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Camera.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/Offscreen.h"
#include "play/ARRocketManager.h"
#include "play/LookUpHint.h"
#include "play/SkyRocketAim.h"

namespace glimora {
namespace {

constexpr int W = 540, H = 960;

void cleanSlate() {
  engine::Statics::resetAll();
  engine::Log::setEchoToStderr(false);
  engine::Screen::setSize(W, H);
  engine::Random::setSeed(7);
  content::registerAll();
}

// A scene of its own with a phone camera at 1.2 m.
struct SkyView {
  engine::Scene scene;
  fx::Camera* camera = nullptr;
  engine::SceneObject* rocket = nullptr;  // the last one launched

  SkyView() {
    auto& obj = scene.createObject("Main Camera");
    obj.setTag("MainCamera");
    obj.transform().setPosition({0.0f, 1.2f, 0.0f});
    camera = &obj.addComponent<fx::Camera>();
    camera->farClipPlane = 3000.0f;
  }

  // Pitch in degrees above the horizon, facing the world's forward axis.
  void look(float pitchUp) { camera->transform().setRotation(engine::euler(-pitchUp, 0.0f, 0.0f)); }

  void advance(double seconds) {
    for (double t = 0.0; t < seconds - 1e-6; t += 1.0 / 30.0)
      scene.tick(1.0 / 30.0);
  }

  // Launched as the launchers do: from just in front of the camera, turned as it is.
  SkyRocketAim launch(const engine::ObjectTemplate& tpl) {
    const auto& t = camera->transform();
    rocket = &scene.instantiate(tpl, t.position() + t.forward() * 0.05f, t.rotation());
    SkyRocketAim aim = aimSkyRocket(*rocket, camera);
    rocket->getComponent<fx::ParticleSystem>()->play();
    return aim;
  }

  // The player turns to look straight at where it goes off.
  void lookAt(const engine::Vec3& point) {
    camera->transform().setRotation(
        engine::lookRotation(point - camera->transform().position(), engine::VEC_UP));
  }

  render::RgbImage frame(const std::string& name, bool glow = true) {
    render::RenderView view;
    view.glow = glow;
    std::string why;
    auto img = render::renderSceneRgb(scene, W, H, view, &why);
    if (!img) {
      ADD_FAILURE() << "no picture: " << why;
      return {};
    }
    if (const char* dir = std::getenv("GLIMORA_SKY_FRAMES")) {
      std::filesystem::create_directories(dir);
      media::writePngFile(img->toTexture(), std::filesystem::path(dir) / (name + ".png"));
    }
    return *img;
  }
};

struct SkyShowTest : ::testing::Test {
  SkyShowTest() { cleanSlate(); }
  ~SkyShowTest() override { engine::Log::setEchoToStderr(true); }
};

struct Measure {
  double lit = 0.0;                           // share of the frame the burst lights
  double saturation = 0.0;                    // mean saturation of the brightest 1 % of the frame
  double red = 0.0, green = 0.0, blue = 0.0;  // their mean colour
};

// What the burst adds to the frame behind it.
Measure measure(const render::RgbImage& img, const render::RgbImage& behind) {
  Measure m;
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  if (img.rgb.size() != n * 3 || behind.rgb.size() != n * 3) return m;
  std::vector<std::pair<int, std::size_t>> bright;
  bright.reserve(n);
  std::size_t lit = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto* p = &img.rgb[i * 3];
    const auto* q = &behind.rgb[i * 3];
    int added = 0;
    for (int c = 0; c < 3; ++c)
      added = std::max(added, static_cast<int>(p[c]) - static_cast<int>(q[c]));
    lit += added > 40;
    bright.push_back({p[0] + p[1] + p[2], i});
  }
  m.lit = static_cast<double>(lit) / static_cast<double>(n);
  const std::size_t top = n / 100;
  std::nth_element(bright.begin(), bright.begin() + static_cast<std::ptrdiff_t>(top), bright.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; k < top; ++k) {
    const auto* p = &img.rgb[bright[k].second * 3];
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    m.saturation += hi > 0 ? static_cast<double>(hi - lo) / hi : 0.0;
    m.red += p[0];
    m.green += p[1];
    m.blue += p[2];
  }
  m.saturation /= static_cast<double>(top);
  m.red /= static_cast<double>(top);
  m.green /= static_cast<double>(top);
  m.blue /= static_cast<double>(top);
  return m;
}

engine::ObjectTemplate specialRocket(const std::string& name) {
  for (const auto& item : content::diwaliCatalogue())
    for (const auto& v : item.snapItemFeatureDatas)
      if (v.name == name) return v.itemPrefab;
  ADD_FAILURE() << "no variant " << name;
  return {};
}

// The frame of a burst's fullest moment, among a few after the shell goes off.
Measure peak(SkyView& t, const render::RgbImage& behind, const std::string& name) {
  Measure best;
  for (int k = 0; k < 5; ++k) {
    t.advance(k == 0 ? 3.5 : 0.4);
    Measure m = measure(t.frame(name + "_" + std::to_string(k)), behind);
    if (m.lit > best.lit) best = m;
  }
  return best;
}

TEST_F(SkyShowTest, ABurstLookedAtFillsAGoodPartOfTheViewInItsOwnColours) {
  struct Case {
    const char* name;
    engine::ObjectTemplate tpl;
    double lit;  // at least this share of the frame
  };
  const auto singles = content::singleShotRockets();
  const auto multis = content::multiShotRockets();
  // A palm is five thick arms, not a ball of stars: it covers less of the sky.
  const Case cases[] = {{"scarlet_burst", singles[1], 0.10},
                        {"violet_hint_ring", singles[5], 0.10},
                        {"high_five_palm", singles[8], 0.02},
                        {"bursting_green_multi", multis[7], 0.10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cleanSlate();
    SkyView v;
    v.look(70.0f);
    const render::RgbImage behind = v.frame(std::string(c.name) + "_behind");
    v.lookAt(v.launch(c.tpl).burstPoint);
    const Measure m = peak(v, behind, c.name);
    EXPECT_GE(m.lit, c.lit) << "share of the frame lit by the burst";
    EXPECT_GE(m.saturation, 0.35) << "the brightest pixels are coloured, not white or grey";
  }
}

TEST_F(SkyShowTest, TheFestivalPeacockIsBlueGreenNotAGreyBall) {
  SkyView v;
  v.look(70.0f);
  const render::RgbImage behind = v.frame("peacock_behind");
  v.lookAt(v.launch(specialRocket("Festival Peacock")).burstPoint);
  const Measure m = peak(v, behind, "peacock");
  EXPECT_GE(m.lit, 0.10);
  EXPECT_GE(m.saturation, 0.35);
  EXPECT_GT(std::min(m.green, m.blue), 1.4 * m.red)
      << "mean colour of the brightest pixels " << m.red << ", " << m.green << ", " << m.blue;
}

TEST_F(SkyShowTest, LaunchesLookedUpAtBurstInViewAndLaunchesLookingDownDoNot) {
  const auto singles = content::singleShotRockets();
  struct Case {
    float pitch;
    bool inView;
  };
  // 12 degrees: looking at an effigy a hundred metres away; 45: half way up; -40: the floor.
  for (Case c : {Case{12.0f, true}, Case{45.0f, true}, Case{85.0f, true}, Case{-40.0f, false}}) {
    SCOPED_TRACE(c.pitch);
    SkyView v;
    v.look(c.pitch);
    const SkyRocketAim aim = v.launch(singles[0]);
    EXPECT_EQ(aim.inView, c.inView);
    EXPECT_GT(aim.burstPoint.y, 60.0f) << "the burst stays high in the sky";
    // Where the shell really goes off: the burst's first stars are in the picture, or not.
    v.advance(3.1);
    auto* stars = v.rocket->transform().find("Burst")->object().getComponent<fx::ParticleSystem>();
    ASSERT_GT(stars->particleCount(), 0);
    EXPECT_EQ(cameraSees(*v.camera, stars->particles().front().position), c.inView);
  }
}

TEST_F(SkyShowTest, AtTheEffigysAngleAndHalfWayUpTheBurstsAreSeen) {
  const auto singles = content::singleShotRockets();
  for (float pitch : {12.0f, 45.0f}) {
    SCOPED_TRACE(pitch);
    cleanSlate();
    SkyView v;
    v.look(pitch);
    const std::string name = "pitch" + std::to_string(static_cast<int>(pitch));
    const render::RgbImage behind = v.frame(name + "_behind");
    v.launch(singles[1]);
    const Measure m = peak(v, behind, name);
    EXPECT_GE(m.lit, 0.03) << "share of the frame lit by the burst";
  }
}

TEST_F(SkyShowTest, TheLookUpHintShowsWhileTheBurstIsOutOfViewAndGoesWhenItIsSeen) {
  SkyView v;
  auto& launcherObj = v.scene.createObject("ARRocketManager");
  auto& launcher = launcherObj.addComponent<ARRocketManager>();
  v.scene.tick(1.0 / 30.0);
  const auto singles = content::singleShotRockets();

  // Looking up at the sky: the burst comes out in view, no hint.
  v.look(50.0f);
  launcher.FireRocketinAir(singles[1], FireworkSkyshotType::skyRocket7);
  v.advance(1.0);
  auto* hintObj = v.scene.find(LookUpHint::OBJECT_NAME);
  EXPECT_TRUE(hintObj == nullptr || !hintObj->getComponent<LookUpHint>()->IsShown());
  v.advance(6.0);

  // Pointing at the floor: the hint shows while the rocket climbs out of view...
  v.look(-40.0f);
  launcher.FireRocketinAir(singles[1], FireworkSkyshotType::skyRocket7);
  v.advance(1.0);
  hintObj = v.scene.find(LookUpHint::OBJECT_NAME);
  ASSERT_NE(hintObj, nullptr);
  auto* hint = hintObj->getComponent<LookUpHint>();
  EXPECT_TRUE(hint->IsShown());
  const render::RgbImage shown = v.frame("hint_shown");
  // ... and goes when the player looks up at the burst.
  v.look(60.0f);
  v.advance(0.2);
  EXPECT_FALSE(hint->IsShown());
  // A second launch looking down shows it again, and it goes by itself once the show is over.
  v.look(-40.0f);
  launcher.FireRocketinAir(singles[1], FireworkSkyshotType::skyRocket7);
  v.advance(1.0);
  EXPECT_TRUE(hint->IsShown());
  v.advance(10.0);
  EXPECT_FALSE(hint->IsShown());
  // The shown hint is on the screen: the arrow's gold in the upper part of the frame.
  int gold = 0;
  for (int y = 0; y < H / 2; ++y)
    for (int x = 0; x < W; ++x) {
      const auto* p = &shown.rgb[(static_cast<std::size_t>(y) * W + x) * 3];
      gold += p[0] > 200 && p[1] > 150 && p[2] < 140;
    }
  EXPECT_GT(gold, 400) << "gold pixels of the arrow and its label";
}

}  // namespace
}  // namespace glimora
