#include "app/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace glimora::app {

bool flushOutput(std::string& why) {
  errno = 0;
  std::cout.flush();
  bool ok = static_cast<bool>(std::cout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
  if (!ok) why = errno != 0 ? std::strerror(errno) : "write error";
  return ok;
}

bool writeOutput(const std::string& text, std::string& why) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    why = errno != 0 ? std::strerror(errno) : "write error";
    return false;
  }
  return flushOutput(why);
}

int checkedExit(const std::string& command, int code) {
  std::string why;
  if (flushOutput(why)) return code;
  std::cerr << (command.empty() ? std::string("glimora") : "glimora " + command)
            << ": cannot write the output: " << why << "\n";
  // Keep a failure's own exit code; turn only a false success into a failure.
  return code == 0 ? 1 : code;
}

}  // namespace glimora::app
