// Signed tokens of the authentication service and the account provider: compact JWS tokens
// ("header.payload.signature", base64url without padding) signed with HMAC-SHA256.
//
// The signing secret is the "auth_token_secret" setting (text, at least 32 characters). When
// that setting is absent, a random secret is generated once and kept in
// <data folder>/auth/token_secret, readable by the owner only, so a fresh install works with no
// set-up and no secret ever lives in the code.
//
// Main thread only (settings and the data folder are read here); the pure helpers
// (signToken, verifyToken, hmacSha256, base64url*) are thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/Status.h"

namespace glimora::cloud {

// The outcome of checking a token: its claims, or why it was refused.
struct TokenCheck {
  std::optional<nlohmann::json> claims;
  std::string error;  // empty when the token is good
  explicit operator bool() const { return claims.has_value(); }
};

// The signing secret (see above), or an error naming the setting or the file when the setting
// is malformed or the generated secret cannot be kept.
Result<std::string> tokenSecret();

// The lifetime of a newly signed token: the "auth_token_lifetime_seconds" setting, a whole
// number from 60 to 604800 (default 3600), or an error naming the setting when it is malformed.
Result<std::int64_t> tokenLifetimeSeconds();
// Now, in Unix seconds by the device clock (simulated in the headless host).
std::int64_t tokenNowSeconds();

// Signs an object of claims. REQUIRES: `claims` is a JSON object.
std::string signToken(const nlohmann::json& claims, std::string_view secret);

// Checks the shape, the signature (in constant time), the type of every claim this system
// reads ("sub", "aud", "provider", "name", "email", "picture": text; "exp", "iat", "nbf": whole
// numbers; "admin": true or false), the issuer and, when the claims carry "exp", that
// `nowSeconds` is before it. Only base64url without padding is accepted. Expiry is skipped when
// `checkExpiry` is false (a stored session whose token is renewed on demand).
TokenCheck verifyToken(std::string_view token, std::string_view secret, std::string_view issuer,
                       std::int64_t nowSeconds, bool checkExpiry = true);

// Building blocks, exposed for tests and the benchmark.
std::string hmacSha256(std::string_view key, std::string_view data);  // 32 raw bytes
std::string sha256Hex(std::string_view data);
std::string base64urlEncode(std::string_view bytes);
std::optional<std::string> base64urlDecode(std::string_view text);
// `length` characters from [A-Za-z0-9], from the system's cryptographic random source.
std::string randomId(std::size_t length);

}  // namespace glimora::cloud
