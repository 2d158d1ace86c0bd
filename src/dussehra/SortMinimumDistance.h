// Chooses the effigy the player is shown when several stand within range: orders the effigies
// by their distance from the camera into `indexSpawns`, one step at a time, shows the nearest
// and hides the others, and saves the chosen effigy's location ("pp_ravan_lat",
// "pp_ravan_lng") for the next visit. With one effigy that one is shown and nothing is saved.
//
// `Instance` is the first one that starts. Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/location/PlaceAtLocation.h"

namespace glimora {

class SortMinimumDistance : public engine::Component {
 public:
  static constexpr int INDEX_POSITIONS = 30;
  static constexpr double FIRST_ANALYSIS = 1.0;  // seconds after the first run
  static constexpr double ANALYSIS_EVERY = 5.0;  // seconds
  static constexpr const char* PREF_RAVAN_LAT = "pp_ravan_lat";
  static constexpr const char* PREF_RAVAN_LNG = "pp_ravan_lng";

  static inline engine::Handle<SortMinimumDistance> Instance;

  engine::Handle<engine::SceneObject> nodeChangePosition;
  int indexSwapNotice = 0;
  std::vector<int> indexSpawns = std::vector<int>(INDEX_POSITIONS, -1);

  void startAnalysisForMinimumDistance();
  void sortSpawnedMarkerByMinimumDistanceAscendingFromPlayer();
  void hideUnneccessory_Ravans();
  void saveRavanLocation_PP(int position);
  // The saved effigy location (altitude 0); a missing or unreadable key reads as 0.
  static location::GeoPosition getRavanLocation_PP();

  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onDestroyed() override;
};

}  // namespace glimora
