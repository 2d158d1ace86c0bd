/*
 * Gives read access to a subtree of database values together with the path it belongs to. Children
 * made by children() share one parent path and append their own key only when path() is called, so
 * listing many of them builds no path for each. A null node stands for no value.
 */
#include "platform/cloud/DataSnapshot.h"

#include <algorithm>

#include "platform/cloud/Database.h"
#include "platform/cloud/DatabaseReference.h"

namespace glimora::cloud {

DataSnapshot::DataSnapshot(std::shared_ptr<Database> db, rtdb::Path path, rtdb::Snapshot snapshot)
    : db_(std::move(db)),
      path_(std::make_shared<const rtdb::Path>(std::move(path))),
      snapshot_(std::move(snapshot)) {}

// With Place::Child, `path` is the parent's path and the snapshot's key completes it; the two must
// be passed together.
DataSnapshot::DataSnapshot(std::shared_ptr<Database> db, std::shared_ptr<const rtdb::Path> path,
                           rtdb::Snapshot snapshot, Place place)
    : db_(std::move(db)),
      path_(std::move(path)),
      isChild_(place == Place::Child),
      snapshot_(std::move(snapshot)) {}

rtdb::Path DataSnapshot::path() const {
  if (!path_) return {};
  return isChild_ ? path_->child(snapshot_.key) : *path_;
}

std::size_t DataSnapshot::childrenCount() const {
  // A query's order decides the count as well as the listing, so this agrees with the size of
  // children().
  if (snapshot_.order) return snapshot_.order->size();
  return snapshot_.node ? snapshot_.node->childCount() : 0;
}

std::vector<DataSnapshot> DataSnapshot::children() const {
  std::vector<DataSnapshot> out;
  if (!snapshot_.node) return out;
  // A child holds only its parent's path, so its full path is built once here and shared by its
  // own children: for c listed under a/b, that is a/b/c. Otherwise the existing path is reused.
  auto here = isChild_ || !path_ ? std::make_shared<const rtdb::Path>(path()) : path_;
  if (snapshot_.order) {
    out.reserve(snapshot_.order->size());
    for (const auto& key : *snapshot_.order) {
      // The null order means the child lists its own children as its node stores them, not in this
      // query's order.
      out.emplace_back(db_, here, rtdb::Snapshot{key, snapshot_.node->child(key), nullptr},
                       Place::Child);
    }
    return out;
  }
  out.reserve(snapshot_.node->childCount());
  for (const auto& [key, child] : snapshot_.node->children()) {
    out.emplace_back(db_, here, rtdb::Snapshot{key, child, nullptr}, Place::Child);
  }
  return out;
}

DataSnapshot DataSnapshot::child(std::string_view path) const {
  auto rel = rtdb::Path::parse(path);
  // An unparsable path gives an empty snapshot, and the root path gives this one with its query
  // order intact.
  if (!rel) return {};
  if (rel->isRoot()) return *this;
  return DataSnapshot(
      db_, this->path().concat(*rel),
      rtdb::Snapshot{std::string(rel->back()), rtdb::lookup(snapshot_.node, *rel), nullptr});
}

// Walks the nodes straight from the text, without building a Path or intermediate snapshots. An
// empty path reads this node itself, and "a//b" equals "a/b".
std::optional<double> DataSnapshot::numberAt(std::string_view path) const {
  const rtdb::Node* node = snapshot_.node.get();
  std::size_t from = 0;
  while (node && from <= path.size()) {
    // At the last segment find returns npos, which min turns into the text's end. For "a/b" the
    // segments start at 0 and 2, then `from` becomes 4, past the size of 3, and the loop stops.
    std::size_t end = std::min(path.find('/', from), path.size());
    std::string_view key = path.substr(from, end - from);
    // Empty segments are ignored, as in every path.
    if (!key.empty()) {
      if (!node->isObject()) return std::nullopt;
      const auto& children = node->children();
      if (children.size() <= 8) {
        // An entry's few children: equal keys are found faster than ordered ones.
        const rtdb::Node* found = nullptr;
        for (const auto& [k, child] : children) {
          if (k == key) {
            found = child.get();
            break;
          }
        }
        node = found;
      } else {
        auto it = children.find(key);
        node = it == children.end() ? nullptr : it->second.get();
      }
    }
    from = end + 1;
  }
  // A missing node and one of another kind both give nullopt; text such as "5" is not converted.
  if (!node || node->kind() != rtdb::Kind::Number) return std::nullopt;
  return node->asNumber();
}

nlohmann::json DataSnapshot::value() const {
  return rtdb::toJson(snapshot_.node);
}

std::string DataSnapshot::getRawJsonValue() const {
  return rtdb::toJsonText(snapshot_.node);
}

nlohmann::json DataSnapshot::priority() const {
  return rtdb::priorityToJson(snapshot_.node ? snapshot_.node->priority() : nullptr);
}

nlohmann::json DataSnapshot::exportValue() const {
  return rtdb::toExportJson(snapshot_.node);
}

DatabaseReference DataSnapshot::reference() const {
  return DatabaseReference(db_, path());
}

}  // namespace glimora::cloud
