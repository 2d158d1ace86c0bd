// The effigy list format: {"data":[{"id":…,"lat":…,"lng":…}, …]} with the coordinates as
// decimal-point text.
#pragma once

#include <string>
#include <vector>

namespace glimora {

struct RavanaLoc {
  std::string id;
  std::string lat;
  std::string lng;
};

struct RavanaData {
  std::vector<RavanaLoc> data;

  std::string toJson() const;
  // An id that names one database node: not empty, at most 768 bytes, none of "/.#$[]" or
  // control characters.
  static bool isValidId(const std::string& id);
  // Entries that are not {"id", "lat", "lng"} text are dropped; a text that is not such a list
  // (or longer than 1 MiB) gives an empty list and the reason in `error`.
  static RavanaData fromJson(const std::string& text, std::string* error = nullptr);
};

}  // namespace glimora
