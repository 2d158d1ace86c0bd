/*
 * Holds the quit request as one flag: the first request raises it, then logs and traces; repeats
 * return early until a reset lowers it.
 */
#include "platform/engine/App.h"

#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::engine {
namespace {

bool quitting = false;

StaticsReset resetApp{"App", [] { App::reset(); }};

}  // namespace

void App::quit() {
  if (quitting) return;
  quitting = true;
  Log::line("The app is closing.");
  Trace::emit("app", {{"op", "quit"}});
}

bool App::quitRequested() {
  return quitting;
}

void App::reset() {
  quitting = false;
}

}  // namespace glimora::engine
