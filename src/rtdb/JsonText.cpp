#include "rtdb/JsonText.h"

#include <vector>

#include "rtdb/Key.h"

namespace glimora::rtdb {
namespace {

using json = nlohmann::json;

// Builds the value as the parser reads it, stopping at the first bound it passes.
// Counts bytes as the tree will store the value, in its compact export form, so the count
// matches the limit a write is checked against: array elements are keyed by their index
// ("0":…), and nulls, which the tree drops, cost nothing. Numbers count one byte (the
// stored form may be shorter than the text: "1.0" is "1"). The count never exceeds the
// stored size except for empty objects and arrays, which the tree drops too.
class BoundedBuilder {
 public:
  BoundedBuilder(json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

  JsonFault fault = JsonFault::None;
  std::string message;

  bool null() {
    place(nullptr);
    return true;
  }
  bool boolean(bool v) { return put(v, v ? 4 : 5); }
  bool number_integer(json::number_integer_t v) { return put(v, 1); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v, 1); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(v, 1); }
  bool string(json::string_t& v) {
    std::size_t n = v.size() + 2;
    return put(std::move(v), n);
  }
  bool binary(json::binary_t&) { return syntax("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    // The library quotes the offending token whole, which may be megabytes long.
    if (what.size() > 200) {
      std::size_t cut = 200;
      while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80)
        --cut;
      what = what.substr(0, cut) + "…";
    }
    return syntax(what);
  }

 private:
  struct Level {
    json* container;
    std::size_t index = 0;   // entries so far, nulls included (they keep array indexes)
    std::size_t stored = 0;  // entries that cost bytes
  };

  bool syntax(std::string what) {
    fault = JsonFault::Syntax;
    message = std::move(what);
    return false;
  }

  // Charges a value of `n` bytes about to be placed: its key ("k": or "7":) and the comma
  // before it when it is not the first stored entry of its container.
  bool charge(std::size_t n) {
    if (!stack_.empty()) {
      Level& top = stack_.back();
      n += top.container->is_array() ? std::to_string(top.index).size() + 3 : key_.size() + 3;
      if (top.stored++ > 0) ++n;
    }
    bytes_ += n;
    if (bytes_ > limits_.maxBytes) {
      fault = JsonFault::TooLarge;
      message = "over the limit of " + std::to_string(limits_.maxBytes) + " bytes";
      return false;
    }
    return true;
  }

  template <class V>
  json* place(V&& v) {
    if (stack_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    Level& top = stack_.back();
    ++top.index;
    if (top.container->is_array()) {
      top.container->push_back(json(std::forward<V>(v)));
      return &top.container->back();
    }
    json& slot = (*top.container)[key_];
    slot = json(std::forward<V>(v));
    return &slot;
  }

  template <class V>
  bool put(V&& v, std::size_t bytes) {
    if (!charge(bytes)) return false;
    place(std::forward<V>(v));
    return true;
  }

  bool open(json empty) {
    if (stack_.size() >= limits_.maxDepth) {
      fault = JsonFault::TooDeep;
      message = "nested deeper than " + std::to_string(limits_.maxDepth) + " levels";
      return false;
    }
    if (!charge(2)) return false;
    // The containers on the stack are never appended to while a child is open, so the
    // pointer stays valid until the child closes.
    stack_.push_back(Level{place(std::move(empty))});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  const JsonLimits& limits_;
  std::vector<Level> stack_;
  std::string key_;
  std::size_t bytes_ = 0;
};

}  // namespace

ParsedJson parseJsonText(std::string_view text, const JsonLimits& limits) {
  ParsedJson out;
  if (text.size() / 2 > limits.maxBytes) {
    out.fault = JsonFault::TooLarge;
    out.message = std::to_string(text.size()) + " bytes, over the limit of " +
                  std::to_string(limits.maxBytes) + " bytes";
    return out;
  }
  // The parser takes a NUL byte for the end of the text and ignores what follows; no JSON
  // text holds one.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    out.fault = JsonFault::Syntax;
    out.message = "a NUL byte at byte " + std::to_string(nul + 1);
    out.value = nullptr;
    return out;
  }
  BoundedBuilder builder(out.value, limits);
  bool ok = json::sax_parse(text.begin(), text.end(), &builder);
  if (!ok) {
    out.fault = builder.fault == JsonFault::None ? JsonFault::Syntax : builder.fault;
    out.message = builder.message.empty() ? "syntax error" : builder.message;
    out.value = nullptr;
  }
  return out;
}

std::string describeJson(const json& value) {
  switch (value.type()) {
    case json::value_t::object:
      return value.empty() ? "an empty object" : "an object";
    case json::value_t::array:
      return value.empty() ? "an empty array" : "an array of " + std::to_string(value.size());
    case json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      if (!isValidUtf8(s)) return "a string that is not valid UTF-8";
      if (s.size() <= 60) return json(s).dump();
      std::size_t cut = 60;
      while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
      return json(s.substr(0, cut)).dump() + "…";
    }
    case json::value_t::binary:
    case json::value_t::discarded:
      return "a value that is not JSON";
    default:
      return value.dump();
  }
}

}  // namespace glimora::rtdb
