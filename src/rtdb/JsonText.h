// JSON text from outside (values, query bounds, import files) parsed with bounds, and short
// descriptions of JSON values for messages.
//
// The parser refuses nesting past `maxDepth` containers and values past `maxBytes` of compact
// JSON as it reads, before it has built them: hostile text can neither exhaust the stack (every
// later walk of the value is as deep as the value) nor make memory grow far past the limit.
// Text longer than twice the limit (room for indentation) is refused before it is read at all.
//
// Pure functions: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rtdb/Path.h"

namespace glimora::rtdb {

// Default largest value a write may carry (compact JSON bytes).
inline constexpr std::size_t DEFAULT_MAX_VALUE_BYTES = 16 * 1024 * 1024;

struct JsonLimits {
  // Containers nested inside each other. The export form wraps a leaf in one more object
  // ({".value": …}), so a value that fits MAX_DEPTH needs MAX_DEPTH + 1.
  std::size_t maxDepth = MAX_DEPTH + 1;
  std::size_t maxBytes = DEFAULT_MAX_VALUE_BYTES;
};

enum class JsonFault : std::uint8_t { None, Syntax, TooDeep, TooLarge };

struct ParsedJson {
  nlohmann::json value;
  JsonFault fault = JsonFault::None;
  // Why it was refused, in our words, to follow "invalid JSON: " or "value at … is "
  // ("parse error at line 1, column 4: …", "over the limit of 64 bytes"); empty when ok.
  std::string message;
};

ParsedJson parseJsonText(std::string_view text, const JsonLimits& limits = {});

// A short description of a value for messages, without walking into it: scalars as compact
// JSON (long strings cut), containers by kind ("an object", "an array of 3").
std::string describeJson(const nlohmann::json& value);

}  // namespace glimora::rtdb
