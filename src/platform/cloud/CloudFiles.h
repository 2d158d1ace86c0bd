// Small durable files of the cloud services (signed-in user, token secret, configuration
// cache): whole-file writes that a crash cannot leave half done, and reads that say what was
// wrong with a file instead of guessing.
//
// Main thread only (the services that use them are).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/Status.h"

namespace glimora::cloud {

// Replaces `path` with `text`: written to a temporary file beside it, flushed to disk, then
// renamed over the old one, so readers see the old or the new content, never a mix. The file
// gets `mode` as its permissions (0600: owner only). Creates the parent folder. An error names
// the file and the system's reason.
Status writeFileDurably(const std::filesystem::path& path, const std::string& text,
                        unsigned mode = 0600);

// The JSON object in `path`, or nullopt when there is no such file; an error naming the file
// when it cannot be read, is not JSON or holds something other than an object.
Result<std::optional<nlohmann::json>> readJsonObjectFile(const std::filesystem::path& path);

// Moves a file that could not be used out of the way (to "<name>.rejected"), so the service
// can start clean without destroying what an operator may want to look at. Returns the new
// path, or an empty path when the move failed.
std::filesystem::path setAsideRejected(const std::filesystem::path& path);

}  // namespace glimora::cloud
