/*
 * Converts the effigy list between its JSON text and `RavanaData`. Reading checks size, nesting,
 * syntax and outer shape in that order, and a failure there rejects the whole text. After that a
 * bad entry costs only itself. Coordinates stay text in both directions, so turning them into
 * numbers is left to the caller.
 */
#include "dussehra/RavanaData.h"

#include "platform/cloud/Database.h"
#include "platform/cloud/Json.h"
#include "platform/engine/JsonText.h"

namespace glimora {
namespace {
constexpr std::size_t MAX_TEXT = 1024 * 1024;
constexpr std::size_t MAX_DEPTH = 8;

}  // namespace

bool RavanaData::isValidId(const std::string& id) {
  return cloud::Database::isValidKey(id);
}

std::string RavanaData::toJson() const {
  Json list = Json::array();
  for (const RavanaLoc& e : data)
    list.push_back(Json{{"id", e.id}, {"lat", e.lat}, {"lng", e.lng}});
  return Json{{"data", list}}.dump();
}

RavanaData RavanaData::fromJson(const std::string& text, std::string* error) {
  RavanaData out;
  // Each rejection returns a fresh empty list, so a caller that passes no `error` sees only the
  // emptiness.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return RavanaData{};
  };
  if (text.size() > MAX_TEXT) return fail("the effigy list is longer than 1 MiB");
  // Measured on the raw text, before the parser builds anything from it. A proper list needs just
  // three levels: object, array, entry.
  if (engine::jsonNestingDepth(text, MAX_DEPTH) > MAX_DEPTH)
    return fail("the effigy list nests deeper than 8 levels");
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail("the effigy list is not JSON");
  if (!j.is_object() || !j.contains("data") || !j["data"].is_array())
    return fail("the effigy list must be {\"data\": [{\"id\", \"lat\", \"lng\"}, ...]}");
  for (const Json& e : j["data"]) {
    // The coordinates must be JSON strings: "lat": "12.5" is kept, while "lat": 12.5 drops the
    // entry.
    if (!e.is_object() || !e.contains("id") || !e.contains("lat") || !e.contains("lng") ||
        !e["id"].is_string() || !e["lat"].is_string() || !e["lng"].is_string()) {
      continue;
    }
    out.data.push_back(
        {e["id"].get<std::string>(), e["lat"].get<std::string>(), e["lng"].get<std::string>()});
  }
  // Clears any earlier reason, so an empty `error` means the list was read, even if entries were
  // dropped.
  if (error) error->clear();
  return out;
}

}  // namespace glimora
