// Nodes: the values of the tree.
//
// A node is a leaf (boolean, number, string) or an object with at least one child; either may
// carry a priority. "No value" is a null NodePtr: an empty object does not exist, arrays are
// objects keyed "0", "1", …, and numbers are IEEE doubles (whole numbers print without a
// fraction).
//
// Sharing: nodes are held by shared pointers to const. A node nobody else holds (use_count 1)
// may be changed in place by its single owner; a node that is shared is never changed again,
// so a snapshot holding a node sees it frozen. The database relies on this to hand out
// snapshots without copying: it copies a shared node before it changes it.
//
// Thread safety: a shared node may be read from any thread at once; changing one needs the
// single-owner condition above.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rtdb/JsonText.h"
#include "rtdb/Key.h"
#include "rtdb/Path.h"
#include "rtdb/Status.h"

namespace glimora::rtdb {

class Node;
using NodePtr = std::shared_ptr<const Node>;
using Priority = std::variant<double, std::string>;

enum class Kind : std::uint8_t { Bool, Number, String, Object };

class Node {
 public:
  using Children = std::map<std::string, NodePtr, KeyLess>;

  static std::shared_ptr<Node> makeBool(bool v);
  static std::shared_ptr<Node> makeNumber(double v);
  static std::shared_ptr<Node> makeString(std::string v);
  // An object with no children yet; the caller adds at least one before sharing it.
  static std::shared_ptr<Node> makeObject();

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isObject() const { return kind() == Kind::Object; }
  // REQUIRES: the matching kind.
  bool asBool() const { return std::get<0>(value_); }
  double asNumber() const { return std::get<1>(value_); }
  const std::string& asString() const { return std::get<2>(value_); }

  // Children in key order; empty for a leaf.
  const Children& children() const;
  std::size_t childCount() const { return isObject() ? std::get<3>(value_).size() : 0; }
  // The child at `key`, null when absent.
  NodePtr child(std::string_view key) const;

  // Null when the node has no priority.
  const Priority* priority() const { return priority_.get(); }

  // --- Changes. REQUIRES: nobody else holds this node (see the header comment).
  // REQUIRES: isObject().
  Children& mutableChildren() { return std::get<3>(value_); }
  void setPriority(std::optional<Priority> priority);
  // A copy of this node sharing its children (they stay frozen until copied themselves).
  std::shared_ptr<Node> clone() const;

 private:
  std::variant<bool, double, std::string, Children> value_;
  std::unique_ptr<Priority> priority_;
};

// --- Conversions at the edges.

// Converts a JSON value written at `at` into a node. Accepts the export form (".value" and
// ".priority" entries) and the server timestamp {".sv": "timestamp"}, replaced by `nowMs`.
// Fails, naming the place, on an invalid key, a non-finite number, invalid UTF-8, an
// unsupported ".sv", a bad ".priority", or nesting deeper than MAX_DEPTH counting `at`.
Result<NodePtr> fromJson(const nlohmann::json& value, const Path& at, double nowMs);
// Parses JSON text first, bounded in depth and in `maxBytes` before the value is built
// (see JsonText.h); "invalid JSON: …" on a syntax error.
Result<NodePtr> parseJson(std::string_view text, const Path& at, double nowMs,
                          std::size_t maxBytes = DEFAULT_MAX_VALUE_BYTES);

// Plain value (no priorities); null for a null node.
nlohmann::json toJson(const NodePtr& node);
// Export form: priorities as ".priority" (leaves with one become {".value", ".priority"}).
nlohmann::json toExportJson(const NodePtr& node);
// Compact JSON text with children in key order ("null" for a null node).
std::string toJsonText(const NodePtr& node, bool withPriorities = false);
// Bytes of toJsonText(node, true), computed without building the text.
std::size_t jsonSize(const NodePtr& node);

Result<std::optional<Priority>> priorityFromJson(const nlohmann::json& value);
nlohmann::json priorityToJson(const Priority* priority);

// Deep equality, priorities included.
bool equals(const NodePtr& a, const NodePtr& b);

// The node at `path` below `root` (null when absent), starting at key index `from`.
NodePtr lookup(const NodePtr& root, const Path& path, std::size_t from = 0);

// `root` with the node at `path` replaced by `value` (null removes it, and ancestors left
// empty go too). `root` itself is not changed.
NodePtr replaced(const NodePtr& root, const Path& path, const NodePtr& value, std::size_t from = 0);

// `node` with its priority replaced. A null node takes no priority.
NodePtr withPriority(const NodePtr& node, std::optional<Priority> priority);

}  // namespace glimora::rtdb
