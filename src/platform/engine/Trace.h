// The trace: a JSON Lines record of everything observable (scene loads, logs, objects,
// preferences, and the kinds the other subsystems add). Used for replay, QA and support.
//
// Every event carries "t" (scene seconds), "f" (frame) and "k" (kind), then its own fields.
// Sinks receive events in emission order on the thread that emitted them (the main thread).
// With no sink attached, emitting costs one check.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace glimora::engine {

class Trace {
 public:
  using Sink = std::function<void(const nlohmann::json& event)>;

  // Adds a sink; returns an id for `removeSink`.
  static int addSink(Sink sink);
  static void removeSink(int id);
  static void clearSinks();
  static bool active();

  // Emits an event of `kind` with the given fields (an object, or null for none).
  static void emit(std::string_view kind, nlohmann::json fields = nlohmann::json::object());
};

}  // namespace glimora::engine
