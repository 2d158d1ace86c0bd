// Settings files: any bytes as <data folder>/settings.json. A bad file is refused with a
// message; a good one answers every typed read with a value or a message.
#include <stdexcept>

#include "platform/engine/Settings.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::scratchDir() / "settings.json";
  fuzz::writeFile(file, fuzz::text(data, size));
  try {
    engine::Settings::reload();
  } catch (const std::runtime_error& e) {
    const bool echoesInput = fuzz::text(data, size).find("[json.exception") != std::string::npos;
    if (!echoesInput && std::string(e.what()).find("[json.exception") != std::string::npos)
      fuzz::fail(std::string("a library message reached the user: ") + e.what());
    return 0;
  }
  for (const char* key : {"headless_fps", "database_url", "database_max_value_bytes", "a", ""}) {
    try {
      (void)engine::Settings::getInt(key, 1, 1, 1000);
    } catch (const std::runtime_error&) {
    }
    try {
      (void)engine::Settings::getInt(key, 1);
    } catch (const std::runtime_error&) {
    }
    try {
      (void)engine::Settings::getDouble(key, 1.0);
    } catch (const std::runtime_error&) {
    }
    try {
      (void)engine::Settings::getString(key);
    } catch (const std::runtime_error&) {
    }
    try {
      (void)engine::Settings::getBool(key);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
