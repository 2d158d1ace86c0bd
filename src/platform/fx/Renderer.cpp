/*
 * Keeps two parallel arrays, the material slots and a flag per slot saying whether this renderer
 * made that material itself, and copies a shared material only when a caller asks to change it.
 */
#include "platform/fx/Renderer.h"

namespace glimora::fx {

// The static null pointer gives the empty case something to return a reference to.
const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
  static const std::shared_ptr<Material> none;
  return materials_.empty() ? none : materials_.front();
}

// Replaces the first slot only and clears its flag, so the next material() copies again.
void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
  if (materials_.empty()) {
    materials_.push_back(std::move(material));
    owned_.push_back(false);
  } else {
    materials_.front() = std::move(material);
    owned_.front() = false;
  }
}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  owned_.assign(materials_.size(), false);
}

Material& Renderer::material() {
  if (materials_.empty() || !materials_.front()) {
    setSharedMaterial(std::make_shared<Material>());
    owned_.front() = true;
  }
  // False after the branch above, which has just set the flag.
  if (!owned_.front()) {
    materials_.front() = std::make_shared<Material>(*materials_.front());
    owned_.front() = true;
  }
  return *materials_.front();
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  for (std::size_t i = 0; i < materials_.size(); ++i) {
    if (!owned_[i]) {
      materials_[i] =
          materials_[i] ? std::make_shared<Material>(*materials_[i]) : std::make_shared<Material>();
      owned_[i] = true;
    }
  }
  return materials_;
}

}  // namespace glimora::fx
