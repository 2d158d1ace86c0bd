// The shapes of the crackers and props, built from the renderer's primitives.
#pragma once

namespace glimora::content {

void registerMeshes();

}  // namespace glimora::content
