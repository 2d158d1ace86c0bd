// A renderer that draws a mesh, named by the content (the desktop host resolves the name).
#pragma once

#include <string>

#include "platform/fx/Renderer.h"

namespace glimora::fx {

class MeshRenderer : public Renderer {
 public:
  std::string mesh;
};

}  // namespace glimora::fx
