#include "content/DiwaliCatalogue.h"

#include <memory>

#include "carousel/FireworkSkyshotType.h"
#include "content/CrackerTemplates.h"
#include "content/RocketTemplates.h"
#include "content/ui/IconArt.h"
#include "crackers/Anar.h"
#include "crackers/AnarMagic.h"
#include "crackers/AnarParachutes.h"
#include "crackers/AnarSparkles.h"
#include "crackers/Bomb.h"
#include "crackers/BombGroundCrack.h"
#include "crackers/Chakri.h"
#include "crackers/ChakriB.h"
#include "crackers/ChakriDeer.h"
#include "crackers/ChakriFireTornado.h"
#include "crackers/MagicWand.h"
#include "crackers/Phooljhadi.h"
#include "platform/engine/Resources.h"

namespace glimora::content {
namespace {

using fx::Color;

// Colours a built template: particles that kept the default white start colour take `spark`,
// mesh renderers without a material get one of `body` (glowing faintly when `glow` > 0).
void colour(SceneObject& root, Color spark, Color body, float glow = 0.0f) {
  for (auto* ps : root.getComponentsInChildren<fx::ParticleSystem>(true)) {
    if (ps->main.startColor.mode == fx::GradientValueMode::Color &&
        ps->main.startColor.color == fx::COLOR_WHITE) {
      ps->main.startColor = fx::MinMaxGradient(spark, Color(1.0f, 1.0f, 0.85f, 1.0f));
    }
  }
  for (auto* r : root.getComponentsInChildren<fx::MeshRenderer>(true)) {
    if (!r->sharedMaterials().empty() && r->sharedMaterials().front()) continue;
    auto m = std::make_shared<fx::Material>(root.name() + "Body");
    m->setMainColor(body);
    if (glow > 0.0f) m->setColor("_EmissionColor", body * glow);
    r->setSharedMaterial(m);
  }
}

// The same template with colours, an offset from its parent (for items held in the air) and
// the instance name its template gives.
engine::ObjectTemplate styled(engine::ObjectTemplate base, Color spark, Color body,
                              engine::Vec3 offset = engine::Vec3(0.0f), float glow = 0.0f) {
  auto build = base.build;
  base.build = [build, spark, body, offset, glow](SceneObject& root) {
    build(root);
    colour(root, spark, body, glow);
    if (offset != engine::Vec3(0.0f)) root.transform().setLocalPosition(offset);
  };
  return base;
}

engine::ObjectTemplate named(engine::ObjectTemplate base, std::string name) {
  base.name = std::move(name);
  return base;
}

std::shared_ptr<fx::Material> decorMaterial(const char* name, Color c) {
  auto m = std::make_shared<fx::Material>(name);
  m->setMainColor(c);
  return m;
}

// The rangoli laid on the floor: its pattern in its own colours.
std::shared_ptr<fx::Material> rangoliMaterial() {
  // The indicator shows the same pattern for the rangoli's icons.
  for (const char* icon : {"item_Rangoli", "variant_Rangoli"})
    engine::Resources::add(std::string(FLOOR_PICTURES) + icon, rangoliPicture());
  auto m = std::make_shared<fx::Material>("rangoli");
  m->setMainTexture(rangoliPicture());
  return m;
}

SnapItemFeatureData variant(const char* name, engine::ObjectTemplate tpl,
                            std::shared_ptr<engine::Sprite> image = nullptr) {
  SnapItemFeatureData v;
  v.name = name;
  v.image = std::move(image);
  v.itemPrefab = std::move(tpl);
  v.unlocked = true;
  return v;
}

SnapItemData item(const char* name, ARFireworksType kind, int cost, ItemDate date,
                  ItemData::Placement placement, std::vector<SnapItemFeatureData> variants,
                  bool oneTime = false, bool sharedExp = false) {
  SnapItemData d;
  d.name = name;
  d.FireworksType = kind;
  d.itemCost = cost;
  d.date = date;
  d.placement = placement;
  d.isOneTimeCost = oneTime;
  d.isSharedExp = sharedExp;
  d.snapItemFeatureDatas = std::move(variants);
  if (!d.snapItemFeatureDatas.empty()) d.itemPrefab = d.snapItemFeatureDatas.front().itemPrefab;
  return d;
}

// Held in front of the camera, a little below and to the right of the view's centre.
constexpr engine::Vec3 HELD{0.06f, -0.12f, 0.45f};
// A sparkler is held up: its tip starts above the view's centre and burns down towards the hand.
constexpr engine::Vec3 SPARKLER_HELD{0.05f, 0.08f, 0.5f};
// A lantern is held out at arm's length, a little below the view's centre: small enough to
// leave the screen and its own name readable.
constexpr engine::Vec3 LANTERN_HELD{0.0f, -0.04f, 1.1f};

const Color GOLD{1.0f, 0.78f, 0.25f, 1.0f};
const Color RED{0.9f, 0.12f, 0.08f, 1.0f};
const Color GREEN{0.2f, 0.85f, 0.3f, 1.0f};
const Color BLUE{0.25f, 0.45f, 1.0f, 1.0f};
const Color VIOLET{0.65f, 0.3f, 1.0f, 1.0f};
const Color SILVER{0.9f, 0.92f, 1.0f, 1.0f};
const Color CLAY{0.7f, 0.36f, 0.18f, 1.0f};
const Color WAX{0.97f, 0.93f, 0.82f, 1.0f};

RocketLook single(Color inner, Color outer, int sparks, float climb, float burstSpeed) {
  RocketLook l;
  l.inner = inner;
  l.outer = outer;
  l.sparks = sparks;
  l.climb = climb;
  l.burstSpeed = burstSpeed;
  return l;
}

RocketLook multi(Color inner, Color outer, int shells, int sparks, float climb) {
  RocketLook l = single(inner, outer, sparks, climb, 12.0f);
  l.shells = shells;
  l.spread = 7.0f;
  return l;
}

}  // namespace

std::vector<engine::ObjectTemplate> singleShotRockets() {
  const RocketLook looks[] = {single(GOLD, RED, 300, 34.0f, 14.0f),
                              single(RED, Color(1, 0.4f, 0.3f, 1), 280, 36.0f, 15.0f),
                              single(GREEN, RED, 320, 38.0f, 14.0f),
                              single(RED, GOLD, 260, 33.0f, 13.0f),
                              single(GOLD, Color(1, 0.5f, 0, 1), 340, 40.0f, 16.0f),
                              single(VIOLET, BLUE, 280, 35.0f, 14.0f),
                              single(SILVER, GOLD, 360, 42.0f, 17.0f),
                              single(GOLD, SILVER, 240, 37.0f, 11.0f),
                              single(BLUE, SILVER, 300, 39.0f, 15.0f),
                              single(Color(0.6f, 0.7f, 0.2f, 1), GOLD, 300, 36.0f, 14.0f)};
  std::vector<engine::ObjectTemplate> out;
  for (const auto& shot :
       FireworkSkyshotType::GetAllRocketOfType(FireworkType::SingleShotSkyRocket))
    out.push_back(rocketTemplate("Rocket_" + std::to_string(shot.Id), looks[shot.Id]));
  return out;
}

std::vector<engine::ObjectTemplate> multiShotRockets() {
  const RocketLook looks[] = {multi(VIOLET, GREEN, 5, 160, 34.0f),
                              multi(GOLD, GOLD, 4, 200, 36.0f),
                              multi(SILVER, RED, 4, 180, 38.0f),
                              multi(BLUE, SILVER, 6, 140, 33.0f),
                              multi(GREEN, GOLD, 5, 170, 37.0f),
                              multi(VIOLET, VIOLET, 5, 160, 35.0f),
                              multi(RED, RED, 4, 200, 36.0f),
                              multi(GREEN, GREEN, 5, 170, 38.0f),
                              multi(GOLD, Color(1, 0.6f, 0.1f, 1), 6, 150, 34.0f),
                              multi(GREEN, GOLD, 4, 210, 40.0f)};
  std::vector<engine::ObjectTemplate> out;
  for (const auto& shot : FireworkSkyshotType::GetAllRocketOfType(FireworkType::MultiShotSkyRocket))
    out.push_back(rocketTemplate("MultiRocket_" + std::to_string(shot.Id), looks[shot.Id]));
  return out;
}

std::vector<SnapItemData> diwaliCatalogue() {
  using K = ARFireworksType;
  using P = ItemData::Placement;

  std::vector<SnapItemFeatureData> singles, multis;
  auto singleTemplates = singleShotRockets();
  auto multiTemplates = multiShotRockets();
  for (const auto& shot :
       FireworkSkyshotType::GetAllRocketOfType(FireworkType::SingleShotSkyRocket))
    singles.push_back(variant(shot.Name.c_str(), singleTemplates[static_cast<std::size_t>(shot.Id)],
                              engine::Resources::load<engine::Sprite>(shot.IconPath)));
  for (const auto& shot : FireworkSkyshotType::GetAllRocketOfType(FireworkType::MultiShotSkyRocket))
    multis.push_back(variant(shot.Name.c_str(), multiTemplates[static_cast<std::size_t>(shot.Id)],
                             engine::Resources::load<engine::Sprite>(shot.IconPath)));

  RocketLook peacock = single(BLUE, GREEN, 420, 44.0f, 18.0f);
  RocketLook diya = single(GOLD, Color(1, 0.45f, 0.05f, 1), 380, 40.0f, 15.0f);
  RocketLook star = single(SILVER, GOLD, 450, 46.0f, 19.0f);

  std::vector<SnapItemData> items = {
      item("Phooljhadi", K::Phooljhadi, 50, {25, 10, 2020}, P::Air,
           {variant("Phooljhadi", styled(sparklerTemplate<Phooljhadi>("Phooljhadi"), GOLD,
                                         Color(0.35f, 0.35f, 0.38f, 1), SPARKLER_HELD)),
            variant("Magic Wand", styled(wandTemplate<MagicWand>("MagicWand"), VIOLET,
                                         Color(0.3f, 0.1f, 0.45f, 1), HELD, 0.4f))}),
      item("Bomb", K::Bomb, 100, {25, 10, 2020}, P::Ground,
           {variant("Bomb", styled(bombTemplate<Bomb>("Bomb"), GOLD, RED)),
            variant("Ground Crack", styled(bombTemplate<BombGroundCrack>("BombGroundCrack"), GOLD,
                                           Color(0.55f, 0.1f, 0.05f, 1)))}),
      item("Chakri", K::Chakri, 150, {28, 10, 2020}, P::Ground,
           {variant("Chakri", styled(wheelTemplate<Chakri>("Chakri", 8), GOLD, GREEN)),
            variant("Twin Sparks", styled(wheelTemplate<ChakriB>("ChakriB", 9), SILVER, BLUE)),
            variant("Deer Chakri", styled(wheelTemplate<ChakriDeer>("ChakriDeer", 10), GOLD,
                                          Color(0.6f, 0.4f, 0.2f, 1))),
            variant("Fire Tornado", styled(wheelTemplate<ChakriFireTornado>("ChakriFireTornado", 8),
                                           Color(1, 0.45f, 0.1f, 1), RED))}),
      item("Anar", K::Anar, 200, {31, 10, 2020}, P::Ground,
           {variant("Anar",
                    styled(fountainTemplate<Anar>("Anar", 8), GOLD, Color(0.7f, 0.3f, 0.1f, 1))),
            variant("Magic Anar", styled(fountainTemplate<AnarMagic>("AnarMagic", 10), VIOLET,
                                         Color(0.4f, 0.15f, 0.5f, 1))),
            variant("Sparkle Anar", styled(fountainTemplate<AnarSparkles>("AnarSparkles", 9),
                                           SILVER, Color(0.2f, 0.3f, 0.6f, 1))),
            variant("Parachute Anar", styled(parachuteTemplate<AnarParachutes>(12), GREEN,
                                             Color(0.2f, 0.5f, 0.2f, 1)))}),
      item("Single Shot Rocket", K::RocketSingle, 250, {3, 11, 2020}, P::GroundToAir, singles,
           false, true),
      item("Multi Shot Rocket", K::RocketMultiple, 400, {6, 11, 2020}, P::GroundToAir, multis,
           false, true),
      item("Diwali Special Rocket", K::RocketDiwaliSpecial, 500, {9, 11, 2020}, P::GroundToAir,
           {variant("Festival Peacock", rocketTemplate("FestivalPeacock", peacock)),
            variant("Festival Diya", rocketTemplate("FestivalDiya", diya)),
            variant("Festival Star", rocketTemplate("FestivalStar", star))}),
      item("Rangoli", K::Rangoli, 1000, {12, 11, 2020}, P::Ground,
           {variant("Rangoli",
                    named(decorTemplate(DecorType::Rangoli, rangoliMaterial()), "Rangoli")),
            variant("Diya",
                    named(decorTemplate(DecorType::Diya, decorMaterial("diya", CLAY)), "Diya")),
            variant("Single Candle",
                    named(decorTemplate(DecorType::SingleCandle, decorMaterial("candle", WAX)),
                          "SingleCandle")),
            variant("Candles",
                    named(decorTemplate(DecorType::MultipleCandle, decorMaterial("candles", WAX)),
                          "MultipleCandle"))},
           true),
      item("Sky Lantern", K::Lanterns, 300, {14, 11, 2020}, P::Air,
           {variant("Red Lantern", styled(skyLanternTemplate(RED), GOLD, RED, LANTERN_HELD)),
            variant("Golden Lantern", styled(skyLanternTemplate(GOLD), GOLD, GOLD, LANTERN_HELD))}),
  };
  // Every button shows a picture: sky-shot varieties their burst, the rest their own drawing.
  for (auto& entry : items) {
    entry.image = iconSprite("item_" + entry.name);
    for (auto& v : entry.snapItemFeatureDatas)
      if (!v.image) v.image = iconSprite("variant_" + v.name);
  }
  return items;
}

}  // namespace glimora::content
