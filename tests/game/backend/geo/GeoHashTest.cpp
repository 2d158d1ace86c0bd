// The base-32 alphabet and geohash encoding: known cells, the edges of the world, the rule for
// points on a cell boundary, and the refused inputs.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoLocation.h"
#include "game/backend/geo/ErrorOf.h"

namespace glimora {
namespace {

using geotest::errorOf;

// Checks the base-32 character mapping in both directions, then the encoder built on it. A table
// of coordinates with their expected hashes runs as parameterized tests, and the remaining tests
// cover the default precision, construction from an existing string, and equality. Refusals are
// checked by handing errorOf a lambda and comparing the exact message, so a reworded error fails
// here. Rising character codes matter because they make the text order of equal-length hashes
// follow the order of their cell values.
TEST(Base32UtilsTest, RoundTripsEveryValueInAscendingCharacterOrder) {
  for (int value = 0; value < 32; ++value) {
    char c = Base32Utils::valueToBase32Char(value);
    EXPECT_EQ(Base32Utils::base32CharToValue(c), value);
    if (value > 0) {
      EXPECT_LT(Base32Utils::valueToBase32Char(value - 1), c);
    }
  }
}

TEST(Base32UtilsTest, RefusesValuesAndCharactersOutsideTheAlphabet) {
  EXPECT_EQ(errorOf([] { Base32Utils::valueToBase32Char(32); }), "Not a valid base32 value: 32");
  EXPECT_EQ(errorOf([] { Base32Utils::valueToBase32Char(-1); }), "Not a valid base32 value: -1");
  // The letters a, i, l and o are absent from the alphabet, and uppercase is not folded to
  // lowercase.
  for (char c : std::string("ailoA~ ")) {
    EXPECT_EQ(errorOf([c] { Base32Utils::base32CharToValue(c); }),
              std::string("Not a valid base32 char: ") + c);
  }
}

TEST(Base32UtilsTest, ValidatesWholeStrings) {
  // Empty text passes because it holds no bad character; GeoHash itself refuses it separately.
  EXPECT_TRUE(Base32Utils::isValidBase32String(""));
  EXPECT_TRUE(Base32Utils::isValidBase32String("0123456789bcdefghjkmnpqrstuvwxyz"));
  EXPECT_FALSE(Base32Utils::isValidBase32String("ttnA"));
  EXPECT_FALSE(Base32Utils::isValidBase32String("ttn~"));
  // The explicit length 4 keeps the embedded NUL in the string. Without it the text would end at
  // "tt", which is valid.
  EXPECT_FALSE(Base32Utils::isValidBase32String(std::string("tt\0n", 4)));
}

struct EncodeCase {
  double latitude;
  double longitude;
  int precision;
  const char* hash;
};

class GeoHashEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(GeoHashEncodeTest, EncodesTheCell) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(GeoHash(c.latitude, c.longitude, c.precision).getGeoHashString(), c.hash);
}

// Bits alternate from longitude, five to a character. At latitude 90, longitude -180 the first
// five are 01010 = 10, 'b'; the next character starts with latitude, giving 10101 = 21, 'p', hence
// "bpbp".
INSTANTIATE_TEST_SUITE_P(
    Cells, GeoHashEncodeTest,
    testing::Values(
        EncodeCase{28.6, 77.2, 4, "ttnf"}, EncodeCase{28.6, 77.2, 10, "ttnfswrr46"},
        // Points on a midpoint go to the lower half: the origin is west and south of both.
        EncodeCase{0, 0, 4, "7zzz"}, EncodeCase{0, 0, 1, "7"}, EncodeCase{-0.0, -0.0, 4, "7zzz"},
        // The corners of the world and the poles.
        EncodeCase{90, 180, 4, "zzzz"}, EncodeCase{-90, -180, 4, "0000"},
        EncodeCase{90, -180, 4, "bpbp"}, EncodeCase{-90, 180, 4, "pbpb"},
        // Both sides of the antimeridian are far apart in hash order.
        EncodeCase{0, 180, 2, "rz"}, EncodeCase{0, -180, 2, "2p"},
        EncodeCase{0, 0, 22, "7zzzzzzzzzzzzzzzzzzzzz"},
        EncodeCase{-33.8688, 151.2093, 10, "r3gx2f77bn"},
        EncodeCase{51.5007, -0.1246, 8, "gcpuvpmm"}));

TEST(GeoHashTest, DefaultPrecisionIsTenCharacters) {
  EXPECT_EQ(GeoHash(28.6, 77.2).getGeoHashString(), "ttnfswrr46");
  EXPECT_EQ(GeoHash(GeoLocation(28.6, 77.2)).getGeoHashString(), "ttnfswrr46");
}

TEST(GeoHashTest, RefusesPrecisionOutsideOneToTwentyTwo) {
  EXPECT_EQ(GeoHash(1, 1, 22).getGeoHashString().size(), 22u);
  EXPECT_EQ(errorOf([] { GeoHash(1, 1, 23); }), "Precision of a GeoHash must be less than 23!");
  EXPECT_EQ(errorOf([] { GeoHash(1, 1, 0); }), "Precision of GeoHash must be larger than zero!");
  EXPECT_EQ(errorOf([] { GeoHash(1, 1, -5); }), "Precision of GeoHash must be larger than zero!");
}

TEST(GeoHashTest, RefusesInvalidCoordinatesWithTheUnfilledMessage) {
  // NaN needs its own case, since it compares neither below nor above a limit. The init-captures
  // are there because C++17 lambdas cannot capture structured bindings directly.
  for (auto [lat, lon] : {std::pair{90.5, 0.0}, {0.0, -180.01}, {std::nan(""), 0.0}}) {
    EXPECT_EQ(errorOf([lat = lat, lon = lon] { GeoHash(lat, lon, 5); }),
              "Not valid location coordinates: [%f, %f]");
  }
  // Precision is checked first.
  EXPECT_EQ(errorOf([] { GeoHash(100, 0, 0); }), "Precision of GeoHash must be larger than zero!");
}

TEST(GeoHashTest, AdoptsOnlyNonEmptyAlphabetStrings) {
  EXPECT_EQ(GeoHash(std::string("ttnf")).getGeoHashString(), "ttnf");
  EXPECT_EQ(errorOf([] { GeoHash(std::string("")); }), "Not a valid geoHash: ");
  EXPECT_EQ(errorOf([] { GeoHash(std::string("ttna")); }), "Not a valid geoHash: ttna");
  EXPECT_EQ(errorOf([] { GeoHash(std::string("ttn~")); }), "Not a valid geoHash: ttn~");
}

TEST(GeoHashTest, ValueSemanticsAndText) {
  GeoHash a(std::string("ttnf"));
  EXPECT_EQ(a, GeoHash(28.6, 77.2, 4));
  EXPECT_FALSE(a == GeoHash(std::string("ttng")));
  // With t = 116, n = 110 and f = 102: 116*29791 + 116*961 + 110*31 + 102 = 3570744.
  EXPECT_EQ(a.hashCode(), 3570744);  // the string's 31-polynomial hash
  EXPECT_EQ(a.toString(), "GeoHash{geoHash='ttnf'}");
}

}  // namespace
}  // namespace glimora
