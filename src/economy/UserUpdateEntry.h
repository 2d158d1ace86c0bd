// The write form of a user record: the same ten values, in the order a whole-record update
// lists them.
//
// A plain value type.
#pragma once

#include <cstdint>
#include <string>
#include "platform/cloud/Json.h"

namespace glimora {

struct UserUpdateEntry {
  std::int64_t coins = 0;
  std::int64_t createdAt = 0;
  std::string deviceId;
  std::string email;
  std::string id;
  std::string key;
  std::string name;
  std::string number;
  std::int64_t score = 0;
  std::string userImageUrl;

  UserUpdateEntry(std::int64_t coins, std::int64_t createdAt, std::string deviceId,
                  std::string email, std::string id, std::string key, std::string name,
                  std::string number, std::int64_t score, std::string userImageUrl)
      : coins(coins),
        createdAt(createdAt),
        deviceId(std::move(deviceId)),
        email(std::move(email)),
        id(std::move(id)),
        key(std::move(key)),
        name(std::move(name)),
        number(std::move(number)),
        score(score),
        userImageUrl(std::move(userImageUrl)) {}

  // An object with exactly the ten field names as keys: the three counts as 64-bit integers,
  // the rest as texts.
  Json ToDictionary() const {
    return {{"coins", coins},
            {"createdAt", createdAt},
            {"deviceId", deviceId},
            {"email", email},
            {"id", id},
            {"key", key},
            {"name", name},
            {"number", number},
            {"score", score},
            {"userImageUrl", userImageUrl}};
  }
};

}  // namespace glimora
