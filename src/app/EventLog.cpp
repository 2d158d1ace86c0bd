/*
 * Formats one trace event as a line of text: a padded head with time and kind, then a body whose
 * layout depends on the kind. Most missing fields fall back to defaults.
 */
#include "app/EventLog.h"

#include <cstdio>

namespace glimora::app {

std::string formatEvent(const nlohmann::json& e) {
  char head[48];
  // Time 1.5 and kind "scene" give "    1.500 s  scene     ". snprintf cuts an overlong kind to
  // fit the buffer.
  std::snprintf(head, sizeof head, "%9.3f s  %-10s", e.value("t", 0.0),
                e.value("k", std::string("?")).c_str());
  std::string kind = e.value("k", std::string());
  std::string body;
  // A log event without text falls through to the JSON form below.
  if (kind == "log" && e.contains("text")) {
    body = e["text"].get<std::string>();
  } else if (kind == "scene") {
    body = e.value("op", std::string("loaded")) + " " + e.value("name", std::string()) +
           " (build index " + std::to_string(e.value("index", -1)) + ")";
  } else if (kind == "object") {
    body = e.value("op", std::string()) + " " + e.value("path", std::string());
  } else if (kind == "sound") {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", e.value("at", 0.0));
    body = e.value("op", std::string()) + " " + e.value("clip", std::string()) + " at " + at +
           " s of the audio clock (" + e.value("source", std::string()) + ")";
  } else if (kind == "prefs") {
    // A null key stands for the whole store. dump() leaves quotes around string values.
    body = (e["key"].is_null() ? std::string("(all)") : e["key"].get<std::string>()) + " = " +
           e["value"].dump();
  } else {
    // Everything but the common fields, as compact JSON.
    nlohmann::json rest = e;
    rest.erase("t");
    rest.erase("f");
    rest.erase("k");
    body = rest.dump();
  }
  return head + body;
}

}  // namespace glimora::app
