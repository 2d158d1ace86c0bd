#include "content/Meshes.h"

#include "platform/engine/Math.h"
#include "platform/fx/MeshLibrary.h"

namespace glimora::content {
namespace {

using engine::Mat4;
using engine::Vec3;

Mat4 place(Vec3 at, Vec3 size, float tiltDegrees = 0.0f, Vec3 axis = {0, 0, 1}) {
  return engine::trs(at, engine::angleAxis(tiltDegrees, axis), size);
}

}  // namespace

void registerMeshes() {
  // A round bomb in red paper with a gold band, sitting on the floor.
  const fx::Color red{0.78f, 0.08f, 0.06f, 1.0f};
  const fx::Color gold{0.95f, 0.72f, 0.22f, 1.0f};
  const fx::Color green{0.10f, 0.45f, 0.16f, 1.0f};
  fx::MeshLibrary::define(
      "bomb_body",
      {
          {"sphere", place({0, 0.045f, 0}, {0.09f, 0.085f, 0.09f}), red},
          {"torus", place({0, 0.045f, 0}, {0.098f, 0.1f, 0.098f}), gold},
          {"torus", place({0, 0.045f, 0}, {0.098f, 0.1f, 0.098f}, 90.0f, {1, 0, 0}), green},
          {"cylinder", place({0, 0.09f, 0}, {0.02f, 0.01f, 0.02f}), gold},
      });
  // The fuse: a thin twisted cord standing out of the top.
  fx::MeshLibrary::define(
      "bomb_fuse",
      {
          {"cylinder", place({0.004f, 0.11f, 0}, {0.006f, 0.04f, 0.006f}, -12.0f),
           {0.55f, 0.45f, 0.30f, 1.0f}},
      });
  // Cracked floor pieces around a ground-crack bomb.
  const fx::Color soot{0.12f, 0.10f, 0.09f, 1.0f};
  fx::MeshLibrary::define(
      "ground_shards",
      {
          {"cube", place({0.09f, 0.005f, 0.02f}, {0.06f, 0.01f, 0.03f}, 8.0f, {0, 1, 0}), soot},
          {"cube", place({-0.08f, 0.005f, 0.05f}, {0.05f, 0.012f, 0.04f}, -20.0f, {0, 1, 0}), soot},
          {"cube", place({0.01f, 0.005f, -0.1f}, {0.07f, 0.01f, 0.025f}, 35.0f, {0, 1, 0}), soot},
          {"cube", place({-0.05f, 0.005f, -0.07f}, {0.03f, 0.014f, 0.03f}, 60.0f, {0, 1, 0}), soot},
      });
}

}  // namespace glimora::content
