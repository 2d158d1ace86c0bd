/*
 * Converts a player record to JSON text and back, with strict type checks on the way in. Writing
 * keeps the order in which the fields are assigned. Reading parses the text, then fills a fresh
 * User through two small helpers that share one problem text; once that is set the remaining
 * fields are skipped, and the half-filled User is dropped in favour of nullopt and the reason.
 */
#include "economy/User.h"

#include <cmath>
#include "platform/cloud/Json.h"

namespace glimora {
namespace {

// Whole numbers the database keeps exactly (it stores numbers as doubles).
constexpr double MAX_EXACT = 9007199254740992.0;  // 2^53

std::string shown(const Json& v) {
  std::string text = v.dump();
  return text.size() > 60 ? text.substr(0, 60) + "…" : text;
}

}  // namespace

std::string User::toJson() const {
  OrderedJson j;
  j["email"] = email;
  j["id"] = id;
  j["userImageUrl"] = userImageUrl;
  j["deviceId"] = deviceId;
  j["name"] = name;
  j["number"] = number;
  j["createdAt"] = createdAt;
  j["key"] = key;
  j["coins"] = coins;
  j["score"] = score;
  return j.dump();
}

std::optional<User> User::fromJson(std::string_view text, std::string* whyNot) {
  auto refuse = [&](std::string why) -> std::optional<User> {
    if (whyNot) *whyNot = std::move(why);
    return std::nullopt;
  };
  // With exceptions turned off, bad text gives a discarded value to test for instead of a throw.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return refuse("the user record is not JSON");
  if (!j.is_object()) return refuse("the user record must be an object, not " + shown(j));

  User u;
  std::string problem;
  auto text_ = [&](const char* field, std::string& out) {
    auto it = j.find(field);
    if (it == j.end() || it->is_null() || !problem.empty()) return;
    if (!it->is_string()) {
      problem = std::string("\"") + field + "\" must be text, not " + shown(*it);
      return;
    }
    out = it->get<std::string>();
  };
  auto count = [&](const char* field, std::int64_t& out) {
    auto it = j.find(field);
    if (it == j.end() || it->is_null() || !problem.empty()) return;
    if (!it->is_number()) {
      problem = std::string("\"") + field + "\" must be a whole number, not " + shown(*it);
      return;
    }
    // Every whole number up to 2^53 converts to a double exactly.
    double d = it->get<double>();
    // The value decides, not the way the number was written: 250 and 250.0 both give 250, while
    // 2.5 is refused. The finite and range tests come before the cast, because casting a double
    // that does not fit an int64 is undefined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= MAX_EXACT) {
      out = static_cast<std::int64_t>(d);
      return;
    }
    problem =
        std::string("\"") + field + "\" must be a whole number within ±2^53, not " + shown(*it);
  };
  text_("email", u.email);
  text_("id", u.id);
  text_("userImageUrl", u.userImageUrl);
  text_("deviceId", u.deviceId);
  text_("name", u.name);
  text_("number", u.number);
  count("createdAt", u.createdAt);
  text_("key", u.key);
  count("coins", u.coins);
  count("score", u.score);
  if (!problem.empty()) return refuse("user record: " + problem);
  return u;
}

}  // namespace glimora
