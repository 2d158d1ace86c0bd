// Access rules: who may read and write which part of the tree, and what a valid value is.
//
// A rules file is JSON: {"rules": {...}} where the nested objects follow the tree. At each
// level, ".read", ".write" and ".validate" hold true, false or an expression; a key starting
// with "$" matches any key and names it as a variable for the expressions below it (a literal
// key at the same level wins over it). ".indexOn" is accepted and ignored.
//
//   - Reads and writes cascade: a ".read" or ".write" that holds at a path or at any of its
//     ancestors grants it; anything not granted is denied.
//   - ".validate" must hold at every level where the written data is not null: at the written
//     path, its ancestors and every node of the written value. It does not cascade.
//
// Expressions: literals (numbers, 'text' or "text", true, false, null, [lists]), the
// variables `auth` (null, or {"uid": …, "token": {claims}}), `now` (ms since the epoch),
// `data` (the node as it is), `newData` (as it would be after the write), `root` and
// `newRoot`, `request` ({"kind": "get"|"listen"|"set"|"update"|"remove"|"push"|"cas"}) and the
// `$name` variables in scope; member access (`auth.uid`), `==` `!=` `===` `!==` `<` `<=` `>`
// `>=` `+` `-` `*` `/` `%` `&&` `||` `!` and parentheses. Data nodes have `val()`,
// `exists()`, `child(path)`, `parent()`, `hasChild(path)`, `hasChildren([keys])` (no argument:
// any child), `isNumber()`, `isString()`, `isBoolean()`, `numChildren()`; text has `length`,
// `beginsWith`, `endsWith`, `contains`, `toLowerCase()`. An expression that fails while it
// runs (a member of null, a method of the wrong kind of value) counts as false.
//
// Plain value after parsing; every check is const and safe from any thread.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtdb/Node.h"
#include "rtdb/Path.h"
#include "rtdb/Status.h"

namespace glimora::rtdb {

// Who asks and when.
struct RuleContext {
  nlohmann::json auth;  // null for a client that has not signed in
  double nowMs = 0;
  std::string kind;  // the request kind, as `request.kind` reads it
};

class Rules {
 public:
  // Largest rules text and deepest expression accepted.
  static constexpr std::size_t MAX_TEXT_BYTES = 1 << 20;
  static constexpr std::size_t MAX_EXPRESSION_BYTES = 4096;

  // Parses a rules file; the message names the place of the fault ("rules/user_data/$uid/.read:
  // unknown variable 'uid' at 1").
  static Result<Rules> parse(std::string_view text);
  static Result<Rules> fromJson(const nlohmann::json& rules);
  // Rules that grant everything (an operator's scratch server).
  static Rules allowAll();

  Rules();
  ~Rules();
  Rules(Rules&&) noexcept;
  Rules& operator=(Rules&&) noexcept;

  // Ok when `ctx` may read `path` of the tree `root`; else "permission denied: …".
  Status checkRead(const Path& path, const NodePtr& root, const RuleContext& ctx) const;
  // Ok when every write may be made and the tree after all of them is valid. `writes` are
  // absolute paths with their new values (null removes), applied together to `root`.
  Status checkWrite(const NodePtr& root, const std::vector<std::pair<Path, NodePtr>>& writes,
                    const RuleContext& ctx) const;

  struct RuleNode;

 private:
  std::unique_ptr<RuleNode> root_;
};

}  // namespace glimora::rtdb
