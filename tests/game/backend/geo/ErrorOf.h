// The geo classes refuse bad arguments with std::invalid_argument; the tests compare messages.
#pragma once

#include <stdexcept>
#include <string>

namespace glimora::geotest {

// Runs `fn` and returns the message of the std::invalid_argument it throws ("" if none).
template <typename Fn>
std::string errorOf(Fn fn) {
  try {
    fn();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

}  // namespace glimora::geotest
