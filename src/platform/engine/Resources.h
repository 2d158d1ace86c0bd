// Resources by path: object templates, and any other asset kind (sprites, clips, videos) the
// platform layers register, looked up as "_prefabs/UI/tooltip". Main thread only.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/ObjectTemplate.h"

namespace glimora::engine {

class Resources {
 public:
  static void addTemplate(const std::string& path, ObjectTemplate tpl);
  // Null when no template has that path.
  static const ObjectTemplate* loadTemplate(const std::string& path);

  template <class T>
  static void add(const std::string& path, std::shared_ptr<T> asset) {
    assets()[path] = std::move(asset);
  }
  // Null when nothing of type T has that path.
  template <class T>
  static std::shared_ptr<T> load(const std::string& path) {
    auto it = assets().find(path);
    if (it == assets().end()) return nullptr;
    auto* p = std::any_cast<std::shared_ptr<T>>(&it->second);
    return p ? *p : nullptr;
  }

  static std::vector<std::string> paths();
  static void clear();

 private:
  static std::map<std::string, std::any>& assets();
  static std::map<std::string, ObjectTemplate>& templates();
};

}  // namespace glimora::engine
