// Text from outside at the edges of the engine: nesting far past the depth limit and values
// far past the size limit are refused while they are read, with our own messages.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "rtdb/JsonText.h"

namespace glimora::rtdb {
namespace {

using namespace testing;

std::string nested(std::size_t depth, const std::string& open, const std::string& close,
                   const std::string& inner = "1") {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i)
    s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i)
    s += close;
  return s;
}

// A value built in code rather than parsed, nested as deep as a hostile peer could send.
nlohmann::json deepValue(std::size_t depth) {
  nlohmann::json v = 1;
  for (std::size_t i = 0; i < depth; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}

TEST(HostileInput, DeepNestingIsRefusedWithoutWalkingIt) {
  struct Case {
    std::string text;
    std::string expect;
  } cases[] = {
      {nested(200000, "[", "]"), "deeper than 32 levels at \"w\""},
      {nested(200000, "{\"a\":", "}"), "deeper than 32 levels at \"w\""},
      // Unclosed: refused at the depth limit, not after reading to the end.
      {std::string(200000, '['), "deeper than 32 levels"},
      {nested(33, "{\"a\":", "}"), "deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    auto node = parseJson(c.text, P("w"), 0);
    ASSERT_FALSE(node.isOk()) << c.text.substr(0, 40);
    EXPECT_NE(node.message().find(c.expect), std::string::npos) << node.message();
  }
  // The deepest value that fits, with the export form's extra level around its leaf.
  std::string fits = nested(31, "{\"a\":", "}", R"({".value": 1, ".priority": 2})");
  auto ok = parseJson(fits, P("w"), 0);
  ASSERT_TRUE(ok.isOk()) << ok.message();

  // Paths from outside: a million levels, or a huge bad key, get a short message.
  std::string longPath;
  for (int i = 0; i < 1000000; ++i)
    longPath += "k/";
  for (const std::string& p : {longPath, "a/" + std::string(1 << 20, '#')}) {
    auto path = Path::parse(p);
    ASSERT_FALSE(path.isOk());
    EXPECT_LT(path.message().size(), 400u);
    EXPECT_NE(path.message().find("bytes)"), std::string::npos) << path.message();
  }

  // Messages about values built in code describe them without walking into them.
  nlohmann::json deep = deepValue(100000);
  nlohmann::json server = nlohmann::json::object();  // built in place: copies would recurse
  server[".sv"] = deepValue(100000);
  auto sv = fromJson(server, P("w"), 0);
  ASSERT_FALSE(sv.isOk());
  EXPECT_NE(sv.message().find("unsupported server value an array of 1"), std::string::npos)
      << sv.message();
  auto prio = priorityFromJson(deep);
  ASSERT_FALSE(prio.isOk());
  EXPECT_NE(prio.message().find("invalid priority an array"), std::string::npos);
  auto bound = OrderValue::fromJson(deep);
  ASSERT_FALSE(bound.isOk());
  EXPECT_NE(bound.message().find("invalid query bound an array"), std::string::npos);
  EXPECT_FALSE(fromJson(deep, P("w"), 0).isOk());
}

TEST(HostileInput, SizeIsBoundedWhileParsingAndNotBeforeWhitespaceCounts) {
  // Far longer than any value of the limit could be: refused before it is read.
  std::string huge(1000, ' ');
  huge += "1";
  auto before = parseJson(huge, P("w"), 0, 64);
  ASSERT_FALSE(before.isOk());
  EXPECT_NE(before.message().find("value at \"w\" is 1001 bytes, over the limit of 64 bytes"),
            std::string::npos)
      << before.message();

  // Within twice the limit, but its compact form is over it: stopped while parsing.
  std::string many = "[1";
  for (int i = 0; i < 60; ++i)
    many += ",1";
  many += "]";
  auto during = parseJson(many, P("w"), 0, 64);
  ASSERT_FALSE(during.isOk());
  EXPECT_NE(during.message().find("value at \"w\" is over the limit of 64 bytes"),
            std::string::npos)
      << during.message();

  // The count is the stored form's (arrays keyed by index), whatever the indentation: a value
  // of exactly the limit is accepted, one byte more is not.
  const std::string compact = R"({"ab":["x","yz",true],"c":{"d":false,"f":"é"}})";
  const std::size_t stored = jsonSize(V(compact));
  ASSERT_EQ(stored,
            std::string(R"({"ab":{"0":"x","1":"yz","2":true},"c":{"d":false,"f":"é"}})").size());
  const std::string pretty = nlohmann::json::parse(compact).dump(2);
  ParsedJson exact = parseJsonText(pretty, JsonLimits{MAX_DEPTH + 1, stored});
  EXPECT_EQ(exact.fault, JsonFault::None) << exact.message;
  EXPECT_EQ(exact.value, nlohmann::json::parse(compact));
  EXPECT_EQ(parseJsonText(pretty, JsonLimits{MAX_DEPTH + 1, stored - 1}).fault,
            JsonFault::TooLarge);
  // Nulls are dropped by the tree, so they cost nothing.
  EXPECT_EQ(parseJsonText(R"({"a": null, "b": [null, null]})", JsonLimits{MAX_DEPTH + 1, 16}).fault,
            JsonFault::None);
}

TEST(HostileInput, SyntaxErrorsAreOursWithoutTheLibraryTag) {
  for (const std::string& text :
       std::vector<std::string>{"1e999", "-1e400", "{\"a\": 1", "[1,]", "\"\\ud800\"", "nul",
                                std::string(9000, '9') + "e999"}) {
    auto node = parseJson(text, P("w"), 0);
    ASSERT_FALSE(node.isOk()) << text;
    EXPECT_EQ(node.message().rfind("invalid JSON: ", 0), 0u) << node.message();
    EXPECT_EQ(node.message().find("json.exception"), std::string::npos) << node.message();
    EXPECT_LT(node.message().size(), 260u);
  }
  // Duplicate keys keep the last, as the library's own parser does.
  EXPECT_EQ(text(V(R"({"a": 1, "a": 2})")), R"({"a":2})");
}

}  // namespace
}  // namespace glimora::rtdb
