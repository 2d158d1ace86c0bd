// Query parameters as JSON, the form they take in messages and files:
//
//   {"orderBy": "key" | "child" | "value" | "priority", "child": "path" (orderBy child),
//    "startAt": {"value": V, "key": "k" (optional)}, "endAt": {...},
//    "limitToFirst": N | "limitToLast": N}
//
// An absent field keeps its default, so {} (or null) is the plain node. Pure functions: safe
// from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "rtdb/Ordering.h"
#include "rtdb/Status.h"

namespace glimora::rtdb {

nlohmann::json queryToJson(const QueryParams& params);
// Fails with a message naming the field on anything malformed or unknown.
Result<QueryParams> queryFromJson(const nlohmann::json& json);

}  // namespace glimora::rtdb
