// Renderers: what draws an object, with its materials.
//
// The shared materials may be used by many renderers (a template's renderers share the ones
// its builder gives them). `material()` gives this renderer its own copy of the first shared
// material on first use (an empty material when it has none), so changing a fuse's texture
// offset on one bomb leaves every other bomb alone; `sharedMaterial()` reaches the shared one.
// The component's enabled flag says whether it draws. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/fx/Material.h"

namespace glimora::fx {

class Renderer : public engine::Component {
 public:
  const std::shared_ptr<Material>& sharedMaterial() const;
  void setSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials);

  // This renderer's own first material (copied from the shared one on first use).
  Material& material();
  // This renderer's own copies of all its materials.
  const std::vector<std::shared_ptr<Material>>& materials();

 private:
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> owned_;
};

}  // namespace glimora::fx
