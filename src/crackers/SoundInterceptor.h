// A marker that content puts on objects whose sounds other tools may look for; it has no state
// and does nothing by itself.
#pragma once

#include "platform/engine/Component.h"

namespace glimora {

class SoundInterceptor : public engine::Component {};

}  // namespace glimora
