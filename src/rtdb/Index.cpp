#include "rtdb/Index.h"

#include <algorithm>

#include "rtdb/JsonText.h"

namespace glimora::rtdb {

bool IndexDeclaration::matches(const Path& path) const {
  if (path.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i][0] != '$' && pattern[i] != path[i]) return false;
  }
  return true;
}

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

Result<std::vector<IndexDeclaration>> parseIndexes(const nlohmann::json& declarations) {
  std::vector<IndexDeclaration> out;
  if (declarations.is_null()) return out;
  if (!declarations.is_object()) {
    return Error{"database indexes must be an object of \"path/$wildcard\": \"child key\" entries"};
  }
  for (auto& [pattern, keys] : declarations.items()) {
    IndexDeclaration decl;
    std::size_t i = 0;
    while (i <= pattern.size()) {
      std::size_t end = pattern.find('/', i);
      if (end == std::string::npos) end = pattern.size();
      std::string key = pattern.substr(i, end - i);
      i = end + 1;
      if (key.empty()) continue;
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

int ChildIndex::Less::cmp(const Entry& e, const Probe& p) {
  if (int c = compare(e.value, *p.value); c != 0) return c;
  if (p.key) return compareKeys(e.key, *p.key);
  return p.side < 0 ? 1 : -1;
}

bool ChildIndex::Less::operator()(const Entry& a, const Entry& b) const {
  if (int c = compare(a.value, b.value); c != 0) return c < 0;
  return compareKeys(a.key, b.key) < 0;
}

void ChildIndex::build(const NodePtr& node) {
  entries_.clear();
  if (!node) return;
  QueryParams params;
  params.orderBy = OrderBy::Child;
  params.childPath = childPath_;
  for (const auto& [key, child] : node->children())
    entries_.insert({rankOf(params, *child), key, child});
}

void ChildIndex::update(const std::string& key, const std::optional<OrderValue>& before,
                        const std::optional<OrderValue>& after, const NodePtr& child) {
  if (before && after && *before == *after) {
    auto it = entries_.find(Probe{&*before, &key, 0});
    if (it != entries_.end()) {
      it->node = child;
      return;
    }
  }
  if (before) {
    auto it = entries_.find(Probe{&*before, &key, 0});
    if (it != entries_.end()) entries_.erase(it);
  }
  if (after) {
    auto [it, inserted] = entries_.insert({*after, key, child});
    if (!inserted) it->node = child;
  }
}

std::vector<RankedChild> ChildIndex::query(const QueryParams& params) const {
  std::vector<RankedChild> out;
  auto first = entries_.begin();
  auto last = entries_.end();
  if (params.start) {
    first = entries_.lower_bound(
        Probe{&params.start->value, params.start->key ? &*params.start->key : nullptr, -1});
  }
  if (params.end) {
    last = entries_.upper_bound(
        Probe{&params.end->value, params.end->key ? &*params.end->key : nullptr, 1});
  }
  if (first == entries_.end()) return out;
  if (last != entries_.end() && !Less()(*first, *last)) return out;  // empty or inverted range
  if (params.limitKind == QueryParams::Limit::Last) {
    for (auto it = last; it != first && out.size() < params.limit;) {
      --it;
      out.push_back({it->key, it->node, it->value});
    }
    std::reverse(out.begin(), out.end());
    return out;
  }
  for (auto it = first; it != last; ++it) {
    if (params.limitKind == QueryParams::Limit::First && out.size() >= params.limit) break;
    out.push_back({it->key, it->node, it->value});
  }
  return out;
}

}  // namespace glimora::rtdb
