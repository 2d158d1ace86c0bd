#include "app/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace glimora::app {

namespace {

// What an exception says, on one line. A library's own wording ("[json.exception.type_error.302]
// ...") is no message for a user; what is left after its tag still says what went wrong.
std::string messageOf(const std::exception& e) {
  std::string what = e.what();
  if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos) {
    what = "unexpected value: " + what.substr(what.find("] ") + 2);
  }
  for (char& c : what) {
    if (c == '\n') c = ' ';
  }
  return what;
}

}  // namespace

int runCommand(const std::string& name, int (*run)(const Args&), const std::string& usage,
               bool usageAfterErrors, const Args& args) {
  const std::string prefix = name.empty() ? "glimora: " : "glimora " + name + ": ";
  try {
    return checkedExit(name, run(args));
  } catch (const UsageError& e) {
    std::cerr << prefix << messageOf(e) << "\n";
    if (usageAfterErrors) std::cerr << usage << "\n";
    return EXIT_BAD_USAGE;
  } catch (const RunFailure& e) {
    std::cerr << prefix << messageOf(e) << "\n";
    return checkedExit(name, EXIT_FAILED);
  } catch (const std::exception& e) {
    // Whatever else escapes a command is input it could not take (a value of the wrong type).
    std::cerr << prefix << messageOf(e) << "\n";
    return EXIT_BAD_USAGE;
  }
}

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
