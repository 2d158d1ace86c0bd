// A picture of the demo scene mid-explosion: bright sparks where the bomb stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "content/Content.h"
#include "content/DemoScene.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Camera.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/render/Offscreen.h"

namespace glimora::host {
namespace {

// Plays the demo scene headless until the bomb's explosion sound is reported, then renders one
// picture and counts bright pixels near the bomb's projected position. The event listener only
// sets a flag, which ends the frame loop. The camera projection and the render use the same 270 by
// 480 screen, so the projected point can be compared with pixel positions.
TEST(DemoPicture, BrightSparksWhereTheBombStandsMidExplosion) {
  content::registerAll();
  HeadlessHost::Options o;
  o.fps = 30;
  o.dataDir =
      std::filesystem::temp_directory_path() / ("glimora-demo-pic-" + std::to_string(::getpid()));
  std::filesystem::remove_all(*o.dataDir);
  // Declared before the host: tearing the scene down still reports events to the listener.
  bool exploded = false;
  HeadlessHost host(o);
  engine::Screen::setSize(270, 480);
  host.setEventListener([&](const nlohmann::json& e) {
    if (e.value("k", "") == "sound" && e.value("clip", "") == "bomb_explosion") exploded = true;
  });
  host.scene().loadScene(content::DEMO_SCENE_NAME);
  // At 30 frames a second, 600 frames give the explosion 20 s of scene time to happen.
  for (int i = 0; i < 600 && !exploded; ++i)
    host.frame();
  ASSERT_TRUE(exploded);
  host.advance(0.1);
  auto* bomb = host.scene().find("Bomb");
  ASSERT_NE(bomb, nullptr);
  auto* camera = fx::Camera::mainOf(host.scene());
  ASSERT_NE(camera, nullptr);
  auto at = camera->worldToScreenPoint(bomb->transform().position());
  ASSERT_TRUE(at) << "the bomb is in front of the camera";
  std::string why;
  auto img = render::renderSceneRgb(host.scene(), 270, 480, {}, &why);
  ASSERT_TRUE(img) << why;
  // Screen points count y from the bottom and image rows from the top, so a point at y 300 is
  // looked for around row 180.
  const int bx = static_cast<int>(at->x), by = 480 - static_cast<int>(at->y);  // from the top
  int near = 0, far = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 270; ++x) {
      // Rows follow each other without padding, three bytes to a pixel; the widening to size_t
      // comes before the multiplication.
      const auto* p = &img->rgb[(static_cast<std::size_t>(y) * 270 + x) * 3];
      const bool hot = p[0] > 230 && p[1] > 170;
      const bool close = std::abs(x - bx) < 70 && std::abs(y - by) < 90;
      (close ? near : far) += hot;
    }
  }
  EXPECT_GT(near, 40) << "sparks around the bomb at (" << bx << ", " << by << ") from the top left";
  std::filesystem::remove_all(*o.dataDir);
}

}  // namespace
}  // namespace glimora::host
