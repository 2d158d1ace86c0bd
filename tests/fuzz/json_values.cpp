// Database values: any text given as a value, and the export form of whatever was accepted,
// which must read back as the same value.
#include "rtdb/Node.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const rtdb::Path at = *rtdb::Path::parse("fuzz/value");
  constexpr double NOW_MS = 1.6e12;
  auto node = rtdb::parseJson(fuzz::text(data, size), at, NOW_MS);
  if (!node) return 0;
  const std::string plain = rtdb::toJsonText(*node);
  const std::string exported = rtdb::toJsonText(*node, true);
  auto fromExport = rtdb::parseJson(exported, at, NOW_MS);
  if (!fromExport) fuzz::fail("the export form is refused: " + fromExport.message());
  if (!rtdb::equals(*node, *fromExport)) fuzz::fail("the export form reads back differently");
  auto fromPlain = rtdb::parseJson(plain, at, NOW_MS);
  if (!fromPlain) fuzz::fail("the plain form is refused: " + fromPlain.message());
  if (rtdb::toJsonText(*fromPlain) != plain) fuzz::fail("the plain form is not stable");
  return 0;
}
