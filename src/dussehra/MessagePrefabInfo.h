// What a greeting-template button of the Dussehra chat carries: its text (without
// double-quote characters) and its price in coins.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/Component.h"

namespace glimora {

class MessagePrefabInfo : public engine::Component {
 public:
  std::string message;
  std::int64_t coinValue = 0;
};

}  // namespace glimora
