// The share sheet: hands a text and a file to another app (or to the system's chooser).
//
// On the phone the system's sheet opens; on desktop and headless the request is recorded:
// kept in `history()` and traced as "share" {"subject", "title", "text", "package", "file"}.
//
// A request is refused, with the reason, when it has neither text nor file, when its file
// does not exist or is not a regular file, or when its target package is not an app package
// name (two or more dot-separated parts, each a letter followed by letters, digits or '_').
// An empty target package means the system's chooser.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace glimora::media {

struct ShareRequest {
  std::string subject;
  std::string title;
  std::string text;
  std::string targetPackage;  // empty: let the player choose
  std::string file;           // path of the file to share; empty: text only
};

struct ShareResult {
  bool ok = false;
  std::string error;  // why the request was refused
};

class ShareSheet {
 public:
  static ShareResult share(const ShareRequest& request);
  // The reason `package` is not an app package name, or empty when it is.
  static std::string checkPackageName(const std::string& package);
  // The requests handed on so far (desktop and headless), oldest first.
  static const std::vector<ShareRequest>& history();
  // Forgets the history (a clean slate; engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::media
