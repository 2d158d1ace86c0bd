// A latitude and longitude pair in single precision (degrees), as the AR placement layer takes
// them.
#pragma once

namespace glimora {

class LocationWapper {
 public:
  LocationWapper(float lat, float lon) : Lat(lat), Lon(lon) {}

  float Lat;
  float Lon;
};

}  // namespace glimora
