// The statics reset registry. Class-wide state (C++ static members of the game's classes)
// registers a reset here, so tests and scene reloads that need a clean slate get one.
//
//   static engine::StaticsReset reset_{"UserRepo", [] { UserRepo::Instance = {}; }};
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glimora::engine {

class Statics {
 public:
  static void add(std::string name, std::function<void()> reset);
  // Runs every registered reset, in registration order.
  static void resetAll();
  static std::vector<std::string> names();
};

// Registers a reset at static-initialisation time.
struct StaticsReset {
  StaticsReset(std::string name, std::function<void()> reset) {
    Statics::add(std::move(name), std::move(reset));
  }
};

}  // namespace glimora::engine
