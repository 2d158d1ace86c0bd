/*
 * Gives each child of a node a sortable value and selects the children inside a query's bounds and
 * limit, in ascending order. Values compare by type first, then by content, and ties fall to the
 * key. scanQuery has two paths: ordering by key slices the already sorted children map, while the
 * other orders rank every child with rankOf, filter with inRange and sort. Parameters should pass
 * validate first, because the key path reads the bounds as strings without looking at their rank.
 */
#include "rtdb/Ordering.h"

#include <algorithm>
#include <cmath>

#include "rtdb/JsonText.h"

namespace glimora::rtdb {

// An absent node gets the default value, the same one fromJson returns for JSON null. Objects
// carry nothing but their rank, so among themselves only the key orders them.
OrderValue OrderValue::of(const Node* node) {
  OrderValue v;
  if (!node) return v;
  switch (node->kind()) {
    case Kind::Bool:
      v.rank = node->asBool() ? True : False;
      break;
    case Kind::Number:
      v.rank = Number;
      v.number = node->asNumber();
      break;
    case Kind::String:
      v.rank = String;
      v.string = node->asString();
      break;
    case Kind::Object:
      v.rank = Object;
      break;
  }
  return v;
}

OrderValue OrderValue::ofPriority(const Priority* priority) {
  OrderValue v;
  if (!priority) return v;
  if (priority->index() == 0) {
    v.rank = Number;
    v.number = std::get<0>(*priority);
  } else {
    v.rank = String;
    v.string = std::get<1>(*priority);
  }
  return v;
}

Result<OrderValue> OrderValue::fromJson(const nlohmann::json& j) {
  OrderValue v;
  if (j.is_null()) return v;
  if (j.is_boolean()) {
    v.rank = j.get<bool>() ? True : False;
    return v;
  }
  if (j.is_number()) {
    v.rank = Number;
    v.number = j.get<double>();
    // NaN would compare as equal to every number and make the bound meaningless.
    if (!std::isfinite(v.number)) return Error{"invalid query bound (not a finite number)"};
    return v;
  }
  if (j.is_string()) {
    v.rank = String;
    v.string = j.get<std::string>();
    if (!isValidUtf8(v.string)) return Error{"invalid query bound (not valid UTF-8)"};
    return v;
  }
  return Error{"invalid query bound " + describeJson(j) +
               " (must be null, a boolean, a number or a string)"};
}

nlohmann::json OrderValue::toJson() const {
  switch (rank) {
    case Null:
      return nullptr;
    case False:
      return false;
    case True:
      return true;
    case Number:
      // Whole numbers turn into integers so that a bound of 3.0 is described as 3.
      if (number == std::floor(number) && std::fabs(number) < 9007199254740992.0) {
        return static_cast<std::int64_t>(number);
      }
      return number;
    case String:
      return string;
    case Object:
      // Text for messages only: fromJson accepts no object as a bound, so this does not convert
      // back.
      return "[object]";
  }
  return nullptr;
}

int compare(const OrderValue& a, const OrderValue& b) {
  // The numeric order of the rank enumerators is the order of types, so reordering them changes
  // query results.
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == OrderValue::Number) {
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  }
  if (a.rank == OrderValue::String) return compareUtf16(a.string, b.string);
  return 0;
}

Status QueryParams::validate() const {
  // Here the bound's value is itself the key. The number 5 is refused while the string "5" is
  // accepted, and inRange then compares it numerically as a key. A separate key to break ties
  // would have no use.
  if (orderBy == OrderBy::Key) {
    for (const auto* b : {&start, &end}) {
      if (*b && (*b)->value.rank != OrderValue::String) {
        return Error{"orderByKey takes only string bounds"};
      }
      if (*b && (*b)->key) return Error{"orderByKey takes no key in its bounds"};
    }
  }
  // An empty path would rank each child by its own value, which is what OrderBy::Value does.
  if (orderBy == OrderBy::Child && childPath.isRoot()) {
    return Error{"orderByChild needs a child path"};
  }
  if (limitKind != Limit::None && limit == 0) return Error{"a query limit must be at least 1"};
  return Status::ok();
}

std::string QueryParams::describe() const {
  std::string out;
  switch (orderBy) {
    case OrderBy::Key:
      out = "orderByKey";
      break;
    case OrderBy::Child:
      out = "orderByChild(" + childPath.toString() + ")";
      break;
    case OrderBy::Value:
      out = "orderByValue";
      break;
    case OrderBy::Priority:
      out = "orderByPriority";
      break;
  }
  // dump() adds the quotes around strings, giving for example
  // orderByKey.startAt("a").limitToFirst(2). A key in the bound is not shown.
  if (start) out += ".startAt(" + start->value.toJson().dump() + ")";
  if (end) out += ".endAt(" + end->value.toJson().dump() + ")";
  if (limitKind == Limit::First) out += ".limitToFirst(" + std::to_string(limit) + ")";
  if (limitKind == Limit::Last) out += ".limitToLast(" + std::to_string(limit) + ")";
  return out;
}

// Ordering by key needs no value, so the default is returned and compareRanked ignores it.
OrderValue rankOf(const QueryParams& params, const Node& child) {
  switch (params.orderBy) {
    case OrderBy::Key:
      return {};
    case OrderBy::Value:
      return OrderValue::of(&child);
    case OrderBy::Priority:
      return OrderValue::ofPriority(child.priority());
    case OrderBy::Child: {
      const Node* cur = &child;
      for (const auto& k : params.childPath.keys()) {
        // children() is empty for a leaf, so a path that runs through a leaf ends like one with a
        // missing child.
        const auto& c = cur->children();
        auto it = c.find(k);
        if (it == c.end()) return {};
        cur = it->second.get();
      }
      return OrderValue::of(cur);
    }
  }
  return {};
}

int compareRanked(const QueryParams& params, const OrderValue& va, std::string_view ka,
                  const OrderValue& vb, std::string_view kb) {
  if (params.orderBy != OrderBy::Key) {
    if (int c = compare(va, vb); c != 0) return c;
  }
  // Keys within one node are distinct, so no two children tie and an unstable sort still gives one
  // fixed result.
  return compareKeys(ka, kb);
}

// Both bounds are inclusive, and a bound's key counts only when the values tie. Starting at value
// 5 with key "m", a child "a" of value 5 is out, but a child "a" of value 6 is in.
bool inRange(const QueryParams& params, const OrderValue& value, std::string_view key) {
  if (params.orderBy == OrderBy::Key) {
    if (params.start && compareKeys(key, params.start->value.string) < 0) return false;
    if (params.end && compareKeys(key, params.end->value.string) > 0) return false;
    return true;
  }
  if (params.start) {
    int c = compare(value, params.start->value);
    if (c < 0 || (c == 0 && params.start->key && compareKeys(key, *params.start->key) < 0)) {
      return false;
    }
  }
  if (params.end) {
    int c = compare(value, params.end->value);
    if (c > 0 || (c == 0 && params.end->key && compareKeys(key, *params.end->key) > 0))
      return false;
  }
  return true;
}

std::vector<RankedChild> scanQuery(const NodePtr& node, const QueryParams& params) {
  std::vector<RankedChild> out;
  if (!node || !node->isObject()) return out;
  const auto& children = node->children();
  if (params.orderBy == OrderBy::Key) {
    // Gives the same inclusive range as inRange: with children a, b, c and both bounds "b",
    // `first` is b, `last` is c, and b alone is returned.
    auto first = params.start ? children.lower_bound(params.start->value.string) : children.begin();
    auto last = params.end ? children.upper_bound(params.end->value.string) : children.end();
    // Reversed bounds put `first` behind `last`: start "c" and end "a" give c and b. Without this
    // test the loops below would walk past the end of the map.
    if (first == children.end() ||
        (last != children.end() && compareKeys(first->first, last->first) >= 0)) {
      return out;
    }
    if (params.limitKind == QueryParams::Limit::Last) {
      std::vector<RankedChild> rev;
      // Walks back from the end and stops at the limit, so the cost follows the limit and not the
      // range. The result is reversed afterwards: e, d becomes d, e.
      for (auto it = last; it != first && rev.size() < params.limit;) {
        --it;
        rev.push_back({it->first, it->second, {}});
      }
      out.assign(std::make_move_iterator(rev.rbegin()), std::make_move_iterator(rev.rend()));
      return out;
    }
    for (auto it = first; it != last; ++it) {
      if (params.limitKind == QueryParams::Limit::First && out.size() >= params.limit) break;
      out.push_back({it->first, it->second, {}});
    }
    return out;
  }
  for (const auto& [key, child] : children) {
    OrderValue v = rankOf(params, *child);
    if (inRange(params, v, key)) out.push_back({key, child, std::move(v)});
  }
  auto less = [&](const RankedChild& a, const RankedChild& b) {
    return compareRanked(params, a.value, a.key, b.value, b.key) < 0;
  };
  // When the limit cuts nothing, all matches are sorted in full.
  if (params.limitKind == QueryParams::Limit::None || out.size() <= params.limit) {
    std::sort(out.begin(), out.end(), less);
  } else if (params.limitKind == QueryParams::Limit::First) {
    // Puts just the lowest `limit` entries in order; the unsorted rest is cut off.
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(params.limit),
                      out.end(), less);
    out.resize(params.limit);
  } else {
    // Sorting downwards brings the highest entries to the front, where resize keeps them. Values
    // 1, 4, 2, 3 with a limit of 2 give 4, 3 and, once reversed, 3, 4.
    auto greater = [&](const RankedChild& a, const RankedChild& b) { return less(b, a); };
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(params.limit),
                      out.end(), greater);
    out.resize(params.limit);
    std::reverse(out.begin(), out.end());
  }
  return out;
}

}  // namespace glimora::rtdb
