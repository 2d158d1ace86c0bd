/*
 * Lets a value be read and edited through handles that share one state, each with its own path
 * relative to the state's root. A write builds a new root and stores it in that state, where the
 * other handles find it. Refused input is recorded as an error instead of thrown.
 */
#include "platform/cloud/MutableData.h"

namespace glimora::cloud {

MutableData::MutableData(rtdb::Path at, rtdb::NodePtr current, double nowMs)
    : state_(std::make_shared<State>(State{std::move(at), std::move(current), nowMs, {}})) {}

// Only the first message is kept; later failures do not replace it.
void MutableData::fail(const std::string& message) const {
  if (state_->error.empty()) state_->error = message;
}

std::string MutableData::key() const {
  if (!rel_.isRoot()) return std::string(rel_.back());
  return std::string(state_->at.back());
}

nlohmann::json MutableData::value() const {
  return rtdb::toJson(here());
}

void MutableData::setValue(const nlohmann::json& value) {
  // Converted against the full path: state at a/b and handle at c give a/b/c.
  auto node = rtdb::fromJson(value, state_->at.concat(rel_), state_->nowMs);
  if (!node) {
    fail(node.message());
    return;
  }
  state_->root = rtdb::replaced(state_->root, rel_, *node);
}

nlohmann::json MutableData::priority() const {
  auto node = here();
  return rtdb::priorityToJson(node ? node->priority() : nullptr);
}

void MutableData::setPriority(const nlohmann::json& priority) {
  auto p = rtdb::priorityFromJson(priority);
  if (!p) {
    fail(p.message());
    return;
  }
  state_->root = rtdb::replaced(state_->root, rel_, rtdb::withPriority(here(), *p));
}

bool MutableData::hasChildren() const {
  return childrenCount() > 0;
}

std::size_t MutableData::childrenCount() const {
  auto node = here();
  return node ? node->childCount() : 0;
}

bool MutableData::hasChild(std::string_view path) const {
  // An invalid path just answers false here, while child() records it as an error.
  auto rel = rtdb::Path::parse(path);
  return rel && rtdb::lookup(here(), *rel) != nullptr;
}

MutableData MutableData::child(std::string_view path) const {
  auto rel = rel_.child(path);
  if (!rel) {
    fail(rel.message());
    // The caller gets this same handle back, with the error already recorded in the shared state.
    return *this;
  }
  return MutableData(state_, *rel);
}

std::vector<MutableData> MutableData::children() const {
  std::vector<MutableData> out;
  if (auto node = here()) {
    for (const auto& [key, child] : node->children())
      out.push_back(MutableData(state_, rel_.child(key)));
  }
  return out;
}

}  // namespace glimora::cloud
