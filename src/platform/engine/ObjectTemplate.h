// Object templates: named builders that make a fresh object hierarchy each time they are
// instantiated (the engine has no cloning; building anew gives every instance its own state).
#pragma once

#include <functional>
#include <string>

namespace glimora::engine {

class SceneObject;

struct ObjectTemplate {
  std::string name;  // the name the instance's root gets
  // Fills the root: sets its pose, adds components and children. Components' onCreated run
  // after the whole hierarchy is built.
  std::function<void(SceneObject& root)> build;

  explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace glimora::engine
