/*
 * Checks share requests and keeps the accepted ones in one list until a reset. A request is tested
 * for content, then package name, then file, and the first failed test logs its reason and returns
 * it with nothing recorded. An accepted request is appended to the list, which the history exposes
 * and the reset empties, and is then traced.
 */
#include "platform/media/ShareSheet.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::media {
namespace {

// A function-local static is built on first use, so the list does not depend on the order in which
// static objects are constructed.
std::vector<ShareRequest>& shared() {
  static std::vector<ShareRequest> h;
  return h;
}

engine::StaticsReset resetShares{"ShareSheet", [] { ShareSheet::reset(); }};

ShareResult refuse(const std::string& why) {
  engine::Log::line("share: refused: " + why);
  return {false, why};
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string ShareSheet::checkPackageName(const std::string& package) {
  if (package.empty()) return "the package name is empty";
  int parts = 0;
  std::size_t start = 0;
  // The bound includes the size itself so that a trailing dot is caught: "com.app." has 8
  // characters, start reaches 8 and the last part is empty. For "com.app", start ends at 8, past
  // the size of 7, and the loop stops.
  while (start <= package.size()) {
    std::size_t dot = package.find('.', start);
    if (dot == std::string::npos) dot = package.size();
    const std::string part = package.substr(start, dot - start);
    if (part.empty() || !isLetter(part.front())) {
      return "\"" + package +
             "\" is not a package name: each dot-separated part starts with a "
             "letter";
    }
    for (char c : part) {
      if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') {
        return "\"" + package + "\" is not a package name: '" + std::string(1, c) +
               "' is not a letter, digit or '_'";
      }
    }
    ++parts;
    start = dot + 1;
  }
  if (parts < 2) return "\"" + package + "\" is not a package name: it needs two or more parts";
  return {};
}

ShareResult ShareSheet::share(const ShareRequest& request) {
  if (request.text.empty() && request.file.empty()) {
    return refuse("nothing to share: no text and no file");
  }
  if (!request.targetPackage.empty()) {
    if (std::string why = checkPackageName(request.targetPackage); !why.empty()) {
      return refuse(why);
    }
  }
  if (!request.file.empty()) {
    std::error_code ec;
    // The error_code overload reports a failed lookup in ec instead of throwing, so it ends as an
    // ordinary refusal.
    const auto status = std::filesystem::status(request.file, ec);
    if (ec || !std::filesystem::exists(status)) {
      return refuse("the file \"" + request.file + "\" does not exist");
    }
    if (!std::filesystem::is_regular_file(status)) {
      return refuse("\"" + request.file + "\" is not a file");
    }
  }
  shared().push_back(request);
  engine::Trace::emit("share", {{"subject", request.subject},
                                {"title", request.title},
                                {"text", request.text},
                                {"package", request.targetPackage},
                                {"file", request.file}});
  return {true, {}};
}

const std::vector<ShareRequest>& ShareSheet::history() {
  return shared();
}

void ShareSheet::reset() {
  shared().clear();
}

}  // namespace glimora::media
