// The server's sign-in service: the only issuer of the session tokens its databases accept.
// Clients sign in over the protocol (docs/protocol.md, "Sign-in") and hold a refresh token;
// the signing secret never leaves the server's data folder.
//
//   - Anonymous sign-in makes a new user id.
//   - Provider sign-in takes an OpenID Connect ID token from an identity provider the operator
//     configured, checks its signature (RS256 or ES256) by the provider's public keys (a JWKS
//     file), its issuer, audience and expiry, and maps the provider's subject to a user id:
//     the same subject always gets the same user id.
//   - A refresh token gives a fresh session token for its user until it is signed out.
//
// The accounts and the refresh tokens (kept only as their SHA-256) are in
// <folder>/accounts.json (`glimora-db serve`: <data folder>/db_auth), owner-only, rewritten
// whole on every change. An account is keyed "<provider id>:<subject>", so an operator moving
// players from another store writes their existing user ids under those keys.
//
// Thread-safe: every connection of every io thread may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "rtdb/Status.h"

namespace glimora::server {

// One public key of a provider's JWKS.
struct ProviderKey {
  std::string kid;            // may be empty: then any token's "kid" may use it
  std::string alg;            // "RS256" or "ES256"
  std::shared_ptr<void> key;  // EVP_PKEY
};

struct IdentityProvider {
  std::string id;                      // the provider id clients name ("google.com")
  std::string issuer;                  // the "iss" its ID tokens carry
  std::vector<std::string> audiences;  // the client ids its ID tokens may be issued for
  std::vector<ProviderKey> keys;
};

// The keys of a JWKS document ({"keys": [{"kty": "RSA", "n", "e"} | {"kty": "EC", "crv":
// "P-256", "x", "y"}, with optional "kid", "alg", "use"]}); keys for other uses are skipped.
rtdb::Result<std::vector<ProviderKey>> parseJwks(const nlohmann::json& jwks);

// The providers of an operator's configuration file:
//   {"providers": [{"id": "google.com", "issuer": "https://accounts.google.com",
//                   "audiences": ["…"], "jwks_file": "google.jwks.json"}]}
// where "jwks_file" is relative to the configuration file's folder. An error names the file and
// the entry at fault.
rtdb::Result<std::vector<IdentityProvider>> loadProviders(const std::filesystem::path& file);

// The claims of an ID token of `provider` valid at `nowSeconds`, or why it is refused.
rtdb::Result<nlohmann::json> verifyIdToken(const IdentityProvider& provider,
                                           const std::string& token, std::int64_t nowSeconds);

class AuthService {
 public:
  struct Session {
    std::string uid;
    std::string token;    // the session token
    std::string refresh;  // empty for a refresh's answer (the client keeps the one it has)
    std::int64_t expires = 0;
    std::string provider;
  };
  // Why a sign-in failed: the credential (refused), or the server (storage).
  struct Failure {
    enum Kind { Refused, Storage } kind;
    std::string message;
  };
  template <class T>
  struct Outcome {
    std::optional<T> value;
    Failure failure{Failure::Refused, {}};
  };

  AuthService(std::filesystem::path folder, std::string secret, std::int64_t lifetimeSeconds,
              std::vector<IdentityProvider> providers, std::function<std::int64_t()> nowSeconds);

  Outcome<Session> signInAnonymously();
  Outcome<Session> signInWithProvider(const std::string& providerId, const std::string& idToken);
  Outcome<Session> refresh(const std::string& refreshToken);
  // Ends the session of `refreshToken`; true when there was one.
  Outcome<bool> signOut(const std::string& refreshToken);

  // The names of the configured providers, for messages.
  std::string providerNames() const;

 private:
  rtdb::Status loadLocked();
  rtdb::Status saveLocked();
  Outcome<Session> startSessionLocked(const std::string& uid, const std::string& provider,
                                      const nlohmann::json& profile);
  std::string sessionToken(const std::string& uid, const std::string& provider,
                           const nlohmann::json& profile, std::int64_t& expires) const;

  const std::filesystem::path folder_;
  const std::string secret_;
  const std::int64_t lifetime_;
  const std::vector<IdentityProvider> providers_;
  const std::function<std::int64_t()> now_;
  std::mutex mutex_;
  bool loaded_ = false;
  nlohmann::json state_;  // {"accounts": {...}, "sessions": {...}}
};

}  // namespace glimora::server
