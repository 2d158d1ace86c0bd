// The app-wide switches, kept by one component that survives every scene load.
//
// The first AppManager created becomes `Instance` and marks its object to survive scene loads;
// one created later (the home scene entered again) leaves `Instance` alone and goes with its
// scene. The two location and sign-in switches start from the settings
// ("enableLocationService", "enable_Google_Login_For_iOS"), which the cloud backend reads too.
//
// Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace glimora {

class AppManager : public engine::Component {
 public:
  static inline engine::Handle<AppManager> Instance;

  // The Dussehra scene was entered by choice: it returns to itself instead of moving on to the
  // Diwali scene.
  bool isManualSelect_DussehraView = false;
  // The remote flag of that name, copied when a game scene is chosen.
  bool is_Dussehra_PrimaryScreen = false;
  // Whether location is used at all.
  bool enableLocationService = true;
  // Google sign-in (true) or anonymous sign-in behind a "Continue" button (false).
  bool enable_Google_Login_For_iOS = true;

  static void ResetStatics();

 protected:
  void onCreated() override;
};

}  // namespace glimora
