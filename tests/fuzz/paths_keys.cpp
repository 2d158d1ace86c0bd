// Paths and keys: any text as a path, and any two texts compared as keys. A parsed path
// prints back to a text that parses to the same path; key order is a total order.
#include "rtdb/Key.h"
#include "rtdb/Path.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  if (auto path = rtdb::Path::parse(input)) {
    auto again = rtdb::Path::parse(path->toString());
    if (!again || !(*again == *path)) fuzz::fail("a path does not print back to itself");
    for (const auto& key : path->keys())
      if (!rtdb::validateKey(key)) fuzz::fail("a parsed path holds an invalid key");
    auto base = *rtdb::Path::parse("a/b");
    (void)base.child(input);
  }
  (void)rtdb::validateKey(input);
  (void)rtdb::intKey(input);
  // Two keys: the input's halves.
  const std::string_view a = input.substr(0, size / 2), b = input.substr(size / 2);
  if (rtdb::validateKey(a) && rtdb::validateKey(b)) {
    int ab = rtdb::compareKeys(a, b), ba = rtdb::compareKeys(b, a);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (a == b)) fuzz::fail("key order is not antisymmetric");
  }
  if (rtdb::isValidUtf8(a) && rtdb::isValidUtf8(b)) {
    int ab = rtdb::compareUtf16(a, b), ba = rtdb::compareUtf16(b, a);
    if ((ab < 0) != (ba > 0)) fuzz::fail("UTF-16 order is not antisymmetric");
  }
  return 0;
}
