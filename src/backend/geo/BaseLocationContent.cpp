#include "backend/geo/BaseLocationContent.h"

namespace glimora {

nlohmann::json BaseLocationContent::toMap() const {
  return nlohmann::json::object({{Constants::KEY_TYPE, type}});
}

std::string BaseLocationContent::ToString() const {
  return toMap().dump();
}

}  // namespace glimora
