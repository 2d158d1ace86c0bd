/*
 * Checks a web address, traces it and passes it to a replaceable launcher. The trace is written
 * before the launcher runs, so an address whose launch fails is traced too. With no launcher
 * installed, as after a reset, an accepted address still counts as opened.
 */
#include "platform/media/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

extern char** environ;

namespace glimora::media {
namespace {

constexpr std::size_t MAX_URL_LENGTH = 8192;

Browser::Launcher& launcher() {
  static Browser::Launcher l;
  return l;
}

engine::StaticsReset resetBrowser{"Browser", [] { Browser::reset(); }};

}  // namespace

std::string Browser::checkUrl(const std::string& url) {
  if (url.empty()) return "the address is empty";
  if (url.size() > MAX_URL_LENGTH) return "the address is longer than 8192 characters";
  // Read as unsigned char because bytes from 0x80 up would be negative in a signed char and be
  // refused as control characters.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return "the address holds a blank or a control character";
  }
  std::string rest;
  if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return "only http:// and https:// addresses are opened";
  }
  const std::size_t end = rest.find_first_of("/?#");
  if (rest.substr(0, end).empty()) return "the address names no host";
  return {};
}

bool Browser::openUrl(const std::string& url) {
  if (std::string why = checkUrl(url); !why.empty()) {
    // A refused address can be of any length, so the log gets its first 200 characters at most.
    engine::Log::line("the browser was not opened for \"" + url.substr(0, 200) + "\": " + why);
    return false;
  }
  engine::Trace::emit("open_url", {{"url", url}});
  if (!launcher()) return true;
  if (std::string error = launcher()(url); !error.empty()) {
    engine::Log::line("the browser could not open " + url + ": " + error);
    return false;
  }
  return true;
}

void Browser::setLauncher(Launcher l) {
  launcher() = std::move(l);
}

std::string Browser::xdgOpenLauncher(const std::string& url) {
  std::string program = "xdg-open";
  // The argument list must end in a null pointer. Its pointers refer to the local string and to
  // url, which both outlive the spawn call.
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so rc is what strerror needs. The child's later
  // exit status is discarded, so a failure after the start is not reported.
  if (rc != 0) return std::string("cannot start xdg-open: ") + std::strerror(rc);
  // Reaped off the main thread, so the frame never waits for the browser to start.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return {};
}

void Browser::reset() {
  launcher() = {};
}

}  // namespace glimora::media
