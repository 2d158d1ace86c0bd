// The string order shared with the database, the string hash and the number text.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "backend/geo/GeoText.h"

namespace glimora {
namespace {

TEST(GeoTextTest, OrdinalOrderIsUtf16CodeUnitOrder) {
  EXPECT_LT(compareOrdinal("ttnf", "ttng"), 0);
  EXPECT_LT(compareOrdinal("ttnz", "ttn~"), 0);
  EXPECT_LT(compareOrdinal("ttnzzzzz", "ttn~"), 0);
  EXPECT_LT(compareOrdinal("ttn", "ttn0"), 0);
  EXPECT_EQ(compareOrdinal("ttnf", "ttnf"), 0);
  EXPECT_GT(compareOrdinal("b", "9"), 0);
  EXPECT_LT(compareOrdinal("\xC3\xA9", "\xE2\x82\xAC"), 0);  // U+00E9 < U+20AC
  // U+1F600 is the surrogate pair D83D DE00 and sorts before U+FF5E, against byte order.
  EXPECT_LT(compareOrdinal("\xF0\x9F\x98\x80", "\xEF\xBD\x9E"), 0);
  EXPECT_GT(compareOrdinal("a\xEF\xBD\x9E", "a\xF0\x9F\x98\x80"), 0);
  EXPECT_LT(compareOrdinal("\xED\x9F\xBF", "\xF0\x9F\x98\x80"), 0);  // U+D7FF < D83D
}

TEST(GeoTextTest, StringHashOverUtf16Units) {
  EXPECT_EQ(stringHashCode(""), 0);
  EXPECT_EQ(stringHashCode("ttnf"), 3570744);
  EXPECT_EQ(stringHashCode("ttnfswrr46"), 1640379230);  // wraps around
  EXPECT_EQ(stringHashCode("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 16752006);
}

TEST(GeoTextTest, ShortestRoundTripNumbers) {
  EXPECT_EQ(numberText(0), "0");
  EXPECT_EQ(numberText(-0.0), "-0");
  EXPECT_EQ(numberText(28.6), "28.6");
  EXPECT_EQ(numberText(111142.47339188393), "111142.47339188393");
  EXPECT_EQ(numberText(1e-7), "1e-07");
  EXPECT_EQ(numberText(std::nan("")), "NaN");
  EXPECT_EQ(numberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

}  // namespace
}  // namespace glimora
