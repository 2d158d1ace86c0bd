// Key validation and the order of keys, values and push keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TestSupport.h"
#include "rtdb/PushId.h"

namespace glimora::rtdb {
namespace {

using namespace testing;

TEST(Keys, ValidationNamesTheProblem) {
  struct Case {
    std::string key;
    std::string expect;  // substring of the message; empty when valid
  } cases[] = {
      {"ok-key_1", ""},
      {"with space and ünïcode", ""},
      {"", "must not be empty"},
      {"a.b", "must not contain"},
      {"a#b", "must not contain"},
      {"a$b", "must not contain"},
      {"a[b", "must not contain"},
      {"a]b", "must not contain"},
      {"a/b", "must not contain"},
      {std::string("a\x01", 2), "control characters"},
      {"a\x7f", "control characters"},
      {std::string(768, 'k'), ""},
      {std::string(769, 'k'), "at most 768 bytes"},
      {"\xff\xfe", "UTF-8"},
  };
  // The keys of 768 and 769 bytes sit on either side of the limit, and an empty expect marks a key
  // that must pass.
  for (const auto& c : cases) {
    Status s = validateKey(c.key);
    if (c.expect.empty()) {
      EXPECT_TRUE(s.isOk()) << c.key << ": " << s.message();
    } else {
      EXPECT_FALSE(s.isOk()) << c.key;
      EXPECT_NE(s.message().find(c.expect), std::string::npos) << s.message();
    }
  }
}

TEST(Keys, IntegerKeysFirstNumericallyThenUtf16) {
  std::vector<std::string> keys = {"b",
                                   "10",
                                   "-5",
                                   "2",
                                   "a",
                                   "01",
                                   "-0",
                                   "2147483647",
                                   "2147483648",
                                   "-2147483648",
                                   "A",
                                   "\xef\xbd\x81" /* U+FF41 */,
                                   "\xf0\x9f\x98\x80" /* U+1F600 */,
                                   "1a",
                                   "_"};
  // A key counts as an integer when it is the plain decimal form of a 32-bit signed value:
  // "-2147483648" does, while "2147483648" is too big and "01" and "-0" are not plain. U+1F600
  // goes before U+FF41 since its first UTF-16 unit is 0xD83D, although its UTF-8 bytes are higher.
  std::sort(keys.begin(), keys.end(), KeyLess());
  std::vector<std::string> expected = {"-2147483648", "-5", "2", "10", "2147483647",
                                       // then ordinal by UTF-16 code unit
                                       "-0", "01", "1a", "2147483648", "A", "_", "a", "b",
                                       "\xf0\x9f\x98\x80", "\xef\xbd\x81"};
  EXPECT_EQ(keys, expected);
}

TEST(Values, MixedTypesRankNullBoolNumberStringObject) {
  auto db = *Database::open({});
  ASSERT_TRUE(db->set(P("r"), V(R"({
    "k1": {"v": "b"}, "k2": {"v": 3}, "k3": {"v": true}, "k4": {"v": {"x": 1}},
    "k5": {"w": 1}, "k6": {"v": false}, "k7": {"v": -1.5}, "k8": {"v": "B"},
    "k9": {"v": 3}, "k0": {"v": "\uff41"}, "ka": {"v": "\ud83d\ude00"}})")));
  // k5 has no v and ranks as null; k2 and k9 both hold 3 and fall back to their keys; ka goes
  // before k0 because 0xD83D is below 0xFF41.
  auto rows = db->query(P("r"), byChild("v"));
  ASSERT_TRUE(rows.isOk());
  std::string order;
  for (const auto& r : *rows)
    order += r.key + " ";
  // null (missing) < false < true < numbers < strings (UTF-16) < objects; ties by key.
  EXPECT_EQ(order, "k5 k6 k3 k7 k2 k9 k8 k1 ka k0 k4 ");
}

TEST(PushIds, UniqueAndIncreasingWithinOneMillisecond) {
  // The clock stands still, so the time part of the key is fixed and the rest alone has to grow.
  PushIdGenerator gen([] { return std::int64_t{1700000000000}; }, 42);
  std::string last;
  std::set<std::string> seen;
  for (int i = 0; i < 100000; ++i) {
    std::string key = gen.next();
    ASSERT_EQ(key.size(), 20u);
    ASSERT_EQ(key.find_first_not_of(PUSH_CHARS), std::string::npos);
    // last starts out empty, and an empty string is less than any key, so the first round passes
    // too.
    ASSERT_LT(last, key);
    ASSERT_TRUE(validateKey(key).isOk());
    last = key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 100000u);
  // After 100000 keys the time still reads back unchanged: counting up must not spill into the
  // time part.
  EXPECT_EQ(PushIdGenerator::timeOf(last), 1700000000000);
}

TEST(PushIds, OrderFollowsTimeEvenWhenTheClockStepsBack) {
  std::int64_t now = 1000;
  // The clock reads now by reference, so assigning to it sets the time for the next key.
  PushIdGenerator gen([&] { return now; }, 7);
  std::string a = gen.next();
  now = 5000;
  std::string b = gen.next();
  now = 4000;  // clock correction
  // The clock says 4000 but b was made at 5000; c must still sort after b, so the generator cannot
  // take the clock's time as it is.
  std::string c = gen.next();
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(PushIdGenerator::timeOf(a), 1000);
  EXPECT_EQ(PushIdGenerator::timeOf(b), 5000);
  // Sorting as keys agrees with sorting as strings: push keys are never integer-like.
  EXPECT_TRUE(KeyLess()(a, b) && KeyLess()(b, c));
}

}  // namespace
}  // namespace glimora::rtdb
