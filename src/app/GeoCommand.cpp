// `glimora geo`: geohash arithmetic from the command line, for operators and support checking
// where a player's rockets and effigy are indexed.
//
//   glimora geo hash LAT LNG [PRECISION]        the geohash (10 characters by default)
//   glimora geo queries LAT LNG RADIUS_METRES   the ranges a live query reads, "START END"
//   glimora geo distance LAT1 LNG1 LAT2 LNG2    metres between two positions
//
// Output goes to stdout. Bad input prints one message (and, for an unreadable number, the
// usage line) on stderr and exits 2; SUBCOMMAND --help prints its usage.
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoText.h"
#include "backend/geo/GeoUtils.h"

namespace glimora::app {
namespace {

constexpr std::string_view HASH_USAGE = "usage: glimora geo hash LAT LNG [PRECISION]";
constexpr std::string_view QUERIES_USAGE = "usage: glimora geo queries LAT LNG RADIUS_METRES";
constexpr std::string_view DISTANCE_USAGE = "usage: glimora geo distance LAT1 LNG1 LAT2 LNG2";

// The text without one leading '+', which from_chars does not take.
std::string_view withoutPlusSign(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

double parseNumber(std::string_view name, const std::string& text) {
  std::string_view digits = withoutPlusSign(text);
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    throw UsageError(std::string(name) + " is not a finite decimal number: '" + text + "'");
  }
  return value;
}

int parsePrecision(std::string_view name, const std::string& text) {
  std::string_view digits = withoutPlusSign(text);
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw UsageError(std::string(name) + " is not a whole number: '" + text + "'");
  }
  return value;
}

int hashCommand(const Args& args) {
  double lat = parseNumber("LAT", args[1]);
  double lng = parseNumber("LNG", args[2]);
  int precision =
      args.size() > 3 ? parsePrecision("PRECISION", args[3]) : GeoHash::DEFAULT_PRECISION;
  std::cout << GeoHash(lat, lng, precision).getGeoHashString() << "\n";
  return 0;
}

int queriesCommand(const Args& args) {
  double lat = parseNumber("LAT", args[1]);
  double lng = parseNumber("LNG", args[2]);
  double radius = parseNumber("RADIUS_METRES", args[3]);
  GeoLocation centre(lat, lng);
  // A circle smaller than the finest cell (a radius of 1e-10 m) is read with the finest cells,
  // as a point (radius 0) is, rather than refused for a precision nobody asked for.
  if (radius > 0 && std::isfinite(radius) && GeoLocation::coordinatesValid(lat, lng)) {
    while (GeoHashQuery::Utils::bitsForBoundingBox(centre, radius) > GeoHash::MAX_PRECISION_BITS)
      radius *= 2;
  }
  // The set is ordered by start, then end, under the database's string order.
  for (const GeoHashQuery& query : GeoHashQuery::queriesAtLocation(centre, radius)) {
    std::cout << query.getStartValue() << " " << query.getEndValue() << "\n";
  }
  return 0;
}

int distanceCommand(const Args& args) {
  double lat1 = parseNumber("LAT1", args[1]);
  double lng1 = parseNumber("LNG1", args[2]);
  double lat2 = parseNumber("LAT2", args[3]);
  double lng2 = parseNumber("LNG2", args[4]);
  GeoLocation from(lat1, lng1);
  GeoLocation to(lat2, lng2);
  std::cout << numberText(GeoUtils::distance(from, to)) << "\n";
  return 0;
}

struct Subcommand {
  const char* name;
  int (*run)(const Args&);
  std::string_view usage;
  std::size_t minArgs, maxArgs;  // the words after the subcommand's name
};

const Subcommand SUBCOMMANDS[] = {
    {"hash", hashCommand, HASH_USAGE, 2, 3},
    {"queries", queriesCommand, QUERIES_USAGE, 3, 3},
    {"distance", distanceCommand, DISTANCE_USAGE, 4, 4},
};

}  // namespace

const char* const GEO_USAGE =
    "usage: glimora geo hash LAT LNG [PRECISION]\n"
    "       glimora geo queries LAT LNG RADIUS_METRES\n"
    "       glimora geo distance LAT1 LNG1 LAT2 LNG2";

int geoCommand(const Args& args) {
  if (args.empty()) {
    std::cerr << GEO_USAGE << "\n";
    return EXIT_BAD_USAGE;
  }
  const std::string& sub = args[0];
  if (sub == "help") return printHelp(GEO_USAGE);
  const Subcommand* found = nullptr;
  for (const Subcommand& s : SUBCOMMANDS) {
    if (sub == s.name) found = &s;
  }
  if (!found) {
    std::cerr << "glimora geo: unknown subcommand '" << sub << "'\n" << GEO_USAGE << "\n";
    return EXIT_BAD_USAGE;
  }
  if (wantsHelp(args, 1)) return printHelp(std::string(found->usage));
  const std::size_t words = args.size() - 1;
  if (words < found->minArgs || words > found->maxArgs) {
    std::cerr << found->usage << "\n";
    return EXIT_BAD_USAGE;
  }
  try {
    return found->run(args);
  } catch (const UsageError& malformed) {
    std::cerr << "glimora geo " << sub << ": " << malformed.what() << "\n" << found->usage << "\n";
  } catch (const std::invalid_argument& error) {
    // Coordinates or a radius out of range: the geo library's own words.
    std::cerr << error.what() << "\n";
  }
  return EXIT_BAD_USAGE;
}

}  // namespace glimora::app
