// Id tokens: any text offered as a signed token. Only a token signed with the secret passes,
// and a token that passes carries an object of claims.
#include "platform/cloud/AuthToken.h"
#include "rtdb/Key.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view SECRET = "fuzz-secret";
  const std::string_view input = fuzz::text(data, size);
  auto check = cloud::verifyToken(input, SECRET, "glimora", 1'600'000'000, true);
  if (check && !check.claims->is_object()) fuzz::fail("accepted claims are not an object");
  (void)cloud::verifyToken(input, SECRET, "glimora", 1'600'000'000, false);
  (void)cloud::base64urlDecode(input);
  // A token we sign over claims taken from the input verifies.
  nlohmann::json claims = {{"iss", "glimora"}, {"sub", std::string(input.substr(0, 64))}};
  if (rtdb::isValidUtf8(claims["sub"].get<std::string>())) {
    std::string token = cloud::signToken(claims, SECRET);
    if (!cloud::verifyToken(token, SECRET, "glimora", 1'600'000'000))
      fuzz::fail("own token refused");
  }
  return 0;
}
