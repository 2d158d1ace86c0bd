// Query bounds as `glimora db query --start-at/--end-at` reads them: text that is JSON is a
// value, other text a string. Bounds that are accepted order consistently and select from a
// small tree without fault.
#include "platform/engine/JsonText.h"
#include "rtdb/Node.h"
#include "rtdb/Ordering.h"
#include "support/FuzzSupport.h"

using namespace glimora;

namespace {

nlohmann::json boundOf(std::string_view text) {
  auto parsed = engine::parseJsonText(text);
  return parsed ? *parsed : nlohmann::json(std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const std::size_t cut = input.find('\n');
  const std::string_view first = input.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  auto start = rtdb::OrderValue::fromJson(boundOf(first));
  auto end = rtdb::OrderValue::fromJson(boundOf(second));
  if (start && end) {
    int se = rtdb::compare(*start, *end), es = rtdb::compare(*end, *start);
    if ((se < 0) != (es > 0)) fuzz::fail("bound order is not antisymmetric");
  }
  static const rtdb::NodePtr tree = *rtdb::parseJson(
      R"({"a": {"g": "ttnf", "n": 1}, "b": {"g": "ttng", "n": 2.5}, "c": {"g": true},
          "d": {"g": null}, "5": {"g": "ttnf0"}, "e": {"n": {"x": 1}}})",
      *rtdb::Path::parse("t"), 0);
  for (const char* child : {"g", "n"}) {
    rtdb::QueryParams params;
    params.orderBy = rtdb::OrderBy::Child;
    params.childPath = *rtdb::Path::parse(child);
    if (start) params.start = rtdb::Bound{*start, std::nullopt};
    if (end) params.end = rtdb::Bound{*end, std::nullopt};
    auto rows = rtdb::scanQuery(tree, params);
    for (const auto& row : rows) {
      if (!rtdb::inRange(params, rtdb::rankOf(params, *row.node), row.key))
        fuzz::fail("a row outside the bounds was selected");
    }
  }
  return 0;
}
