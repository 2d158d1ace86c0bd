// Scene 2, "GameScene_Diwali": the AR session with its camera, plane detection and ray caster,
// the room-matched light with the low-light warning, the firework manager, placement with its
// decoration indicator, the rocket launcher, the popup hub, and the two-strip carousel with the
// name and price panel, the next-launch note and the shared-experience button.
#pragma once

namespace glimora::content {

inline constexpr int DIWALI_SCENE_INDEX = 2;
inline constexpr const char* DIWALI_SCENE_NAME = "GameScene_Diwali";
inline constexpr const char* TOOLTIP_PATH = "_prefabs/UI/tooltip";

// Registers the scene and the tooltip template (idempotent).
void registerDiwaliScene();

}  // namespace glimora::content
