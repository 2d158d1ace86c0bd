// Start-up registration of everything the content provides: scenes, templates, and the
// scenario steps the game's subsystems add.
#pragma once

namespace glimora::content {

void registerAll();

}  // namespace glimora::content
