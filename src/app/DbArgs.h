// The words of `glimora db` that both its embedded and its network forms read: query bounds
// and priorities, counts, JSON values and files, each bounded before it is parsed or read.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "rtdb/Ordering.h"

namespace glimora::app::dbargs {

// A refused word: the message says what was wrong, for the person who typed it.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A query bound or priority: one plain JSON value, or else the text itself as a string.
nlohmann::json boundArg(const std::string& name, const std::string& text, bool keyOrder);
// A whole number of at least 1.
std::size_t countArg(const std::string& name, const std::string& text);
// --limit-to-first / --limit-to-last (either, not both; the texts are null when not given).
void applyLimit(const std::string* first, const std::string* last, rtdb::QueryParams& params);
// A JSON value as a database would take it: nested no deeper and no larger than one value.
nlohmann::json jsonArg(const std::string& text, std::size_t maxBytes);
// The file's text, refused unread when it is longer than a value of `maxBytes` could be.
std::string readFile(const std::string& name, std::size_t maxBytes);

}  // namespace glimora::app::dbargs
