/*
 * Works out each folder afresh at every call: an explicit override or environment variable first,
 * then a built-in fallback. Only dataDir also creates its folder.
 */
#include "platform/engine/Paths.h"

#include <cstdlib>
#include <optional>

namespace glimora::engine {
namespace {

std::optional<std::filesystem::path>& overrideDir() {
  static std::optional<std::filesystem::path> dir;
  return dir;
}

std::filesystem::path defaultDataDir() {
  // A variable set to an empty text counts as unset and falls through to the next choice.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "glimora";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "glimora";
  }
  return std::filesystem::current_path() / ".glimora-data";
}

}  // namespace

// The reference is to one static path that the next call overwrites, so copy it to keep an earlier
// folder across setDataDir.
const std::filesystem::path& dataDir() {
  static std::filesystem::path resolved;
  resolved = overrideDir() ? *overrideDir() : defaultDataDir();
  std::error_code ec;
  // True only when the folder was made just now; one that already existed keeps its permissions.
  if (std::filesystem::create_directories(resolved, ec)) {
    // Players' names, e-mail addresses and coins live here: the owner's alone.
    std::filesystem::permissions(resolved, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  return resolved;
}

void setDataDir(const std::filesystem::path& dir) {
  // Made absolute now, so a later change of working directory does not move the folder.
  overrideDir() = std::filesystem::absolute(dir);
}

std::filesystem::path shareDir() {
  if (const char* share = std::getenv("GLIMORA_SHARE_DIR"); share && *share) {
    return share;
  }
#ifdef GLIMORA_SOURCE_DIR
  return std::filesystem::path(GLIMORA_SOURCE_DIR) / "share";
#else
  return std::filesystem::current_path() / "share";
#endif
}

std::filesystem::path assetDir() {
  if (const char* assets = std::getenv("GLIMORA_ASSET_DIR"); assets && *assets) {
    return assets;
  }
#ifdef GLIMORA_ASSET_DIR
  return GLIMORA_ASSET_DIR;
#else
  return std::filesystem::current_path() / "assets";
#endif
}

}  // namespace glimora::engine
