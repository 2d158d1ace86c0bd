// Indexes: declared per path pattern ("fireworks_geo_fire/$cell" -> "g"), kept for every
// node matching the pattern, so orderByChild(key) range queries there visit only the
// children they return instead of all of them.
//
// Not thread-safe: each ChildIndex belongs to a Database and is used under its lock.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "rtdb/Node.h"
#include "rtdb/Ordering.h"
#include "rtdb/Path.h"
#include "rtdb/Status.h"

namespace glimora::rtdb {

// One declaration: the nodes it covers and the child key their children are ranked by.
struct IndexDeclaration {
  // Pattern keys; one starting with "$" matches any key.
  std::vector<std::string> pattern;
  Path childPath;

  bool matches(const Path& path) const;
  // True when some path matching the pattern starts with `prefix`.
  bool mayMatchBelow(const Path& prefix) const;
  std::string describe() const;
};

// Parses {"pattern": "key", "pattern2": ["k1", "k2"]}; errors name the entry at fault.
Result<std::vector<IndexDeclaration>> parseIndexes(const nlohmann::json& declarations);

// The children of one node ranked by one child key. Each entry holds the child itself, so a
// query reads no more than it returns; the database refreshes an entry whenever its child
// node is replaced.
class ChildIndex {
 public:
  explicit ChildIndex(Path childPath) : childPath_(std::move(childPath)) {}

  // Rebuilds from all children of `node`.
  void build(const NodePtr& node);
  // Moves `key` from its old rank (if it was present) to its new one with its current node
  // (if it is present now).
  void update(const std::string& key, const std::optional<OrderValue>& before,
              const std::optional<OrderValue>& after, const NodePtr& child);
  // The children the query keeps, in query order. REQUIRES: params.orderBy == Child with this
  // index's child path.
  std::vector<RankedChild> query(const QueryParams& params) const;

  std::size_t size() const { return entries_.size(); }
  const Path& childPath() const { return childPath_; }

 private:
  struct Entry {
    OrderValue value;
    std::string key;
    mutable NodePtr node;  // not part of the order
  };
  struct Probe {
    const OrderValue* value;
    const std::string* key;  // null: before (side < 0) or after (side > 0) all keys
    int side;
  };
  struct Less {
    using is_transparent = void;
    static int cmp(const Entry& e, const Probe& p);
    bool operator()(const Entry& a, const Entry& b) const;
    bool operator()(const Entry& e, const Probe& p) const { return cmp(e, p) < 0; }
    bool operator()(const Probe& p, const Entry& e) const { return cmp(e, p) > 0; }
  };

  Path childPath_;
  std::set<Entry, Less> entries_;
};

}  // namespace glimora::rtdb
