// Hand-over of database completions and events to the main thread. Internal to the database
// client.
#pragma once

#include <functional>

#include "platform/engine/MainThread.h"

namespace glimora::cloud {

// Posts `fn` to run at the start of a later frame; dropped while the process shuts down.
// Thread-safe.
void postToMainThread(std::function<void()> fn);

}  // namespace glimora::cloud
