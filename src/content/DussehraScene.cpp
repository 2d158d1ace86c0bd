#include "content/DussehraScene.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/CrackerTemplates.h"
#include "content/DiwaliCatalogue.h"
#include "content/HomeScene.h"
#include "content/RocketTemplates.h"
#include "content/ui/DussehraScreen.h"
#include "content/ui/PopupTemplates.h"
#include "content/ui/VideoTemplates.h"
#include "crackers/Burning_Effigy.h"
#include "crackers/EffigyPiece.h"
#include "dussehra/LookAtObject.h"
#include "dussehra/ManageRavanUtil.h"
#include "dussehra/SortMinimumDistance.h"
#include "platform/ar/ARSession.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/Animator.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/Camera.h"
#include "platform/fx/ClipSynth.h"
#include "platform/fx/Light.h"
#include "platform/fx/MeshLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "play/FireworkLauncher.h"
#include "play/GameController.h"
#include "play/PlayRocket.h"
#include "play/RocketHandler.h"
#include "shell/Popup.h"
#include "shell/SceneLoader.h"
#include "shell/UiController.h"

namespace glimora::content {
namespace {

using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using fx::Color;
using namespace popup_layout;

// --- Colours of the effigy -----------------------------------------------------------------------

const Color EFFIGY_RED{0.86f, 0.09f, 0.07f, 1.0f};
const Color MAROON{0.5f, 0.04f, 0.12f, 1.0f};
const Color GOLD{1.0f, 0.74f, 0.1f, 1.0f};
const Color SAFFRON{1.0f, 0.5f, 0.05f, 1.0f};
const Color GREEN{0.08f, 0.62f, 0.3f, 1.0f};
const Color ROYAL_BLUE{0.12f, 0.25f, 0.85f, 1.0f};
const Color SKIN{0.96f, 0.72f, 0.48f, 1.0f};
const Color INK_BLACK{0.05f, 0.04f, 0.04f, 1.0f};
const Color SILVER{0.85f, 0.88f, 0.95f, 1.0f};
const Color WOOD{0.35f, 0.2f, 0.1f, 1.0f};

// The factors apply from right to left: scale first, then rotation, then translation. A size is
// therefore measured along the part's own axes before it is turned, and the position is where its
// centre ends up, unaffected by the angles.
Mat4 at(Vec3 position, Vec3 size, Vec3 eulerDegrees = Vec3(0.0f)) {
  return glm::translate(Mat4(1.0f), position) *
         glm::mat4_cast(engine::euler(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z)) *
         glm::scale(Mat4(1.0f), size);
}

fx::MeshPart piece(const char* primitive, Mat4 m, Color tint, float emission = 0.0f) {
  return fx::MeshPart{primitive, m, tint, emission};
}

// The body, standing on y = 0 and facing +z, in the pieces it breaks into when it collapses:
// legs, a flared dhoti with its belt, the torso with its ornaments, arms reaching down and out
// (a sword in the right hand, a bow in the left), and the central head with its moustache, eyes
// and tall golden crown. Each piece's parts are placed in the body's space; `pivot` is where
// the piece's own object stands when it falls on its own.
struct FigurePiece {
  const char* name;
  Vec3 pivot;
  std::vector<fx::MeshPart> parts;
};

std::vector<FigurePiece> figurePieces() {
  FigurePiece legs{"Legs", {0.0f, 0.05f, 0.0f}, {}};
  for (float side : {-1.0f, 1.0f}) {
    legs.parts.push_back(
        piece("cylinder", at({side * 0.022f, 0.05f, 0.0f}, {0.028f, 0.1f, 0.028f}), MAROON));
    legs.parts.push_back(
        piece("cube", at({side * 0.022f, 0.006f, 0.01f}, {0.034f, 0.012f, 0.05f}), GOLD, 0.15f));
  }
  // Shoulder, upper arm, forearm, bracelet and hand; the sword in the right, the bow in the left.
  auto arm = [](float side) {
    FigurePiece a{side < 0 ? "ArmLeft" : "ArmRight", {side * 0.08f, 0.2f, 0.0f}, {}};
    a.parts.push_back(
        piece("sphere", at({side * 0.052f, 0.25f, 0.0f}, {0.036f, 0.036f, 0.036f}), GOLD, 0.1f));
    a.parts.push_back(piece(
        "cylinder",
        at({side * 0.068f, 0.225f, 0.0f}, {0.024f, 0.06f, 0.024f}, {0.0f, 0.0f, side * 35.0f}),
        GREEN));
    a.parts.push_back(piece(
        "cylinder",
        at({side * 0.093f, 0.175f, 0.004f}, {0.021f, 0.055f, 0.021f}, {0.0f, 0.0f, side * 17.0f}),
        ROYAL_BLUE));
    a.parts.push_back(
        piece("torus", at({side * 0.085f, 0.2f, 0.0f}, {0.032f, 0.05f, 0.032f}), GOLD, 0.2f));
    a.parts.push_back(
        piece("sphere", at({side * 0.1f, 0.145f, 0.006f}, {0.024f, 0.024f, 0.024f}), SKIN));
    if (side > 0) {
      a.parts.push_back(
          piece("cube", at({0.1f, 0.095f, 0.012f}, {0.008f, 0.095f, 0.004f}), SILVER, 0.3f));
      a.parts.push_back(
          piece("cube", at({0.1f, 0.142f, 0.012f}, {0.03f, 0.006f, 0.008f}), GOLD, 0.2f));
    } else {
      a.parts.push_back(
          piece("torus", at({-0.105f, 0.15f, 0.01f}, {0.012f, 0.11f, 0.1f}, {0, 90, 0}), WOOD));
    }
    return a;
  };
  FigurePiece dhoti{"Dhoti", {0.0f, 0.125f, 0.0f}, {}};
  dhoti.parts.push_back(piece("cone", at({0.0f, 0.125f, 0.0f}, {0.12f, 0.09f, 0.075f}), SAFFRON));
  dhoti.parts.push_back(
      piece("cylinder", at({0.0f, 0.172f, 0.0f}, {0.088f, 0.014f, 0.058f}), GREEN));
  FigurePiece torso{"Torso", {0.0f, 0.215f, 0.0f}, {}};
  torso.parts.push_back(
      piece("cube", at({0.0f, 0.215f, 0.0f}, {0.088f, 0.085f, 0.046f}), EFFIGY_RED));
  torso.parts.push_back(
      piece("cube", at({0.0f, 0.24f, 0.024f}, {0.07f, 0.012f, 0.004f}), GOLD, 0.3f));
  torso.parts.push_back(
      piece("sphere", at({0.0f, 0.212f, 0.024f}, {0.022f, 0.022f, 0.01f}), GOLD, 0.4f));
  // Neck, head, face and crown.
  FigurePiece head{"Head", {0.0f, 0.31f, 0.0f}, {}};
  head.parts.push_back(piece("cylinder", at({0.0f, 0.266f, 0.0f}, {0.026f, 0.016f, 0.026f}), SKIN));
  head.parts.push_back(piece("sphere", at({0.0f, 0.295f, 0.0f}, {0.056f, 0.062f, 0.05f}), SKIN));
  for (float side : {-1.0f, 1.0f}) {
    head.parts.push_back(piece("sphere",
                               at({side * 0.011f, 0.302f, 0.022f}, {0.011f, 0.008f, 0.006f}),
                               fx::COLOR_WHITE, 0.6f));
    head.parts.push_back(piece(
        "cube",
        at({side * 0.011f, 0.312f, 0.024f}, {0.014f, 0.003f, 0.004f}, {0.0f, 0.0f, side * -15.0f}),
        INK_BLACK));
    head.parts.push_back(piece(
        "cube",
        at({side * 0.01f, 0.284f, 0.025f}, {0.018f, 0.005f, 0.005f}, {0.0f, 0.0f, side * 12.0f}),
        INK_BLACK));
  }
  head.parts.push_back(
      piece("cylinder", at({0.0f, 0.326f, 0.0f}, {0.054f, 0.02f, 0.048f}), GOLD, 0.3f));
  head.parts.push_back(
      piece("cone", at({0.0f, 0.356f, 0.0f}, {0.048f, 0.042f, 0.044f}), GOLD, 0.35f));
  head.parts.push_back(
      piece("sphere", at({0.0f, 0.332f, 0.025f}, {0.012f, 0.012f, 0.006f}), EFFIGY_RED, 0.5f));
  return {legs, dhoti, torso, arm(-1.0f), arm(1.0f), head};
}

std::string pieceMesh(const char* name) {
  return std::string("ravan_piece_") + name;
}

void defineEffigyMeshes() {
  // The standing figure is all its pieces where they stand; each piece is also a shape of its
  // own, centred on its pivot, for the collapse.
  std::vector<fx::MeshPart> body;
  for (const FigurePiece& p : figurePieces()) {
    std::vector<fx::MeshPart> own;
    for (const fx::MeshPart& part : p.parts) {
      body.push_back(part);
      fx::MeshPart moved = part;
      moved.transform = glm::translate(Mat4(1.0f), -p.pivot) * part.transform;
      own.push_back(moved);
    }
    fx::MeshLibrary::define(pieceMesh(p.name), std::move(own));
  }
  fx::MeshLibrary::define("ravan_effigy", std::move(body));

  fx::MeshLibrary::define(
      "ravan_side_head",
      {piece("sphere", at({0.0f, 0.0f, 0.0f}, {0.04f, 0.046f, 0.038f}), SKIN),
       piece("cone", at({0.0f, 0.035f, 0.0f}, {0.036f, 0.03f, 0.034f}), GOLD, 0.3f),
       piece("cube", at({0.0f, -0.008f, 0.019f}, {0.02f, 0.004f, 0.004f}), INK_BLACK),
       piece("sphere", at({-0.008f, 0.005f, 0.017f}, {0.008f, 0.006f, 0.004f}), fx::COLOR_WHITE,
             0.6f),
       piece("sphere", at({0.008f, 0.005f, 0.017f}, {0.008f, 0.006f, 0.004f}), fx::COLOR_WHITE,
             0.6f)});
  fx::MeshLibrary::define(
      "ravan_platform",
      {piece("cube", at({0.0f, -0.008f, 0.0f}, {0.34f, 0.016f, 0.22f}), WOOD),
       piece("cube", at({0.0f, 0.002f, 0.0f}, {0.3f, 0.004f, 0.18f}), SAFFRON, 0.1f)});
  fx::MeshLibrary::define(
      "ravan_torch",
      {piece("cylinder", at({0.0f, 0.04f, 0.0f}, {0.008f, 0.08f, 0.008f}), WOOD),
       piece("cone", at({0.0f, 0.09f, 0.0f}, {0.018f, 0.03f, 0.018f}), SAFFRON, 1.0f)});
}

// A flame spray of the effigy: it rises on its own (negative gravity) and is sized for a figure
// tens of metres tall; positions and speeds follow the effigy's scale.
Handle<fx::ParticleSystem> flame(SceneObject& parent, const char* name, Vec3 where, float size,
                                 float rate, Color inner, Color outer) {
  // World simulation leaves particles that are already in the air where they are when the effigy
  // moves, while Hierarchy scaling makes sizes and speeds follow the scale of the parents.
  auto& obj = part(parent, name);
  obj.transform().setLocalPosition(where);
  auto& ps = obj.addComponent<fx::ParticleSystem>();
  ps.main.loop = true;
  ps.main.duration = 1.0f;
  ps.main.startLifetime = 1.1f;
  ps.main.startSpeed = 0.01f;
  ps.main.startSize = size;
  ps.main.startColor = fx::MinMaxGradient(inner, outer);
  ps.main.gravityModifier = -0.35f;
  // An upper limit well above what the sprays need. The number alive is about rate times lifetime:
  // 60 a second living 1.1 seconds gives 66, and the densest haze, 90 a second for 1.6 seconds,
  // gives 144.
  ps.main.maxParticles = 3000;
  ps.main.simulationSpace = fx::SimulationSpace::World;
  ps.main.scalingMode = fx::ScalingMode::Hierarchy;
  ps.shape.type = fx::ShapeType::Sphere;
  ps.shape.radius = 0.02f;
  ps.emission.rateOverTime = rate;
  return ps.handleAs<fx::ParticleSystem>();
}

const Color FLAME_CORE{1.0f, 0.62f, 0.12f, 1.0f};
const Color FLAME_EDGE{0.85f, 0.16f, 0.02f, 0.9f};

// One flame stage: one or more sprays, off until the show switches the stage on.
SceneObject& stage(SceneObject& flames, char letter, std::vector<Vec3> spots, float size,
                   float rate) {
  // The letter gives the object its name, so 'C' becomes StageC with children Fire0, Fire1 and so
  // on, one for each spot. The caller files the handle and sets whether the stage is active.
  const std::string name = std::string("Stage") + letter;
  auto& s = part(flames, name.c_str());
  int i = 0;
  for (const Vec3& spot : spots) {
    const std::string fire = "Fire" + std::to_string(i++);
    flame(s, fire.c_str(), spot, size, rate, FLAME_CORE, FLAME_EDGE);
  }
  return s;
}

// A looping spray of smoke or sparks, switched with the flame stage it belongs to.
Handle<fx::ParticleSystem> haze(SceneObject& parent, const char* name, Vec3 where, float size,
                                float life, float rate, float lift, float speed, Color a, Color b) {
  // Starts from a complete flame and overwrites lifetime, gravity and speed, so the looping, the
  // shape, the particle limit and the scaling stay those of flame. The lift goes straight into the
  // gravity modifier: a negative value rises (smoke at -0.12), a positive one falls back (sparks
  // at 0.4).
  auto h = flame(parent, name, where, size, rate, a, b);
  h->main.startLifetime = life;
  h->main.gravityModifier = lift;
  h->main.startSpeed = speed;
  return h;
}

const Color SPARK_HOT{1.0f, 0.92f, 0.55f, 1.0f};
const Color SPARK_ORANGE{1.0f, 0.5f, 0.08f, 1.0f};
const Color ASH_LIGHT{0.34f, 0.31f, 0.29f, 0.55f};
const Color ASH_DARK{0.12f, 0.11f, 0.1f, 0.4f};

// A one-off burst of the collapse, sized for the effigy's scale.
Handle<fx::ParticleSystem> collapseBurst(SceneObject& parent, const char* name, int count,
                                         fx::MinMaxCurve life, fx::MinMaxCurve speed, float size,
                                         float gravity, Color a, Color b) {
  auto ps = burst(parent, name, count, 1.0f);
  ps->main.startLifetime = life;
  ps->main.startSpeed = speed;
  ps->main.startSize = size;
  ps->main.gravityModifier = gravity;
  ps->main.startColor = fx::MinMaxGradient(a, b);
  ps->main.scalingMode = fx::ScalingMode::Hierarchy;
  ps->main.maxParticles = count + 10;
  ps->shape.radius = 0.02f;
  ps->colorOverLifetime.enabled = true;
  ps->colorOverLifetime.color =
      fx::MinMaxGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f), fx::Color(1.0f, 1.0f, 1.0f, 0.0f));
  return ps;
}

// How one piece of the figure comes down: when it lets go, what it tips over about, how it is
// thrown and spun, and how far its lowest point lies below its centre once down.
struct PieceFall {
  float delay;
  Vec3 hinge;
  Vec3 axis;
  float tipStart, breakAngle;
  Vec3 kick, spin;
  float lowest;
};

// One burning piece of the figure, standing where that part stood.
void fallingPiece(SceneObject& pieces, const std::string& name, const std::string& meshName,
                  Vec3 at, const PieceFall& f, float flameSize) {
  auto& obj = part(pieces, name.c_str());
  obj.transform().setLocalPosition(at);
  mesh(obj, meshName.c_str());
  auto& p = obj.addComponent<crackers::EffigyPiece>();
  p.delay = f.delay;
  p.hinge = f.hinge;
  p.tipAxis = f.axis;
  p.tipStart = f.tipStart;
  p.breakAngle = f.breakAngle;
  p.kick = f.kick;
  p.spin = f.spin;
  p.lowest = f.lowest;
  p.flameRate = 70.0f;
  p.flames = flame(obj, "Fire", Vec3(0.0f), flameSize, p.flameRate, FLAME_CORE, FLAME_EDGE);
  p.flames->main.startLifetime = fx::MinMaxCurve(0.5f, 1.0f);
  p.flames->shape.radius = 0.015f;
  // Where it hits the ground: a spray of sparks and a puff of ash.
  auto sparks = collapseBurst(obj, "Impact", 70, fx::MinMaxCurve(0.5f, 1.2f),
                              fx::MinMaxCurve(0.03f, 0.09f), 0.5f, 0.6f, SPARK_HOT, SPARK_ORANGE);
  sparks->main.playOnAwake = false;
  p.impact = sparks;
  auto dust = collapseBurst(sparks->object(), "Dust", 12, fx::MinMaxCurve(2.0f, 3.5f),
                            fx::MinMaxCurve(0.005f, 0.015f), 6.0f, -0.05f, ASH_LIGHT, ASH_DARK);
  dust->main.playOnAwake = false;
}

// The collapse, shown when the figure is hidden: the figure's pieces burning where they stood,
// the heads and arms breaking off first, the torso toppling, the dhoti and legs last, each
// falling to the ground and smouldering there; a shower of sparks as it gives way, a cloud of
// ash and smoke rising, and embers glowing on the ground after.
SceneObject& collapseEffect(SceneObject& burning, const std::vector<Vec3>& sideHeads) {
  auto& collapse = part(burning, "DestroyEffigyFX");
  auto& pieces = part(collapse, "Pieces");
  const Vec3 X{1.0f, 0.0f, 0.0f}, Z{0.0f, 0.0f, 1.0f};
  const std::map<std::string, PieceFall> falls = {
      {"Head",
       {0.0f,
        {0.0f, 0.262f, 0.0f},
        {1.0f, 0.0f, 0.3f},
        0.3f,
        0.6f,
        {0.006f, 0.01f, 0.02f},
        {2.0f, 0.6f, 1.2f},
        0.035f}},
      {"ArmLeft",
       {0.3f,
        {-0.052f, 0.25f, 0.0f},
        -Z,
        0.1f,
        0.1f,
        {-0.014f, 0.004f, 0.006f},
        {0.4f, 0.0f, 1.6f},
        0.02f}},
      {"ArmRight",
       {0.45f,
        {0.052f, 0.25f, 0.0f},
        Z,
        0.1f,
        0.1f,
        {0.014f, 0.004f, 0.006f},
        {0.4f, 0.0f, -1.6f},
        0.02f}},
      {"Torso",
       {0.35f,
        {0.0f, 0.172f, 0.0f},
        {1.0f, 0.0f, 0.45f},
        0.15f,
        1.1f,
        {0.0f, 0.0f, 0.004f},
        {0.3f, 0.2f, 0.3f},
        0.023f}},
      {"Dhoti",
       {0.9f, {0.0f, 0.08f, 0.0f}, X, 0.2f, 1.2f, {0.0f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.2f}, 0.035f}},
      {"Legs",
       {1.3f,
        {0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, -0.25f},
        0.15f,
        1.4f,
        {0.0f, 0.0f, 0.0f},
        {0.2f, 0.0f, 0.0f},
        0.015f}},
  };
  for (const FigurePiece& f : figurePieces()) {
    auto fall = falls.find(f.name);
    if (fall == falls.end()) continue;
    fallingPiece(pieces, f.name, pieceMesh(f.name), f.pivot, fall->second,
                 f.pivot.y > 0.15f ? 2.6f : 3.0f);
  }
  // The side heads come off one after another from the inside out, thrown outwards.
  for (std::size_t i = 0; i < sideHeads.size(); ++i) {
    const Vec3 at = sideHeads[i];
    const float side = at.x < 0.0f ? -1.0f : 1.0f;
    const float k = static_cast<float>(i % 4);
    // Each tips a different way (outwards, some forwards, some back) and tumbles its own way.
    const float lean = (k - 1.5f) * 0.5f;
    const PieceFall f{0.05f + 0.12f * k + (side > 0 ? 0.06f : 0.0f),
                      at - Vec3(0.0f, 0.04f, 0.0f),
                      {lean, 0.0f, -side},
                      0.3f + 0.05f * k,
                      0.55f + 0.1f * k,
                      {side * (0.003f + 0.003f * k), 0.004f + 0.002f * k, 0.006f * lean},
                      {1.2f + 0.5f * k, 0.6f * lean, -side * (1.0f + 0.6f * k)},
                      0.024f};
    fallingPiece(pieces, "SideHead" + std::to_string(i), "ravan_side_head", at, f, 2.0f);
  }
  // As it gives way: a shower of sparks from the whole height of the figure, the last flames
  // leaping up, and a cloud of ash and smoke that rises and spreads.
  auto& shower = part(collapse, "Sparks");
  shower.transform().setLocalPosition({0.0f, 0.18f, 0.0f});
  auto sparks = collapseBurst(shower, "Shower", 900, fx::MinMaxCurve(1.2f, 2.8f),
                              fx::MinMaxCurve(0.04f, 0.2f), 0.6f, 0.45f, SPARK_HOT, SPARK_ORANGE);
  sparks->shape.radius = 0.09f;
  // The flames that wrapped the figure flare up once more as it breaks.
  auto blaze = collapseBurst(collapse, "Blaze", 500, fx::MinMaxCurve(0.7f, 1.8f),
                             fx::MinMaxCurve(0.002f, 0.01f), 3.2f, -0.35f, FLAME_CORE, FLAME_EDGE);
  blaze->shape.radius = 0.11f;
  blaze->transform().setLocalPosition({0.0f, 0.18f, 0.0f});
  blaze->transform().setLocalScale({1.0f, 1.6f, 0.5f});
  auto leap = haze(collapse, "Embers", {0.0f, 0.03f, 0.0f}, 2.5f, 2.0f, 50.0f, -0.3f, 0.02f,
                   FLAME_CORE, FLAME_EDGE);
  leap->shape.radius = 0.08f;
  auto ash = collapseBurst(collapse, "AshBurst", 70, fx::MinMaxCurve(5.0f, 8.0f),
                           fx::MinMaxCurve(0.01f, 0.03f), 12.0f, -0.06f, ASH_LIGHT, ASH_DARK);
  ash->shape.radius = 0.1f;
  ash->transform().setLocalPosition({0.0f, 0.15f, 0.0f});
  haze(collapse, "AshCloud", {0.0f, 0.06f, 0.0f}, 10.0f, 6.0f, 10.0f, -0.1f, 0.02f, ASH_LIGHT,
       ASH_DARK);
  // What is left: embers glowing on the ground under a low smoke, lit red from below.
  auto& bed = part(collapse, "GroundEmbers");
  bed.transform().setLocalPosition({0.0f, 0.004f, 0.0f});
  bed.transform().setLocalEulerAngles({-90.0f, 0.0f, 0.0f});
  auto embers = haze(bed, "Glow", Vec3(0.0f), 1.4f, 4.0f, 60.0f, 0.0f, 0.0005f,
                     {1.0f, 0.42f, 0.06f, 1.0f}, {0.75f, 0.1f, 0.02f, 0.9f});
  embers->shape.type = fx::ShapeType::Cone;
  embers->shape.angle = 80.0f;
  embers->shape.radius = 0.14f;
  embers->colorOverLifetime.enabled = true;
  embers->colorOverLifetime.color =
      fx::MinMaxGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f), fx::Color(1.0f, 1.0f, 1.0f, 0.0f));
  auto& light = part(collapse, "EmberLight").addComponent<fx::Light>();
  light.transform().setLocalPosition({0.0f, 0.05f, 0.1f});
  light.setColor({1.0f, 0.4f, 0.1f, 1.0f});
  light.setIntensity(1.1f);
  light.setRange(200.0f);
  ambience(collapse, "Crash", "ground_slam", false);
  collapse.setActive(false);
  return collapse;
}

// A generated tune: plucked notes of a pentatonic line over a drum beat.
std::shared_ptr<fx::AudioClip> tune(const char* name, double seconds, double bpm,
                                    std::vector<int> notes, double baseHz, float drum) {
  // Samples per second of the mono clip; 24 seconds of music take 529,200 samples. The notes list
  // must not be empty, because the note index is taken modulo its size.
  constexpr int RATE = 22050;
  const auto frames = static_cast<std::size_t>(seconds * RATE);
  std::vector<float> out(frames, 0.0f);
  const double beat = 60.0 / bpm;
  const double twoPi = 6.283185307179586;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / RATE;
    // Each note lasts half a beat, and the line starts again when the list is used up. At 96 beats
    // a minute a beat is 0.625 s and a note 0.3125 s: t = 1.0 gives n = 3, 0.0625 s into the
    // fourth note. Sixteen notes take 5 seconds.
    const auto n = static_cast<std::size_t>(t / (beat / 2.0));
    const double inNote = t - static_cast<double>(n) * (beat / 2.0);
    const int step = notes[n % notes.size()];
    double v = 0.0;
    // A negative step is a rest: the pluck is left out while the drum below goes on.
    if (step >= 0) {
      // Steps are semitones above baseHz, and twelve of them double the frequency. Step 7 above
      // 146.8 Hz gives about 220 Hz.
      const double hz = baseHz * std::pow(2.0, step / 12.0);
      // The pluck is a sine with a quieter octave above it, fading from the start of its note.
      // After the 0.3125 s of a note at 96 beats a minute it is down to about a fifth, which keeps
      // the step to the next note small.
      v += 0.28 * std::exp(-inNote * 5.0) *
           (std::sin(twoPi * hz * t) + 0.35 * std::sin(twoPi * 2.0 * hz * t));
    }
    // The drum restarts on every beat, so it sounds on every second note. Its pitch term drops
    // from 130 towards 70 while it fades, which gives the thump. The pluck reaches at most 0.28 *
    // 1.35 = 0.378, so with a drum of 0.5 the sum stays below 0.88; a drum above about 0.62 could
    // push samples beyond 1.
    const double inBeat = std::fmod(t, beat);
    v += drum * std::exp(-inBeat * 18.0) *
         std::sin(twoPi * (70.0 + 60.0 * std::exp(-inBeat * 30.0)) * t);
    out[i] = static_cast<float>(v);
  }
  return std::make_shared<fx::AudioClip>(name, 1, RATE, std::move(out));
}

// "Ha, ha, ha": three falling, growling bursts.
std::shared_ptr<fx::AudioClip> laugh(const char* name) {
  // The clip is 4 seconds long, but sound fills only its first part: six bursts start 0.55 s apart
  // and last 0.32 s each. The last starts at 2.75 s and ends at 3.07 s; the rest keeps the zeros
  // the buffer was filled with.
  constexpr int RATE = 22050;
  const std::size_t frames = RATE * 4;
  std::vector<float> out(frames, 0.0f);
  // A fixed seed, so the laugh comes out the same each time it is generated.
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double inHa = std::fmod(t, 0.55);
    const int ha = static_cast<int>(t / 0.55);
    if (ha > 5 || inHa > 0.32) continue;
    // A linear congruential step; it relies on unsigned arithmetic wrapping at 32 bits. The upper
    // 24 bits are then scaled to a value from -0.15 to just under 0.15, the roughness added to the
    // voice. Silent samples skip this step.
    noise = noise * 1664525u + 1013904223u;
    const double grit = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.3;
    // Pitch falls within a burst and from one burst to the next: the first starts at 150 Hz and
    // ends near 124, the sixth starts at 90 and ends near 64.
    const double hz = 150.0 - 12.0 * ha - 80.0 * inHa;
    // Half a sine wave over the burst: zero at both ends, so it starts and stops without a click,
    // and full in the middle. With the factors below, a sample stays within about 0.48.
    const double env = std::sin(3.14159 * inHa / 0.32);
    out[i] = static_cast<float>(0.5 * env * (std::sin(6.2831853 * hz * t) * 0.8 + grit));
  }
  return std::make_shared<fx::AudioClip>(name, 1, RATE, std::move(out));
}

// Adds the clip only if nothing loads from that path yet, so a repeated registration changes
// nothing and a clip already there wins. The argument has been generated by then either way, so a
// repeat still costs the synthesis.
void registerClip(const std::string& name, const std::shared_ptr<fx::AudioClip>& clip) {
  const std::string path = "Audio/" + name;
  if (!engine::Resources::load<fx::AudioClip>(path)) engine::Resources::add(path, clip);
}

// The paths made here are a contract: build loads fire_show_music and coin_drop by them, and
// ravanaTemplate names effigy_music and ominous_laugh. In the note lists -1 is a rest and the
// other values are semitones.
void registerDussehraClips() {
  registerClip("effigy_music",
               tune("effigy_music", 24.0, 96.0,
                    {0, -1, 3, 5, 3, -1, 0, -1, 7, 5, 3, 0, -1, 3, 0, -1}, 146.8, 0.5f));
  registerClip("ominous_laugh", laugh("ominous_laugh"));
  registerClip("fire_show_music",
               tune("fire_show_music", 16.0, 120.0,
                    {0, 2, 4, 7, 9, 7, 4, 2, 0, 4, 7, 12, 9, 7, 4, -1}, 293.7, 0.35f));
  registerClip("coin_drop", fx::tone("coin_drop", 1318.5, 0.25, 0.4f));
}

}  // namespace

engine::ObjectTemplate ravanaTemplate() {
  return {
      "Ravana", [](SceneObject& root) {
        defineEffigyMeshes();
        // 0: the platform it stands on (hidden at the collapse).
        auto& platform = part(root, "Platform");
        mesh(platform, "ravan_platform");
        // 1: warm lights that show it off at night.
        auto& lights = part(root, "Lights");
        auto& key = part(lights, "Key").addComponent<fx::Light>();
        key.transform().setLocalPosition({0.0f, 0.25f, 0.35f});
        key.setColor({1.0f, 0.8f, 0.55f, 1.0f});
        key.setIntensity(1.6f);
        key.setRange(400.0f);
        // 2: the body, with its side heads; its renderer decides whether it is in view.
        auto& body = part(root, "Body");
        mesh(body, "ravan_effigy");
        auto& sway = body.addComponent<fx::Animator>();
        sway.addState("Sway", clip("Sway", "", "localEulerAngles.z",
                                   fx::AnimationCurve{{0.0f, 0.0f}, {1.5f, 2.5f}, {3.0f, 0.0f}},
                                   fx::WrapMode::Loop));
        sway.setEnabled(false);
        // 3: torches at its feet.
        auto& torches = part(root, "Torches");
        for (float side : {-1.0f, 1.0f}) {
          auto& t = part(torches, side < 0 ? "TorchLeft" : "TorchRight");
          t.transform().setLocalPosition({side * 0.14f, 0.0f, 0.07f});
          mesh(t, "ravan_torch");
        }
        // 4: the burning.
        auto& burning = part(root, "Burning");
        auto& e = burning.addComponent<Burning_Effigy>();
        e.effegyModel = body.handle();
        e.rock = platform.handle();
        e.animatorRavan = sway.handleAs<fx::Animator>();
        int headIndex = 0;
        std::vector<Vec3> sideHeads;
        for (float side : {-1.0f, 1.0f}) {
          for (int k = 1; k <= 4; ++k) {
            const std::string headName = "Head" + std::to_string(headIndex++);
            auto& head = part(body, headName.c_str());
            head.transform().setLocalPosition({side * (0.006f + 0.038f * static_cast<float>(k)),
                                               0.293f - 0.004f * static_cast<float>(k),
                                               -0.004f * static_cast<float>(k)});
            mesh(head, "ravan_side_head");
            sideHeads.push_back(head.transform().localPosition());
            auto& nod = head.addComponent<fx::Animator>();
            nod.addState("Nod",
                         clip("Nod", "", "localEulerAngles.x",
                              fx::AnimationCurve{{0.0f, 0.0f},
                                                 {0.4f + 0.05f * static_cast<float>(k), 9.0f},
                                                 {0.9f + 0.1f * static_cast<float>(k), 0.0f}},
                              fx::WrapMode::Loop));
            nod.setEnabled(false);
            e.headAnimators.push_back(nod.handleAs<fx::Animator>());
          }
        }
        auto& flames = part(burning, "Flames");
        // The fire climbs from the feet to the crown; K to M are spare stages.
        const float L = 0.022f, R = -0.022f;
        Handle<SceneObject>* slots[] = {&e.burnStageA, &e.burnStageB, &e.burnStageC, &e.burnStageD,
                                        &e.burnStageE, &e.burnStageF, &e.burnStageG, &e.burnStageH,
                                        &e.burnStageI, &e.burnStageJ, &e.burnStageK, &e.burnStageL,
                                        &e.burnStageM};
        const std::vector<std::vector<Vec3>> spots = {
            {{L, 0.01f, 0.02f}, {R, 0.01f, 0.02f}},
            {{L, 0.06f, 0.02f}, {R, 0.06f, 0.02f}},
            {{0.03f, 0.11f, 0.03f}, {-0.03f, 0.11f, 0.03f}, {0.0f, 0.1f, 0.04f}},
            {{0.0f, 0.16f, 0.03f}, {0.04f, 0.15f, 0.03f}, {-0.04f, 0.15f, 0.03f}},
            {{0.02f, 0.2f, 0.03f}, {-0.02f, 0.22f, 0.03f}},
            {{0.07f, 0.22f, 0.01f}, {-0.07f, 0.22f, 0.01f}, {0.0f, 0.24f, 0.03f}},
            {{0.1f, 0.15f, 0.01f}, {-0.1f, 0.15f, 0.01f}, {0.1f, 0.1f, 0.01f}},
            {{0.0f, 0.29f, 0.03f}, {0.045f, 0.29f, 0.01f}, {-0.045f, 0.29f, 0.01f}},
            {{0.1f, 0.285f, 0.0f},
             {-0.1f, 0.285f, 0.0f},
             {0.15f, 0.28f, 0.0f},
             {-0.15f, 0.28f, 0.0f}},
            {{0.0f, 0.35f, 0.02f}, {0.0f, 0.33f, 0.03f}},
            {{0.0f, 0.18f, -0.03f}},
            {{0.0f, 0.26f, -0.03f}},
            {{0.0f, 0.32f, -0.03f}}};
        for (int i = 0; i < 13; ++i) {
          auto& s = stage(flames, static_cast<char>('A' + i), spots[static_cast<std::size_t>(i)],
                          i < 3 ? 2.2f : 3.0f, i < 3 ? 45.0f : 60.0f);
          s.setActive(i < 10);  // the show hides A to J when it first runs
          *slots[i] = s.handle();
        }
        // Smoke rises from the middle of the fire, sparks from its lower and upper parts.
        auto& stageC = *e.burnStageC.get();
        e.smoke = haze(stageC, "Smoke", {0.0f, 0.2f, 0.0f}, 9.0f, 5.0f, 14.0f, -0.12f, 0.02f,
                       {0.25f, 0.22f, 0.2f, 0.55f}, {0.08f, 0.07f, 0.07f, 0.4f});
        e.sparksA = haze(*e.burnStageB.get(), "SparksA", {0.0f, 0.08f, 0.03f}, 0.35f, 1.6f, 90.0f,
                         0.4f, 0.12f, {1.0f, 0.95f, 0.5f, 1.0f}, {1.0f, 0.55f, 0.1f, 1.0f});
        e.sparksB = haze(*e.burnStageE.get(), "SparksB", {0.0f, 0.25f, 0.03f}, 0.35f, 1.6f, 90.0f,
                         0.4f, 0.12f, {1.0f, 0.95f, 0.5f, 1.0f}, {1.0f, 0.55f, 0.1f, 1.0f});
        auto& glow = part(*e.burnStageD.get(), "FireLight").addComponent<fx::Light>();
        glow.transform().setLocalPosition({0.0f, 0.2f, 0.1f});
        glow.setColor({1.0f, 0.5f, 0.15f, 1.0f});
        glow.setIntensity(3.0f);
        glow.setRange(300.0f);
        auto& collapse = collapseEffect(burning, sideHeads);
        e.destroyEffigyFX = collapse.handle();
        auto& sounds = part(burning, "Sounds");
        e.burningEffigyFireAudio = sound(sounds, "Fire", "fire_roar", true);
        e.burningEffigyAsh = sound(sounds, "Ash", "effigy_ash");
        e.Burning_Effigy_Music = sound(sounds, "Music", "effigy_music", true);
        e.ominous_laugh = sound(sounds, "Laugh", "ominous_laugh");
        // Music, roar and laugh sound together for most of the show: leave them headroom.
        e.Burning_Effigy_Music->setVolume(0.45f);
        e.burningEffigyFireAudio->setVolume(0.5f);
        e.ominous_laugh->setVolume(0.7f);
      }};
}

namespace {

// Clears a launched rocket once its sparks are gone, so a long show leaves nothing behind.
class ClearAfter : public engine::Component {
 public:
  double seconds = 14.0;

 protected:
  // The countdown starts at the first run and not at creation, so a caller can still set seconds
  // after adding the component, as selfLaunching does.
  void onFirstRun() override { scene().destroy(object(), seconds); }
};

// Moves the volleys of the show's launchers with the show: their patterns are laid out around
// the show's own origin and launched where the show stands.
class VolleysFollowShow : public engine::Component {
 protected:
  // Converts the patterns from the show's space to the world once, at the first run, when the show
  // has been placed. With the show at (0, 0, 100), unrotated and unscaled, a volley at x = -32
  // launches from (-32, 0, 100). A second pass would shift the patterns twice, and a show moved
  // later does not take them along. Inactive displays are included, because a display may still be
  // off at this point.
  void onFirstRun() override {
    const engine::Transform& t = transform();
    for (auto* launcher : object().getComponentsInChildren<FireworkLauncher>(true)) {
      for (auto& pattern : launcher->fireworks) {
        pattern.position = t.transformPoint(pattern.position);
        pattern.rotation = t.rotation() * pattern.rotation;
      }
    }
  }
};

// The closing rockets are handed the player's own pose. They go up from where the effigy stood
// instead, so they burst in view above its ashes: launched at the lens, the first sparks of
// each shell sit a hand's breadth from the camera and fill the whole screen with light.
class RiseOverTheEffigy : public engine::Component {
 public:
  // Where they go up when there is no effigy: this far ahead of the player, on the floor.
  static constexpr float AHEAD = 40.0f;
  static constexpr float FLOOR_BELOW_EYES = 1.4f;

 protected:
  void onCreated() override {
    engine::Transform& t = transform();
    Vec3 ahead = t.forward();
    ahead.y = 0.0f;
    ahead = glm::length(ahead) > 1e-4f ? glm::normalize(ahead) : engine::VEC_FORWARD;
    Vec3 site = t.position() + ahead * AHEAD - Vec3(0.0f, FLOOR_BELOW_EYES, 0.0f);
    if (const ManageRavanUtil* manage = ManageRavanUtil::Instance.get()) {
      if (const SceneObject* ravan = manage->currentRavan()) site = ravan->transform().position();
    }
    t.setPosition(site);
    // Upright, facing away from the player: the launch sparks spray up, not at the camera.
    const float yaw = glm::degrees(std::atan2(ahead.x, ahead.z));
    t.setRotation(engine::euler(-90.0f, yaw, 0.0f));
  }
};

engine::ObjectTemplate risingOverTheEffigy(engine::ObjectTemplate base) {
  auto build = base.build;
  base.build = [build](SceneObject& root) {
    build(root);
    root.addComponent<RiseOverTheEffigy>();
  };
  return base;
}

// A rocket that goes off as soon as it exists (the show's volleys, the closing rockets).
engine::ObjectTemplate selfLaunching(std::string name, RocketLook look, double clearAfter,
                                     float starScale) {
  engine::ObjectTemplate base = rocketTemplate(std::move(name), look);
  auto build = base.build;
  base.build = [build, clearAfter, starScale](SceneObject& root) {
    build(root);
    // Seen from further than a hand-launched rocket, the stars are drawn larger.
    for (auto* ps : root.getComponentsInChildren<fx::ParticleSystem>(true))
      if (&ps->object() != &root) {
        fx::MinMaxCurve& size = ps->main.startSize;
        size.constant *= starScale;
        size.constantMin *= starScale;
        size.constantMax *= starScale;
        size.curveMultiplier *= starScale;
      }
    auto& play = root.addComponent<PlayRocket>();
    play.playOnAwake = true;
    play.particleSystemComponent =
        root.getComponent<fx::ParticleSystem>()->handleAs<fx::ParticleSystem>();
    root.addComponent<ClearAfter>().seconds = clearAfter;
  };
  return base;
}

RocketLook look(Color inner, Color outer, int shells, int sparks, float climb, float spread,
                BurstPattern pattern = BurstPattern::Sphere) {
  RocketLook l;
  l.pattern = pattern;
  l.inner = inner;
  l.outer = outer;
  l.shells = shells;
  l.sparks = sparks;
  l.climb = climb;
  l.spread = spread;
  l.burstSpeed = 16.0f;
  return l;
}

}  // namespace

engine::ObjectTemplate fireShowTemplate() {
  return {"FireShow", [](SceneObject& root) {
            root.addComponent<VolleysFollowShow>();
            const Color palette[5][2] = {{{1.0f, 0.8f, 0.2f, 1}, {1.0f, 0.3f, 0.05f, 1}},
                                         {{0.3f, 1.0f, 0.5f, 1}, {0.9f, 0.9f, 0.2f, 1}},
                                         {{0.5f, 0.6f, 1.0f, 1}, {0.9f, 0.3f, 1.0f, 1}},
                                         {{1.0f, 0.35f, 0.35f, 1}, {1.0f, 0.9f, 0.8f, 1}},
                                         {{1.0f, 0.95f, 0.6f, 1}, {1.0f, 0.55f, 0.1f, 1}}};
            std::vector<Handle<SceneObject>> displays;
            for (int d = 0; d < 5; ++d) {
              const std::string name = "Display" + std::to_string(d + 1);
              auto& display = part(root, name.c_str(), false);
              auto& launcher = display.addComponent<FireworkLauncher>();
              for (int k = 0; k < 10; ++k) {
                // Volleys sweep across the sky, left to right and back, climbing as they go.
                const float x = -32.0f + 64.0f * static_cast<float>((k * 3 + d) % 10) / 9.0f;
                // Each volley a pattern of its own, so the show keeps changing.
                static constexpr BurstPattern PATTERNS[] = {
                    BurstPattern::Sphere, BurstPattern::Ring,      BurstPattern::Willow,
                    BurstPattern::Double, BurstPattern::Crossette, BurstPattern::Palm,
                    BurstPattern::Strobe};
                const BurstPattern pattern = PATTERNS[(k + d * 3) % 7];
                const bool few =
                    pattern == BurstPattern::Palm || pattern == BurstPattern::Crossette;
                RocketLook l = look(palette[d][k % 2], palette[d][(k + 1) % 2], 4 + (k % 3),
                                    few ? 40 : 260 + 20 * (k % 4),
                                    36.0f + 2.0f * static_cast<float>(k % 5), 16.0f, pattern);
                l.burstSpeed = 24.0f;
                if (pattern == BurstPattern::Palm) {
                  l.sparks = 8;
                  l.starSize = 2.4f;
                  l.trailRate = 60.0f;
                  l.droop = 0.6f;
                }
                if (pattern == BurstPattern::Willow) {
                  l.starLife = 3.4f;
                  l.droop = 0.7f;
                  l.trail = 1.2f;
                }
                launcher.fireworks[static_cast<std::size_t>(k)] = FireworkLauncher::Pattern{
                    selfLaunching("Volley" + std::to_string(d + 1) + "_" + std::to_string(k + 1), l,
                                  14.0, 1.3f),
                    Vec3(x, 0.0f, static_cast<float>((k % 3) * 15)), engine::identityQuat()};
              }
              displays.push_back(display.handle());
            }
            auto& handler = root.addComponent<RocketHandler>();
            handler.displayOne = displays[0];
            handler.displayTwo = displays[1];
            handler.displayThree = displays[2];
            handler.displayFour = displays[3];
            handler.displayFive = displays[4];
          }};
}

engine::ObjectTemplate finishRocketTemplate() {
  RocketLook l = look({1.0f, 0.85f, 0.2f, 1}, {1.0f, 0.2f, 0.1f, 1}, 8, 320, 38.0f, 14.0f);
  l.interval = 0.5f;
  l.crackle = 0.3f;
  return rocketTemplate("DussehraFinishRocket", l);
}

engine::ObjectTemplate bowRocketTemplate() {
  RocketLook main = look({1.0f, 0.2f, 0.2f, 1}, {1.0f, 0.6f, 0.1f, 1}, 7, 260, 36.0f, 20.0f);
  main.interval = 0.5f;
  engine::ObjectTemplate base = rocketTemplate("Diwali_Spcl_Bow", main);
  auto build = base.build;
  base.build = [build](SceneObject& root) {
    build(root);
    // The other colours of the bow, each a rocket of its own that goes off with the first.
    const Color bow[] = {
        {1.0f, 0.9f, 0.1f, 1}, {0.2f, 1.0f, 0.3f, 1}, {0.2f, 0.5f, 1.0f, 1}, {0.7f, 0.2f, 1.0f, 1}};
    int i = 0;
    for (const Color& c : bow) {
      RocketLook l =
          look(c, c, 5, 110, 30.0f + 4.0f * static_cast<float>(i), 20.0f, BurstPattern::Ring);
      l.interval = 0.6f;
      auto& arc =
          root.scene().instantiate(rocketTemplate("Bow" + std::to_string(i), l), &root.transform());
      arc.transform().setLocalPosition({-12.0f + 8.0f * static_cast<float>(i), 0.0f, 0.0f});
      auto& play = arc.addComponent<PlayRocket>();
      play.playOnAwake = false;
      play.waitTime = 0.3f * static_cast<float>(i + 1);
      play.particleSystemComponent =
          arc.getComponent<fx::ParticleSystem>()->handleAs<fx::ParticleSystem>();
      ++i;
    }
  };
  return base;
}

namespace {

// The rocket templates of a sky-shot family, with the look of the Diwali catalogue's.
std::vector<engine::ObjectTemplate> usRockets() {
  const Color colours[][2] = {{{1.0f, 0.5f, 0.1f, 1}, {1.0f, 1.0f, 1.0f, 1}},
                              {{0.1f, 0.8f, 0.2f, 1}, {1.0f, 0.6f, 0.1f, 1}},
                              {{1.0f, 0.85f, 0.2f, 1}, {0.9f, 0.2f, 0.1f, 1}}};
  // Stars and Stripes glitters, the Liberty Torch's flame droops, the Golden Eagle spreads its
  // wings.
  const BurstPattern patterns[] = {BurstPattern::Strobe, BurstPattern::Willow, BurstPattern::Palm};
  std::vector<engine::ObjectTemplate> out;
  int i = 0;
  for (const auto& c : colours) {
    RocketLook l = look(c[0], c[1], 4, 260, 36.0f, 9.0f, patterns[i]);
    if (l.pattern == BurstPattern::Palm) {
      l.sparks = 8;
      l.starSize = 2.4f;
      l.trailRate = 60.0f;
      l.droop = 0.6f;
    }
    out.push_back(rocketTemplate("UsRocket_" + std::to_string(i++), l));
  }
  return out;
}

// Gives the material a glow of 0.4 times its own colour, so that the arrow keeps its hue in a dark
// room.
std::shared_ptr<fx::Material> tinted(const char* name, Color c) {
  auto m = std::make_shared<fx::Material>(name);
  m->setMainColor(c);
  m->setColor("_EmissionColor", c * 0.4f);
  return m;
}

// One anchor serves as both corners, so the text keeps its fixed size and pos places its centre
// relative to that point. The count label, anchored top right at (-90, -80) with size 160 by 70,
// ends 10 units from the right edge and starts 45 below the top.
ui::Text& textAt(SceneObject& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size,
                 const std::string& text, float fontSize, const ui::Color& color) {
  auto& rt = node(parent, name, anchor, anchor, {0.5f, 0.5f}, pos, size);
  return label(rt, text, fontSize, color);
}

// The countdown: hours, minutes and seconds cells, each a card with its number as first child.
SceneObject& countdownPanel(SceneObject& canvas) {
  auto& panel =
      node(canvas, "Panel_RavanTime", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -390}, {640, 200});
  image(panel, {0.2f, 0.03f, 0.02f, 0.82f}, false);
  const char* cells[] = {"Hours", "Minutes", "Seconds"};
  for (int i = 0; i < 3; ++i) {
    auto& cell = node(panel.object(), cells[i], {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                      {-210.0f + 210.0f * static_cast<float>(i), 12}, {180, 150});
    image(cell, {0.45f, 0.07f, 0.04f, 0.95f}, false);
    auto& number = node(cell.object(), "Value", {0, 0.3f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label(number, "00", 84, ACCENT);
    auto& unit = node(cell.object(), "Unit", {0, 0}, {1, 0.3f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label(unit, i == 0 ? "HRS" : i == 1 ? "MIN" : "SEC", 30, DIM_INK);
  }
  panel.object().setActive(false);
  return panel.object();
}

// What the schedule and the view switch on the game screen.
struct ScreenLinks {
  engine::Handle<SceneObject> Panel_Loading;
  engine::Handle<SceneObject> Panel_Guide;
};

// The game screen of this scene (its overlay, chat, catalogue and recording interface),
// connected to the game controller both ways and to the schedule: the panels the schedule
// switches, the play button that starts the burning, the recording hint.
ScreenLinks buildGameScreen(engine::Scene& scene, GameController& game, ManageRavanUtil& manage) {
  UiController& ui = buildDussehraScreen(scene);
  connectGameController(ui, game);
  manage.Panel_DayNotice = ui.Panel_DayNotice;
  manage.Panel_FestivalOver = ui.Panel_FestivalOver;
  manage.Panel_FinalRavanBrustScreen = ui.Panel_FinalRavanBrustScreen;
  manage.BT_Play_RavanAnimation = ui.BT_Play_RavanAnimation;
  auto manageHandle = manage.handleAs<ManageRavanUtil>();
  if (SceneObject* play = ui.BT_Play_RavanAnimation.get()) {
    if (auto* b = play->getComponent<ui::Button>()) {
      b->addListener([manageHandle] {
        if (ManageRavanUtil* m = manageHandle.get()) m->Start_Ravan_Dahan();
      });
    }
  }
  auto uiHandle = ui.handleAs<UiController>();
  manage.openRecordingHelpPopup = [uiHandle] {
    if (UiController* u = uiHandle.get()) u->OpenRecordingHelpPopup();
  };
  return {ui.Panel_Loading, ui.Panel_Guide};
}

void build(engine::Scene& scene) {
  // --- The AR session and the controller on the same object ---
  auto& session = scene.createObject("AR Session Origin");
  auto& origin = session.addComponent<ar::ARSessionOrigin>();
  session.addComponent<ar::ARRaycastManager>();
  fx::Camera& camera = *origin.camera;
  camera.farClipPlane = 3000.0f;  // the effigy stands a hundred metres and more away

  auto& sun = scene.createObject("Moonlight");
  sun.transform().setEulerAngles({40.0f, -20.0f, 0.0f});
  auto& moon = sun.addComponent<fx::Light>();
  moon.setType(fx::LightType::Directional);
  moon.setIntensity(0.8f);
  moon.setColor({0.8f, 0.85f, 1.0f, 1.0f});

  auto& ravanParent = scene.createObject("Ravan Parent");
  auto& sortNode = scene.createObject("NodeChangePosition");

  auto& music = scene.createObject("FireShowMusic");
  auto& musicSource = music.addComponent<fx::AudioSource>();
  musicSource.setClip(engine::Resources::load<fx::AudioClip>("Audio/fire_show_music"));
  musicSource.setLoop(true);
  musicSource.setPlayOnAwake(true);
  music.setActive(false);

  // --- The effigy's overlay: countdown, record panel, day counter, notes ---
  auto& canvasComponent = scene.createObject("RavanCanvas").addComponent<ui::Canvas>();
  canvasComponent.setReferenceResolution({1080, 1920}, 1.0f);
  SceneObject& canvas = canvasComponent.object();
  SceneObject& countdown = countdownPanel(canvas);
  auto& guinness = node(canvas, "Panel_GuinessWorldInfo", {0.5f, 1}, {0.5f, 1}, {0.5f, 1},
                        {0, -610}, {760, 110});
  image(guinness, CARD, false);
  auto& gText = node(guinness.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-30, 0});
  label(gText, "Be part of the world-record Dussehra celebration", 32, INK);
  guinness.object().setActive(false);
  // Between the player's card and the badge of the game screen's second row.
  auto& dayCard = node(canvas, "DayCounter", {0, 1}, {0, 1}, {0, 1}, {500, -190}, {200, 112});
  image(dayCard, CARD, false);
  auto& dayTitle =
      node(dayCard.object(), "Title", {0, 0.55f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label(dayTitle, "DAY", 28, DIM_INK);
  auto& dayValue =
      node(dayCard.object(), "lbl_DussehraDay", {0, 0}, {1, 0.6f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  ui::Text& dayLabel = label(dayValue, "", 52, ACCENT);
  ui::Text& countLabel =
      textAt(canvas, "lbl_RavanCount", {1, 1}, {-300, -246}, {140, 70}, "", 36, DIM_INK);
  auto& note =
      node(canvas, "seventPM_Note", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {820, 120});
  image(note, {0.35f, 0.05f, 0.03f, 0.92f}, false);
  auto& noteText = node(note.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-30, 0});
  label(noteText, "Ravan Dahan begins this evening. Stay tuned!", 38, INK);
  note.object().setActive(false);
  auto& greeting = node(canvas, "lbl_HappyDussehraMessage", {0.5f, 0.5f}, {0.5f, 0.5f},
                        {0.5f, 0.5f}, {0, 420}, {900, 160});
  label(greeting, "Happy Dussehra!", 96, ACCENT);
  greeting.object().setActive(false);
  auto& curtain = node(canvas, "Transition", {0, 0}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
  image(curtain, {0.0f, 0.0f, 0.0f, 1.0f}, false);
  curtain.setLocalScale({1.0f, 0.0f, 1.0f});

  // --- The game ---
  auto& game = session.addComponent<GameController>();
  game.skyshotList = singleShotRockets();
  game.multiShotList = multiShotRockets();
  game.usFireworksList = usRockets();
  game.fullShowObject = fireShowTemplate();
  game.musicObject = music.handle();
  game.coin_drop = engine::Resources::load<fx::AudioClip>("Audio/coin_drop");
  // The closing rockets: over the effigy's ashes.
  game.p_DussehraFinishRocket = risingOverTheEffigy(finishRocketTemplate());
  game.p_Diwali_Spcl_Bow = risingOverTheEffigy(bowRocketTemplate());
  game.lbl_HappyDussehraMessage = greeting.object().handle();
  game.ravanaPrefab = ravanaTemplate();
  game.parent_Ravan = ravanParent.handle();

  auto& dussehra = scene.createObject("Dussehra");
  auto& manage = dussehra.addComponent<ManageRavanUtil>();
  manage.arMainCamera = camera.object().handle();
  manage.lbl_RavanCount = countLabel.handleAs<ui::Text>();
  manage.lbl_DussehraDay = dayLabel.handleAs<ui::Text>();
  manage.Panel_RavanTime = countdown.handle();
  manage.Panel_GuinessWorldInfo = guinness.object().handle();
  const ScreenLinks screenLinks = buildGameScreen(scene, game, manage);
  auto& sort = dussehra.addComponent<SortMinimumDistance>();
  sort.nodeChangePosition = sortNode.handle();

  // The arrow and the view checks ride with the camera.
  auto& viewer = scene.createObject("RavanViewer", &camera.transform());
  auto& look = viewer.addComponent<LookAtObject>();
  auto& arrow = scene.createObject("Arrow", &camera.transform());
  arrow.transform().setLocalPosition({0.0f, -0.12f, 0.6f});
  auto& arrowParts = scene.createObject("Parts", &arrow.transform());
  auto& shaft = scene.createObject("Shaft", &arrowParts.transform());
  shaft.transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
  shaft.transform().setLocalScale({0.012f, 0.06f, 0.012f});
  meshWithMaterial(shaft, "cylinder", tinted("ArrowShaft", GOLD));
  auto& tip = scene.createObject("Tip", &arrowParts.transform());
  tip.transform().setLocalPosition({0.0f, 0.0f, 0.045f});
  tip.transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
  tip.transform().setLocalScale({0.03f, 0.035f, 0.03f});
  meshWithMaterial(tip, "cone", tinted("ArrowTip", EFFIGY_RED));
  look.arrow = arrow.handle();
  look.seventPM_Note = note.object().handle();
  look.Panel_Loading = screenLinks.Panel_Loading;
  look.Panel_Guide = screenLinks.Panel_Guide;
  look.list_VisibleOnShowModel_FromFOV = {countdown.handle(), guinness.object().handle()};

  // Leaving the scene behind a curtain.
  auto& loaderObj = scene.createObject("SceneLoader");
  auto& loader = loaderObj.addComponent<SceneLoader>();
  auto& fade = curtain.object().addComponent<fx::Animator>();
  fade.addState("Idle", clip("Idle", "", "localScale.y", fx::AnimationCurve{{0.0f, 0.0f}}));
  fade.addState(
      SceneLoader::TRIGGER_START,
      clip("Start", "", "localScale.y", fx::AnimationCurve::linear(0.0f, 0.0f, 1.0f, 1.0f)));
  loader.transition = fade.handleAs<fx::Animator>();
}

}  // namespace

void registerDussehraScene() {
  // Before the scene is registered, because build loads clips by path and passes on whatever it
  // finds.
  registerDussehraClips();
  engine::Resources::addTemplate(RAVANA_TEMPLATE_PATH, ravanaTemplate());
  engine::Resources::addTemplate(FIRE_SHOW_TEMPLATE_PATH, fireShowTemplate());
  engine::Resources::addTemplate(FINISH_ROCKET_TEMPLATE_PATH, finishRocketTemplate());
  engine::Resources::addTemplate(BOW_ROCKET_TEMPLATE_PATH, bowRocketTemplate());
  // Only stores the function; the scene's objects are created when the registry runs it.
  engine::SceneRegistry::add(DUSSEHRA_SCENE_INDEX, DUSSEHRA_SCENE_NAME, build);
}

}  // namespace glimora::content
