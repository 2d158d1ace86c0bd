/*
 * Turns index declarations from JSON into path patterns, and keeps one node's children sorted by
 * rank and then key so that range queries can binary-search them. build sorts all children once;
 * after that, update moves single entries through lowerBound, insertAt and eraseAt. query turns
 * its bounds into two positions and walks the entries between them. The searches and walks rely on
 * no block being empty and on entries staying sorted across blocks, so insertAt and eraseAt must
 * keep both true. A position goes stale as soon as an entry is inserted or erased.
 */
#include "rtdb/Index.h"

#include <algorithm>

#include "rtdb/JsonText.h"

namespace glimora::rtdb {

// Pattern and path must have the same length: "a/$x" matches "a/b" but neither "a" nor "a/b/c".
bool IndexDeclaration::matches(const Path& path) const {
  if (path.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i][0] != '$' && pattern[i] != path[i]) return false;
  }
  return true;
}

// Only the keys of `prefix` are compared, so a prefix as long as the pattern passes when it
// matches, and the root prefix passes for every pattern.
bool IndexDeclaration::mayMatchBelow(const Path& prefix) const {
  if (prefix.size() > pattern.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (pattern[i][0] != '$' && pattern[i] != prefix[i]) return false;
  }
  return true;
}

std::string IndexDeclaration::describe() const {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    out += (i ? "/" : "") + pattern[i];
  return "\"" + out + "\" by \"" + childPath.toString() + "\"";
}

// Null yields an empty list. A pattern with several child keys yields one declaration for each,
// and the first bad entry fails the whole parse.
Result<std::vector<IndexDeclaration>> parseIndexes(const nlohmann::json& declarations) {
  std::vector<IndexDeclaration> out;
  if (declarations.is_null()) return out;
  if (!declarations.is_object()) {
    return Error{"database indexes must be an object of \"path/$wildcard\": \"child key\" entries"};
  }
  for (auto& [pattern, keys] : declarations.items()) {
    IndexDeclaration decl;
    std::size_t i = 0;
    // `<=` is fine here: after the last key `i` becomes size + 1, which ends the loop. Empty
    // pieces are skipped, so "a//$b/" gives "a" and "$b", and an empty pattern gives no keys and
    // so matches the root.
    while (i <= pattern.size()) {
      std::size_t end = pattern.find('/', i);
      if (end == std::string::npos) end = pattern.size();
      std::string key = pattern.substr(i, end - i);
      i = end + 1;
      if (key.empty()) continue;
      // A wildcard's name is validated without its "$"; a lone "$" is refused.
      Status s = key[0] == '$' ? (key.size() > 1 ? validateKey(key.substr(1))
                                                 : Status(Error{"empty wildcard name"}))
                               : validateKey(key);
      if (!s) return Error{"database index \"" + pattern + "\": " + s.message()};
      decl.pattern.push_back(std::move(key));
    }
    std::vector<nlohmann::json> list;
    if (keys.is_string()) {
      list.push_back(keys);
    } else if (keys.is_array()) {
      list.assign(keys.begin(), keys.end());
    }
    // Reached with an empty list for an empty array as well as for a value that is neither text
    // nor an array.
    if (list.empty()) {
      return Error{"database index \"" + pattern +
                   "\": give a child key or a list of child keys, not " + describeJson(keys)};
    }
    for (const auto& k : list) {
      if (!k.is_string()) {
        return Error{"database index \"" + pattern + "\": child key " + describeJson(k) +
                     " is not text"};
      }
      auto child = Path::parse(k.get<std::string>());
      if (!child) return Error{"database index \"" + pattern + "\": " + child.message()};
      if (child->isRoot()) return Error{"database index \"" + pattern + "\": empty child key"};
      IndexDeclaration s = decl;
      s.childPath = std::move(*child);
      out.push_back(std::move(s));
    }
  }
  return out;
}

// Up to 23 bytes are copied inline without a terminator, so the length in `short_` is what bounds
// the view; 24 there marks a key held in `long_`.
ChildIndex::EntryKey::EntryKey(std::string_view key) {
  if (key.size() <= SHORT) {
    std::copy(key.begin(), key.end(), inline_);
    short_ = static_cast<std::uint8_t>(key.size());
  } else {
    short_ = SHORT + 1;
    long_.assign(key);
  }
}

// Negative when the entry comes before the probe. Keys matter only between equal values; with a
// nonzero `side` the result is never 0, so the probe falls just before or just after all entries
// of its value.
int ChildIndex::cmp(const Entry& e, const Probe& p) {
  if (int c = compare(e.value, *p.value); c != 0) return c;
  if (p.side == 0) return compareKeys(e.key.view(), p.key);
  return p.side < 0 ? 1 : -1;
}

ChildIndex::Pos ChildIndex::lowerBound(const Probe& p) const {
  // The first block whose last entry is not before `p` holds the answer.
  auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                    [&](const auto& b) { return cmp(b.back(), p) < 0; });
  if (block == blocks_.end()) return end();
  // This search always stops inside the block, because the block's last entry is already known not
  // to be before `p`.
  auto it = std::partition_point(block->begin(), block->end(),
                                 [&](const Entry& e) { return cmp(e, p) < 0; });
  return {static_cast<std::size_t>(block - blocks_.begin()),
          static_cast<std::size_t>(it - block->begin())};
}

// Differs from lowerBound in also passing entries equal to the probe, so a range ending at a given
// key includes that key.
ChildIndex::Pos ChildIndex::upperBound(const Probe& p) const {
  auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                    [&](const auto& b) { return cmp(b.back(), p) <= 0; });
  if (block == blocks_.end()) return end();
  auto it = std::partition_point(block->begin(), block->end(),
                                 [&](const Entry& e) { return cmp(e, p) <= 0; });
  return {static_cast<std::size_t>(block - blocks_.begin()),
          static_cast<std::size_t>(it - block->begin())};
}

// Stepping off a block's last entry lands on the start of the next block; after the last block
// that is exactly end(). `pos` must not already be end().
void ChildIndex::next(Pos& pos) const {
  if (++pos.at == blocks_[pos.block].size()) pos = {pos.block + 1, 0};
}

// Works from end() too, stepping back into the last block. Must not be called on the very first
// entry, where the block number would wrap.
void ChildIndex::prev(Pos& pos) const {
  if (pos.at == 0) {
    --pos.block;
    pos.at = blocks_[pos.block].size();
  }
  --pos.at;
}

void ChildIndex::insertAt(Pos pos, Entry entry) {
  ++size_;
  if (blocks_.empty()) {
    blocks_.emplace_back().reserve(BLOCK_ENTRIES);
    blocks_.back().push_back(std::move(entry));
    return;
  }
  // end() names no block, so an entry that ranks after all others is appended to the last one.
  if (pos.block == blocks_.size()) pos = {blocks_.size() - 1, blocks_.back().size()};
  auto& block = blocks_[pos.block];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(pos.at), std::move(entry));
  if (block.size() <= BLOCK_ENTRIES) return;
  // Full: the upper half moves to a new block after it.
  std::vector<Entry> upper;
  upper.reserve(BLOCK_ENTRIES);
  // A block splits at 129 entries: 64 stay and 65 move.
  auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
  upper.assign(std::make_move_iterator(half), std::make_move_iterator(block.end()));
  block.erase(half, block.end());
  // Done last, since growing `blocks_` can invalidate the `block` reference used above.
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(pos.block + 1), std::move(upper));
}

// An emptied block is removed at once because the searches read the last entry of the blocks they
// probe.
void ChildIndex::eraseAt(Pos pos) {
  --size_;
  auto& block = blocks_[pos.block];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(pos.at));
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(pos.block));
}

void ChildIndex::build(const NodePtr& node) {
  blocks_.clear();
  size_ = 0;
  if (!node) return;
  QueryParams params;
  params.orderBy = OrderBy::Child;
  params.childPath = childPath_;
  std::vector<Entry> all;
  all.reserve(node->childCount());
  for (const auto& [key, child] : node->children())
    all.push_back({rankOf(params, *child), EntryKey(key), child});
  // The children come in key order, so equal values stay in key order.
  std::stable_sort(all.begin(), all.end(),
                   [](const Entry& a, const Entry& b) { return compare(a.value, b.value) < 0; });
  // Blocks start three quarters full, so the first writes into them do not split them.
  const std::size_t fill = BLOCK_ENTRIES * 3 / 4;
  // With `fill` at 96, 200 children make blocks of 96, 96 and 8.
  for (std::size_t i = 0; i < all.size(); i += fill) {
    auto& block = blocks_.emplace_back();
    block.reserve(BLOCK_ENTRIES);
    std::size_t last = std::min(all.size(), i + fill);
    block.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(i)),
                 std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(last)));
  }
  size_ = all.size();
}

// No `before` means an insert, no `after` a removal. `before` must be the rank the entry was
// stored under, because the old entry is searched for by rank and key together.
void ChildIndex::update(const std::string& key, const std::optional<OrderValue>& before,
                        const std::optional<OrderValue>& after, const NodePtr& child) {
  auto find = [&](const OrderValue& value) -> std::optional<Pos> {
    Probe p{&value, key, 0};
    Pos pos = lowerBound(p);
    if (pos == end() || cmp(at(pos), p) != 0) return std::nullopt;
    return pos;
  };
  // With an unchanged rank only the node pointer is swapped and no entries shift. If the entry is
  // not found, the code below inserts it.
  if (before && after && *before == *after) {
    if (auto pos = find(*before)) {
      blocks_[pos->block][pos->at].node = child;
      return;
    }
  }
  // Erasing comes before the search for the new place, since it shifts positions and may drop a
  // block.
  if (before) {
    if (auto pos = find(*before)) eraseAt(*pos);
  }
  if (after) {
    Probe p{&*after, key, 0};
    Pos pos = lowerBound(p);
    // An entry already at this rank and key is refreshed, not duplicated.
    if (pos != end() && cmp(at(pos), p) == 0) {
      blocks_[pos.block][pos.at].node = child;
    } else {
      insertAt(pos, {*after, EntryKey(key), child});
    }
  }
}

namespace {

constexpr int PREFETCH_AHEAD = 16;

// A node made by std::make_shared sits right after its use count (8 bytes before it).
void prefetchNode(const NodePtr& node) {
  // In integers: only the cache is asked for, nothing is dereferenced.
  auto count = reinterpret_cast<std::uintptr_t>(node.get()) - 8;
  // The 1 asks for the cache line with a write in mind. A prefetch does not fault on a bad
  // address, so a null node does no harm here.
  __builtin_prefetch(reinterpret_cast<const void*>(count), 1);
}

}  // namespace

// The result is the half-open range from `first` to `last`, cut by the limit.
std::vector<RankedChild> ChildIndex::query(const QueryParams& params) const {
  std::vector<RankedChild> out;
  Pos first{0, 0};
  Pos last = end();
  if (blocks_.empty()) return out;
  // A bound without a key takes in every child of that value: start and end both at 5 return all
  // children ranked 5. With a key, the range starts or ends at that key, inclusive.
  if (params.start) {
    const auto& key = params.start->key;
    first =
        lowerBound(Probe{&params.start->value, key ? std::string_view(*key) : "", key ? 0 : -1});
  }
  if (params.end) {
    const auto& key = params.end->key;
    last = upperBound(Probe{&params.end->value, key ? std::string_view(*key) : "", key ? 0 : 1});
  }
  // Also protects the walks below, which stop only on meeting the other end and would run past it
  // if the bounds were crossed.
  if (first >= last) return out;  // empty or inverted range
  auto emit = [&](Pos pos) {
    const Entry& e = at(pos);
    out.push_back({std::string(e.key.view()), e.node, e.value});
  };
  // Collects backwards from the end, then reverses: for ranks 1 to 5 and a limit of 2 it takes 5,
  // 4 and returns 4, 5.
  if (params.limitKind == QueryParams::Limit::Last) {
    for (Pos pos = last; pos != first && out.size() < params.limit;) {
      prev(pos);
      emit(pos);
    }
    std::reverse(out.begin(), out.end());
    return out;
  }
  if (params.limitKind == QueryParams::Limit::None) {
    // Most ranges are short: the entries of the first and last block bound the count.
    std::size_t guess = last.block == first.block
                            ? last.at - first.at
                            : blocks_[first.block].size() - first.at + last.at +
                                  (last.block - first.block - 1) * BLOCK_ENTRIES;
    // The guess counts the blocks in between as full, so it can exceed the number of entries there
    // are; hence the cap.
    out.reserve(std::min(guess, size_));
  }
  // Copying an entry's node pointer writes its use count, next to the node, which is rarely
  // in the cache: fetch the counts of the entries a few steps ahead while this one is copied.
  Pos ahead = first;
  for (int i = 0; i < PREFETCH_AHEAD && ahead != last; ++i) {
    prefetchNode(at(ahead).node);
    next(ahead);
  }
  for (Pos pos = first; pos != last; next(pos)) {
    // Tested before emitting, so a limit of 0 returns nothing.
    if (params.limitKind == QueryParams::Limit::First && out.size() >= params.limit) break;
    // `ahead` moves in step with `pos`, keeping its lead of 16 entries until it reaches `last`.
    if (ahead != last) {
      prefetchNode(at(ahead).node);
      next(ahead);
    }
    emit(pos);
  }
  return out;
}

}  // namespace glimora::rtdb
