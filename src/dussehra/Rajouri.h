// Seed lists for the effigy index, in the effigy list format: a 16 x 19 grid of about 100 m
// (304 entries), a 6 x 4 grid (24), and three small sets of named places (2, 3 and 1).
#pragma once

#include <string>

namespace glimora {

class Rajouri {
 public:
  static const std::string& RAJOURI_DATA();
  static const std::string& BANGLORE_DATA();
  static const std::string& PLN_DATA();
  static const std::string& AHM_DATA();
  static const std::string& RAJKOT_DATA();
};

}  // namespace glimora
