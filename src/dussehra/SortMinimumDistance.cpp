/*
 * Orders the placed effigies by distance from the player and picks the one to show. A repeating
 * analysis waits for at least two effigies, notes the camera position and starts a sort that fills
 * one slot of `indexSpawns` per pass. The last pass puts the effigy nearest the camera first,
 * hides the others, marks the sort as completed on `ManageRavanUtil`, points the arrow and saves
 * the position. A single effigy needs no order and is simply shown. The values in `indexSpawns`
 * index both `_spawnedObjects` and the game's `locations_spawnedObjects`, so those two lists must
 * stay in step.
 */
#include "dussehra/SortMinimumDistance.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "dussehra/LookAtObject.h"
#include "dussehra/ManageRavanUtil.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"
#include "play/GameController.h"

namespace glimora {
namespace {

engine::StaticsReset resetSort{"SortMinimumDistance", [] { SortMinimumDistance::ResetStatics(); }};

constexpr const char* SORT_STEP = "sortSpawnedMarkerByMinimumDistanceAscendingFromPlayer";
constexpr const char* NEXT_STEP = "sortStepNextFrame";

// Reads a whole decimal number or gives 0. Text with a trailing remainder such as "12.5x" counts
// as unreadable, and so do "inf" and "nan", which parse but are not finite.
double readCoordinate(const char* key) {
  const std::string text = engine::Prefs::getString(key, "0");
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0.0;
  return value;
}

// Seven decimals keep a coordinate to about a centimetre; 12.5 is stored as "12.5000000".
std::string coordinateText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7f", v);
  return buf;
}

}  // namespace

void SortMinimumDistance::ResetStatics() {
  Instance = {};
}

void SortMinimumDistance::onFirstRun() {
  if (!Instance) Instance = handleAs<SortMinimumDistance>();
  // Until a sort has run, the order is that of placement: slot 0 names effigy 0, slot 1 effigy 1,
  // and so on, up to the shorter of the two lists.
  invoke("initialOrder", 0.0, [this] {
    const ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
    const std::size_t n = manage ? manage->_spawnedObjects.size() : 0;
    for (std::size_t i = 0; i < n && i < indexSpawns.size(); ++i)
      indexSpawns[i] = static_cast<int>(i);
  });
  invokeRepeating("startAnalysisForMinimumDistance", FIRST_ANALYSIS, ANALYSIS_EVERY,
                  [this] { startAnalysisForMinimumDistance(); });
}

void SortMinimumDistance::onDestroyed() {
  if (Instance.get() == this) Instance = {};
}

// Called again and again by the timer. While the sort is incomplete each call restarts it from
// nothing, which takes in effigies placed since the last one. Once it is completed with several
// effigies, the call does nothing.
void SortMinimumDistance::startAnalysisForMinimumDistance() {
  ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  if (!manage) return;
  const std::size_t count = manage->_spawnedObjects.size();
  if (!manage->isSortingMinimumDistanceCompleted && count > 1) {
    // Both timers of an earlier sort must go first, or a leftover pass would write into the order
    // being rebuilt.
    cancelInvoke(SORT_STEP);
    cancelInvoke(NEXT_STEP);
    // Fixes the point to measure from, so every pass of one sort uses the same origin even if the
    // player walks on.
    if (auto* node = nodeChangePosition.get()) {
      if (auto* cam = manage->arMainCamera.get())
        node->transform().setPosition(cam->transform().position());
    }
    // -1 means an empty slot and matches no effigy index, so each effigy counts as not yet placed.
    for (std::size_t i = 0; i < indexSpawns.size() && i < INDEX_POSITIONS; ++i)
      indexSpawns[i] = -1;
    indexSwapNotice = 0;
    // Repeats every `count` seconds, so three effigies give a 3 s period. Passes that place an
    // effigy queue the next one themselves, and this timer carries the sort on when none was
    // queued.
    invokeRepeating(SORT_STEP, 0.0, static_cast<double>(count),
                    [this] { sortSpawnedMarkerByMinimumDistanceAscendingFromPlayer(); });
  } else if (count == 1) {
    if (auto* only = manage->_spawnedObjects.front().get()) only->setActive(true);
    if (LookAtObject* look = LookAtObject::Instance.get()) look->showArrowToRavan();
  }
}

// One pass of a selection sort: finds the nearest effigy not yet in the order, writes it to the
// slot numbered `indexSwapNotice` and moves on to the next slot. The pass for slot `count - 2`
// also finishes the sort.
void SortMinimumDistance::sortSpawnedMarkerByMinimumDistanceAscendingFromPlayer() {
  ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  if (!manage || manage->isSortingMinimumDistanceCompleted) {
    cancelInvoke(SORT_STEP);
    return;
  }
  auto& spawned = manage->_spawnedObjects;
  const int count = static_cast<int>(spawned.size());
  auto inOrder = [this](int index) {
    for (int v : indexSpawns)
      if (v == index) return true;
    return false;
  };
  const engine::Vec3 from =
      nodeChangePosition ? nodeChangePosition->transform().position() : engine::Vec3(0.0f);
  int nearest = 0;
  float best = std::numeric_limits<float>::max();
  for (int i = 0; i < count; ++i) {
    const engine::SceneObject* obj = spawned[static_cast<std::size_t>(i)].get();
    // Destroyed effigies and those already in the order are passed over, so each pass finds the
    // next nearest.
    if (!obj || inOrder(i)) continue;
    const float d = glm::distance(obj->transform().position(), from);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  // Keeps the slot of this pass, because the counter is advanced before the test for the last
  // pass.
  const int handled = indexSwapNotice;
  if (!inOrder(nearest) && handled >= 0 && handled < static_cast<int>(indexSpawns.size())) {
    indexSpawns[static_cast<std::size_t>(handled)] = nearest;
    invoke(NEXT_STEP, 0.0, [this] { sortSpawnedMarkerByMinimumDistanceAscendingFromPlayer(); });
  }
  ++indexSwapNotice;
  // With four effigies the passes handle slots 0, 1 and 2, and the third goes on to the finish
  // below. Two effigies need a single pass.
  if (handled != count - 2) return;

  cancelInvoke(SORT_STEP);
  // This pass may have queued another one just above; it is cancelled because the order is now
  // complete.
  cancelInvoke(NEXT_STEP);
  // The nearest to the camera itself goes first, found by its name.
  const engine::SceneObject* cam = manage->arMainCamera.get();
  const engine::Vec3 eye = cam ? cam->transform().position() : from;
  const engine::SceneObject* closest = nullptr;
  float bestSq = std::numeric_limits<float>::max();
  for (const auto& h : spawned) {
    const engine::SceneObject* obj = h.get();
    if (!obj) continue;
    // Squared distances rank the same as real ones, so no square root is needed.
    const engine::Vec3 d = obj->transform().position() - eye;
    const float sq = glm::dot(d, d);
    if (sq < bestSq) {
      bestSq = sq;
      closest = obj;
    }
  }
  if (closest) {
    for (int i = 0; i < count; ++i) {
      const engine::SceneObject* obj = spawned[static_cast<std::size_t>(i)].get();
      if (obj && obj->name() == closest->name()) {
        indexSpawns[0] = i;
        break;
      }
    }
  }
  // Shown and hidden after the final order, so the effigy shown is the one the order names.
  hideUnneccessory_Ravans();
  // Set only after the order is final; from here on the analysis and any late pass leave it alone.
  manage->isSortingMinimumDistanceCompleted = true;
  if (LookAtObject* look = LookAtObject::Instance.get()) look->showArrowToRavan();
  saveRavanLocation_PP(manage->currentIndexMarkerToFind);
}

// Exactly the current effigy is left active. If there is none, all of them are hidden.
void SortMinimumDistance::hideUnneccessory_Ravans() {
  ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  if (!manage) return;
  engine::SceneObject* current = manage->currentRavan();
  for (const auto& h : manage->_spawnedObjects) {
    if (engine::SceneObject* obj = h.get()) obj->setActive(obj == current);
  }
}

// Follows two steps: `position` picks a slot in the order, and the slot's value picks the
// location. With position 0 and `indexSpawns[0]` at 2, the third location is saved. An empty slot
// (-1) or an index past the locations is logged, and the stored position is left as it was.
void SortMinimumDistance::saveRavanLocation_PP(int position) {
  const GameController* game = GameController::Instance.get();
  if (!game || position < 0 || position >= static_cast<int>(indexSpawns.size())) return;
  const int index = indexSpawns[static_cast<std::size_t>(position)];
  if (index < 0 || index >= static_cast<int>(game->locations_spawnedObjects.size())) {
    engine::Log::line("SortMinimumDistance: the chosen effigy has no location to save");
    return;
  }
  const location::GeoPosition& where =
      game->locations_spawnedObjects[static_cast<std::size_t>(index)];
  engine::Prefs::setString(PREF_RAVAN_LAT, coordinateText(where.latitude));
  engine::Prefs::setString(PREF_RAVAN_LNG, coordinateText(where.longitude));
}

// A coordinate that is missing or unreadable comes back as 0, so latitude and longitude both 0 can
// mean that nothing was saved.
location::GeoPosition SortMinimumDistance::getRavanLocation_PP() {
  location::GeoPosition where;
  where.latitude = readCoordinate(PREF_RAVAN_LAT);
  where.longitude = readCoordinate(PREF_RAVAN_LNG);
  where.altitude = 0.0;
  return where;
}

}  // namespace glimora
