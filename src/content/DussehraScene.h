// Scene 1, "GameScene_Dussehra": the AR session with its camera and ray caster, the scene
// controller with its sky-rocket tables, the fire show and the closing rockets, the effigy's
// schedule, placement and view, the effigy template (with its burning on the fifth child), the
// countdown and its panels, and the game screen.
#pragma once

#include "platform/engine/ObjectTemplate.h"

namespace glimora::content {

inline constexpr const char* RAVANA_TEMPLATE_PATH = "_prefabs/Dussehra/ravana";
inline constexpr const char* FIRE_SHOW_TEMPLATE_PATH = "_prefabs/Dussehra/fire_show";
inline constexpr const char* FINISH_ROCKET_TEMPLATE_PATH = "_prefabs/Dussehra/finish_rocket";
inline constexpr const char* BOW_ROCKET_TEMPLATE_PATH = "_prefabs/Dussehra/bow_rocket";

// The giant effigy: a platform (child 0), its lights (1), the body with heads, arms and crown
// (2, whose renderer the view test uses), torches (3) and the burning (4, `Burning_Effigy`),
// whose collapse effect brings the figure down in burning pieces shaped and painted like its
// parts. About 0.36 units tall; the scene scales it by its distance.
engine::ObjectTemplate ravanaTemplate();
// The fire show: five displays of rockets that a RocketHandler reveals over three minutes, each
// a FireworkLauncher of ten volleys.
engine::ObjectTemplate fireShowTemplate();
// The two rockets of the closing sequence: a long multi-shell rocket and a bow of colours. The
// scene's controller gets them wrapped so that they go up where the effigy stood.
engine::ObjectTemplate finishRocketTemplate();
engine::ObjectTemplate bowRocketTemplate();

// Registers scene 1 and its templates (idempotent).
void registerDussehraScene();

}  // namespace glimora::content
