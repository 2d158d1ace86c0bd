// Opening a web address in the system browser.
//
// Only absolute http:// and https:// addresses with a host are opened; anything else (another
// scheme, a relative path, control characters or blanks) is refused with a message and nothing
// is launched. Each address opened is traced as {"k": "open_url", "url"}.
//
// Who opens it: the launcher the host installs (the desktop host's `xdgOpenLauncher`, which
// runs `xdg-open ADDRESS` directly, without a shell); headless, the trace is the whole effect.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

namespace glimora::media {

class Browser {
 public:
  // Empty when `url` may be opened, else what is wrong with it.
  static std::string checkUrl(const std::string& url);

  // True when the address was handed on; false (logged) when it was refused or the launcher
  // failed.
  static bool openUrl(const std::string& url);

  // Gets an address already checked; returns an error text, empty on success.
  using Launcher = std::function<std::string(const std::string& url)>;
  static void setLauncher(Launcher launcher);
  // Starts `xdg-open url` as a child process (not waited for).
  static std::string xdgOpenLauncher(const std::string& url);

  // Drops the launcher (a clean slate; engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::media
