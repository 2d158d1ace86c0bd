// Named meshes that content builds from the renderer's primitive shapes.
//
// The renderer knows the primitives ("quad", "cube", "cylinder", "cone", "sphere", "torus",
// "plane"); a `MeshRenderer::mesh` may also name a shape defined here: a list of primitives,
// each placed by a matrix in the shape's own space and tinted by a colour that multiplies the
// material's. Defining a name again replaces it. A part may not name another defined shape
// (shapes stay one level deep, so no definition can loop).
//
// Primitive sizes: "quad" is 1 x 1 in the xy plane facing -z; "plane" is 1 x 1 in the xz
// plane facing +y; "cube", "sphere" (diameter 1), "cylinder" and "cone" (diameter 1, height 1
// along y, the cone's tip up) fill the unit box centred on the origin; "torus" lies in the xz
// plane with an outer diameter of 1 and a tube 0.2 thick.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/fx/Color.h"

namespace glimora::fx {

struct MeshPart {
  std::string primitive;
  engine::Mat4 transform{1.0f};
  Color tint = COLOR_WHITE;
  // A glowing part (a lit fuse tip, a lantern's flame) adds this much of its colour unlit.
  float emission = 0.0f;
};

class MeshLibrary {
 public:
  static const std::vector<std::string>& primitives();
  static bool isPrimitive(const std::string& name);
  // Throws std::invalid_argument for an empty name, a primitive's name or a part that does
  // not name a primitive.
  static void define(const std::string& name, std::vector<MeshPart> parts);
  // Null when `name` is not a defined shape.
  static const std::vector<MeshPart>* find(const std::string& name);
  static void clear();
};

}  // namespace glimora::fx
