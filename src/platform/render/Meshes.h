// The renderer's primitive meshes, generated with normals and texture coordinates (sizes as
// fx/MeshLibrary.h describes them), and their GPU copies.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace glimora::render {

struct MeshData {
  // Interleaved per vertex: position xyz, normal xyz, texture coordinate uv.
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
  static constexpr int FLOATS_PER_VERTEX = 8;
  std::size_t vertexCount() const { return vertices.size() / FLOATS_PER_VERTEX; }
};

// Null-free: an unknown name gives an empty mesh.
MeshData generatePrimitive(const std::string& name);

// GPU buffers of the primitives, made on first use. Needs a current GL context.
class GpuMeshes {
 public:
  struct Mesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  ~GpuMeshes();
  // Null for a name that is not a primitive.
  const Mesh* get(const std::string& primitive);

 private:
  std::map<std::string, Mesh> meshes_;
};

}  // namespace glimora::render
