// One ready-made greeting of the Dussehra chat and its price in coins.
//
// A plain value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "platform/cloud/Json.h"

namespace glimora {

struct Dussehra_Message_Template {
  // As read from the template cache this is the JSON form of the text, surrounding double
  // quotes included; readers remove every double-quote character before showing it.
  std::string message;
  std::int32_t coinValue = 0;

  // {"message": ..., "coinValue": ...}, in that order.
  std::string toJson() const {
    OrderedJson j;
    j["message"] = message;
    j["coinValue"] = coinValue;
    return j.dump();
  }

  // A template as the cloud stores it: "message" text and "coinValue" a whole number within
  // the 32-bit range. Anything else is refused: nullopt, and `whyNot` (if given) says why.
  static std::optional<Dussehra_Message_Template> fromJson(std::string_view text,
                                                           std::string* whyNot = nullptr) {
    auto refuse = [&](std::string why) -> std::optional<Dussehra_Message_Template> {
      if (whyNot) *whyNot = std::move(why);
      return std::nullopt;
    };
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return refuse("a message template must be a JSON object");
    auto message = j.find("message");
    if (message == j.end() || !message->is_string()) {
      return refuse("a message template needs \"message\" text");
    }
    auto coins = j.find("coinValue");
    if (coins == j.end() || !coins->is_number_integer() || coins->get<std::int64_t>() < INT32_MIN ||
        coins->get<std::int64_t>() > INT32_MAX) {
      return refuse("a message template needs a whole-number \"coinValue\"");
    }
    return Dussehra_Message_Template{message->get<std::string>(), coins->get<std::int32_t>()};
  }

  bool operator==(const Dussehra_Message_Template&) const = default;
};

}  // namespace glimora
