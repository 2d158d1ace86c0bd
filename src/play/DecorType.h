// The kind of a floor decoration, carried by the decoration component of each Rangoli-kind
// template and by each decoration indicator.
#pragma once

#include <cstdint>
#include <string>

namespace glimora {

enum class DecorType : std::int32_t {
  Rangoli = 0,
  Diya = 1,
  SingleCandle = 2,
  MultipleCandle = 3,
};

std::string toString(DecorType type);

}  // namespace glimora
