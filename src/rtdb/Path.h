// Paths: where a node sits in the tree, as a list of keys from the root.
//
// Text form: keys joined with "/" ("users/u1/name"); the root is "". Leading, trailing and
// repeated slashes are ignored when parsing, as every client does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rtdb/Status.h"

namespace glimora::rtdb {

// Deepest a node may sit (path keys plus nesting inside a written value).
inline constexpr std::size_t MAX_DEPTH = 32;

class Path {
 public:
  Path() = default;  // the root

  // Keys joined with '/', with one '/' allowed before the first and after the last ("" and "/"
  // are the root). Ok, or an error naming the offending key.
  static Result<Path> parse(std::string_view text);

  std::size_t size() const { return keys_.size(); }
  bool isRoot() const { return keys_.empty(); }
  const std::string& operator[](std::size_t i) const { return keys_[i]; }
  const std::vector<std::string>& keys() const { return keys_; }
  // The last key; "" for the root.
  std::string_view back() const { return keys_.empty() ? std::string_view() : keys_.back(); }

  // REQUIRES: `key` is valid (validateKey).
  Path child(std::string key) const;
  // `relative` parsed and appended; fails on an invalid key or a path too deep.
  Result<Path> child(std::string_view relative) const;
  Path concat(const Path& relative) const;
  // REQUIRES: !isRoot().
  Path parent() const;
  // The first `n` keys. REQUIRES: n <= size().
  Path prefix(std::size_t n) const;
  // The keys after the first `n`. REQUIRES: n <= size().
  Path suffix(std::size_t n) const;

  // True when this path is `other` or one of its ancestors.
  bool contains(const Path& other) const;
  bool overlaps(const Path& other) const { return contains(other) || other.contains(*this); }

  std::string toString() const;

  bool operator==(const Path& other) const = default;

 private:
  std::vector<std::string> keys_;
};

}  // namespace glimora::rtdb
