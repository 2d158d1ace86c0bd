// The catalogue's crackers and decorations as they meet the floor: an unlit cracker throws
// nothing, a lit one's sparks never go below the floor, and the lamps' flames flicker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "CrackerFixtures2.h"
#include "content/DiwaliCatalogue.h"

namespace glimora::crackers::testing {
namespace {

// Takes its items from the Diwali catalogue and checks how they behave near the floor, so a
// cracker variant added there is tested too. The cracker test places or holds a variant, watches
// it unlit, lights it, and follows its live particles frame by frame through worldParticles. The
// lamp test samples a light and the flame above it for a second. Objects are destroyed before the
// next variant is made, so one item's particles and lights do not count for another.
struct Catalogued {
  std::string name;
  engine::ObjectTemplate tpl;
  ItemData::Placement placement;
};

// Every cracker variant of the catalogue that burns on the floor or in the hand.
std::vector<Catalogued> crackers() {
  std::vector<Catalogued> out;
  for (const SnapItemData& item : content::diwaliCatalogue()) {
    // Rangoli items also lie on the ground but are decorations, so the placement alone would let
    // them in.
    const bool cracker = item.placement == ItemData::Placement::Ground &&
                         item.FireworksType != ARFireworksType::Rangoli;
    const bool held = item.FireworksType == ARFireworksType::Phooljhadi;
    if (!cracker && !held) continue;
    for (const auto& v : item.snapItemFeatureDatas) {
      if (held && v.name != std::string("Phooljhadi")) continue;  // the wand is no sparkler
      out.push_back({item.name + "/" + v.name, v.itemPrefab, item.placement});
    }
  }
  return out;
}

struct Particles {
  int live = 0;
  // Starts far above the floor, so a frame with no live particles cannot lower the minimum.
  float lowestY = 1e9f;
};

Particles worldParticles(SceneObject& root) {
  Particles p;
  for (auto* ps : root.getComponentsInChildren<fx::ParticleSystem>(true)) {
    // Local particles move with their system and need its transform to give a world height; world
    // ones already have it.
    const bool local = ps->main.simulationSpace == fx::SimulationSpace::Local;
    for (const fx::Particle& particle : ps->particles()) {
      const engine::Vec3 at =
          local ? ps->transform().transformPoint(particle.position) : particle.position;
      p.lowestY = std::min(p.lowestY, at.y);
      ++p.live;
    }
  }
  return p;
}

struct FloorTest : ItemTest {};

TEST_F(FloorTest, UnlitCrackersThrowNothingAndLitOnesKeepTheirSparksAboveTheFloor) {
  const auto list = crackers();
  ASSERT_GE(list.size(), 8u) << "bombs, chakris, anars and the sparkler";
  for (const Catalogued& c : list) {
    SCOPED_TRACE(c.name);
    // A sparkler is held 1.2 m up; the others stand on the floor (y = 0).
    auto& holder = scene.createObject("Holder");
    if (c.placement == ItemData::Placement::Air) holder.transform().setPosition({0, 1.2f, 1});
    auto& obj = c.placement == ItemData::Placement::Air ? hold(c.tpl, &holder) : place(c.tpl);
    if (c.placement != ItemData::Placement::Air) obj.transform().setPosition({0, 0, 1});
    int unlit = 0;
    for (int i = 0; i < 45; ++i) {
      scene.tick(1.0 / 30);
      // The highest count over 1.5 seconds, so a puff that has gone by the last frame still
      // counts.
      unlit = std::max(unlit, worldParticles(obj).live);
    }
    EXPECT_EQ(unlit, 0) << "live particles before lighting";
    lightUp(obj);
    // A handle, because a ground cracker may be removed while it burns and a reference would then
    // dangle.
    const Handle<SceneObject> lit = obj.handle();
    float lowest = 1e9f;
    int most = 0;
    for (int i = 0; i < 30 * 9; ++i) {
      scene.tick(1.0 / 30);
      if (!lit) break;  // a ground cracker the manager removed at its end
      const Particles p = worldParticles(*lit);
      lowest = std::min(lowest, p.lowestY);
      most = std::max(most, p.live);
    }
    // Without particles the lowest height would stay at 1e9 and the floor check would pass on
    // nothing.
    EXPECT_GT(most, 20) << "it burns";
    EXPECT_GE(lowest, -1e-3f) << "a spark went below the floor";
    if (lit) scene.destroyImmediate(*lit);
    scene.destroyImmediate(holder);
  }
}

TEST_F(FloorTest, TheLampsFlamesFlickerAndLightTheFloorRoundThem) {
  std::vector<Catalogued> lamps;
  for (const SnapItemData& item : content::diwaliCatalogue()) {
    if (item.FireworksType != ARFireworksType::Rangoli) continue;
    // The variant named Rangoli is the pattern itself and has no flame to test.
    for (const auto& v : item.snapItemFeatureDatas)
      if (v.name != "Rangoli") lamps.push_back({v.name, v.itemPrefab, item.placement});
  }
  ASSERT_EQ(lamps.size(), 3u) << "the diya and the two candle decorations";
  for (const Catalogued& c : lamps) {
    SCOPED_TRACE(c.name);
    auto& obj = scene.instantiate(c.tpl);
    fx::Light* light = nullptr;
    for (auto* l : obj.getComponentsInChildren<fx::Light>())
      if (l->type() == fx::LightType::Point) light = l;
    ASSERT_NE(light, nullptr) << "a point light by the flame";
    // The light hangs under the flame's object, so the parent's vertical scale is the flame's
    // height.
    auto* flame = light->transform().parent();
    ASSERT_NE(flame, nullptr);
    EXPECT_LT(light->transform().position().y, 0.3f) << "low over the floor";
    EXPECT_GE(light->range(), 0.5f) << "reaching the floor round the lamp";
    std::vector<float> levels, heights;
    run(0.5, 1.0 / 60);  // past the flame's first moments, when its light comes up
    for (int i = 0; i < 60; ++i) {
      scene.tick(1.0 / 60);
      levels.push_back(light->intensity());
      heights.push_back(flame->localScale().y);
    }
    // Highest minus lowest: levels between 0.9 and 1.1 give 0.2, well over the 0.05 asked for.
    auto spread = [](const std::vector<float>& v) {
      const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      return *hi - *lo;
    };
    EXPECT_GT(spread(levels), 0.05f) << "the light's intensity varies";
    EXPECT_GT(spread(heights), 0.0f) << "the flame flickers with it";
    // A light that goes out also has a wide spread; the mean tells flickering from dying.
    const float mean = std::accumulate(levels.begin(), levels.end(), 0.0f) / levels.size();
    EXPECT_GT(mean, 0.2f) << "and it stays lit";
    scene.destroyImmediate(obj);
  }
}

}  // namespace
}  // namespace glimora::crackers::testing
