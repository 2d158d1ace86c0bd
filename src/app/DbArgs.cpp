/*
 * Turns command-line words into checked database values, and query rows back into text.
 * queryParams is the hub: it looks options up with option(), sends bounds through boundArg and
 * limits through applyLimit and countArg, then validates the assembled query as a whole. jsonArg
 * and readFile stand apart from that path and take the caller's byte limit. No state is kept
 * between calls, and a refused word leaves by exception.
 */
#include "app/DbArgs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "rtdb/JsonText.h"

namespace glimora::app::dbargs {

// Scans to the end without stopping early, so a repeated option's last value wins. The pointer
// refers into `options` and is good only while that vector lives unchanged.
const std::string* option(const Options& options, const std::string& name) {
  const std::string* found = nullptr;
  for (const auto& [n, v] : options) {
    if (n == name) found = &v;
  }
  return found;
}

nlohmann::json boundArg(const std::string& name, const std::string& text, bool keyOrder) {
  // Keys are strings, so under key order 42 stays the text "42" instead of becoming a number.
  if (keyOrder) return text;
  // A bound is one plain value, so nothing needs nesting; deeper text is refused unbuilt.
  rtdb::ParsedJson parsed = rtdb::parseJsonText(text, rtdb::JsonLimits{1, 1 << 20});
  switch (parsed.fault) {
    case rtdb::JsonFault::None:
      return std::move(parsed.value);
    case rtdb::JsonFault::Syntax:
      // Text that is no JSON is taken literally, which lets abc be typed without JSON quotes.
      return text;
    case rtdb::JsonFault::TooDeep:
      throw UsageError(name + " takes null, a boolean, a number or a string, not nested values");
    case rtdb::JsonFault::TooLarge:
      throw UsageError(name + " is " + parsed.message);
  }
  return text;
}

std::size_t countArg(const std::string& name, const std::string& text) {
  std::size_t used = 0;
  unsigned long long n = 0;
  try {
    n = std::stoull(text, &used);
  } catch (const std::exception&) {
    // n is still 0 after a throw, so the check below refuses the text. Empty text ends there too.
    used = 0;
  }
  // stoull stops at the first non-digit, so "3x" gives used 1 against size 2. It also reads "-5"
  // whole, wrapped to a huge number, hence the look at the sign.
  if (used != text.size() || n == 0 || text[0] == '-') {
    throw UsageError(name + " takes a whole number of at least 1, not '" + text + "'");
  }
  return static_cast<std::size_t>(n);
}

void applyLimit(const std::string* first, const std::string* last, rtdb::QueryParams& params) {
  if (first && last) throw UsageError("give --limit-to-first or --limit-to-last, not both");
  if (first) {
    params.limitKind = rtdb::QueryParams::Limit::First;
    params.limit = countArg("--limit-to-first", *first);
  }
  if (last) {
    params.limitKind = rtdb::QueryParams::Limit::Last;
    params.limit = countArg("--limit-to-last", *last);
  }
}

rtdb::QueryParams queryParams(const Options& options) {
  rtdb::QueryParams params;
  const std::string* child = option(options, "--order-by-child");
  // A flag is stored with an empty value, so its presence is told by the pointer, not the text.
  const bool byKey = option(options, "--order-by-key") != nullptr;
  if (child && byKey) throw UsageError("give --order-by-child or --order-by-key, not both");
  if (!child && !byKey) throw UsageError("query needs --order-by-child KEY or --order-by-key");
  if (child) {
    params.orderBy = rtdb::OrderBy::Child;
    auto p = rtdb::Path::parse(*child);
    if (!p) throw UsageError(p.message());
    params.childPath = *p;
  }
  for (const char* name : {"--start-at", "--end-at"}) {
    if (const std::string* v = option(options, name)) {
      auto value = rtdb::OrderValue::fromJson(boundArg(name, *v, byKey));
      if (!value) throw UsageError(value.message());
      (std::string(name) == "--start-at" ? params.start : params.end) =
          rtdb::Bound{*value, std::nullopt};
    }
  }
  applyLimit(option(options, "--limit-to-first"), option(options, "--limit-to-last"), params);
  // Runs last because it judges the order, bounds and limit together.
  if (rtdb::Status st = params.validate(); !st) throw UsageError(st.message());
  return params;
}

std::string queryLines(const std::vector<rtdb::RankedChild>& rows) {
  std::string out;
  for (const auto& row : rows) {
    // Dumping the key as JSON escapes quotes and control characters, keeping each row on one line.
    out += "{\"key\":" + nlohmann::json(row.key).dump() +
           ",\"value\":" + rtdb::toJsonText(row.node) + "}\n";
  }
  return out;
}

nlohmann::json jsonArg(const std::string& text, std::size_t maxBytes) {
  rtdb::ParsedJson parsed =
      rtdb::parseJsonText(text, rtdb::JsonLimits{rtdb::MAX_DEPTH + 1, maxBytes});
  switch (parsed.fault) {
    case rtdb::JsonFault::None:
      return std::move(parsed.value);
    case rtdb::JsonFault::Syntax:
      throw UsageError("invalid JSON: " + parsed.message);
    case rtdb::JsonFault::TooDeep:
    case rtdb::JsonFault::TooLarge:
      throw UsageError("the value is " + parsed.message);
  }
  throw UsageError("invalid JSON");
}

std::string readFile(const std::string& name, std::size_t maxBytes) {
  std::error_code ec;
  std::filesystem::path file(name);
  // The error_code overload reports a missing file as false instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw UsageError("cannot read " + name + ": " +
                     (std::filesystem::exists(file, ec) ? "not a regular file" : "no such file"));
  }
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw UsageError("cannot read " + name + ": " + ec.message());
  // A coarse check before allocating: with maxBytes 10, 21 bytes pass and 22 are refused. Halving
  // the size avoids the overflow that doubling maxBytes could cause.
  if (size / 2 > maxBytes) {
    throw UsageError(name + " is " + std::to_string(size) + " bytes, over the limit of " +
                     std::to_string(maxBytes) + " bytes for one value");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError("cannot read " + name);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives a short read, refused here rather than
  // returned padded with zero bytes.
  if (in.gcount() != static_cast<std::streamsize>(size) || in.bad()) {
    throw UsageError("cannot read " + name);
  }
  return text;
}

}  // namespace glimora::app::dbargs
