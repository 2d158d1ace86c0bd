// Earth figures and the record keys of the geohash index. Header-only; constants only.
#pragma once

namespace glimora {

class Constants {
 public:
  Constants() = delete;

  static constexpr double METERS_PER_DEGREE_LATITUDE = 110574.0;
  static constexpr double EARTH_MERIDIONAL_CIRCUMFERENCE = 40007860.0;
  static constexpr double EARTH_EQ_RADIUS = 6378137.0;
  static constexpr double EARTH_POLAR_RADIUS = 6357852.3;
  // Eccentricity squared of the earth ellipsoid.
  static constexpr double EARTH_E2 = 0.00669447819799;
  // Below this many metres per degree of longitude we are at a pole: any radius spans 360.
  static constexpr double EPSILON = 1e-12;

  // Keys of a geo entry in the cloud database.
  static constexpr char KEY_HASH[] = "g";
  static constexpr char KEY_LOCATION[] = "l";
  static constexpr char KEY_LAT[] = "0";
  static constexpr char KEY_LON[] = "1";
  // Reserved for an altitude child; entries never carry one.
  static constexpr char KEY_ALT[] = "alt";
  static constexpr char KEY_CONTENT[] = "content";
  static constexpr char KEY_TYPE[] = "type";

  static constexpr int OBJECT_TYPE_UNKNOWN = -1;
};

}  // namespace glimora
