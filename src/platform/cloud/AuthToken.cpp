#include "platform/cloud/AuthToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cloud/CloudFiles.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"

namespace glimora::cloud {
namespace {

constexpr std::size_t MIN_SECRET_LENGTH = 32;
constexpr const char* SECRET_SETTING = "auth_token_secret";
// A character's position is its 6-bit value ('A' is 0, '-' is 62, '_' is 63); the encoder indexes
// by it and the decoder searches for it, so the order must not change.
constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Throws on failure so that no caller builds a secret or an id from the zero-filled buffer.
std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the system's random source failed");
  }
  return out;
}

std::string toHex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned loop variable keeps both indexes within 0 to 15 for bytes of 0x80 and above: 0xAF
  // gives "af".
  for (unsigned char c : bytes) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

// An existing but unusable file is an error, not a reason to generate again, because a new secret
// would make every token signed with the old one fail its check.
Result<std::string> secretFromFile() {
  const auto path = engine::dataDir() / "auth" / "token_secret";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
      // Someone widened it; a secret others can read is no secret, so take it back.
      ::chmod(path.c_str(), 0600);
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string secret = text.str();
    // The file is written with a trailing newline that is not part of the key, so it must come off
    // to match the secret returned when the file was made.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
      secret.pop_back();
    if (!in || secret.size() < MIN_SECRET_LENGTH) {
      return Error{"the token secret in " + path.string() +
                   " is unreadable or shorter than 32 characters; remove the file "
                   "to have a new one made (every signed-in session ends)"};
    }
    return secret;
  }
  // 32 random bytes become 64 hex characters, which passes the minimum length when the file is
  // read back.
  std::string secret = toHex(randomBytes(32));
  // The secret is handed out only once it is stored; otherwise tokens signed with it could not be
  // verified after a restart.
  if (Status kept = writeFileDurably(path, secret + "\n", 0600); !kept)
    return Error{kept.message()};
  return secret;
}

}  // namespace

Result<std::string> tokenSecret() {
  auto value = engine::Settings::getJson(SECRET_SETTING);
  // Only an absent setting leads to the file; one that is present but malformed is reported, never
  // silently replaced by the generated secret.
  if (!value) return secretFromFile();
  if (!value->is_string()) {
    return Error{std::string("setting '") + SECRET_SETTING + "' must be text (quote it), not " +
                 value->dump()};
  }
  std::string secret = value->get<std::string>();
  if (secret.size() < MIN_SECRET_LENGTH) {
    return Error{std::string("setting '") + SECRET_SETTING + "' must be at least " +
                 std::to_string(MIN_SECRET_LENGTH) + " characters long, not " +
                 std::to_string(secret.size())};
  }
  return secret;
}

Result<std::int64_t> tokenLifetimeSeconds() {
  constexpr const char* KEY = "auth_token_lifetime_seconds";
  auto value = engine::Settings::getJson(KEY);
  if (!value) return std::int64_t{3600};
  // The type test comes first because get would throw on text. Both 60 and 604800 are accepted;
  // 3600.5 and "3600" are refused.
  if (!value->is_number_integer() || value->get<std::int64_t>() < 60 ||
      value->get<std::int64_t>() > 604800) {
    return Error{std::string("setting '") + KEY +
                 "' must be whole seconds from 60 to 604800, not " + value->dump()};
  }
  return value->get<std::int64_t>();
}

std::int64_t tokenNowSeconds() {
  return engine::DeviceClock::unixMillis() / 1000;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
            &length)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  // Built with an explicit length because the digest is raw bytes and may contain zeros.
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string sha256Hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> out{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
  return toHex(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

// Each 3 bytes become 4 characters, and a tail of 1 or 2 bytes becomes 2 or 3 characters with no
// padding: "Man" gives "TWFu", "Ma" gives "TWE" and "M" gives "TQ".
std::string base64urlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  // Tail bytes sit at the top of the 24-bit group, so the unused low bits of the last character
  // are zero, as the decoder demands.
  if (bytes.size() - i == 1) {
    unsigned v = at(i) << 16;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
  // One character left over carries 6 bits, too few for a byte, so no encoder output has this
  // length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    auto pos = ALPHABET.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    // Bits already emitted stay in the buffer and eventually shift out of the top; only the low
    // `bits` bits are still pending. For "TQ" the buffer is 19 * 64 + 16 = 1232 with 12 bits: 1232
    // >> 4 is 77, 'M', and the 4 bits left are zero. "TR" would leave a 1 and be refused.
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Left-over bits must be zero, or two texts would decode to the same bytes.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string randomId(std::size_t length) {
  // 62 symbols; rejecting bytes >= 248 keeps every symbol equally likely.
  static constexpr std::string_view SYMBOLS =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    for (unsigned char b : randomBytes(length)) {
      // 248 is 4 * 62. Without the cut, bytes 248 to 255 would give the first eight symbols a
      // fifth chance each. Rejected bytes can leave the id short, hence the outer loop that draws
      // again.
      if (b >= 248) continue;
      out += SYMBOLS[b % SYMBOLS.size()];
      if (out.size() == length) break;
    }
  }
  return out;
}

std::string signToken(const nlohmann::json& claims, std::string_view secret) {
  static const std::string HEADER = base64urlEncode(R"({"alg":"HS256","typ":"JWT"})");
  // The signature covers the encoded text, dot included, so a verifier can recompute it from the
  // characters received without serialising the JSON again.
  std::string signingInput = HEADER + "." + base64urlEncode(claims.dump());
  return signingInput + "." + base64urlEncode(hmacSha256(secret, signingInput));
}

TokenCheck verifyToken(std::string_view token, std::string_view secret, std::string_view issuer,
                       std::int64_t nowSeconds, bool checkExpiry) {
  TokenCheck check;
  auto first = token.find('.');
  auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    check.error = "the token is not three dot-separated parts";
    return check;
  }
  auto header = base64urlDecode(token.substr(0, first));
  auto payload = base64urlDecode(token.substr(first + 1, second - first - 1));
  auto signature = base64urlDecode(token.substr(second + 1));
  if (!header || !payload || !signature) {
    check.error = "the token is not base64url text";
    return check;
  }
  auto headerJson = nlohmann::json::parse(*header, nullptr, false);
  // Compared as JSON values: an "alg" that is a number or an object is refused like any other.
  if (!headerJson.is_object() || !headerJson.contains("alg") || headerJson["alg"] != "HS256") {
    check.error = "the token is not signed with HS256";
    return check;
  }
  std::string expected = hmacSha256(secret, token.substr(0, second));
  if (signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    check.error = "the token's signature does not match";
    return check;
  }
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) {
    check.error = "the token's claims are not a JSON object";
    return check;
  }
  // Claims of the wrong type refuse the token: every reader may then take them as they are.
  for (const char* name : {"sub", "aud", "provider", "name", "email", "picture"}) {
    auto it = claims.find(name);
    if (it != claims.end() && !it->is_string()) {
      check.error = std::string("the token's \"") + name + "\" claim is not text";
      return check;
    }
  }
  for (const char* name : {"exp", "iat", "nbf"}) {
    auto it = claims.find(name);
    if (it != claims.end() && !it->is_number_integer()) {
      check.error = std::string("the token's \"") + name + "\" claim is not a whole number";
      return check;
    }
  }
  if (auto admin = claims.find("admin"); admin != claims.end() && !admin->is_boolean()) {
    check.error = "the token's \"admin\" claim is not true or false";
    return check;
  }
  auto iss = claims.find("iss");
  if (iss == claims.end() || !iss->is_string() || iss->get<std::string>() != issuer) {
    check.error = "the token was not issued by " + std::string(issuer);
    return check;
  }
  if (checkExpiry) {
    auto exp = claims.find("exp");
    if (exp != claims.end()) {
      if (nowSeconds >= exp->get<std::int64_t>()) {
        check.error =
            "the token expired " + std::to_string(nowSeconds - exp->get<std::int64_t>()) + " s ago";
        return check;
      }
    }
  }
  check.claims = std::move(claims);
  return check;
}

}  // namespace glimora::cloud
