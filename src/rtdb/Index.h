// Indexes: declared per path pattern ("fireworks_geo_fire/$cell" -> "g"), kept for every
// node matching the pattern, so orderByChild(key) range queries there visit only the
// children they return instead of all of them.
//
// Not thread-safe: each ChildIndex belongs to a Database and is used under its lock.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
//
// Layout: the entries sit in rank order in a run of blocks of at most BLOCK_ENTRIES each, and
// a short key (a push key) sits inside its entry. A range is two binary searches and a walk
// over contiguous memory; a write moves at most one block's entries (and, when a block
// splits or empties, the block list).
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

  std::size_t size() const { return size_; }
  const Path& childPath() const { return childPath_; }

  static constexpr std::size_t BLOCK_ENTRIES = 128;

 private:
  // A key, kept inside the entry when it is short.
  class EntryKey {
   public:
    explicit EntryKey(std::string_view key);
    std::string_view view() const {
      return short_ <= SHORT ? std::string_view(inline_, short_) : std::string_view(long_);
    }

   private:
    static constexpr std::uint8_t SHORT = 23;
    char inline_[SHORT];
    std::uint8_t short_;  // the length when inline; SHORT + 1 when the key is in `long_`
    std::string long_;
  };
  struct Entry {
    OrderValue value;
    EntryKey key;
    NodePtr node;
  };
  struct Probe {
    const OrderValue* value;
    std::string_view key;
    int side;  // 0: compare `key`; < 0: before all keys; > 0: after all keys
  };
  // A place in the blocks: `block == blocks_.size()` is the end.
  struct Pos {
    std::size_t block = 0, at = 0;
    auto operator<=>(const Pos&) const = default;
  };
  static int cmp(const Entry& e, const Probe& p);
  // The first entry not before `p` (lower), or the first after it (upper).
  Pos lowerBound(const Probe& p) const;
  Pos upperBound(const Probe& p) const;
  Pos end() const { return {blocks_.size(), 0}; }
  const Entry& at(Pos pos) const { return blocks_[pos.block][pos.at]; }
  void next(Pos& pos) const;
  void prev(Pos& pos) const;
  void insertAt(Pos pos, Entry entry);
  void eraseAt(Pos pos);

  Path childPath_;
  // Every block non-empty; each block's entries rank before the next block's.
  std::vector<std::vector<Entry>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace glimora::rtdb
