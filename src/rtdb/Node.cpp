/*
 * Converts JSON into trees of shared nodes and back, and derives changed trees by copying just the
 * nodes along a path. Text is parsed under limits first, then Converter walks the result
 * recursively, dropping nulls and empty containers as it goes. For output, jsonOf builds JSON
 * values while writeNode streams into a sink that either stores the bytes or counts them, so a
 * size and its text come from the same walk. A null NodePtr means "no value" throughout; inside
 * Converter it can also mean failure, which `error` tells apart.
 */
#include "rtdb/Node.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "rtdb/JsonText.h"

namespace glimora::rtdb {
namespace {

// Whole doubles below this bound are exact and fit an int64, so the casts guarded by it lose no
// digits.
constexpr double MAX_SAFE_INTEGER = 9007199254740992.0;  // 2^53

// Lets children() return a reference for a leaf too, so callers can search or iterate without
// testing the kind.
const Node::Children& emptyChildren() {
  static const Node::Children empty;
  return empty;
}

// With `at` printing as a/b and a trail of c, 0 the result is "a/b/c/0", quotes included.
std::string trailText(const Path& at, const std::vector<std::string_view>& trail) {
  std::string out = at.toString();
  for (auto key : trail) {
    if (!out.empty()) out += '/';
    out += key;
  }
  return "\"" + out + "\"";
}

// State of one conversion. `trail` holds the keys below `at` as views, so each key must outlive
// its entry: push before the recursive call, pop right after it. After each recursive call `error`
// has to be checked, since a null result alone may just be an absent value.
struct Converter {
  const Path& at;
  double nowMs;
  std::vector<std::string_view> trail;
  std::optional<Error> error;

  // Builds the place at once, because the trail shrinks as the recursion unwinds. The first error
  // is kept.
  NodePtr fail(std::string what) {
    if (!error) error = Error{what + " at " + trailText(at, trail)};
    return nullptr;
  }

  NodePtr leafOf(const nlohmann::json& j) {
    using T = nlohmann::json::value_t;
    switch (j.type()) {
      case T::boolean:
        return Node::makeBool(j.get<bool>());
      case T::number_integer:
        // Integers beyond 2^53 round to the nearest double: 9007199254740993 becomes
        // 9007199254740992.
        return Node::makeNumber(static_cast<double>(j.get<std::int64_t>()));
      case T::number_unsigned:
        return Node::makeNumber(static_cast<double>(j.get<std::uint64_t>()));
      case T::number_float: {
        double d = j.get<double>();
        if (!std::isfinite(d)) return fail("invalid number " + std::to_string(d) + " (not finite)");
        return Node::makeNumber(d);
      }
      case T::string: {
        const auto& s = j.get_ref<const std::string&>();
        if (!isValidUtf8(s)) return fail("invalid string (not valid UTF-8)");
        return Node::makeString(s);
      }
      default:
        return fail("invalid value");
    }
  }

  NodePtr convert(const nlohmann::json& j) {
    if (error) return nullptr;
    // Depth counts from the root of the database, so the same value may fit at a shallow path and
    // fail at a deep one. Checking before descending also bounds the recursion.
    if (at.size() + trail.size() > MAX_DEPTH) {
      return fail("value nested deeper than " + std::to_string(MAX_DEPTH) + " levels");
    }
    using T = nlohmann::json::value_t;
    switch (j.type()) {
      case T::null:
        return nullptr;
      case T::array: {
        // Null elements leave gaps instead of shifting the rest: [5, null, 7] becomes {"0": 5,
        // "2": 7}, and [null] becomes no value at all.
        auto obj = Node::makeObject();
        for (std::size_t i = 0; i < j.size(); ++i) {
          std::string key = std::to_string(i);
          trail.push_back(key);
          NodePtr child = convert(j[i]);
          // Has to happen before `key` is moved from below, as the trail entry views it.
          trail.pop_back();
          if (error) return nullptr;
          if (child) obj->mutableChildren().emplace(std::move(key), std::move(child));
        }
        if (obj->childCount() == 0) return nullptr;
        return obj;
      }
      case T::object:
        return convertObject(j);
      case T::binary:
      case T::discarded:
        return fail("invalid value");
      default:
        return leafOf(j);
    }
  }

  NodePtr convertObject(const nlohmann::json& j) {
    std::optional<Priority> priority;
    // Read before anything else, so a bad priority fails the write even when the value beside it
    // turns out to be null.
    if (auto it = j.find(".priority"); it != j.end()) {
      auto p = priorityFromJson(*it);
      if (!p) return fail(p.message());
      priority = *p;
    }
    if (auto it = j.find(".sv"); it != j.end()) {
      // The size test also refuses a ".priority" next to ".sv". A time of 1500.9 is stored as
      // 1500.
      if (j.size() != 1 || *it != "timestamp") {
        return fail("unsupported server value " + describeJson(*it) +
                    " (only {\".sv\": \"timestamp\"})");
      }
      return Node::makeNumber(std::floor(nowMs));
    }
    if (auto it = j.find(".value"); it != j.end()) {
      for (auto& [key, unused] : j.items()) {
        if (key != ".value" && key != ".priority") {
          return fail("an object with \".value\" may only have \".priority\" beside it");
        }
      }
      if (it->is_object() || it->is_array()) {
        return fail("\".value\" must hold a boolean, number or string");
      }
      // No value means no node to carry the priority, which is dropped.
      if (it->is_null()) return nullptr;
      NodePtr leaf = leafOf(*it);
      // leafOf returns null only after recording an error, so callers stop on `error`.
      if (!leaf) return nullptr;
      return withPriority(leaf, priority);
    }
    auto obj = Node::makeObject();
    for (auto& [key, value] : j.items()) {
      if (key == ".priority") continue;
      // Any other key starting with "." is refused here, since validateKey forbids dots. The key
      // is not on the trail yet, so the error names the parent and the message quotes the key.
      if (Status s = validateKey(key); !s) return fail(s.message());
      trail.push_back(key);
      NodePtr child = convert(value);
      trail.pop_back();
      if (error) return nullptr;
      if (child) obj->mutableChildren().emplace(key, std::move(child));
    }
    // An object holding just ".priority", or only null children, ends here as no value.
    if (obj->childCount() == 0) return nullptr;
    obj->setPriority(priority);
    return obj;
  }
};

// 3.0 prints as 3 and -0.0 as 0, through the integer branch. Others get the shortest text that
// reads back as the same double, at most 24 characters, which fits the buffer.
void appendNumber(std::string& out, double d) {
  if (d == std::floor(d) && std::fabs(d) < MAX_SAFE_INTEGER) {
    out += std::to_string(static_cast<std::int64_t>(d));
    return;
  }
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, res.ptr);
}

template <class Out>
void appendString(Out& out, std::string_view s) {
  out.push('"');
  for (char c : s) {
    // The unsigned copy matters for the control test: where char is signed, bytes of a multi-byte
    // character are negative and would be escaped. They pass through unchanged instead.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out.append("\\\"", 2);
        break;
      case '\\':
        out.append("\\\\", 2);
        break;
      case '\b':
        out.append("\\b", 2);
        break;
      case '\f':
        out.append("\\f", 2);
        break;
      case '\n':
        out.append("\\n", 2);
        break;
      case '\r':
        out.append("\\r", 2);
        break;
      case '\t':
        out.append("\\t", 2);
        break;
      default:
        if (u < 0x20) {
          // The escape takes six characters plus the terminator.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out.append(buf, 6);
        } else {
          out.push(c);
        }
    }
  }
  out.push('"');
}

struct TextOut {
  std::string& s;
  void push(char c) { s.push_back(c); }
  void append(const char* p, std::size_t n) { s.append(p, n); }
  void number(double d) { appendNumber(s, d); }
};

// Has the same members as TextOut, so writeNode compiles against either. Numbers must be formatted
// to learn their length; the scratch string is reused between them.
struct CountOut {
  std::size_t n = 0;
  std::string scratch;
  void push(char) { ++n; }
  void append(const char*, std::size_t k) { n += k; }
  void number(double d) {
    scratch.clear();
    appendNumber(scratch, d);
    n += scratch.size();
  }
};

template <class Out>
void appendPriority(Out& out, const Priority& p) {
  if (p.index() == 0) {
    out.number(std::get<0>(p));
  } else {
    appendString(out, std::get<1>(p));
  }
}

// Writes a leaf with a priority as {".value":5,".priority":1} and any other leaf bare. The lengths
// given to append must match the literals byte for byte, because the sinks take them as they are.
template <class Out>
void writeNode(Out& out, const Node& node, bool withPriorities) {
  const Priority* prio = withPriorities ? node.priority() : nullptr;
  if (!node.isObject()) {
    if (prio) out.append("{\".value\":", 10);
    switch (node.kind()) {
      case Kind::Bool:
        if (node.asBool()) {
          out.append("true", 4);
        } else {
          out.append("false", 5);
        }
        break;
      case Kind::Number:
        out.number(node.asNumber());
        break;
      case Kind::String:
        appendString(out, node.asString());
        break;
      case Kind::Object:
        break;
    }
    if (prio) {
      out.append(",\".priority\":", 13);
      appendPriority(out, *prio);
      out.push('}');
    }
    return;
  }
  out.push('{');
  bool first = true;
  // Cannot collide with a child, as converted keys contain no dots. Clearing `first` makes the
  // first child write its comma.
  if (prio) {
    out.append("\".priority\":", 12);
    appendPriority(out, *prio);
    first = false;
  }
  for (const auto& [key, child] : node.children()) {
    if (!first) out.push(',');
    first = false;
    appendString(out, key);
    out.push(':');
    writeNode(out, *child, withPriorities);
  }
  out.push('}');
}

// Uses the same whole-number rule as appendNumber, so a dumped 3.0 also reads 3.
nlohmann::json leafJson(const Node& node) {
  switch (node.kind()) {
    case Kind::Bool:
      return node.asBool();
    case Kind::Number: {
      double d = node.asNumber();
      if (d == std::floor(d) && std::fabs(d) < MAX_SAFE_INTEGER)
        return static_cast<std::int64_t>(d);
      return d;
    }
    case Kind::String:
      return node.asString();
    case Kind::Object:
      break;
  }
  return nullptr;
}

nlohmann::json jsonOf(const Node& node, bool withPriorities) {
  const Priority* prio = withPriorities ? node.priority() : nullptr;
  if (!node.isObject()) {
    if (!prio) return leafJson(node);
    // The JSON library turns a list of pairs that each start with a string into an object, not an
    // array.
    return {{".value", leafJson(node)}, {".priority", priorityToJson(prio)}};
  }
  // The library's object sorts by bytes ("10" before "9"), so key order survives only in
  // writeNode's text.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, child] : node.children())
    out[key] = jsonOf(*child, withPriorities);
  if (prio) out[".priority"] = priorityToJson(prio);
  return out;
}

bool samePriority(const Priority* a, const Priority* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

}  // namespace

// The alternative held by `value_` is the kind, so Kind must list its enumerators in the variant's
// order.
std::shared_ptr<Node> Node::makeBool(bool v) {
  auto n = std::make_shared<Node>();
  n->value_ = v;
  return n;
}

std::shared_ptr<Node> Node::makeNumber(double v) {
  auto n = std::make_shared<Node>();
  n->value_ = v;
  return n;
}

std::shared_ptr<Node> Node::makeString(std::string v) {
  auto n = std::make_shared<Node>();
  n->value_ = std::move(v);
  return n;
}

std::shared_ptr<Node> Node::makeObject() {
  auto n = std::make_shared<Node>();
  n->value_.emplace<Children>();
  return n;
}

const Node::Children& Node::children() const {
  return isObject() ? std::get<3>(value_) : emptyChildren();
}

NodePtr Node::child(std::string_view key) const {
  if (!isObject()) return nullptr;
  const auto& c = std::get<3>(value_);
  // KeyLess is transparent, so the search builds no temporary string.
  auto it = c.find(key);
  return it == c.end() ? nullptr : it->second;
}

void Node::setPriority(std::optional<Priority> priority) {
  if (priority) {
    priority_ = std::make_unique<Priority>(std::move(*priority));
  } else {
    priority_.reset();
  }
}

// Copies the map of pointers, not the subtrees: the cost follows the number of direct children.
// The priority is owned by one node and needs its own copy.
std::shared_ptr<Node> Node::clone() const {
  auto n = std::make_shared<Node>();
  n->value_ = value_;
  if (priority_) n->priority_ = std::make_unique<Priority>(*priority_);
  return n;
}

Result<NodePtr> fromJson(const nlohmann::json& value, const Path& at, double nowMs) {
  Converter c{at, nowMs, {}, std::nullopt};
  NodePtr node = c.convert(value);
  if (c.error) return *c.error;
  return node;
}

Result<NodePtr> parseJson(std::string_view text, const Path& at, double nowMs,
                          std::size_t maxBytes) {
  // One level above MAX_DEPTH leaves room for a ".value" wrapper. The parser does not know how
  // deep `at` lies; fromJson applies the exact limit afterwards.
  ParsedJson parsed = parseJsonText(text, JsonLimits{MAX_DEPTH + 1, maxBytes});
  switch (parsed.fault) {
    case JsonFault::None:
      break;
    case JsonFault::Syntax:
      return Error{"invalid JSON: " + parsed.message};
    case JsonFault::TooDeep:
      return Error{"value nested deeper than " + std::to_string(MAX_DEPTH) + " levels at \"" +
                   at.toString() + "\""};
    case JsonFault::TooLarge:
      return Error{"value at \"" + at.toString() + "\" is " + parsed.message};
  }
  return fromJson(parsed.value, at, nowMs);
}

nlohmann::json toJson(const NodePtr& node) {
  return node ? jsonOf(*node, false) : nullptr;
}

nlohmann::json toExportJson(const NodePtr& node) {
  return node ? jsonOf(*node, true) : nullptr;
}

std::string toJsonText(const NodePtr& node, bool withPriorities) {
  if (!node) return "null";
  std::string s;
  TextOut out{s};
  writeNode(out, *node, withPriorities);
  return s;
}

std::size_t jsonSize(const NodePtr& node) {
  // The length of "null", matching toJsonText.
  if (!node) return 4;
  CountOut out;
  writeNode(out, *node, true);
  return out.n;
}

// Three outcomes: an error, success with an empty optional (null, meaning no priority), or success
// with a priority.
Result<std::optional<Priority>> priorityFromJson(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<Priority>();
  if (value.is_number()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return Error{"invalid priority (not a finite number)"};
    return std::optional<Priority>(d);
  }
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (!isValidUtf8(s)) return Error{"invalid priority (not valid UTF-8)"};
    return std::optional<Priority>(s);
  }
  return Error{"invalid priority " + describeJson(value) + " (must be a number, a string or null)"};
}

nlohmann::json priorityToJson(const Priority* priority) {
  if (!priority) return nullptr;
  if (priority->index() == 1) return std::get<1>(*priority);
  double d = std::get<0>(*priority);
  if (d == std::floor(d) && std::fabs(d) < MAX_SAFE_INTEGER) return static_cast<std::int64_t>(d);
  return d;
}

bool equals(const NodePtr& a, const NodePtr& b) {
  // Shared subtrees compare by pointer, so two versions of a tree cost little more than the parts
  // that differ.
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->kind() != b->kind() || !samePriority(a->priority(), b->priority())) return false;
  switch (a->kind()) {
    case Kind::Bool:
      return a->asBool() == b->asBool();
    case Kind::Number:
      return a->asNumber() == b->asNumber();
    case Kind::String:
      return a->asString() == b->asString();
    case Kind::Object:
      break;
  }
  const auto& ca = a->children();
  const auto& cb = b->children();
  if (ca.size() != cb.size()) return false;
  // Both maps have the same size and comparator, so equal ones line up entry by entry.
  for (auto ia = ca.begin(), ib = cb.begin(); ia != ca.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !equals(ia->second, ib->second)) return false;
  }
  return true;
}

// Walks with raw pointers, kept alive by `root`, and takes shared ownership only of the final
// node. A leaf met on the way counts as absent.
NodePtr lookup(const NodePtr& root, const Path& path, std::size_t from) {
  const Node* cur = root.get();
  if (from == path.size()) return root;
  NodePtr found;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (!cur || !cur->isObject()) return nullptr;
    const auto& c = cur->children();
    auto it = c.find(path[i]);
    if (it == c.end()) return nullptr;
    if (i + 1 == path.size()) return it->second;
    cur = it->second.get();
  }
  return nullptr;
}

// Recurses to the end of the path, then rebuilds on the way up. Setting a/b to 5 in {"a": {"b":
// 1}, "c": 2} creates a new root and a new "a", while "c" stays the same node in both trees.
NodePtr replaced(const NodePtr& root, const Path& path, const NodePtr& value, std::size_t from) {
  if (from == path.size()) return value;
  NodePtr child = root ? root->child(path[from]) : nullptr;
  NodePtr next = replaced(child, path, value, from + 1);
  // Compares pointers, not contents. Removing something absent gives null on both sides and
  // returns the original root.
  if (next == child) return root;
  // A leaf in the way turns into an object: its value is lost but its priority is kept.
  if (!root || !root->isObject()) {
    if (!next) return root;
    auto obj = Node::makeObject();
    if (root && root->priority()) obj->setPriority(*root->priority());
    obj->mutableChildren().emplace(path[from], std::move(next));
    return obj;
  }
  auto copy = root->clone();
  if (next) {
    copy->mutableChildren().insert_or_assign(path[from], std::move(next));
  } else {
    copy->mutableChildren().erase(path[from]);
    // Returning null makes the caller one level up erase its entry too, so removing a/b from {"a":
    // {"b": 1}} leaves no tree.
    if (copy->childCount() == 0) return nullptr;
  }
  return copy;
}

// Hands back the same pointer when nothing changes, which keeps pointer comparisons useful;
// otherwise it changes a copy, as the node may be shared.
NodePtr withPriority(const NodePtr& node, std::optional<Priority> priority) {
  if (!node) return nullptr;
  const Priority* cur = node->priority();
  if (!cur && !priority) return node;
  if (cur && priority && *cur == *priority) return node;
  auto copy = node->clone();
  copy->setPriority(std::move(priority));
  return copy;
}

}  // namespace glimora::rtdb
