/*
 * Keeps templates and other assets in two separate maps, so one path can name an entry in each,
 * and paths() then lists it twice.
 */
#include "platform/engine/Resources.h"

namespace glimora::engine {

std::map<std::string, std::any>& Resources::assets() {
  static std::map<std::string, std::any> a;
  return a;
}

std::map<std::string, ObjectTemplate>& Resources::templates() {
  static std::map<std::string, ObjectTemplate> t;
  return t;
}

void Resources::addTemplate(const std::string& path, ObjectTemplate tpl) {
  // Replaces an existing template in place, so pointers from loadTemplate see the new one; clear()
  // ends their validity.
  templates()[path] = std::move(tpl);
}

const ObjectTemplate* Resources::loadTemplate(const std::string& path) {
  auto it = templates().find(path);
  return it == templates().end() ? nullptr : &it->second;
}

std::vector<std::string> Resources::paths() {
  std::vector<std::string> out;
  for (auto& [p, t] : templates())
    out.push_back(p);
  for (auto& [p, a] : assets())
    out.push_back(p);
  return out;
}

void Resources::clear() {
  templates().clear();
  assets().clear();
}

}  // namespace glimora::engine
