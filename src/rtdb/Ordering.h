// Query order and windows: how children are ranked by orderByKey / orderByChild / orderByValue
// / orderByPriority, which of them a startAt / endAt range keeps, and which a limit keeps.
//
// Values rank null < false < true < numbers (numerically) < strings (by UTF-16 code unit) <
// objects; equal values (and all objects) fall back to key order.
//
// Plain values and pure functions: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtdb/Node.h"
#include "rtdb/Path.h"
#include "rtdb/Status.h"

namespace glimora::rtdb {

struct OrderValue {
  enum Rank : std::uint8_t { Null, False, True, Number, String, Object };
  Rank rank = Null;
  double number = 0;
  std::string string;

  static OrderValue of(const Node* node);
  static OrderValue ofPriority(const Priority* priority);
  // A bound given by a caller: null, boolean, number or string.
  static Result<OrderValue> fromJson(const nlohmann::json& value);
  nlohmann::json toJson() const;

  bool operator==(const OrderValue& o) const {
    return rank == o.rank && number == o.number && string == o.string;
  }
};

int compare(const OrderValue& a, const OrderValue& b);

enum class OrderBy : std::uint8_t { Key, Child, Value, Priority };

struct Bound {
  OrderValue value;
  // Only children with this value and a key at or past (startAt) / up to (endAt) this one.
  std::optional<std::string> key;
};

// What a query asks for. The default (orderBy Key, no range, no limit) is the plain node.
struct QueryParams {
  enum class Limit : std::uint8_t { None, First, Last };

  OrderBy orderBy = OrderBy::Key;
  Path childPath;  // for OrderBy::Child
  std::optional<Bound> start;
  std::optional<Bound> end;
  Limit limitKind = Limit::None;
  std::size_t limit = 0;

  bool isDefault() const {
    return orderBy == OrderBy::Key && !start && !end && limitKind == Limit::None;
  }
  // Ok, or why the combination cannot be run (e.g. a non-string bound with orderByKey).
  Status validate() const;
  std::string describe() const;
};

// One child as a query sees it.
struct RankedChild {
  std::string key;
  NodePtr node;
  OrderValue value;  // unused (null) for OrderBy::Key
};

// The value a child ranks by under `params`.
OrderValue rankOf(const QueryParams& params, const Node& child);

// <0, 0, >0: the order of two children under `params` (value, then key).
int compareRanked(const QueryParams& params, const OrderValue& va, std::string_view ka,
                  const OrderValue& vb, std::string_view kb);

// True when a child with this value and key lies inside the query's startAt / endAt range.
bool inRange(const QueryParams& params, const OrderValue& value, std::string_view key);

// Every child of `node` the query keeps, in query order, by visiting all children (or, for
// key order, only those in range).
std::vector<RankedChild> scanQuery(const NodePtr& node, const QueryParams& params);

}  // namespace glimora::rtdb
