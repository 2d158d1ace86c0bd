// The Dussehra scene's screen overlay, laid out for a 1080 x 1920 portrait canvas: the type
// buttons and the sky-shot pager, the panels the scene switches (loading, day notice, final
// burst), the tutorial pages and the hints, the invite footer, the celebration counter and
// the two chat panels, all driven by one UiController.
//
// Object names follow the controller's fields ("Panel_Loading", "Panel_DayNotice",
// "BT_Play_RavanAnimation", "Panel_Chat", ...); the trace paths start at "DussehraCanvas", those
// of the catalogue and the tutorial at "DussehraOverlayCanvas".
#pragma once

#include <functional>

#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Scene.h"
#include "shell/UiController.h"

namespace glimora {
class GameController;
}

namespace glimora::content {

inline constexpr const char* DUSSEHRA_CANVAS = "DussehraCanvas";
// The catalogue panel and the tutorial lie on a canvas of their own, over the record button.
inline constexpr const char* DUSSEHRA_OVERLAY_CANVAS = "DussehraOverlayCanvas";
inline constexpr const char* RECEIVED_MESSAGE_PATH = "_prefabs/UI/dussehra_received_message";
inline constexpr const char* MESSAGE_TEMPLATE_PATH = "_prefabs/UI/dussehra_message_template";

// What the screen takes from the sky-shot catalogue: the pager item template, a builder of
// the catalogue panel under the given parent (the panel starts inactive), and the calls that
// drive both. Left empty, the pager shows no sky shots and there is no catalogue.
struct DussehraScreenCatalog {
  engine::ObjectTemplate prefabFireworkItem;
  std::function<engine::SceneObject&(engine::Scene&, engine::SceneObject& parent)> buildPanel;
  UiController::CatalogCalls calls;
};

// The game's sky-shot catalogue and pager items, when the catalogue is part of the build;
// empty otherwise.
DussehraScreenCatalog skyShotCatalog();

// Builds the overlay into `scene` and returns its controller; the screen starts itself in its
// first frame (init_After_Guide, then the tutorial for a player whose "tutorial_seen" is
// below 2: the tutorial lies over the game view until it has been tapped through). The
// overlay brings the recording interface (the record button is `BT_Record`). The caller
// connects `UiController::gameController` to the scene's game controller.
UiController& buildDussehraScreen(engine::Scene& scene,
                                  const DussehraScreenCatalog& catalog = skyShotCatalog());

// Connects the screen and the scene's game controller both ways: the screen's calls into the
// controller, and the controller's request for the effigy again (the screen's
// OnAddRavanaClicked). Both stay valid if either goes first.
void connectGameController(UiController& ui, GameController& game);

// The screen on its own over a night sky, for trying it by hand and for its scenarios. Its
// stand-in game controller takes the effigy as found at once (the loading panel goes).
inline constexpr int DUSSEHRA_SCREEN_GALLERY_INDEX = 102;
inline constexpr const char* DUSSEHRA_SCREEN_GALLERY_NAME = "DussehraScreenGallery";
void registerDussehraScreenGallery();

}  // namespace glimora::content
