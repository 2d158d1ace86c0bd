/*
 * Writes each line to stderr while a process-wide flag is on, and emits it as a trace event
 * regardless.
 */
#include "platform/engine/Log.h"

#include <iostream>
#include <string>

#include "platform/engine/Trace.h"

namespace glimora::engine {
namespace {
bool echo = true;
}

void Log::line(std::string_view text) {
  if (echo) std::cerr << text << '\n';
  Trace::emit("log", {{"text", std::string(text)}});
}

void Log::setEchoToStderr(bool on) {
  echo = on;
}

}  // namespace glimora::engine
