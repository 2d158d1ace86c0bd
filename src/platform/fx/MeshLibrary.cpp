/*
 * Keeps one program-wide table of named shapes, each a list of primitive parts. define checks the
 * name and every part before it stores, so a failed call leaves an earlier definition in place.
 */
#include "platform/fx/MeshLibrary.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace glimora::fx {
namespace {

// Built on first use, so the table is ready even for a call made during static initialisation.
std::map<std::string, std::vector<MeshPart>>& shapes() {
  static std::map<std::string, std::vector<MeshPart>> table;
  return table;
}

}  // namespace

const std::vector<std::string>& MeshLibrary::primitives() {
  static const std::vector<std::string> names = {"quad",   "cube",  "cylinder", "cone",
                                                 "sphere", "torus", "plane"};
  return names;
}

bool MeshLibrary::isPrimitive(const std::string& name) {
  const auto& p = primitives();
  return std::find(p.begin(), p.end(), name) != p.end();
}

void MeshLibrary::define(const std::string& name, std::vector<MeshPart> parts) {
  if (name.empty()) throw std::invalid_argument("a mesh needs a name");
  if (isPrimitive(name)) throw std::invalid_argument("'" + name + "' is a built-in mesh");
  for (const auto& part : parts) {
    if (!isPrimitive(part.primitive)) {
      throw std::invalid_argument("mesh '" + name + "': '" + part.primitive +
                                  "' is not a built-in mesh");
    }
  }
  shapes()[name] = std::move(parts);
}

// Points into the table: clear() invalidates the pointer, and redefining the name replaces the
// parts seen through it.
const std::vector<MeshPart>* MeshLibrary::find(const std::string& name) {
  auto it = shapes().find(name);
  return it == shapes().end() ? nullptr : &it->second;
}

void MeshLibrary::clear() {
  shapes().clear();
}

}  // namespace glimora::fx
