// The renderer's pictures: three small fixture scenes compared with reference pictures, the
// room's brightness, the mesh library, text layout and the offscreen renderer's refusals.
//
// References live in tests/platform/render/reference/. When the look changes on purpose,
// regenerate them with
//   GLIMORA_UPDATE_REFERENCES=1 build/glimora_platform_render_tests --gtest_filter='Reference*'
// and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Engine.h"
#include "platform/fx/Light.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshLibrary.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/Font.h"
#include "platform/render/Meshes.h"
#include "platform/render/Offscreen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace glimora::render {
namespace {

namespace fs = std::filesystem;

// Small scenes are built in code, drawn offscreen to RGB pictures and judged in two ways: against
// stored reference PNGs, with a mean tolerance, and by the colour of chosen pixels. The fixture
// fixes the screen size and the random seed so that a scene draws alike on each run, and picture()
// turns a refused render into a test failure. Further tests hold half-size particle drawing to the
// full-size result, and check mesh data, UTF-8 decoding and the capture of a camera's picture.
const fs::path REFERENCES = fs::path(GLIMORA_SOURCE_DIR) / "tests/platform/render/reference";
constexpr int W = 180, H = 320;

// The scene member is built before the constructor body runs, so the screen size and seed apply to
// whatever a test adds, not to the making of the scene. The destructor turns log echo back on
// because that switch is global.
struct RenderTest : ::testing::Test {
  RenderTest() {
    engine::Log::setEchoToStderr(false);
    engine::Screen::setSize(W, H);
    engine::Random::setSeed(5);
  }
  ~RenderTest() override { engine::Log::setEchoToStderr(true); }

  // A failed render is recorded and yields an empty picture, because ASSERT macros cannot be used
  // in a function returning a value. The default view draws the room at its normal brightness.
  RgbImage picture(const RenderView& view = {}) {
    std::string why;
    auto image = renderSceneRgb(scene, W, H, view, &why);
    if (!image) ADD_FAILURE() << "no picture: " << why;
    return image ? *image : RgbImage{};
  }

  // Each object gets a material of its own, so one object's colour does not spread to another. The
  // scene owns the object, and the returned reference lets a caller go on to rotate it.
  engine::SceneObject& meshObject(const char* name, const char* mesh, engine::Vec3 at,
                                  engine::Vec3 scale, fx::Color color) {
    auto& obj = scene.createObject(name);
    obj.transform().setPosition(at);
    obj.transform().setLocalScale(scale);
    auto& r = obj.addComponent<fx::MeshRenderer>();
    r.mesh = mesh;
    auto m = std::make_shared<fx::Material>();
    m->setMainColor(color);
    r.setSharedMaterial(m);
    return obj;
  }

  engine::Scene scene;
};

// Rows are stored from the top, three bytes a pixel, and come back as 0..1. The position is not
// range-checked, so it must lie inside the picture.
engine::Vec3 pixel(const RgbImage& img, int x, int yFromTop) {
  const auto* p = img.rgb.data() + (static_cast<std::size_t>(yFromTop) * img.width + x) * 3;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// A plain average over all channel bytes, with red, green and blue weighing the same. The picture
// must not be empty, since its size is the divisor.
double meanLuminance(const RgbImage& img) {
  double sum = 0.0;
  for (std::size_t i = 0; i < img.rgb.size(); ++i)
    sum += img.rgb[i];
  return sum / static_cast<double>(img.rgb.size()) / 255.0;
}

// Compares with the reference of that name (mean absolute difference per channel, in levels
// of 0..255), or writes it when asked to regenerate.
void expectLooksLike(const RgbImage& img, const std::string& name, double tolerance = 2.0) {
  const fs::path file = REFERENCES / (name + ".png");
  // Only the presence of the variable counts: a value of 0 regenerates as well. In that mode
  // nothing is compared, so the references are replaced by whatever was drawn.
  if (std::getenv("GLIMORA_UPDATE_REFERENCES")) {
    fs::create_directories(REFERENCES);
    ASSERT_EQ(media::writePngFile(img.toTexture(), file), "");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no reference picture " << file << " (see the top of this file)";
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string why;
  auto ref = media::decodeImage(bytes, &why);
  ASSERT_TRUE(ref) << why;
  // Sizes must agree before the loop below, which reads both pictures with the same index.
  ASSERT_EQ(ref->width, img.width);
  ASSERT_EQ(ref->height, img.height);
  // Each channel has its own sum, so a tint in one is not thinned out by the other two. At 180 x
  // 320 there are 57600 pixels, so a tolerance of 2 allows 115200 levels in total: 1000 pixels off
  // by 100 average about 1.7 and pass. Small details therefore need pixel checks of their own in
  // the tests.
  double diff[3] = {0, 0, 0};
  auto tex = img.toTexture();
  // Steps of 4 with three channels read leave alpha out of the comparison.
  for (std::size_t i = 0; i < tex.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c)
      diff[c] += std::abs(int(tex.rgba[i + c]) - int(ref->rgba[i + c]));
  }
  const double n = static_cast<double>(img.width) * img.height;
  for (int c = 0; c < 3; ++c) {
    EXPECT_LE(diff[c] / n, tolerance) << name << ": channel " << c << " differs from " << file;
  }
  // HasFailure looks at the whole test so far, so an earlier failed check also causes the drawn
  // picture to be saved. The file goes to the temporary directory, away from the references.
  if (::testing::Test::HasFailure()) {
    auto out = fs::temp_directory_path() / (name + ".actual.png");
    media::writePngFile(tex, out);
    ADD_FAILURE() << "the picture drawn is in " << out;
  }
}

TEST_F(RenderTest, ReferenceLitCubeOnTheFloor) {
  meshObject("Cube", "cube", {0.0f, 0.15f, 1.5f}, engine::Vec3(0.3f), {0.8f, 0.15f, 0.1f, 1.0f})
      .transform()
      .setRotation(engine::euler(0.0f, 30.0f, 0.0f));
  auto& lamp = scene.createObject("Lamp");
  // The lamp stands up and to the left of the cube and nearer the viewer, with a range of 3 that
  // easily reaches it.
  lamp.transform().setPosition({-0.4f, 0.6f, 1.1f});
  auto& light = lamp.addComponent<fx::Light>();
  light.setColor({1.0f, 0.8f, 0.5f, 1.0f});
  light.setIntensity(3.0f);
  light.setRange(3.0f);
  RgbImage img = picture();
  expectLooksLike(img, "lit_cube");
  // Where the cube stands (the middle of the lower half) the picture is red.
  engine::Vec3 c = pixel(img, W / 2, H * 3 / 4 + 10);
  // The cube's own colour has red over five times green (0.8 to 0.15), so asking for twice leaves
  // room for the tint of lamp and room light.
  EXPECT_GT(c.r, c.g * 2.0f) << "the cube is red";
  EXPECT_GT(c.r, 0.3f);
}

TEST_F(RenderTest, ReferenceParticleBurst) {
  auto& obj = scene.createObject("Burst");
  obj.transform().setPosition({0.0f, 0.6f, 1.8f});
  auto& ps = obj.addComponent<fx::ParticleSystem>();
  ps.main.loop = false;
  // A fixed seed makes the sparks fly the same way each time, without which the reference could
  // not match.
  ps.main.randomSeed = 11u;
  ps.main.startLifetime = 2.0f;
  ps.main.startSpeed = 1.2f;
  ps.main.startSize = 0.04f;
  ps.main.startColor = fx::Color{1.0f, 0.7f, 0.2f, 1.0f};
  ps.main.simulationSpace = fx::SimulationSpace::World;
  ps.shape.type = fx::ShapeType::Sphere;
  ps.shape.radius = 0.02f;
  // With no steady emission the burst is the only source of particles, so the count below can be
  // exact.
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {fx::Burst{0.0f, 300.0f}};
  // Twenty ticks are a third of a second, far less than the 2 s lifetime, so all 300 sparks are
  // still alive. At a start speed of 1.2 they have moved roughly 0.4 units outwards.
  for (int i = 0; i < 20; ++i)
    scene.tick(1.0 / 60.0);
  ASSERT_EQ(ps.particleCount(), 300);
  RenderView dark;
  dark.roomBrightness = 0.2f;
  RgbImage img = picture(dark);
  expectLooksLike(img, "particle_burst");
  // The burst is far brighter than the dim room around it.
  int bright = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (pixel(img, x, y).r > 0.8f) ++bright;
  EXPECT_GT(bright, 100) << "sparks glow";
}

// One hot spark in the middle of a black frame: just off its sprite, the frame is lit only
// by the glow, which fades with the distance; with the glow off it stays black there.
TEST_F(RenderTest, TheGlowLightsAroundABrightSparkAndFadesAway) {
  auto& obj = scene.createObject("Spark");
  obj.transform().setPosition({0.0f, 1.2f, 2.0f});
  auto& ps = obj.addComponent<fx::ParticleSystem>();
  ps.main.startLifetime = 100.0f;
  ps.main.startSpeed = 0.0f;
  ps.main.startSize = 0.1f;  // about fourteen pixels across, two metres away
  ps.main.startColor = fx::Color{0.2f, 0.5f, 1.0f, 1.0f};
  ps.shape.enabled = false;
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {fx::Burst{0.0f, 1.0f}};
  scene.tick(1.0 / 60.0);
  ASSERT_EQ(ps.particleCount(), 1);
  render::CameraPose level;  // 1.2 m up, looking ahead
  RenderView view;
  view.camera = level;
  view.drawRoom = false;
  view.glow = false;
  const RgbImage plain = picture(view);
  view.glow = true;
  const RgbImage glowing = picture(view);
  const int cx = W / 2, cy = H / 2;
  ASSERT_GT(pixel(plain, cx, cy).b, 0.8f) << "the spark is where the camera looks";
  // The sprite reaches about 7 pixels from its centre.
  for (int off : {8, 11}) {
    SCOPED_TRACE(off);
    EXPECT_LT(pixel(plain, cx + off, cy).b, 0.02f) << "off the sprite, without the glow";
    EXPECT_GT(pixel(glowing, cx + off, cy).b, 0.03f) << "off the sprite, with the glow";
    EXPECT_GT(pixel(glowing, cx + off, cy).b, pixel(glowing, cx + off, cy).r)
        << "the glow has the spark's colour";
  }
  EXPECT_GT(pixel(glowing, cx + 8, cy).b, 2.0f * pixel(glowing, cx + 18, cy).b)
      << "it fades outwards";
  EXPECT_LT(pixel(glowing, cx, cy + 110).b, 0.02f) << "and is gone far away";
}

// A spark just above a floor it bounces on, flying fast: its streak is cut at the floor, never
// drawn through it (the floor here at the camera's height, so it is the middle row).
TEST_F(RenderTest, AStreakEndsAtTheFloorItsSparkBouncesOn) {
  auto& obj = scene.createObject("Spark");
  obj.transform().setPosition({0.0f, 1.23f, 2.0f});
  auto& ps = obj.addComponent<fx::ParticleSystem>();
  ps.main.startLifetime = 100.0f;
  ps.main.startSpeed = 0.0f;
  ps.main.startSize = 0.02f;
  ps.main.startColor = fx::Color{1.0f, 0.8f, 0.4f, 1.0f};
  ps.main.simulationSpace = fx::SimulationSpace::World;
  ps.shape.enabled = false;
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {fx::Burst{0.0f, 1.0f}};
  ps.velocityOverLifetime.enabled = true;
  ps.velocityOverLifetime.space = fx::SimulationSpace::World;
  ps.velocityOverLifetime.y = 0.001f;
  ps.velocityOverLifetime.x = 20.0f;
  scene.tick(1.0 / 60.0);
  ASSERT_EQ(ps.particleCount(), 1);
  // Moving sideways and a little up: tilt the motion so half the streak points down.
  ps.velocityOverLifetime.y = -12.0f;
  ps.floorCollision.enabled = true;
  ps.floorCollision.height = 1.2f;
  scene.tick(1e-6);
  render::CameraPose level;  // 1.2 m up, looking ahead
  RenderView view;
  view.camera = level;
  view.drawRoom = false;
  view.glow = false;
  auto litBelow = [&](const RgbImage& img) {
    int lit = 0;
    for (int y = H / 2 + 2; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (pixel(img, x, y).r > 0.1f) ++lit;
    return lit;
  };
  auto litAbove = [&](const RgbImage& img) {
    int lit = 0;
    for (int y = 0; y < H / 2 - 1; ++y)
      for (int x = 0; x < W; ++x)
        if (pixel(img, x, y).r > 0.1f) ++lit;
    return lit;
  };
  const RgbImage cut = picture(view);
  EXPECT_GT(litAbove(cut), 10) << "the spark is drawn above the floor";
  EXPECT_EQ(litBelow(cut), 0) << "nothing of it below the floor";
  ps.floorCollision.enabled = false;
  EXPECT_GT(litBelow(picture(view)), 10) << "without a floor the streak reaches below";
}

TEST_F(RenderTest, ReferencePopupWithText) {
  auto& canvas = scene.createObject("Canvas").addComponent<ui::Canvas>();
  auto& panel = scene.createObject("Panel", &canvas.object().transform());
  auto& rt = panel.addComponent<ui::RectTransform>();
  // Both anchors sit at the centre, so the size delta is the panel's full size: 150 x 90 around
  // (90, 160), that is x 15..165 and y 115..205. The search for yellow at the end scans just that
  // area.
  rt.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  rt.setSizeDelta({150.0f, 90.0f});
  panel.addComponent<ui::Image>().setColor({0.1f, 0.05f, 0.2f, 0.9f});
  auto& label = scene.createObject("Label", &panel.transform());
  label.addComponent<ui::RectTransform>().stretchToParent();
  auto& text = label.addComponent<ui::Text>();
  text.setFontSize(14.0f);
  // The size and colour tags are nested, so the run needs both applied at once.
  text.setText("Not enough <color=yellow><size=18>coins</size></color> for this firework");
  auto& ring = scene.createObject("Ring", &canvas.object().transform());
  auto& ringRect = ring.addComponent<ui::RectTransform>();
  // Anchors count from the bottom while pixel() counts from the top: 0.2 of 320 is 64 up, so the
  // centre is at row 256, and the 40-pixel image covers x 70..110 and y 236..276.
  ringRect.setAnchors({0.5f, 0.2f}, {0.5f, 0.2f});
  ringRect.setSizeDelta({40.0f, 40.0f});
  auto& fill = ring.addComponent<ui::Image>();
  fill.setType(ui::Image::Type::Filled);
  fill.setFillAmount(0.25f);
  fill.setColor({0.2f, 0.9f, 0.3f, 1.0f});
  // Hidden things draw nothing.
  auto& hidden = scene.createObject("Hidden", &canvas.object().transform());
  // It is opaque red and as large as the canvas, so drawing it by mistake would be plain to see.
  hidden.addComponent<ui::RectTransform>().stretchToParent();
  hidden.addComponent<ui::Image>().setColor({1.0f, 0.0f, 0.0f, 1.0f});
  hidden.setActive(false);
  scene.tick(1.0 / 60.0);
  RenderView view;
  // Without the room behind it, the colours checked below come from the interface alone.
  view.drawRoom = false;
  RgbImage img = picture(view);
  expectLooksLike(img, "popup_text");
  // A quarter of the ring, clockwise from the bottom: its lower left quarter is filled.
  const int cx = W / 2, cy = H - static_cast<int>(H * 0.2f);
  // The samples are (80, 266), lower left of the centre, and (100, 246), upper right. Filling the
  // wrong way round, or from another side, would miss the first one.
  EXPECT_GT(pixel(img, cx - 10, cy + 10).g, 0.6f) << "the filled quarter";
  EXPECT_LT(pixel(img, cx + 10, cy - 10).g, 0.1f) << "the empty three quarters";
  // Yellow glyphs of the rich-text run are somewhere on the panel.
  int yellow = 0;
  for (int y = H / 2 - 45; y < H / 2 + 45; ++y)
    for (int x = W / 2 - 75; x < W / 2 + 75; ++x) {
      auto p = pixel(img, x, y);
      // High red and green with low blue rule out white text, the dark purple panel and the green
      // ring.
      if (p.r > 0.6f && p.g > 0.6f && p.b < 0.3f) ++yellow;
    }
  EXPECT_GT(yellow, 20);
}

// A dense cloud of sparks goes through the half-size layer, and looks as it does drawn at full
// size: as bright, in the same place, hidden behind a cube in front of it and blended over the
// room in the same way, for additive and alpha-blended sparks, and for faint additive sparks
// through which the room must still show; and with no mesh in the scene at all (no depth to
// test the sparks against).
TEST_F(RenderTest, DenseSparksAtHalfSizeLookAsAtFullSize) {
  auto made = OffscreenRenderer::create();
  ASSERT_TRUE(made);
  auto& cube = meshObject("Cube", "cube", {0.0f, 0.75f, 1.3f}, engine::Vec3(0.12f),
                          {0.1f, 0.3f, 0.9f, 1.0f});
  struct Case {
    float additive;
    fx::Color color;
    bool bright;
    bool cube;
  };
  const Case cases[] = {{1.0f, {1.0f, 0.5f, 0.2f, 0.8f}, true, true},
                        {0.0f, {1.0f, 0.5f, 0.2f, 0.8f}, true, true},
                        {1.0f, {0.3f, 0.15f, 0.05f, 0.3f}, false, true},
                        {1.0f, {1.0f, 0.5f, 0.2f, 0.8f}, true, false},
                        {0.0f, {1.0f, 0.5f, 0.2f, 0.8f}, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("additive " + std::to_string(c.additive) + (c.bright ? ", bright" : ", faint") +
                 (c.cube ? ", cube in front" : ", no mesh"));
    cube.setActive(c.cube);
    auto& obj = scene.createObject("Cloud");
    obj.transform().setPosition({0.0f, 0.8f, 1.8f});
    auto& ps = obj.addComponent<fx::ParticleSystem>();
    ps.main.maxParticles = 4000;
    ps.main.startLifetime = 100.0f;
    ps.main.startSpeed = fx::MinMaxCurve(0.1f, 1.5f);  // round points and streaks both
    ps.main.startSize = 0.04f;
    ps.main.startColor = c.color;
    ps.main.simulationSpace = fx::SimulationSpace::World;
    ps.main.gravityModifier = 0.0f;
    ps.shape.type = fx::ShapeType::Sphere;
    ps.shape.radius = 0.3f;
    ps.emission.rateOverTime = 0.0f;
    ps.emission.bursts = {fx::Burst{0.0f, 4000.0f}};
    auto m = std::make_shared<fx::Material>();
    m->setFloat("_Additive", c.additive);
    obj.addComponent<fx::Renderer>().setSharedMaterial(m);
    scene.tick(1.0 / 60.0);
    scene.tick(1.0 / 60.0);
    ASSERT_EQ(ps.particleCount(), 4000);
    // Without the glow, which would bleed the cloud's light over the cube in both.
    RenderView full, half;
    full.halfSizeDenseParticles = false;
    full.glow = half.glow = false;
    auto sharp = made->render(scene, 270, 480, full);
    ASSERT_TRUE(sharp);
    EXPECT_FALSE(made->lastStats().halfSizeParticles);
    auto soft = made->render(scene, 270, 480, half);
    ASSERT_TRUE(soft);
    EXPECT_TRUE(made->lastStats().halfSizeParticles) << "4,000 sprites cover the picture often";
    double diff = 0.0, brightSharp = 0.0, brightSoft = 0.0;
    for (std::size_t i = 0; i < sharp->rgb.size(); ++i) {
      diff += std::abs(int(sharp->rgb[i]) - int(soft->rgb[i]));
      brightSharp += sharp->rgb[i];
      brightSoft += soft->rgb[i];
    }
    const double n = static_cast<double>(sharp->rgb.size());
    EXPECT_LT(diff / n, 2.0);
    EXPECT_NEAR(brightSoft / brightSharp, 1.0, 0.02);
    // The cube in front hides the cloud in both; around it the cloud glows in both.
    for (const RgbImage* img : {&*sharp, &*soft}) {
      const engine::Vec3 middle = pixel(*img, 135, 240);
      if (c.cube) {
        EXPECT_GT(middle.b, middle.r) << "the blue cube is in front";
      } else {
        EXPECT_GT(middle.r, 0.6f) << "the cloud glows where the cube stood";
      }
      if (c.bright) {
        EXPECT_GT(pixel(*img, 135, 150).r, 0.6f) << "sparks above the cube";
      }
    }
    obj.setActive(false);
  }
}

TEST_F(RenderTest, ADarkRoomLooksDark) {
  RenderView bright, dark;
  dark.roomBrightness = 0.15f;
  double lit = meanLuminance(picture(bright));
  double dim = meanLuminance(picture(dark));
  // The bright picture must first be bright enough for the ratio below to mean something.
  EXPECT_GT(lit, 0.15);
  EXPECT_LT(dim, lit * 0.45) << "the room follows its brightness (the sky outside does not)";
}

TEST_F(RenderTest, DefinedShapesDrawAndUnknownMeshesAreSkipped) {
  fx::MeshLibrary::define(
      "test_post",
      {{"cylinder", glm::scale(engine::Mat4(1.0f), {0.2f, 1.0f, 0.2f}), {0.1f, 0.2f, 0.9f, 1.0f}}});
  meshObject("Post", "test_post", {0.0f, 0.3f, 1.5f}, engine::Vec3(1.0f), fx::COLOR_WHITE);
  meshObject("Ghost", "no_such_mesh", {0.0f, 0.3f, 1.5f}, engine::Vec3(1.0f), fx::COLOR_WHITE);
  RgbImage img = picture();
  engine::Vec3 c = pixel(img, W / 2, H * 3 / 4);
  EXPECT_GT(c.b, c.r * 1.5f) << "the blue post stands there";
  // The library is shared by all tests in the process, so the definition is removed again.
  fx::MeshLibrary::clear();
}

TEST_F(RenderTest, RefusesSizesOutOfRange) {
  // Zero, a negative side and one that is too large each give no picture and a reason that names
  // the permitted size. A single bad side is enough for refusal.
  for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {9000, 10}}) {
    std::string why;
    EXPECT_FALSE(renderSceneRgb(scene, w, h, {}, &why)) << w << "x" << h;
    EXPECT_NE(why.find("pixels a side"), std::string::npos) << why;
  }
}

TEST(MeshLibrary, PrimitivesAreWellFormedAndDefinitionsAreChecked) {
  for (const auto& name : fx::MeshLibrary::primitives()) {
    MeshData m = generatePrimitive(name);
    ASSERT_GT(m.indices.size(), 0u) << name;
    // Indices come in threes, one triangle each.
    EXPECT_EQ(m.indices.size() % 3, 0u) << name;
    // This loop stops at the first bad index, since an index past the last vertex would make
    // drawing read outside the vertex data.
    for (auto i : m.indices)
      ASSERT_LT(i, m.vertexCount()) << name;
    for (std::size_t v = 0; v < m.vertexCount(); ++v) {
      // Each vertex is a run of floats: position in 0..2, then a normal in 3..5 that must have
      // length 1. The seventh value has to stay within 0..1.
      const float* f = &m.vertices[v * MeshData::FLOATS_PER_VERTEX];
      EXPECT_NEAR(std::sqrt(f[3] * f[3] + f[4] * f[4] + f[5] * f[5]), 1.0f, 1e-3f) << name;
      for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(f[k]), 0.5f + 1e-4f) << name << " fits the unit box";
      EXPECT_GE(f[6], 0.0f);
      EXPECT_LE(f[6], 1.0f);
    }
  }
  // An unknown name gives an empty mesh here and no exception, whereas define reports bad input by
  // throwing.
  EXPECT_TRUE(generatePrimitive("teapot").indices.empty());
  EXPECT_THROW(fx::MeshLibrary::define("", {}), std::invalid_argument);
  EXPECT_THROW(fx::MeshLibrary::define("cube", {}), std::invalid_argument);
  EXPECT_THROW(fx::MeshLibrary::define("x", {{"bomb_body"}}), std::invalid_argument);
}

TEST(Utf8, DecodesAndReplacesBrokenBytes) {
  // The three bytes E2 80 99 carry the bits 2, 00 and 19, which join to U+2019, and the four-byte
  // case joins to U+1F386 in the same way. A byte that fits no sequence becomes one U+FFFD, so the
  // cut-off pair E2 80 gives two. "a\xFF" and "b" are separate literals because a hex escape would
  // otherwise take the b as another digit.
  struct Case {
    std::string text;
    std::u32string want;
  } cases[] = {
      {"abc", U"abc"},
      {"each\xE2\x80\x99s", U"each\u2019s"},
      {"\xF0\x9F\x8E\x86", U"\U0001F386"},
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
      {"\xE2\x80", U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeUtf8(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace glimora::render

#include "platform/fx/Camera.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/CameraFrameSource.h"

namespace glimora::render {
namespace {

TEST(CameraPicture, TheRecorderGetsRenderedPicturesOfACamera) {
  host::HeadlessHost::Options o;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  o.dataDir =
      std::filesystem::temp_directory_path() / ("glimora-campic-" + std::to_string(::getpid()));
  host::HeadlessHost host(o);
  // FrameCapture draws nothing by itself: the provider installed here does the rendering, so it
  // must be set before capture is called.
  media::FrameCapture::setProvider(renderCameraRgb);
  auto& scene = host.scene();
  auto& cam = scene.createObject("Recorder");
  cam.transform().setPosition({0.0f, 1.0f, 0.0f});
  auto& camera = cam.addComponent<fx::Camera>();
  auto& cube = scene.createObject("Cube");
  // The camera is at the same height with no rotation, so the cube lies one unit straight ahead
  // and covers the middle of the picture.
  cube.transform().setPosition({0.0f, 1.0f, 1.0f});
  cube.transform().setLocalScale(engine::Vec3(0.5f));
  auto& r = cube.addComponent<fx::MeshRenderer>();
  r.mesh = "cube";
  auto m = std::make_shared<fx::Material>();
  // A black main colour leaves the emission as the source of the green, so the result does not
  // hang on how the scene is lit.
  m->setMainColor({0.0f, 0.0f, 0.0f, 1.0f});
  m->setColor("_EmissionColor", {0.0f, 1.0f, 0.0f, 1.0f});
  r.setSharedMaterial(m);
  media::RgbImage out;
  ASSERT_EQ(media::FrameCapture::capture(camera, 64, 48, out), "");
  // The offset below assumes rows of 64 pixels, so a different width must stop the test. (24 * 64
  // + 32) * 3 = 4704 is the red byte of the pixel at column 32, row 24.
  ASSERT_EQ(out.width, 64);
  const auto* centre = &out.rgb[(24 * 64 + 32) * 3];
  EXPECT_GT(centre[1], 200) << "the glowing green cube fills the middle";
  EXPECT_LT(centre[0], 60);
  std::filesystem::remove_all(*o.dataDir);
}

}  // namespace
}  // namespace glimora::render
