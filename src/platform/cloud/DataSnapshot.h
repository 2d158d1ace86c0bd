// DataSnapshot: the data at one place of the database at one moment, as a listener, a read or
// a transaction delivers it. Immutable and cheap to copy; it never changes when the database
// does. Holds its database handle (for `reference`), so it may outlive the listener that
// delivered it. Reading it is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtdb/Database.h"

namespace glimora::cloud {

class Database;
class DatabaseReference;

class DataSnapshot {
 public:
  DataSnapshot() = default;  // nothing, nowhere
  DataSnapshot(std::shared_ptr<Database> db, rtdb::Path path, rtdb::Snapshot snapshot);
  // The same with a path shared by many snapshots: `At` the path itself (every delivery of one
  // listener), or the `Child` snapshot.key below it (the children of one delivery), whose own
  // path is only spelled out when it is asked for.
  enum class Place : std::uint8_t { At, Child };
  DataSnapshot(std::shared_ptr<Database> db, std::shared_ptr<const rtdb::Path> path,
               rtdb::Snapshot snapshot, Place place);

  // The last key of its path ("" for the root).
  const std::string& key() const { return snapshot_.key; }
  bool exists() const { return snapshot_.node != nullptr; }
  bool hasChildren() const { return childrenCount() > 0; }
  std::size_t childrenCount() const;
  bool hasChild(std::string_view path) const { return child(path).exists(); }
  // Children in order: the query's order for a query result, key order otherwise.
  std::vector<DataSnapshot> children() const;
  // The data at a relative path ("a/b"); an absent snapshot when nothing is there or the path
  // is invalid.
  DataSnapshot child(std::string_view path) const;

  // The number at a relative path ("l/0"), read in place without building snapshots or JSON;
  // nothing when absent, not a number or the path is invalid.
  std::optional<double> numberAt(std::string_view path) const;

  // The value as JSON (null when absent); arrays come back as objects keyed "0", "1", ….
  nlohmann::json value() const;
  // The value as compact JSON text, children in key order ("null" when absent).
  std::string getRawJsonValue() const;
  // null, a number or a string.
  nlohmann::json priority() const;
  // The value with priorities as ".priority" entries.
  nlohmann::json exportValue() const;

  DatabaseReference reference() const;
  const rtdb::NodePtr& node() const { return snapshot_.node; }
  // For a child an ordered query reports as added, changed or moved: the value the query
  // ranks it by (for orderByChild the value at the child path, read from this same data),
  // without reading the node again. Null for every other snapshot.
  const rtdb::OrderValue& rankValue() const { return snapshot_.rank; }
  // Where it was read.
  rtdb::Path path() const;

 private:
  std::shared_ptr<Database> db_;
  // The snapshot's path, or its parent's when `isChild_` (then the path ends in the key).
  std::shared_ptr<const rtdb::Path> path_;
  bool isChild_ = false;
  rtdb::Snapshot snapshot_;
};

}  // namespace glimora::cloud
