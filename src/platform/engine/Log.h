// Diagnostics: plain lines, no levels. Each line goes to stderr (unless muted) and into the
// trace as a "log" event.
#pragma once

#include <string_view>

namespace glimora::engine {

class Log {
 public:
  static void line(std::string_view text);

  // Tests and the scenario runner mute stderr; the trace still gets every line.
  static void setEchoToStderr(bool echo);
};

}  // namespace glimora::engine
