/*
 * Generates a few primitive shapes as interleaved vertices with triangle indices, and uploads each
 * to OpenGL when it is first asked for. The shape functions append to a `Builder`, which hands out
 * vertex numbers that they join into triangles; `generatePrimitive` picks the function by name.
 * `GpuMeshes::get` turns the result into a vertex array with two buffers and keeps it until the
 * destructor deletes it, so both need the GL context current.
 */
#include "platform/render/Meshes.h"

#include <cmath>
#include <numbers>

#include "platform/fx/MeshLibrary.h"
#include "platform/render/Gl.h"

namespace glimora::render {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

struct Builder {
  MeshData mesh;
  // Returns the number of the new vertex. Numbers run on from the vertices already in the mesh,
  // which is how `cap` can add to a finished side.
  std::uint32_t vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    auto index = static_cast<std::uint32_t>(mesh.vertexCount());
    mesh.vertices.insert(mesh.vertices.end(), {x, y, z, nx, ny, nz, u, v});
    return index;
  }
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
  }
  // Takes the corners in order around the edge and splits along the diagonal from `a` to `c`;
  // corners given crosswise would make overlapping triangles.
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
};

// A face of the unit cube: centre n * 0.5, spanned by u and v.
void cubeFace(Builder& b, const float n[3], const float u[3], const float v[3]) {
  std::uint32_t first = 0;
  for (int i = 0; i < 4; ++i) {
    // Walks the corners as (-,-), (+,-), (+,+), (-,+), the order around the edge that `quad`
    // needs. Adding 0.5 to the same values gives texture coordinates from 0 to 1.
    float su = (i == 1 || i == 2) ? 0.5f : -0.5f;
    float sv = (i >= 2) ? 0.5f : -0.5f;
    float p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = n[k] * 0.5f + u[k] * su + v[k] * sv;
    auto idx = b.vertex(p[0], p[1], p[2], n[0], n[1], n[2], su + 0.5f, sv + 0.5f);
    if (i == 0) first = idx;
  }
  b.quad(first, first + 1, first + 2, first + 3);
}

MeshData cube() {
  Builder b;
  // Each row is normal, u axis, v axis. In every row u cross v is the negated normal, which gives
  // all six faces the same winding; a changed row has to keep this. Faces share no vertices,
  // because each needs its own normal at the corners.
  const float axes[6][3][3] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (auto& f : axes)
    cubeFace(b, f[0], f[1], f[2]);
  return b.mesh;
}

MeshData quad() {
  Builder b;
  auto a = b.vertex(-0.5f, -0.5f, 0, 0, 0, -1, 0, 0);
  b.vertex(0.5f, -0.5f, 0, 0, 0, -1, 1, 0);
  b.vertex(0.5f, 0.5f, 0, 0, 0, -1, 1, 1);
  b.vertex(-0.5f, 0.5f, 0, 0, 0, -1, 0, 1);
  b.quad(a, a + 1, a + 2, a + 3);
  return b.mesh;
}

MeshData plane() {
  Builder b;
  auto a = b.vertex(-0.5f, 0, -0.5f, 0, 1, 0, 0, 0);
  b.vertex(0.5f, 0, -0.5f, 0, 1, 0, 1, 0);
  b.vertex(0.5f, 0, 0.5f, 0, 1, 0, 1, 1);
  b.vertex(-0.5f, 0, 0.5f, 0, 1, 0, 0, 1);
  b.quad(a, a + 1, a + 2, a + 3);
  return b.mesh;
}

// A grid of rings from the bottom pole to the top. The defaults give 25 * 33 = 825 vertices and 24
// * 32 * 6 = 4608 indices.
MeshData sphere(int rings = 24, int segments = 32) {
  Builder b;
  for (int r = 0; r <= rings; ++r) {
    float v = static_cast<float>(r) / rings;
    float theta = v * PI;
    // Runs to `segments` inclusive: the last column lies on the first but has u = 1 instead of 0.
    // Sharing one column would squeeze the whole texture backwards into the last strip.
    for (int s = 0; s <= segments; ++s) {
      float u = static_cast<float>(s) / segments;
      float phi = u * 2.0f * PI;
      // On a unit sphere the position is also the normal, so it is used as it is for the normal
      // and halved for the radius of 0.5.
      float x = std::sin(theta) * std::cos(phi), y = -std::cos(theta),
            z = std::sin(theta) * std::sin(phi);
      b.vertex(x * 0.5f, y * 0.5f, z * 0.5f, x, y, z, u, v);
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // A ring holds `segments` + 1 vertices, so that is the step from a vertex to the one above
      // it; with 32 segments, vertex 0 lies below vertex 33.
      auto a = static_cast<std::uint32_t>(r * (segments + 1) + s);
      auto c = static_cast<std::uint32_t>((r + 1) * (segments + 1) + s);
      b.quad(a, a + 1, c + 1, c);
    }
  }
  return b.mesh;
}

// A disc cap of radius `radius` at height y facing `ny` (+1 or -1).
void cap(Builder& b, float y, float radius, float ny, int segments) {
  auto centre = b.vertex(0, y, 0, 0, ny, 0, 0.5f, 0.5f);
  for (int s = 0; s <= segments; ++s) {
    float phi = static_cast<float>(s) / segments * 2.0f * PI;
    float c = std::cos(phi), sn = std::sin(phi);
    b.vertex(c * radius, y, sn * radius, 0, ny, 0, 0.5f + c * 0.5f, 0.5f + sn * 0.5f);
  }
  for (int s = 0; s < segments; ++s) {
    b.triangle(centre, centre + 1 + s, centre + 2 + s);
  }
}

// A side from radius r0 at y = -0.5 to r1 at y = 0.5.
MeshData frustum(float r0, float r1, int segments = 32) {
  Builder b;
  // The side is 1 high, so the difference of the radii is its slope. For the cone it is 0.5, the
  // length is sqrt(1.25), about 1.118, and the normal is about 0.894 outwards and 0.447 up.
  const float slope = (r0 - r1);  // normal's y grows as the side leans in
  for (int ring = 0; ring <= 1; ++ring) {
    float y = ring ? 0.5f : -0.5f;
    float r = ring ? r1 : r0;
    for (int s = 0; s <= segments; ++s) {
      float u = static_cast<float>(s) / segments;
      float phi = u * 2.0f * PI;
      float c = std::cos(phi), sn = std::sin(phi);
      // Radius 0 still gets a full ring at the tip, with the vertices in one place but each with
      // the normal of its own direction, so the shading runs smoothly around the cone.
      float len = std::sqrt(1.0f + slope * slope);
      b.vertex(c * r, y, sn * r, c / len, slope / len, sn / len, u, static_cast<float>(ring));
    }
  }
  for (int s = 0; s < segments; ++s) {
    auto a = static_cast<std::uint32_t>(s);
    auto c = static_cast<std::uint32_t>(segments + 1 + s);
    b.quad(a, a + 1, c + 1, c);
  }
  cap(b, -0.5f, r0, -1.0f, segments);
  // A radius of 0 leaves no disc to close, so the cone has a bottom cap only.
  if (r1 > 0.0f) cap(b, 0.5f, r1, 1.0f, segments);
  return b.mesh;
}

MeshData torus(int rings = 32, int sides = 16) {
  Builder b;
  // The outer radius is 0.4 + 0.1 = 0.5, so the ring is 1 wide, like the other primitives, and 0.2
  // high.
  const float major = 0.4f, minor = 0.1f;
  for (int r = 0; r <= rings; ++r) {
    float u = static_cast<float>(r) / rings;
    float phi = u * 2.0f * PI;
    for (int s = 0; s <= sides; ++s) {
      float v = static_cast<float>(s) / sides;
      float theta = v * 2.0f * PI;
      float nx = std::cos(theta) * std::cos(phi), ny = std::sin(theta),
            nz = std::cos(theta) * std::sin(phi);
      // The centre of the tube at this angle; the vertex lies `minor` away from it along the
      // normal.
      float cx = std::cos(phi) * major, cz = std::sin(phi) * major;
      b.vertex(cx + nx * minor, ny * minor, cz + nz * minor, nx, ny, nz, u, v);
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      auto a = static_cast<std::uint32_t>(r * (sides + 1) + s);
      auto c = static_cast<std::uint32_t>((r + 1) * (sides + 1) + s);
      b.quad(a, a + 1, c + 1, c);
    }
  }
  return b.mesh;
}

}  // namespace

MeshData generatePrimitive(const std::string& name) {
  if (name == "quad") return quad();
  if (name == "plane") return plane();
  if (name == "cube") return cube();
  if (name == "sphere") return sphere();
  if (name == "cylinder") return frustum(0.5f, 0.5f);
  if (name == "cone") return frustum(0.5f, 0.0f);
  if (name == "torus") return torus();
  return {};
}

GpuMeshes::~GpuMeshes() {
  for (auto& [name, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
}

const GpuMeshes::Mesh* GpuMeshes::get(const std::string& primitive) {
  // Entries are never removed while the object lives and std::map does not move them, so a
  // returned pointer stays valid until destruction.
  if (auto it = meshes_.find(primitive); it != meshes_.end()) return &it->second;
  if (!fx::MeshLibrary::isPrimitive(primitive)) return nullptr;
  MeshData data = generatePrimitive(primitive);
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  // Bound before the buffers, because the vertex array records the index buffer binding and the
  // attribute layout made while it is bound.
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
               data.vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &m.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  // 8 floats of 4 bytes make a stride of 32: position at byte 0, normal at 12, texture coordinate
  // at 24. Locations 0, 1 and 2 must match the shader inputs.
  const GLsizei stride = MeshData::FLOATS_PER_VERTEX * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(6 * sizeof(float)));
  // Unbound so that a later index buffer binding does not replace the one recorded in this vertex
  // array.
  glBindVertexArray(0);
  m.indexCount = static_cast<int>(data.indices.size());
  return &meshes_.emplace(primitive, m).first->second;
}

}  // namespace glimora::render
