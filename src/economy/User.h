// The player's user record: what the cloud keeps under user_data/<id>/<key> and the
// preferences store keeps under "user_data", with the same field names in the same order.
//
// A plain value type; any thread may hold one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimora {

struct User {
  std::string email;
  // The device identifier until sign-in, then the authentication service's user id.
  std::string id;
  std::string userImageUrl;
  std::string deviceId;  // always equal to `id`
  std::string name;
  std::string number;
  std::int64_t createdAt = 0;  // Unix milliseconds of the cloud record's creation
  // The record's push key in the cloud; empty until the record exists there.
  std::string key;
  std::int64_t coins = 0;
  std::int64_t score = 0;

  // Compact JSON text with the fields in declaration order.
  std::string toJson() const;

  // Reads a record. Absent and null fields keep their defaults; anything else of the wrong
  // type (a text where a number belongs, a fractional or unsafe-sized coin count), text that
  // is not JSON, or a value that is not an object is refused: nullopt, and `whyNot` (if
  // given) says what was wrong.
  static std::optional<User> fromJson(std::string_view text, std::string* whyNot = nullptr);

  bool operator==(const User&) const = default;
};

}  // namespace glimora
