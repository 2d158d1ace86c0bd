// Scene 1, "GameScene_Dussehra": the AR session with its camera and ray caster, the scene
// controller with its sky-rocket tables, the fire show and the closing rockets, the effigy's
// schedule, placement and view, the effigy template (with its burning on the fifth child), the
// countdown and its panels, and the game screen.
#pragma once

namespace glimora::content {

inline constexpr const char* RAVANA_TEMPLATE_PATH = "_prefabs/Dussehra/ravana";
inline constexpr const char* FIRE_SHOW_TEMPLATE_PATH = "_prefabs/Dussehra/fire_show";
inline constexpr const char* FINISH_ROCKET_TEMPLATE_PATH = "_prefabs/Dussehra/finish_rocket";
inline constexpr const char* BOW_ROCKET_TEMPLATE_PATH = "_prefabs/Dussehra/bow_rocket";

// Registers scene 1 and its templates (idempotent).
void registerDussehraScene();

}  // namespace glimora::content
