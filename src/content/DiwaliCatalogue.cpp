/*
 * Builds the Diwali carousel's data: nine items with their prices, unlock dates, placements,
 * variants, object templates and pictures. Two helper chains feed it. One wraps cracker templates
 * so that colours and a held position are applied after the template's own build has run, and the
 * other fills a RocketLook from a burst pattern and then adjusts it for one shell or several. The
 * rocket lists are also used on their own by the launchers, and the catalogue picks from them by
 * shot Id, so list position and Id have to agree. Pictures are filled in last, once the items and
 * variants have their names.
 */
#include "content/DiwaliCatalogue.h"

#include <algorithm>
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
    // Only a plain white single colour counts as unset. A system that was given white on purpose
    // is recoloured as well, while gradients and other colours are left alone.
    if (ps->main.startColor.mode == fx::GradientValueMode::Color &&
        ps->main.startColor.color == fx::COLOR_WHITE) {
      // The new start colour is a range from `spark` to a pale warm white, not one flat colour.
      ps->main.startColor = fx::MinMaxGradient(spark, Color(1.0f, 1.0f, 0.85f, 1.0f));
    }
  }
  for (auto* r : root.getComponentsInChildren<fx::MeshRenderer>(true)) {
    // Only the first material slot is tested: a renderer with an empty list or a null first entry
    // gets the body material, and one with a first material keeps what it has.
    if (!r->sharedMaterials().empty() && r->sharedMaterials().front()) continue;
    // Each renderer gets a material of its own, so changing one part later does not recolour its
    // neighbours.
    auto m = std::make_shared<fx::Material>(root.name() + "Body");
    m->setMainColor(body);
    // Emission is the body colour scaled by `glow`. The Magic Wand's body (0.3, 0.1, 0.45) at 0.4
    // gives (0.12, 0.04, 0.18). At 0 the property is not set at all.
    if (glow > 0.0f) m->setColor("_EmissionColor", body * glow);
    r->setSharedMaterial(m);
  }
}

// The same template with colours, an offset from its parent (for items held in the air) and
// the instance name its template gives.
engine::ObjectTemplate styled(engine::ObjectTemplate base, Color spark, Color body,
                              engine::Vec3 offset = engine::Vec3(0.0f), float glow = 0.0f) {
  // The original build function is copied out before `base.build` is replaced, and the lambda
  // captures everything by value because it can run long after this call has returned.
  auto build = base.build;
  base.build = [build, spark, body, offset, glow](SceneObject& root) {
    // The build has to come first: colour() can only find particle systems and renderers that
    // already exist.
    build(root);
    colour(root, spark, body, glow);
    // The offset replaces the local position instead of adding to it. A zero offset means "leave
    // it", so a position set by the template's own build survives.
    if (offset != engine::Vec3(0.0f)) root.transform().setLocalPosition(offset);
  };
  return base;
}

// Changes only the name and keeps the build function. The template is taken by value, so the
// caller's copy stays as it was.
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
  // The picture registration above is a side effect of building the catalogue: it runs on each
  // call of diwaliCatalogue(), while the Rangoli entry is being filled.
  auto m = std::make_shared<fx::Material>("rangoli");
  m->setMainTexture(rangoliPicture());
  return m;
}

// Makes one variant. A null `image` is allowed and means that diwaliCatalogue() supplies a drawn
// icon at the end.
SnapItemFeatureData variant(const char* name, engine::ObjectTemplate tpl,
                            std::shared_ptr<engine::Sprite> image = nullptr) {
  SnapItemFeatureData v;
  v.name = name;
  v.image = std::move(image);
  v.itemPrefab = std::move(tpl);
  v.unlocked = true;
  return v;
}

// Makes one carousel item. Price, date and placement belong to the item and are shared by its
// variants, for which variant() sets no such values.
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
  // The first variant doubles as the item's own template, so the order of the variants matters.
  // This reads the member because `variants` has just been moved from. With no variants,
  // `itemPrefab` stays as constructed.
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

// These colours are for items held in the hand or standing on the ground; the SKY_ set below is
// for rocket bursts.
const Color GOLD{1.0f, 0.78f, 0.25f, 1.0f};
const Color RED{0.9f, 0.12f, 0.08f, 1.0f};
const Color GREEN{0.2f, 0.85f, 0.3f, 1.0f};
const Color BLUE{0.25f, 0.45f, 1.0f, 1.0f};
const Color VIOLET{0.65f, 0.3f, 1.0f, 1.0f};
const Color SILVER{0.9f, 0.92f, 1.0f, 1.0f};
const Color CLAY{0.7f, 0.36f, 0.18f, 1.0f};
const Color WAX{0.97f, 0.93f, 0.82f, 1.0f};

// Bright, deep colours: stars add up where they cross, and pale ones wash out to white.
const Color SKY_GOLD{1.0f, 0.72f, 0.12f, 1.0f};
const Color SKY_RED{1.0f, 0.06f, 0.04f, 1.0f};
const Color SKY_GREEN{0.05f, 1.0f, 0.15f, 1.0f};
const Color SKY_BLUE{0.08f, 0.3f, 1.0f, 1.0f};
const Color SKY_TEAL{0.05f, 0.95f, 0.7f, 1.0f};
const Color SKY_VIOLET{0.55f, 0.05f, 1.0f, 1.0f};
const Color SKY_SILVER{0.85f, 0.9f, 1.0f, 1.0f};
const Color SKY_ORANGE{1.0f, 0.42f, 0.05f, 1.0f};
const Color SKY_OLIVE{0.62f, 0.78f, 0.1f, 1.0f};
// The fade colour that sky() gives to each look; the Peacock and Willow cases replace it.
const Color EMBER{1.0f, 0.5f, 0.2f, 1.0f};

// Fills the values common to all bursts, then lets the pattern override some of them. Fields not
// set here keep RocketLook's own defaults, and callers may still change the result.
RocketLook sky(BurstPattern pattern, Color inner, Color outer, int sparks, float climb,
               float burstSpeed) {
  RocketLook l;
  l.pattern = pattern;
  l.inner = inner;
  l.outer = outer;
  l.sparks = sparks;
  l.climb = climb;
  l.burstSpeed = burstSpeed;
  l.fade = EMBER;
  l.brightness = 0.7f;
  // Sphere and Double need nothing beyond the common values. A pattern without a case would be
  // treated the same way, silently.
  switch (pattern) {
    case BurstPattern::Sphere:
    case BurstPattern::Double:
      break;
    case BurstPattern::Ring:
      l.trail = 1.0f;
      l.trailRate = 26.0f;
      break;
    case BurstPattern::Peacock:
      l.trail = 1.4f;
      l.trailRate = 30.0f;
      l.starLife = 2.0f;
      l.starSize = 1.7f;
      l.brightness = 0.6f;
      l.fadeFrom = 0.85f;
      l.droop = 0.08f;
      l.fade = Color(0.3f, 1.0f, 0.6f, 1.0f);
      break;
    case BurstPattern::Willow:
      l.starLife = 3.6f;
      l.droop = 0.75f;
      l.trail = 1.3f;
      l.trailRate = 18.0f;
      l.starSize = 0.9f;
      l.fade = Color(1.0f, 0.35f, 0.05f, 1.0f);
      break;
    case BurstPattern::Palm:
      l.starLife = 2.6f;
      l.brightness = 1.0f;
      // The catalogue's palms have only 5 to 8 sparks, where the other patterns have 50 or more,
      // so each star is made larger and brighter and is given a dense trail.
      l.starSize = 3.0f;
      l.droop = 0.7f;
      l.trail = 1.6f;
      l.trailRate = 45.0f;
      break;
    case BurstPattern::Crossette:
      l.starLife = 1.1f;
      l.trail = 0.35f;
      break;
    case BurstPattern::Strobe:
      // Strobe stars have no trail in a single shot; multi() raises this to its own minimum.
      l.trail = 0.0f;
      l.starLife = 2.6f;
      break;
  }
  return l;
}

// Passes straight through to sky(), leaving shell count and spread at their defaults. It keeps the
// single-shot table in the same form as the multi-shot one.
RocketLook single(BurstPattern pattern, Color inner, Color outer, int sparks, float climb,
                  float burstSpeed) {
  return sky(pattern, inner, outer, sparks, climb, burstSpeed);
}

// Adapts a look to several shells. The burst speed is fixed at 16, so rows in the multi-shot table
// differ in shell count instead.
RocketLook multi(BurstPattern pattern, Color inner, Color outer, int shells, int sparks,
                 float climb) {
  RocketLook l = sky(pattern, inner, outer, sparks, climb, 16.0f);
  l.shells = shells;
  l.spread = 5.0f;
  // Overrides the brightness chosen by sky(), since overlapping shells add their light together:
  // Palm drops from 1.0 to 0.8 and Strobe from 0.7 to 0.5.
  l.brightness = pattern == BurstPattern::Palm ? 0.8f : 0.5f;
  // A lower bound, not a fixed value: Strobe goes from 0 to 0.8, while Palm keeps its 1.6.
  l.trail = std::max(l.trail, 0.8f);
  return l;
}

}  // namespace

// The table is indexed by shot Id, but the result follows the order of GetAllRocketOfType. The Ids
// must therefore run from 0 to 9 in list order, or diwaliCatalogue() would pair a name with
// another rocket's template.
std::vector<engine::ObjectTemplate> singleShotRockets() {
  using P = BurstPattern;
  // By name: what each variety is called is what it looks like.
  RocketLook looks[] = {
      single(P::Double, SKY_GOLD, SKY_RED, 260, 34.0f, 15.0f),       // Double Trouble
      single(P::Sphere, SKY_RED, SKY_ORANGE, 300, 36.0f, 16.0f),     // Scarlet Burst
      single(P::Crossette, SKY_GREEN, SKY_RED, 70, 38.0f, 15.0f),    // Christmas Invasion
      single(P::Strobe, SKY_RED, SKY_RED, 240, 33.0f, 14.0f),        // Sparkling Red
      single(P::Willow, SKY_GOLD, SKY_ORANGE, 240, 40.0f, 12.0f),    // Solar Flare
      single(P::Ring, SKY_VIOLET, SKY_VIOLET, 260, 35.0f, 19.0f),    // Violet Hint
      single(P::Crossette, SKY_SILVER, SKY_GOLD, 80, 42.0f, 16.0f),  // Star Explosion
      single(P::Willow, SKY_GOLD, SKY_SILVER, 220, 37.0f, 10.0f),    // Meteor Shower
      single(P::Palm, SKY_BLUE, SKY_TEAL, 5, 39.0f, 18.0f),          // High Five
      single(P::Strobe, SKY_OLIVE, SKY_GOLD, 240, 36.0f, 14.0f)};    // Glittering Olive
  // These indices are table rows, Scarlet Burst and Sparkling Red, so moving a row means changing
  // them too.
  looks[1].crackle = 0.3f;
  looks[3].crackle = 0.2f;
  std::vector<engine::ObjectTemplate> out;
  for (const auto& shot :
       FireworkSkyshotType::GetAllRocketOfType(FireworkType::SingleShotSkyRocket))
    out.push_back(rocketTemplate("Rocket_" + std::to_string(shot.Id), looks[shot.Id]));
  return out;
}

// Works like singleShotRockets(), with Ids that start again at 0 for this family. The different
// name prefix keeps the two families' templates apart.
std::vector<engine::ObjectTemplate> multiShotRockets() {
  using P = BurstPattern;
  RocketLook looks[] = {
      multi(P::Ring, SKY_VIOLET, SKY_GREEN, 5, 90, 34.0f),      // Butterfly Effect
      multi(P::Sphere, SKY_GOLD, SKY_GOLD, 4, 200, 36.0f),      // Blazing Yellow
      multi(P::Crossette, SKY_SILVER, SKY_RED, 4, 50, 38.0f),   // Star Collision
      multi(P::Strobe, SKY_BLUE, SKY_SILVER, 6, 140, 33.0f),    // Eternal Thunderclap
      multi(P::Palm, SKY_GREEN, SKY_GOLD, 5, 7, 37.0f),         // Asteroid Display
      multi(P::Willow, SKY_VIOLET, SKY_VIOLET, 5, 140, 35.0f),  // Purple Rain
      multi(P::Sphere, SKY_RED, SKY_RED, 4, 200, 36.0f),        // Ruby Flare
      multi(P::Sphere, SKY_GREEN, SKY_GREEN, 5, 170, 38.0f),    // Bursting Green
      multi(P::Strobe, SKY_GOLD, SKY_ORANGE, 6, 130, 34.0f),    // Golden Brigade
      multi(P::Palm, SKY_GREEN, SKY_GOLD, 4, 8, 40.0f)};        // Palm Spectre
  looks[1].trail = 0.9f;                                        // blazing: long gold tails
  looks[3].crackle = 0.5f;  // thunderclap: crackling all through
  looks[6].crackle = 0.25f;
  // Bursting Green fades to yellow instead of the common ember colour.
  looks[7].fade = Color(1.0f, 0.9f, 0.2f, 1.0f);
  std::vector<engine::ObjectTemplate> out;
  for (const auto& shot : FireworkSkyshotType::GetAllRocketOfType(FireworkType::MultiShotSkyRocket))
    out.push_back(rocketTemplate("MultiRocket_" + std::to_string(shot.Id), looks[shot.Id]));
  return out;
}

// Each call builds the whole catalogue anew. The sky-shot icons should be registered beforehand,
// as they are looked up by path here.
std::vector<SnapItemData> diwaliCatalogue() {
  using K = ARFireworksType;
  using P = ItemData::Placement;

  std::vector<SnapItemFeatureData> singles, multis;
  auto singleTemplates = singleShotRockets();
  auto multiTemplates = multiShotRockets();
  // The Id picks the template. The name's characters are copied into the variant, so the pointer
  // from c_str() has to last only for the call. An icon that is not found leaves the image null,
  // to be filled at the end.
  for (const auto& shot :
       FireworkSkyshotType::GetAllRocketOfType(FireworkType::SingleShotSkyRocket))
    singles.push_back(variant(shot.Name.c_str(), singleTemplates[static_cast<std::size_t>(shot.Id)],
                              engine::Resources::load<engine::Sprite>(shot.IconPath)));
  for (const auto& shot : FireworkSkyshotType::GetAllRocketOfType(FireworkType::MultiShotSkyRocket))
    multis.push_back(variant(shot.Name.c_str(), multiTemplates[static_cast<std::size_t>(shot.Id)],
                             engine::Resources::load<engine::Sprite>(shot.IconPath)));

  // The three special rockets have no shot Id, so their looks are made here and reach the player
  // through this catalogue, not through the launchers' lists.
  RocketLook peacock = single(BurstPattern::Peacock, SKY_BLUE, SKY_TEAL, 220, 44.0f, 22.0f);
  RocketLook diya = single(BurstPattern::Willow, SKY_GOLD, SKY_ORANGE, 300, 40.0f, 13.0f);
  RocketLook star = single(BurstPattern::Crossette, SKY_SILVER, SKY_GOLD, 110, 46.0f, 18.0f);
  star.crackle = 0.4f;

  // List order is display order, and dates are day, month, year, never going backwards down the
  // list. Only the items placed in the air pass a held offset. Rockets skip styled() because their
  // look already carries their colours.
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
    // The icon key is built from the display name, for example "item_Bomb", so renaming an item
    // also changes which picture is asked for.
    entry.image = iconSprite("item_" + entry.name);
    // Taken by reference, so that the image is stored in the catalogue and not in a copy. Variants
    // that already have a loaded icon keep it.
    for (auto& v : entry.snapItemFeatureDatas)
      if (!v.image) v.image = iconSprite("variant_" + v.name);
  }
  return items;
}

}  // namespace glimora::content
