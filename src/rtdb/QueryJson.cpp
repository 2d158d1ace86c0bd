/*
 * Translates query parameters to JSON and back. Reading is strict: queryFromJson rejects unknown
 * fields and wrong types one by one, hands startAt and endAt to boundFromJson, and ends with the
 * checks that need all the fields together. Writing leaves out whatever has its default value.
 */
#include "rtdb/QueryJson.h"

#include <cmath>

namespace glimora::rtdb {
namespace {

nlohmann::json boundToJson(const Bound& b) {
  nlohmann::json j = {{"value", b.value.toJson()}};
  if (b.key) j["key"] = *b.key;
  return j;
}

// `name` is the field being read, startAt or endAt, and serves only the messages. The value is
// required and the key optional; a key that is present must pass validateKey.
Result<Bound> boundFromJson(const nlohmann::json& j, const char* name) {
  if (!j.is_object() || !j.contains("value")) {
    return Error{std::string("query: \"") + name + "\" takes {\"value\": …, \"key\": …}"};
  }
  for (auto& [k, v] : j.items()) {
    if (k != "value" && k != "key")
      return Error{std::string("query: unknown field \"") + k + "\" in \"" + name + "\""};
  }
  auto value = OrderValue::fromJson(j["value"]);
  if (!value) return Error{std::string("query: \"") + name + "\": " + value.message()};
  Bound b{std::move(*value), std::nullopt};
  if (j.contains("key")) {
    if (!j["key"].is_string())
      return Error{std::string("query: the key of \"") + name + "\" must be text"};
    std::string key = j["key"].get<std::string>();
    if (Status s = validateKey(key); !s)
      return Error{std::string("query: \"") + name + "\": " + s.message()};
    b.key = std::move(key);
  }
  return b;
}

}  // namespace

nlohmann::json queryToJson(const QueryParams& p) {
  nlohmann::json j = nlohmann::json::object();
  switch (p.orderBy) {
    // Key order is the default and is not written, so a default query becomes {}.
    case OrderBy::Key:
      break;
    case OrderBy::Child:
      j["orderBy"] = "child";
      j["child"] = p.childPath.toString();
      break;
    case OrderBy::Value:
      j["orderBy"] = "value";
      break;
    case OrderBy::Priority:
      j["orderBy"] = "priority";
      break;
  }
  if (p.start) j["startAt"] = boundToJson(*p.start);
  if (p.end) j["endAt"] = boundToJson(*p.end);
  if (p.limitKind == QueryParams::Limit::First) j["limitToFirst"] = p.limit;
  if (p.limitKind == QueryParams::Limit::Last) j["limitToLast"] = p.limit;
  return j;
}

Result<QueryParams> queryFromJson(const nlohmann::json& j) {
  QueryParams p;
  if (j.is_null()) return p;
  if (!j.is_object()) return Error{"query: must be an object"};
  // Fields may come in any order, so a rule that joins two of them has to wait until the loop is
  // done.
  for (auto& [key, value] : j.items()) {
    if (key == "orderBy") {
      if (!value.is_string()) return Error{"query: \"orderBy\" must be text"};
      const auto& s = value.get_ref<const std::string&>();
      if (s == "key") {
        p.orderBy = OrderBy::Key;
      } else if (s == "child") {
        p.orderBy = OrderBy::Child;
      } else if (s == "value") {
        p.orderBy = OrderBy::Value;
      } else if (s == "priority") {
        p.orderBy = OrderBy::Priority;
      } else {
        return Error{"query: unknown order \"" + s + "\" (known: key, child, value, priority)"};
      }
    } else if (key == "child") {
      if (!value.is_string()) return Error{"query: \"child\" must be a path in text"};
      auto path = Path::parse(value.get<std::string>());
      if (!path) return Error{"query: \"child\": " + path.message()};
      p.childPath = std::move(*path);
    } else if (key == "startAt" || key == "endAt") {
      auto b = boundFromJson(value, key.c_str());
      if (!b) return b.error();
      (key == "startAt" ? p.start : p.end) = std::move(*b);
    } else if (key == "limitToFirst" || key == "limitToLast") {
      // Negative numbers and fractions fail the type test, and so does 5.0, which is stored as a
      // floating-point number. Zero is refused because a limit must keep at least one child.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 ||
          value.get<std::uint64_t>() > 1'000'000'000) {
        return Error{"query: \"" + key + "\" takes a whole number from 1 to 1000000000"};
      }
      // Catches limitToFirst together with limitToLast, since whichever is read first has already
      // set limitKind.
      if (p.limitKind != QueryParams::Limit::None) return Error{"query: one limit only"};
      p.limitKind = key == "limitToFirst" ? QueryParams::Limit::First : QueryParams::Limit::Last;
      p.limit = value.get<std::size_t>();
    } else {
      return Error{"query: unknown field \"" + key + "\""};
    }
  }
  // Tested only now because "child" can be read before "orderBy", while p.orderBy still has its
  // default.
  if (p.orderBy != OrderBy::Child && !p.childPath.isRoot())
    return Error{"query: \"child\" goes with orderBy child"};
  if (Status s = p.validate(); !s) return Error{"query: " + s.message()};
  return p;
}

}  // namespace glimora::rtdb
