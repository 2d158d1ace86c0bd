// JSON values are the vocabulary of the cloud API (database values, remote configuration,
// analytics parameters). Game code takes them from here rather than from the library header,
// so the one third-party dependency enters through one platform folder.
#pragma once

#include <nlohmann/json.hpp>

namespace glimora {
using Json = nlohmann::json;
// Keeps keys in the order they were written (records whose text form is compared or shown).
using OrderedJson = nlohmann::ordered_json;
}  // namespace glimora
