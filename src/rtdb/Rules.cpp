/*
 * Compiles JSON access rules into a tree of RuleNode and decides with it whether a read or a write
 * is allowed. Rules::parse bounds and parses the text, fromJson hands it to build, and each rule
 * given as text goes through Lexer and Parser into an Expr tree, so syntax errors and unknown
 * variables surface at load time. checkRead and checkWrite walk the rule tree along a path, bind
 * wildcard names on the way and evaluate expressions against an Env. A ParseError becomes an Error
 * in compileRule, while an EvalError makes the rule count as false.
 */
#include "rtdb/Rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "rtdb/Key.h"

namespace glimora::rtdb {
namespace {

// Limits recursion in the parser. A parenthesis costs two levels, its own and that of the operand
// inside it, so 31 nested pairs reach 63 and parse, while 32 would reach 65 and fail.
constexpr std::size_t MAX_EXPRESSION_DEPTH = 64;

// --- Expressions

struct Expr {
  // The layout of args depends on the kind, and eval and call rely on it: Call keeps the receiver
  // first and its arguments after it, Index the object and then the key, the binary kinds left and
  // then right.
  enum class Op : std::uint8_t { Lit, Var, Member, Index, Call, Not, Neg, Bin, And, Or, List };
  Op op = Op::Lit;
  nlohmann::json lit;
  std::string name;  // variable, member, method or operator
  std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Token {
  enum class Kind : std::uint8_t { End, Number, String, Ident, Punct };
  Kind kind = Kind::End;
  std::string text;
  double number = 0;
  std::size_t at = 0;  // 1-based column
};

struct ParseError {
  std::string message;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    while (true) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
        ++i_;
      Token t;
      t.at = i_ + 1;
      if (i_ >= s_.size()) {
        out.push_back(t);
        return out;
      }
      char c = s_[i_];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        std::size_t start = i_;
        while (i_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
          ++i_;
        t.kind = Token::Kind::Number;
        t.text = std::string(s_.substr(start, i_ - start));
        try {
          std::size_t used = 0;
          t.number = std::stod(t.text, &used);
          // stod stops at the first character it cannot use: for 1.2.3 it reads 1.2 and reports 3
          // of 5 characters, and the mismatch makes that a bad number.
          if (used != t.text.size()) throw std::invalid_argument("");
        } catch (const std::exception&) {
          throw ParseError{"bad number '" + t.text + "' at " + std::to_string(t.at)};
        }
      } else if (c == '\'' || c == '"') {
        t.kind = Token::Kind::String;
        ++i_;
        while (true) {
          if (i_ >= s_.size()) throw ParseError{"unterminated text at " + std::to_string(t.at)};
          char d = s_[i_++];
          if (d == c) break;
          if (d == '\\') {
            if (i_ >= s_.size()) throw ParseError{"unterminated text at " + std::to_string(t.at)};
            d = s_[i_++];
          }
          t.text += d;
        }
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
        std::size_t start = i_;
        while (i_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '$'))
          ++i_;
        t.kind = Token::Kind::Ident;
        t.text = std::string(s_.substr(start, i_ - start));
      } else {
        // Longer operators come before their own prefixes because the first match wins: with <
        // ahead of <=, the text a <= b would give < and then a stray = that no entry matches.
        static const char* PUNCT[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||",
                                      "<",   ">",   "!",  "+",  "-",  "*",  "/",  "%",
                                      "(",   ")",   "[",  "]",  ",",  "."};
        t.kind = Token::Kind::Punct;
        for (const char* p : PUNCT) {
          if (s_.substr(i_).starts_with(p)) {
            t.text = p;
            break;
          }
        }
        if (t.text.empty()) {
          throw ParseError{std::string("unexpected '") + c + "' at " + std::to_string(t.at)};
        }
        i_ += t.text.size();
      }
      out.push_back(std::move(t));
    }
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// Each name needs a matching branch under Op::Var in eval; one listed only here would compile,
// then fail the lookup in vars and make its rule false. Wildcards start with $, so they cannot
// clash with these.
const char* const FIXED_VARIABLES[] = {"auth", "now",     "data",   "newData",
                                       "root", "newRoot", "request"};

class Parser {
 public:
  Parser(std::vector<Token> tokens, const std::vector<std::string>& scope)
      : t_(std::move(tokens)), scope_(scope) {}

  ExprPtr parseAll() {
    ExprPtr e = parseOr();
    if (peek().kind != Token::Kind::End) fail("unexpected '" + peek().text + "'");
    return e;
  }

 private:
  // Needs no bounds check: the lexer closes the list with End, and pos_ moves only past tokens of
  // another kind.
  const Token& peek() const { return t_[pos_]; }
  bool isPunct(const char* p) const {
    return peek().kind == Token::Kind::Punct && peek().text == p;
  }
  bool accept(const char* p) {
    if (!isPunct(p)) return false;
    ++pos_;
    return true;
  }
  void expect(const char* p) {
    if (!accept(p)) fail(std::string("expected '") + p + "'");
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw ParseError{what + " at " + std::to_string(peek().at)};
  }
  // Counts nesting while it is in scope. If the constructor throws, the destructor does not run
  // and depth_ stays raised, which is harmless because fail abandons the whole parse.
  struct Depth {
    explicit Depth(Parser& p) : p(p) {
      if (++p.depth_ > MAX_EXPRESSION_DEPTH) p.fail("expression nested too deeply");
    }
    ~Depth() { --p.depth_; }
    Parser& p;
  };

  static ExprPtr node(Expr::Op op, std::string name = {}) {
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->name = std::move(name);
    return e;
  }

  // Parses one precedence level: an operand from next, the tighter level, then as many operator
  // and operand pairs as follow. Each round makes the tree so far the left side, so 10 - 4 - 3
  // gives (10 - 4) - 3 = 3, not 9.
  template <class Next>
  ExprPtr binary(Next next, std::initializer_list<const char*> ops, Expr::Op op) {
    ExprPtr left = (this->*next)();
    while (true) {
      const char* found = nullptr;
      for (const char* o : ops) {
        if (isPunct(o)) found = o;
      }
      if (!found) return left;
      ++pos_;
      Depth d(*this);
      ExprPtr e = node(op, found);
      e->args.push_back(std::move(left));
      e->args.push_back((this->*next)());
      left = std::move(e);
    }
  }

  // From here to parseMul each level takes its operands from the next tighter one, so this chain
  // is the precedence table. In 1 + 2 * 3 == 7, parseMul takes 2 * 3, parseAdd adds the 1 and
  // parseEq compares the sum.
  ExprPtr parseOr() { return binary(&Parser::parseAnd, {"||"}, Expr::Op::Or); }
  ExprPtr parseAnd() { return binary(&Parser::parseEq, {"&&"}, Expr::Op::And); }
  ExprPtr parseEq() { return binary(&Parser::parseRel, {"===", "!==", "==", "!="}, Expr::Op::Bin); }
  ExprPtr parseRel() { return binary(&Parser::parseAdd, {"<=", ">=", "<", ">"}, Expr::Op::Bin); }
  ExprPtr parseAdd() { return binary(&Parser::parseMul, {"+", "-"}, Expr::Op::Bin); }
  ExprPtr parseMul() { return binary(&Parser::parseUnary, {"*", "/", "%"}, Expr::Op::Bin); }

  // Prefix operators bind tighter than binary ones and looser than postfix: !a == b means (!a) ==
  // b, and -a.b negates a.b. The recursion lets them stack, as in !!a.
  ExprPtr parseUnary() {
    Depth d(*this);
    if (accept("!")) {
      ExprPtr e = node(Expr::Op::Not);
      e->args.push_back(parseUnary());
      return e;
    }
    if (accept("-")) {
      ExprPtr e = node(Expr::Op::Neg);
      e->args.push_back(parseUnary());
      return e;
    }
    return parsePostfix();
  }

  ExprPtr parsePostfix() {
    ExprPtr e = parsePrimary();
    while (true) {
      if (accept(".")) {
        if (peek().kind != Token::Kind::Ident) fail("expected a name after '.'");
        std::string name = t_[pos_++].text;
        if (accept("(")) {
          ExprPtr call = node(Expr::Op::Call, name);
          call->args.push_back(std::move(e));
          if (!accept(")")) {
            do {
              Depth d(*this);
              call->args.push_back(parseOr());
            } while (accept(","));
            expect(")");
          }
          e = std::move(call);
        } else {
          ExprPtr m = node(Expr::Op::Member, name);
          m->args.push_back(std::move(e));
          e = std::move(m);
        }
      } else if (accept("[")) {
        Depth d(*this);
        ExprPtr ix = node(Expr::Op::Index);
        ix->args.push_back(std::move(e));
        ix->args.push_back(parseOr());
        expect("]");
        e = std::move(ix);
      } else {
        return e;
      }
    }
  }

  ExprPtr parsePrimary() {
    const Token& t = peek();
    if (t.kind == Token::Kind::Number) {
      ++pos_;
      ExprPtr e = node(Expr::Op::Lit);
      e->lit = t.number;
      return e;
    }
    if (t.kind == Token::Kind::String) {
      ++pos_;
      ExprPtr e = node(Expr::Op::Lit);
      e->lit = t.text;
      return e;
    }
    if (t.kind == Token::Kind::Ident) {
      ++pos_;
      ExprPtr e = node(Expr::Op::Lit);
      if (t.text == "true") {
        e->lit = true;
      } else if (t.text == "false") {
        e->lit = false;
      } else if (t.text == "null") {
        e->lit = nullptr;
      } else {
        // Checking names here turns a typo, or a wildcard used outside its branch, into a load
        // error instead of a failure at each evaluation.
        bool known = std::find(std::begin(FIXED_VARIABLES), std::end(FIXED_VARIABLES), t.text) !=
                         std::end(FIXED_VARIABLES) ||
                     std::find(scope_.begin(), scope_.end(), t.text) != scope_.end();
        if (!known) {
          throw ParseError{"unknown variable '" + t.text + "' at " + std::to_string(t.at)};
        }
        e = node(Expr::Op::Var, t.text);
      }
      return e;
    }
    if (accept("(")) {
      Depth d(*this);
      ExprPtr e = parseOr();
      expect(")");
      return e;
    }
    if (accept("[")) {
      ExprPtr e = node(Expr::Op::List);
      if (!accept("]")) {
        do {
          Depth d(*this);
          e->args.push_back(parseOr());
        } while (accept(","));
        expect("]");
      }
      return e;
    }
    if (t.kind == Token::Kind::End) fail("unexpected end of expression");
    fail("unexpected '" + t.text + "'");
  }

  std::vector<Token> t_;
  const std::vector<std::string>& scope_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

// --- Evaluation

struct EvalError {};

// The result of an expression: plain JSON, or a snapshot, which is a place in a tree. That place
// may be empty, so node() can give null while path can still be extended or shortened.
struct Value {
  bool isSnapshot = false;
  nlohmann::json json;  // plain values
  NodePtr tree;         // snapshots: the tree and the place in it
  Path path;

  static Value of(nlohmann::json j) {
    Value v;
    v.json = std::move(j);
    return v;
  }
  static Value snapshot(NodePtr tree, Path path) {
    Value v;
    v.isSnapshot = true;
    v.tree = std::move(tree);
    v.path = std::move(path);
    return v;
  }
  NodePtr node() const { return lookup(tree, path); }
};

// What an expression can see during one evaluation. It holds only references, so the trees, the
// path and the map must outlive it.
struct Env {
  const RuleContext& ctx;
  const NodePtr& root;
  const NodePtr& newRoot;
  const Path& here;
  const std::map<std::string, std::string>& vars;
};

// Guards the places that need JSON. A snapshot used as a value, as in data == null, is an error
// and not a comparison; rules go through val() or exists() instead. The result refers into v, so v
// must live as long as it is used.
const nlohmann::json& plain(const Value& v) {
  if (v.isSnapshot) throw EvalError{};
  return v.json;
}

const std::string& text(const Value& v) {
  const auto& j = plain(v);
  if (!j.is_string()) throw EvalError{};
  return j.get_ref<const std::string&>();
}

// The string_view cast picks the Path::child that parses its argument, so 'a/b' goes down two
// levels; the std::string overload would append it unchecked as one key. An invalid key or too
// deep a path is an evaluation error.
Path childPath(const Value& snap, const Value& arg) {
  auto p = snap.path.child(std::string_view(text(arg)));
  if (!p) throw EvalError{};
  return std::move(*p);
}

bool truthy(const Value& v) {
  const auto& j = plain(v);
  if (!j.is_boolean()) throw EvalError{};
  return j.get<bool>();
}

Value eval(const Expr& e, const Env& env);

// Evaluates the receiver and all arguments before choosing the method, so an error in an argument
// fails the call whatever its name. Snapshots and text have separate sets of methods; another name
// or another kind of receiver throws.
Value call(const Expr& e, const Env& env) {
  Value self = eval(*e.args[0], env);
  std::vector<Value> args;
  for (std::size_t i = 1; i < e.args.size(); ++i)
    args.push_back(eval(*e.args[i], env));
  // Runs before args is indexed, so args[0] is read only once it is known to exist.
  auto want = [&](std::size_t n) {
    if (args.size() != n) throw EvalError{};
  };
  const std::string& m = e.name;
  if (self.isSnapshot) {
    NodePtr n = self.node();
    if (m == "val") return want(0), Value::of(toJson(n));
    if (m == "exists") return want(0), Value::of(n != nullptr);
    if (m == "child") return want(1), Value::snapshot(self.tree, childPath(self, args[0]));
    if (m == "parent") {
      want(0);
      if (self.path.isRoot()) throw EvalError{};
      return Value::snapshot(self.tree, self.path.parent());
    }
    if (m == "hasChild")
      return want(1), Value::of(lookup(self.tree, childPath(self, args[0])) != nullptr);
    // With a list, one missing key gives false. An empty list is true for an object node and false
    // for a leaf or an absent node.
    if (m == "hasChildren") {
      if (args.empty()) return Value::of(n && n->isObject());
      want(1);
      const auto& list = plain(args[0]);
      if (!list.is_array()) throw EvalError{};
      if (!n || !n->isObject()) return Value::of(false);
      for (const auto& k : list) {
        if (!k.is_string()) throw EvalError{};
        if (!n->child(k.get_ref<const std::string&>())) return Value::of(false);
      }
      return Value::of(true);
    }
    if (m == "isNumber") return want(0), Value::of(n && n->kind() == Kind::Number);
    if (m == "isString") return want(0), Value::of(n && n->kind() == Kind::String);
    if (m == "isBoolean") return want(0), Value::of(n && n->kind() == Kind::Bool);
    if (m == "numChildren") return want(0), Value::of(n ? n->childCount() : 0);
    throw EvalError{};
  }
  const std::string& s = text(self);
  if (m == "beginsWith") return want(1), Value::of(s.starts_with(text(args[0])));
  if (m == "endsWith") return want(1), Value::of(s.ends_with(text(args[0])));
  if (m == "contains") return want(1), Value::of(s.find(text(args[0])) != std::string::npos);
  if (m == "toLowerCase") {
    want(0);
    std::string out = s;
    for (char& c : out)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Value::of(out);
  }
  throw EvalError{};
}

// With text on either side + joins, and the other side must be text or a number; otherwise both
// sides must be numbers. The result of % takes the sign of the left side: -7 % 3 is -1.
nlohmann::json arithmetic(const std::string& op, const nlohmann::json& a, const nlohmann::json& b) {
  if (op == "+" && (a.is_string() || b.is_string())) {
    if (!a.is_string() && !a.is_number()) throw EvalError{};
    if (!b.is_string() && !b.is_number()) throw EvalError{};
    auto str = [](const nlohmann::json& j) {
      return j.is_string() ? j.get<std::string>() : j.dump();
    };
    return str(a) + str(b);
  }
  if (!a.is_number() || !b.is_number()) throw EvalError{};
  double x = a.get<double>(), y = b.get<double>(), r = 0;
  if (op == "+") r = x + y;
  if (op == "-") r = x - y;
  if (op == "*") r = x * y;
  if (op == "/") r = x / y;
  if (op == "%") r = std::fmod(x, y);
  // Division by zero gives an infinity or NaN, which JSON cannot represent, so it counts as an
  // evaluation error.
  if (!std::isfinite(r)) throw EvalError{};
  return r;
}

// Numbers compare as doubles, so a stored integer 5 equals the literal 5, which the lexer read as
// a double. Different types are unequal rather than an error: '5' == 5 is false.
bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  return a == b;
}

Value eval(const Expr& e, const Env& env) {
  switch (e.op) {
    case Expr::Op::Lit:
      return Value::of(e.lit);
    case Expr::Op::Var: {
      const std::string& n = e.name;
      if (n == "auth") return Value::of(env.ctx.auth);
      if (n == "now") return Value::of(env.ctx.nowMs);
      if (n == "request") return Value::of(nlohmann::json{{"kind", env.ctx.kind}});
      // data and newData sit at the node whose rule is being evaluated, not at the requested path,
      // so the same expression sees a different place on each level of the walk.
      if (n == "data") return Value::snapshot(env.root, env.here);
      if (n == "newData") return Value::snapshot(env.newRoot, env.here);
      if (n == "root") return Value::snapshot(env.root, Path());
      if (n == "newRoot") return Value::snapshot(env.newRoot, Path());
      auto it = env.vars.find(n);
      if (it == env.vars.end()) throw EvalError{};
      return Value::of(it->second);
    }
    case Expr::Op::Member:
    case Expr::Op::Index: {
      // A key missing from an object gives null, but looking inside null is an error: if auth is
      // an object without a, auth.a == null holds while auth.a.b fails. obj is a local because j
      // refers into it.
      Value obj = eval(*e.args[0], env);
      const auto& j = plain(obj);
      std::string key = e.name;
      if (e.op == Expr::Op::Index) key = text(eval(*e.args[1], env));
      if (j.is_string() && key == "length" && e.op == Expr::Op::Member)
        return Value::of(j.get_ref<const std::string&>().size());
      if (!j.is_object()) throw EvalError{};
      auto it = j.find(key);
      return Value::of(it == j.end() ? nlohmann::json() : *it);
    }
    case Expr::Op::Call:
      return call(e, env);
    case Expr::Op::Not:
      return Value::of(!truthy(eval(*e.args[0], env)));
    case Expr::Op::Neg: {
      Value operand = eval(*e.args[0], env);
      const auto& j = plain(operand);
      if (!j.is_number()) throw EvalError{};
      return Value::of(-j.get<double>());
    }
    case Expr::Op::And:
      // The right side runs only when the left is true, so auth != null && auth.uid == 'x' never
      // looks inside a null auth.
      return Value::of(truthy(eval(*e.args[0], env)) && truthy(eval(*e.args[1], env)));
    case Expr::Op::Or:
      // An error on the left is not taken as false: the rule fails even if the right side would be
      // true.
      return Value::of(truthy(eval(*e.args[0], env)) || truthy(eval(*e.args[1], env)));
    case Expr::Op::List: {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& a : e.args)
        list.push_back(plain(eval(*a, env)));
      return Value::of(std::move(list));
    }
    case Expr::Op::Bin: {
      const std::string& op = e.name;
      nlohmann::json a = plain(eval(*e.args[0], env));
      nlohmann::json b = plain(eval(*e.args[1], env));
      if (op == "==" || op == "===") return Value::of(sameValue(a, b));
      if (op == "!=" || op == "!==") return Value::of(!sameValue(a, b));
      if (op == "<" || op == "<=" || op == ">" || op == ">=") {
        int c = 0;
        if (a.is_number() && b.is_number()) {
          double x = a.get<double>(), y = b.get<double>();
          c = x < y ? -1 : (x > y ? 1 : 0);
        } else if (a.is_string() && b.is_string()) {
          // Text compares byte by byte, so 'a10' < 'a9' holds because '1' sorts before '9'.
          c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        } else {
          throw EvalError{};
        }
        if (op == "<") return Value::of(c < 0);
        if (op == "<=") return Value::of(c <= 0);
        if (op == ">") return Value::of(c > 0);
        return Value::of(c >= 0);
      }
      return Value::of(arithmetic(op, a, b));
    }
  }
  throw EvalError{};
}

// A rule: a constant or a compiled expression.
struct Rule {
  bool constant = false;
  ExprPtr expr;

  bool holds(const Env& env) const {
    if (!expr) return constant;
    try {
      Value v = eval(*expr, env);
      return !v.isSnapshot && v.json.is_boolean() && v.json.get<bool>();
    } catch (const EvalError&) {
      // An expression that cannot be evaluated denies, for .validate as much as for .read and
      // .write.
      return false;
    }
  }
};

}  // namespace

// One level of the rule tree, standing for one path key. An unset .read or .write grants nothing
// by itself, and an unset .validate accepts whatever is there.
struct Rules::RuleNode {
  std::optional<Rule> read, write, validate;
  std::map<std::string, std::unique_ptr<RuleNode>, KeyLess> children;
  std::string wildcard;  // "$name" of the wildcard child, if any
  std::unique_ptr<RuleNode> wildcardChild;

  // The rule child for `key`, recording a wildcard's variable.
  const RuleNode* step(const std::string& key, std::map<std::string, std::string>& vars) const {
    // A literal key wins over the wildcard and binds no variable: with both users/admin and
    // users/$uid present, the $uid rules are not consulted for admin, even where the literal
    // branch is silent.
    if (auto it = children.find(key); it != children.end()) return it->second.get();
    if (wildcardChild) {
      vars[wildcard] = key;
      return wildcardChild.get();
    }
    return nullptr;
  }
};

namespace {

using RuleNode = Rules::RuleNode;

Result<Rule> compileRule(const nlohmann::json& j, const std::vector<std::string>& scope,
                         const std::string& where) {
  Rule r;
  if (j.is_boolean()) {
    r.constant = j.get<bool>();
    return r;
  }
  if (!j.is_string()) return Error{where + ": must be true, false or an expression in text"};
  const auto& s = j.get_ref<const std::string&>();
  if (s.size() > Rules::MAX_EXPRESSION_BYTES) {
    return Error{where + ": expression longer than " + std::to_string(Rules::MAX_EXPRESSION_BYTES) +
                 " bytes"};
  }
  try {
    Parser p(Lexer(s).run(), scope);
    r.expr = p.parseAll();
  } catch (const ParseError& e) {
    return Error{where + ": " + e.message};
  }
  return r;
}

// Fills out from j and recurses into child keys. scope lists the wildcards between the root and
// this level and is what Parser accepts as variables, so rules below $uid may use it while a rule
// beside it may not. where grows by one key per level and opens the error messages.
Status build(const nlohmann::json& j, RuleNode& out, std::vector<std::string>& scope,
             const std::string& where, std::size_t depth) {
  if (!j.is_object()) return Error{where + ": must be an object of rules and child keys"};
  if (depth > MAX_DEPTH) return Error{where + ": nested deeper than " + std::to_string(MAX_DEPTH)};
  for (const auto& [key, value] : j.items()) {
    std::string at = where + "/" + key;
    if (key == ".read" || key == ".write" || key == ".validate") {
      auto r = compileRule(value, scope, at);
      if (!r) return r.error();
      (key == ".read" ? out.read : key == ".write" ? out.write : out.validate) = std::move(*r);
    } else if (key == ".indexOn") {
      continue;
    } else if (!key.empty() && key[0] == '.') {
      return Error{at + ": unknown rule (expected .read, .write, .validate or .indexOn)"};
    } else if (key[0] == '$') {
      if (out.wildcardChild) {
        return Error{at + ": a level takes one $ wildcard, and " + out.wildcard + " is there"};
      }
      // A name repeated further down would overwrite the outer binding in vars. Separate branches
      // may share a name, since scope drops it after each branch.
      if (key.size() < 2 || std::find(scope.begin(), scope.end(), key) != scope.end()) {
        return Error{at + ": a wildcard needs a name not used above it"};
      }
      out.wildcard = key;
      out.wildcardChild = std::make_unique<RuleNode>();
      scope.push_back(key);
      Status s = build(value, *out.wildcardChild, scope, at, depth + 1);
      scope.pop_back();
      if (!s) return s;
    } else {
      if (Status s = validateKey(key); !s) return Error{at + ": " + s.message()};
      auto child = std::make_unique<RuleNode>();
      if (Status s = build(value, *child, scope, at, depth + 1); !s) return s;
      out.children.emplace(key, std::move(child));
    }
  }
  return Status::ok();
}

std::string quoted(const Path& p) {
  return "\"" + p.toString() + "\"";
}

// Checks ".validate" at `rule` (for the node at `here`) and at every rule below it that the
// new data reaches.
bool validateBelow(const RuleNode& rule, const Path& here, const NodePtr& newNode,
                   std::map<std::string, std::string>& vars, const RuleContext& ctx,
                   const NodePtr& root, const NodePtr& newRoot, Path& failedAt) {
  // Absent data has nothing to check, so a deletion passes the .validate rules at and below the
  // deleted place.
  if (!newNode) return true;
  if (rule.validate && !rule.validate->holds(Env{ctx, root, newRoot, here, vars})) {
    failedAt = here;
    return false;
  }
  if (!newNode->isObject()) {
    // A leaf still meets the rules of literal children that demand something of it: those
    // children are absent, so nothing there to validate.
    return true;
  }
  for (const auto& [key, child] : newNode->children()) {
    // Each child starts from the bindings of this level; otherwise a wildcard bound for one child
    // would still be set while its sibling is checked.
    auto saved = vars;
    const RuleNode* next = rule.step(key, vars);
    bool ok =
        !next || validateBelow(*next, here.child(key), child, vars, ctx, root, newRoot, failedAt);
    vars = std::move(saved);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Rules::Rules() : root_(std::make_unique<RuleNode>()) {}
Rules::~Rules() = default;
Rules::Rules(Rules&&) noexcept = default;
Rules& Rules::operator=(Rules&&) noexcept = default;

Result<Rules> Rules::parse(std::string_view text) {
  if (text.size() > MAX_TEXT_BYTES) {
    return Error{"rules: larger than " + std::to_string(MAX_TEXT_BYTES) + " bytes"};
  }
  // Bound the nesting before the parser recurses into it.
  std::size_t depth = 0, deepest = 0;
  // Brackets inside strings do not count, and a backslash skips the next character so that an
  // escaped quote does not end the string.
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  // The 34 levels are the outer object, the object under "rules" and 32 levels of keys, in step
  // with the depth check in build.
  if (deepest > MAX_DEPTH + 2) {
    return Error{"rules: nested deeper than " + std::to_string(MAX_DEPTH + 2) + " levels"};
  }
  // A NUL byte is no part of JSON text (the parser would stop at it and ignore the rest).
  if (text.find('\0') != std::string_view::npos) return Error{"rules: invalid JSON (a NUL byte)"};
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return Error{"rules: invalid JSON"};
  return fromJson(j);
}

Result<Rules> Rules::fromJson(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("rules") || j.size() != 1) {
    return Error{"rules: expected an object with one key, \"rules\""};
  }
  Rules r;
  std::vector<std::string> scope;
  if (Status s = build(j["rules"], *r.root_, scope, "rules", 0); !s) return Error{s.message()};
  return r;
}

// Grants at the root are enough, since both checks let a grant hold for everything below it. No
// .validate is set, so no data is rejected.
Rules Rules::allowAll() {
  Rules r;
  r.root_->read = Rule{true, nullptr};
  r.root_->write = Rule{true, nullptr};
  return r;
}

// Walks from the root to path and succeeds at the first level whose .read holds, so a deeper rule
// cannot take back access given above. Rules below path are not consulted: reading users fails if
// only users/$uid grants. The tree is passed as both old and new, so newData equals data.
Status Rules::checkRead(const Path& path, const NodePtr& root, const RuleContext& ctx) const {
  std::map<std::string, std::string> vars;
  const RuleNode* rule = root_.get();
  for (std::size_t depth = 0; rule; ++depth) {
    Path here = path.prefix(depth);
    if (rule->read && rule->read->holds(Env{ctx, root, root, here, vars})) return Status::ok();
    if (depth == path.size()) break;
    rule = rule->step(path[depth], vars);
  }
  return Error{"permission denied: no read access at " + quoted(path)};
}

Status Rules::checkWrite(const NodePtr& root, const std::vector<std::pair<Path, NodePtr>>& writes,
                         const RuleContext& ctx) const {
  // All writes are applied before any is checked, so rules see the final state and one write can
  // satisfy a rule that guards another. Later writes land on top of earlier ones, while root goes
  // on serving as data.
  NodePtr newRoot = root;
  for (const auto& [path, value] : writes)
    newRoot = replaced(newRoot, path, value);
  for (const auto& [path, value] : writes) {
    std::map<std::string, std::string> vars;
    const RuleNode* rule = root_.get();
    bool granted = false;
    // For users/u1/name this visits the root, users, users/u1 and users/u1/name at depths 0 to 3.
    // Where the rules end earlier, rule becomes null and the loop stops with the grant found so
    // far.
    for (std::size_t depth = 0; rule; ++depth) {
      Path here = path.prefix(depth);
      Env env{ctx, root, newRoot, here, vars};
      // One .write that holds on the way is enough, but the walk goes on because deeper .validate
      // rules still count.
      if (!granted && rule->write && rule->write->holds(env)) granted = true;
      // Levels above the target are validated too, since a change deep inside can break their
      // condition; the target itself is left to validateBelow. A level that is absent from the new
      // tree is skipped.
      if (depth < path.size() && rule->validate && lookup(newRoot, here) &&
          !rule->validate->holds(env)) {
        return Error{"validation failed at " + quoted(here)};
      }
      if (depth == path.size()) {
        // Without a grant the break leads to the permission error after the loop, and the data at
        // and below the target is not validated.
        if (!granted) break;
        Path failedAt;
        if (!validateBelow(*rule, here, lookup(newRoot, here), vars, ctx, root, newRoot,
                           failedAt)) {
          return Error{"validation failed at " + quoted(failedAt)};
        }
        break;
      }
      rule = rule->step(path[depth], vars);
    }
    if (!granted) return Error{"permission denied: no write access at " + quoted(path)};
  }
  return Status::ok();
}

}  // namespace glimora::rtdb
