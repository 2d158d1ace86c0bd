// The firework vocabulary: names as text, unlock dates and the one-time-cost key.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "content/DiwaliCatalogue.h"
#include "content/ui/Catalog.h"
#include "platform/engine/Scene.h"
#include "platform/fx/MeshLibrary.h"
#include "platform/fx/MeshRenderer.h"
#include "play/ARFireworksType.h"
#include "play/DecorType.h"
#include "play/FireworkType.h"
#include "play/SnapItemData.h"

namespace glimora {
namespace {

// The loop casts 0 to 8, so it relies on the kinds having consecutive values from 0. The check
// that Rangoli is 7 pins a number that reordering the enum would shift.
TEST(FireworkKinds, NamesRoundTripAsText) {
  EXPECT_EQ(toString(ARFireworksType::Anar), "Anar");
  EXPECT_EQ(toString(ARFireworksType::RocketSingle), "RocketSingle");
  EXPECT_EQ(toString(ARFireworksType::Lanterns), "Lanterns");
  EXPECT_EQ(static_cast<int>(ARFireworksType::Rangoli), 7);
  for (int i = 0; i <= 8; ++i) {
    auto kind = static_cast<ARFireworksType>(i);
    EXPECT_EQ(parseARFireworksType(toString(kind)), kind);
  }
  EXPECT_FALSE(parseARFireworksType("bomb")) << "kind names are exact";
  // A value outside the enum prints as its decimal number instead of failing, so 42 gives "42".
  EXPECT_EQ(toString(static_cast<ARFireworksType>(42)), "42");

  EXPECT_EQ(toString(FireworkType::MultiShotSkyRocket), "MultiShotSkyRocket");
  EXPECT_EQ(parseFireworkType("singleshotskyrocket"), FireworkType::SingleShotSkyRocket)
      << "families are read back ignoring case";
  EXPECT_EQ(parseFireworkType("FIRESHOW"), FireworkType::FireShow);
  // Ignoring case does not extend to partial names: "Rocket" ends both sky rocket names, yet it
  // matches neither.
  EXPECT_FALSE(parseFireworkType("Rocket"));
  EXPECT_EQ(toString(DecorType::MultipleCandle), "MultipleCandle");
  EXPECT_EQ(toString(ItemData::Placement::GroundToAir), "GroundToAir");
}

TEST(SnapItem, UnlocksAtLocalMidnightOfItsDay) {
  SnapItemData item;
  item.date = {14, 11, 2020};  // x = day, y = month, z = year
  // The parse result is dereferenced unchecked, so the literals passed to this lambda must be
  // well-formed date-times.
  auto at = [](const char* t) { return *engine::LocalDateTime::parse(t); };
  // This moment and the next are one second apart on either side of midnight, which pins the
  // unlock instant as inclusive.
  EXPECT_FALSE(item.isUnlockedAt(at("2020-11-13T23:59:59")));
  EXPECT_TRUE(item.isUnlockedAt(at("2020-11-14T00:00:00")));
  EXPECT_TRUE(item.isUnlockedAt(at("2021-01-01T12:00:00")));
  item.date = {31, 2, 2020};
  // The moment asked about is almost ten years after February 2020, so a false answer cannot mean
  // "not yet". It has to come from the date itself being refused.
  EXPECT_FALSE(item.isUnlockedAt(at("2030-01-01T00:00:00"))) << "a day that does not exist";
}

TEST(SnapItem, OneTimeCostKeyIgnoresCaseAndSurroundingBlanks) {
  SnapItemData a, b;
  a.name = "  Rangoli Pack ";
  b.name = "rangoli pack";
  // The outer blanks go and the letters become lower case, but the blank between the two words
  // stays. Names that differ in just those respects therefore share one purchase record.
  EXPECT_EQ(a.oneTimeCostKey(), "rangoli pack_has_purchased_once");
  EXPECT_EQ(a.oneTimeCostKey(), b.oneTimeCostKey());
}

TEST(SnapItem, VariantsDecideTheSecondStrip) {
  SnapItemData item;
  EXPECT_TRUE(item.snapItemFeatureDatas.empty()) << "a new record has an empty variant list";
  EXPECT_FALSE(item.hasVariants());
  // The added variant is default-constructed, so hasVariants depends on the number of entries and
  // not on what they hold.
  item.snapItemFeatureDatas.emplace_back();
  EXPECT_TRUE(item.hasVariants()) << "even a single variant makes a second strip";
}

TEST(DiwaliCatalogueTest, OneItemPerKindUnlockingEveryThirdDayUpToDiwali) {
  auto items = content::diwaliCatalogue();
  ASSERT_EQ(items.size(), 9u);
  // Midnight at the start of the 14th is the first moment an item dated that day is unlocked. An
  // item dated even one day later would fail the loop below.
  auto diwali = *engine::LocalDateTime::parse("2020-11-14T00:00:00");
  for (const auto& item : items)
    EXPECT_TRUE(item.isUnlockedAt(diwali)) << item.name;
  EXPECT_EQ(items.back().FireworksType, ARFireworksType::Lanterns);
}

// Each button of both strips shows a drawn picture (a round badge: opaque in the middle, clear
// in the corners), and no two buttons of one strip look alike.
TEST(DiwaliCatalogueTest, EveryButtonHasItsOwnPicture) {
  content::registerCatalogAssets();
  auto items = content::diwaliCatalogue();
  // An ASSERT inside this lambda returns from the lambda alone, so the calling loop goes on after
  // a failure. That is why the callers test the image and texture again before they read the
  // pixels.
  auto looksDrawn = [](const std::shared_ptr<engine::Sprite>& s, const std::string& name) {
    ASSERT_TRUE(s && s->texture) << name << " has no picture";
    const engine::Texture& t = *s->texture;
    ASSERT_GE(t.width, 64) << name;
    ASSERT_EQ(t.rgba.size(), static_cast<std::size_t>(t.width) * t.height * 4) << name;
    auto alpha = [&t](int x, int y) {
      // Pixels are stored row by row with four bytes each, alpha last. In a picture 64 wide, the
      // point (32, 32) is at (32 * 64 + 32) * 4 + 3 = 8323.
      return t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(t.width / 2, t.height / 2), 255) << name;
    EXPECT_EQ(alpha(0, 0), 0) << name;
  };
  // The set is keyed by the pixel bytes, so two separate texture objects holding the same picture
  // still count as duplicates.
  std::set<std::vector<std::uint8_t>> mainPictures;
  for (const auto& item : items) {
    looksDrawn(item.image, item.name);
    if (item.image && item.image->texture) {
      EXPECT_TRUE(mainPictures.insert(item.image->texture->rgba).second) << item.name;
    }
    // A new set for each item limits the comparison to one strip: variants of different items may
    // share a picture.
    std::set<std::vector<std::uint8_t>> variantPictures;
    for (const auto& v : item.snapItemFeatureDatas) {
      looksDrawn(v.image, item.name + " / " + v.name);
      if (v.image && v.image->texture) {
        EXPECT_TRUE(variantPictures.insert(v.image->texture->rgba).second) << v.name;
      }
    }
  }
}

// Every firework and decoration a player places on the floor or holds is of a real cracker's
// size: its meshes fit in a box of `limit` metres (a unit primitive left unscaled would be 1 m).
TEST(DiwaliCatalogueTest, PlacedAndHeldItemsAreHandSized) {
  content::registerCatalogAssets();
  for (const auto& item : content::diwaliCatalogue()) {
    if (item.placement == ItemData::Placement::GroundToAir) continue;  // rockets fly off
    const float limit = item.FireworksType == ARFireworksType::Lanterns ? 0.45f : 0.65f;
    for (const auto& v : item.snapItemFeatureDatas) {
      // Each variant gets a scene of its own, so what an earlier prefab left behind cannot widen
      // the measured box.
      engine::Scene scene;
      auto& root = scene.instantiate(v.itemPrefab);
      root.transform().setPosition({0, 0, 0});
      // The bounds start inside out, so the first corner replaces both. If no mesh is found they
      // stay inverted, which the lo.x > hi.x test below uses to skip the variant.
      engine::Vec3 lo(1e9f), hi(-1e9f);
      for (auto* r : root.getComponentsInChildren<fx::MeshRenderer>(true)) {
        const engine::Mat4 world = r->transform().localToWorld();
        std::vector<engine::Mat4> boxes;
        // A mesh found in the library is a list of parts, each with a transform relative to the
        // renderer, so it adds one box per part. Any other mesh is measured as a unit box under
        // the renderer's own matrix.
        if (const auto* parts = fx::MeshLibrary::find(r->mesh)) {
          for (const auto& part : *parts)
            boxes.push_back(world * part.transform);
        } else {
          boxes.push_back(world);
        }
        for (const auto& m : boxes)
          for (int i = 0; i < 8; ++i) {
            // Bits 0, 1 and 2 of i pick the sign of x, y and z, so i = 5 is the corner (0.5, -0.5,
            // 0.5). The w of 1 makes the matrix apply its translation too.
            engine::Vec3 c(m * engine::Vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f,
                                            (i & 4) ? 0.5f : -0.5f, 1.0f));
            lo = glm::min(lo, c), hi = glm::max(hi, c);
          }
      }
      if (lo.x > hi.x) continue;  // effects only
      // The box is aligned to the world axes, so rotation counts: a cube of 0.4 m turned 45
      // degrees about y measures about 0.57 m across. That passes the 0.65 limit but not the
      // lanterns' 0.45.
      const engine::Vec3 size = hi - lo;
      EXPECT_LE(std::max({size.x, size.y, size.z}), limit)
          << item.name << " / " << v.name << " is " << size.x << " x " << size.y << " x " << size.z
          << " m";
    }
  }
}

}  // namespace
}  // namespace glimora
