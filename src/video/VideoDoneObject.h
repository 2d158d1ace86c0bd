// What a finished recording hands to the share sheet: the still picture taken one second in,
// and the path of the recorded file. The payload of "recording_done".
#pragma once

#include <memory>
#include <string>

#include "platform/engine/Sprite.h"

namespace glimora {

struct VideoDoneObject {
  std::shared_ptr<engine::Sprite> sprite;
  std::string lastRecordedPath;
};

}  // namespace glimora
