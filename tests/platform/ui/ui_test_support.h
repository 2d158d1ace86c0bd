// A scene with a screen canvas, touches fed frame by frame, and the trace collected: the
// fixture the interface tests share.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/Device.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace glimora::ui::testing {

inline constexpr double DT = 1.0 / 60.0;

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    engine::Screen::setSize(1080, 1920);
    engine::Input::reset();
    sink_ = engine::Trace::addSink([this](const nlohmann::json& e) { events.push_back(e); });
  }
  ~UiTest() override { engine::Trace::removeSink(sink_); }

  Canvas& makeCanvas(const std::string& name = "Canvas") {
    return scene.createObject(name).addComponent<Canvas>();
  }

  // An element under `parent` with the given anchors, pivot, position and size, carrying an
  // image that takes taps unless `target` is false.
  RectTransform& element(RectTransform& parent, const std::string& name, Vec2 anchorMin,
                         Vec2 anchorMax, Vec2 pivot, Vec2 anchored, Vec2 sizeDelta,
                         bool target = true) {
    auto& obj = scene.createObject(name, &parent.transform());
    auto& rt = obj.addComponent<RectTransform>();
    rt.setAnchors(anchorMin, anchorMax);
    rt.setPivot(pivot);
    rt.setSizeDelta(sizeDelta);
    rt.setAnchoredPosition(anchored);
    obj.addComponent<Image>().setRaycastTarget(target);
    return rt;
  }
  // A centred fixed-size box.
  RectTransform& box(RectTransform& parent, const std::string& name, Vec2 anchored, Vec2 size,
                     bool target = true) {
    return element(parent, name, Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), anchored, size, target);
  }

  void tick(int frames = 1) {
    for (int i = 0; i < frames; ++i)
      scene.tick(DT);
  }

  // One frame with one touch of finger 0.
  void touch(Vec2 p, engine::TouchPhase phase, Vec2 delta = Vec2(0.0f)) {
    engine::InputSnapshot s;
    s.touches.push_back({0, p, delta, phase});
    engine::Input::queue(s);
    tick();
  }
  void tap(Vec2 p) {
    touch(p, engine::TouchPhase::Began);
    touch(p, engine::TouchPhase::Ended);
  }
  // Down at `from`, `moves` frames moving evenly to `to`, then up there.
  void drag(Vec2 from, Vec2 to, int moves) {
    touch(from, engine::TouchPhase::Began);
    Vec2 last = from;
    for (int k = 1; k <= moves; ++k) {
      Vec2 p = from + (to - from) * (static_cast<float>(k) / static_cast<float>(moves));
      touch(p, engine::TouchPhase::Moved, p - last);
      last = p;
    }
    touch(to, engine::TouchPhase::Ended);
  }

  std::vector<nlohmann::json> eventsOf(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events) {
      if (e["k"] == kind) out.push_back(e);
    }
    return out;
  }

  engine::Scene scene;
  std::vector<nlohmann::json> events;

 private:
  int sink_ = 0;
};

}  // namespace glimora::ui::testing
