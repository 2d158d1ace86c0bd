/*
 * Keeps named reset callbacks in one list, duplicates included, and runs them in order on request.
 */
#include "platform/engine/Statics.h"

namespace glimora::engine {
namespace {
struct Entry {
  std::string name;
  std::function<void()> reset;
};
// Built on first use, so registrations made during static initialisation find a live list.
std::vector<Entry>& entries() {
  static std::vector<Entry> e;
  return e;
}
}  // namespace

void Statics::add(std::string name, std::function<void()> reset) {
  entries().push_back({std::move(name), std::move(reset)});
}

void Statics::resetAll() {
  for (auto& e : entries())
    e.reset();
}

std::vector<std::string> Statics::names() {
  std::vector<std::string> out;
  for (auto& e : entries())
    out.push_back(e.name);
  return out;
}

}  // namespace glimora::engine
