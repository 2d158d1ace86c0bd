// JSON text from outside the program (scenario files, settings files, environment values):
// read and parsed with its size and nesting bounded before any value is built, so a hostile
// file can neither exhaust memory nor overflow the stack of the code that walks the value
// afterwards (dumps, comparisons, destruction).
//
// Failures come back as text in our own words, to follow the name of what was read ("is
// nested deeper than 64 levels", "is not valid JSON (at line 3, column 7: ...)"), never as a
// library exception. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/Status.h"

namespace glimora::engine {

// Deep enough for any value a person writes; far below what recursion can survive.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// The deepest nesting of arrays and objects in `text` (strings are skipped), stopping early
// once it passes `limit`. Works on any bytes, valid JSON or not.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit);

// Parses `text` as one JSON value; an error says why it is not one, to follow the name of
// what was read.
Result<nlohmann::json> parseJsonText(std::string_view text, std::size_t maxDepth = MAX_JSON_DEPTH);

// Reads a whole file of at most `maxBytes`; an error (absent, unreadable, a folder, too large)
// names the file.
Result<std::string> readTextFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace glimora::engine
