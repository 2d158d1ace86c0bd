// `glimora geo`: geohash arithmetic from the command line, for operators and support checking
// where a player's rockets and effigy are indexed.
//
//   glimora geo hash LAT LNG [PRECISION]        the geohash (10 characters by default)
//   glimora geo queries LAT LNG RADIUS_METRES   the ranges a live query reads, "START END"
//   glimora geo distance LAT1 LNG1 LAT2 LNG2    metres between two positions
//
// Output goes to stdout. Bad input prints one message (and, for an unreadable number, the
// usage line) on stderr and exits 2.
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

int printUsage(std::ostream& out) {
  out << HASH_USAGE << "\n" << QUERIES_USAGE << "\n" << DISTANCE_USAGE << "\n";
  return 0;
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

}  // namespace

int geoCommand(const Args& args) {
  if (args.empty()) {
    printUsage(std::cerr);
    return 2;
  }
  const std::string& sub = args[0];
  if (sub == "--help" || sub == "-h" || sub == "help") return printUsage(std::cout);

  int (*run)(const Args&) = nullptr;
  std::string_view usage;
  bool arityOk = false;
  if (sub == "hash") {
    run = hashCommand, usage = HASH_USAGE, arityOk = args.size() == 3 || args.size() == 4;
  } else if (sub == "queries") {
    run = queriesCommand, usage = QUERIES_USAGE, arityOk = args.size() == 4;
  } else if (sub == "distance") {
    run = distanceCommand, usage = DISTANCE_USAGE, arityOk = args.size() == 5;
  } else {
    std::cerr << "glimora geo: unknown subcommand '" << sub << "'\n";
    printUsage(std::cerr);
    return 2;
  }
  if (!arityOk) {
    std::cerr << usage << "\n";
    return 2;
  }
  try {
    return run(args);
  } catch (const UsageError& malformed) {
    std::cerr << "glimora geo " << sub << ": " << malformed.what() << "\n" << usage << "\n";
  } catch (const std::invalid_argument& error) {
    std::cerr << error.what() << "\n";
  }
  return 2;
}

}  // namespace glimora::app
