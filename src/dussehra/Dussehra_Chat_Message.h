// One greeting posted to the Dussehra chat of a geohash cell: who sent it and what it says.
//
// A plain value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "platform/cloud/Json.h"

namespace glimora {

struct Dussehra_Chat_Message {
  std::string user_profile_pic;  // web address of the sender's picture; may be empty
  std::string user_display_name;
  std::string user_message;

  // The three fields, in declaration order.
  std::string toJson() const {
    OrderedJson j;
    j["user_profile_pic"] = user_profile_pic;
    j["user_display_name"] = user_display_name;
    j["user_message"] = user_message;
    return j.dump();
  }

  // Absent or null fields read as empty text; a field of another type, text that is not JSON
  // or a value that is not an object is refused: nullopt, and `whyNot` (if given) says why.
  static std::optional<Dussehra_Chat_Message> fromJson(std::string_view text,
                                                       std::string* whyNot = nullptr) {
    auto refuse = [&](std::string why) -> std::optional<Dussehra_Chat_Message> {
      if (whyNot) *whyNot = std::move(why);
      return std::nullopt;
    };
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return refuse("a chat message must be a JSON object");
    Dussehra_Chat_Message m;
    for (auto [field, out] : {std::pair{"user_profile_pic", &m.user_profile_pic},
                              std::pair{"user_display_name", &m.user_display_name},
                              std::pair{"user_message", &m.user_message}}) {
      auto it = j.find(field);
      if (it == j.end() || it->is_null()) continue;
      if (!it->is_string())
        return refuse(std::string("chat message: \"") + field + "\" must be text");
      *out = it->get<std::string>();
    }
    return m;
  }

  bool operator==(const Dussehra_Chat_Message&) const = default;
};

}  // namespace glimora
