// The words of `glimora db` that both its embedded and its network forms read: query bounds
// and priorities, counts, JSON values and files, each bounded before it is parsed or read.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "rtdb/Ordering.h"

namespace glimora::app::dbargs {

// Every word refused here is a UsageError: the message says what was wrong, for the person
// who typed it.

// The options of a subcommand in the order given: name -> value ("" for a flag).
using Options = std::vector<std::pair<std::string, std::string>>;
// The value of the last `name` given, or null.
const std::string* option(const Options& options, const std::string& name);

// A query bound or priority: one plain JSON value, or else the text itself as a string.
nlohmann::json boundArg(const std::string& name, const std::string& text, bool keyOrder);
// A whole number of at least 1.
std::size_t countArg(const std::string& name, const std::string& text);
// --limit-to-first / --limit-to-last (either, not both; the texts are null when not given).
void applyLimit(const std::string* first, const std::string* last, rtdb::QueryParams& params);
// The query of --order-by-child KEY | --order-by-key, --start-at, --end-at and the limits.
rtdb::QueryParams queryParams(const Options& options);
// The rows of a query, one {"key":…,"value":…} line each, in query order.
std::string queryLines(const std::vector<rtdb::RankedChild>& rows);
// A JSON value as a database would take it: nested no deeper and no larger than one value.
nlohmann::json jsonArg(const std::string& text, std::size_t maxBytes);
// The file's text, refused unread when it is longer than a value of `maxBytes` could be.
std::string readFile(const std::string& name, std::size_t maxBytes);

}  // namespace glimora::app::dbargs
