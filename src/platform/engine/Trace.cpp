#include "platform/engine/Trace.h"

#include <cmath>
#include <vector>

#include "platform/engine/Time.h"

namespace glimora::engine {
namespace {

struct SinkEntry {
  int id;
  Trace::Sink sink;
};

std::vector<SinkEntry>& sinks() {
  static std::vector<SinkEntry> s;
  return s;
}

int nextId = 1;

}  // namespace

int Trace::addSink(Sink sink) {
  sinks().push_back({nextId, std::move(sink)});
  return nextId++;
}

void Trace::removeSink(int id) {
  std::erase_if(sinks(), [id](const SinkEntry& e) { return e.id == id; });
}

void Trace::clearSinks() {
  sinks().clear();
}

bool Trace::active() {
  return !sinks().empty();
}

void Trace::emit(std::string_view kind, nlohmann::json fields) {
  if (sinks().empty()) return;
  nlohmann::json event = nlohmann::json::object();
  // Microsecond rounding keeps the text readable; the frame number is exact.
  event["t"] = std::round(Time::time() * 1e6) / 1e6;
  event["f"] = Time::frameCount();
  event["k"] = std::string(kind);
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items())
      event[key] = std::move(value);
  }
  // A sink may add or remove sinks; walk a copy.
  auto current = sinks();
  for (auto& entry : current)
    entry.sink(event);
}

}  // namespace glimora::engine
