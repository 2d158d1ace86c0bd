/*
 * Writes pictures of the scene, either on request from a step or at a regular frame interval
 * through a render hook. Both routes go through writeScreenshot, which returns an empty string on
 * success and otherwise the reason, and both turn that reason into an exception that stops the
 * run.
 */
#include "platform/host/steps/RenderScenarioSteps.h"

#include <cstdio>
#include <stdexcept>

#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/render/Offscreen.h"

namespace glimora::render {
namespace {

void screenshotStep(host::StepContext& ctx) {
  std::string path = ctx.text(ctx.value(), "the screenshot file");
  if (path.empty()) throw host::ScenarioError("the screenshot file must not be empty");
  std::filesystem::path file(path);
  // The comparison is case-sensitive, so "shot.PNG" is refused.
  if (file.extension() != ".png") {
    throw host::ScenarioError("the screenshot file must end in .png, not '" + path + "'");
  }
  // A bare name such as "shot.png" has no parent, so there is no folder to create.
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      throw host::ScenarioError("cannot make the folder " + file.parent_path().string() + ": " +
                                ec.message());
    }
  }
  std::string why = writeScreenshot(ctx.host.scene(), file);
  if (!why.empty()) throw host::ScenarioError("cannot take the screenshot " + path + ": " + why);
  // Traced only once the picture is written, so the trace does not list failed screenshots.
  engine::Trace::emit("screenshot", {{"file", path}});
}

}  // namespace

void registerRenderScenarioSteps() {
  host::ScenarioSteps::add("screenshot", screenshotStep);
}

FrameCapture::FrameCapture(std::filesystem::path dir, int every)
    : dir_(std::move(dir)), every_(every) {
  // Checked before the folder is made, and needed because the frame hook divides by this value.
  if (every_ < 1) throw std::invalid_argument("a frame interval must be at least 1");
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw std::runtime_error("cannot make the folder " + dir_.string() + ": " + ec.message());
}

void FrameCapture::attach(host::HeadlessHost& host) {
  engine::Scene& scene = host.scene();
  // The hook keeps `this` and a reference to the scene, so this object must stay alive, at the
  // same address, for as long as the scene runs frames.
  scene.addFrameHook(engine::FrameStage::Render, [this, &scene](double) {
    const auto frame = engine::Time::frameCount();
    // With an interval of 3, frames 3, 6 and 9 are written under their own frame numbers, so the
    // file names have gaps.
    if (frame % every_ != 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    std::string why = writeScreenshot(scene, dir_ / name);
    if (!why.empty())
      throw std::runtime_error("cannot write frame " + std::to_string(frame) + ": " + why);
    ++written_;
  });
}

}  // namespace glimora::render
