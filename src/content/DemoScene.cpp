/*
 * Registers a scene that checks catalogue entries against the device clock and stages one lit bomb
 * for a recording camera. The first run sums up in one log line what is already open, and later
 * updates report just what opens after that. Both work on items_ and unlocked_, which must stay
 * the same length and order because one index addresses both. A timed routine started on the first
 * run places and lights the bomb.
 */
#include "content/DemoScene.h"

#include <string>

#include "content/CrackerTemplates.h"
#include "content/DiwaliCatalogue.h"
#include "content/ui/VideoTemplates.h"
#include "crackers/Bomb.h"
#include "platform/engine/Engine.h"
#include "play/ARFireworksManager.h"
#include "util/Countdown.h"

namespace glimora::content {
namespace {

class FestivalCalendar : public engine::Component {
 protected:
  void onCreated() override {
    items_ = diwaliCatalogue();
    unlocked_.assign(items_.size(), false);
  }

  void onFirstRun() override {
    auto now = engine::DeviceClock::now();
    std::string names;
    int count = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      unlocked_[i] = items_[i].isUnlockedAt(now);
      if (unlocked_[i]) {
        // The postfix increment tests the old count, so the first name gets no comma and the
        // following ones do.
        names += (count++ ? ", " : "") + items_[i].name;
      }
    }
    engine::Log::line("Festival calendar on " + now.toString() + ": " + std::to_string(count) +
                      " of " + std::to_string(items_.size()) + " fireworks unlocked (" + names +
                      ")");
    startRoutine("greeting", greeting());
    invokeRepeating("ShowTime", 5.0, 5.0, [] {
      engine::Log::line("Device clock: " + engine::DeviceClock::now().toString());
    });
  }

  void onUpdate() override {
    if (!check_.Progress()) return;
    auto now = engine::DeviceClock::now();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      // A flag never returns to false here, so setting the clock back does not lock an entry or
      // announce it twice. When several open in one pass, the preference keeps the last in
      // catalogue order.
      if (unlocked_[i] || !items_[i].isUnlockedAt(now)) continue;
      unlocked_[i] = true;
      engine::Log::line(items_[i].name + " (" + toString(items_[i].FireworksType) + ") unlocked, " +
                        std::to_string(items_[i].itemCost) + " coins");
      engine::Prefs::setString("calendar_last_unlocked", items_[i].name);
    }
  }

 private:
  engine::Routine greeting() {
    co_await engine::wait(2.0);
    engine::Log::line("Happy Diwali! Tap a firework to light it.");
    // One bomb on the floor, lit the way the firework manager lights a placed cracker.
    auto& bomb = scene().instantiate(bombTemplate<Bomb>("Bomb"), engine::Vec3(0, 0, 1.5f),
                                     engine::identityQuat());
    ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Ground;
    ARFireworksManager::ObjectInstancePlaced(bomb.handle());
    // Connected before StartFireworks so that the end event cannot fire unheard, and kept in a
    // member because the routine's locals end with it.
    endReport_ = ARFireworksManager::OnFireworkEndEvent.connect(
        [] { engine::Log::line("The bomb has burnt out and is cleared away."); });
    engine::Log::line("A bomb is lit on the floor 1.5 m ahead.");
    bomb.getComponent<Bomb>()->StartFireworks();
  }

  std::vector<SnapItemData> items_;
  std::vector<bool> unlocked_;
  Countdown check_{true, 1.0f};  // look at the clock once a second
  engine::Connection endReport_;
};

}  // namespace

void registerDemoScene() {
  engine::SceneRegistry::add(DEMO_SCENE_INDEX, DEMO_SCENE_NAME, [](engine::Scene& scene) {
    scene.createObject("Calendar").addComponent<FestivalCalendar>();
    // The show can be recorded: a camera on the room, and the record button with its sheet.
    auto& camera = scene.createObject("Main Camera");
    camera.setTag("MainCamera");
    // From 1.4 m up and tipped 25 degrees, the view's centre meets the floor about 3 m ahead, so
    // the bomb at 1.5 m shows below the centre.
    camera.transform().setPosition({0, 1.4f, 0});
    // Held at chest height and tipped down, as a player looks at a cracker on the floor.
    camera.transform().setRotation(engine::euler(25.0f, 0.0f, 0.0f));
    camera.addComponent<fx::Camera>();
    addRecordingInterface(scene);
    VideoRecorderUI::isRecordingEnabled = true;
  });
}

}  // namespace glimora::content
