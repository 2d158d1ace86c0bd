/*
 * Signs users in and hands out the session tokens they use afterwards. Provider sign-in runs from
 * key loading through ID token verification to an account lookup; anonymous sign-in skips straight
 * to a new user id, and both end in the same session start. Accounts and sessions live in one JSON
 * object, read from disk on first use and guarded by one mutex, which the methods ending in
 * "Locked" expect their caller to hold. A change is made in memory first, then saved, and undone
 * if the save fails. ID tokens are verified before the mutex is taken, since that needs only data
 * fixed at construction.
 */
#include "server/AuthService.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <fstream>
#include <sstream>

#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"
#include "platform/cloud/CloudFiles.h"

namespace glimora::server {
namespace {

// Applies to every file read through `readSmallFile`, so to the provider configuration as well as
// to each JWKS.
constexpr std::size_t MAX_JWKS_BYTES = 1024 * 1024;
// Checked before any decoding or parsing, so an oversized token costs only a length comparison.
constexpr std::size_t MAX_ID_TOKEN_BYTES = 16 * 1024;
constexpr std::int64_t CLOCK_LEEWAY_SECONDS = 60;  // between the provider's clock and ours

// Frees a C object at the end of its scope, on every early return too; a null `p` is left alone.
// It must not be copied, as both copies would free the same pointer.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  ~Owned() {
    if (p) Free(p);
  }
};
void freeBn(BIGNUM* b) {
  BN_free(b);
}

// Takes over the caller's reference to `key`. The type is erased to void so that the header needs
// no OpenSSL types, and copies of a ProviderKey share one key, freed with the last of them.
std::shared_ptr<void> holdKey(EVP_PKEY* key) {
  return std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
}

// Null means either absent or not text, so a caller that must tell these apart also asks
// `contains`. The pointer leads into `j` and is good only while `j` lives unchanged.
const std::string* textField(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The public key from a JWK's parameters (base64url big-endian numbers).
rtdb::Result<EVP_PKEY*> keyFrom(const nlohmann::json& jwk, const std::string& kty) {
  // An empty value is refused like an undecodable one, so the number and point code below has at
  // least one byte to work on.
  auto field = [&](const char* name) -> rtdb::Result<std::string> {
    const std::string* text = textField(jwk, name);
    if (!text) return rtdb::Error{std::string("needs \"") + name + "\" as text"};
    auto bytes = cloud::base64urlDecode(*text);
    if (!bytes || bytes->empty())
      return rtdb::Error{std::string("\"") + name + "\" is not base64url"};
    return *bytes;
  };
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) return rtdb::Error{"out of memory"};
  std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> bldOwner(bld, OSSL_PARAM_BLD_free);
  // Declared outside the branches, like `point`, because the builder keeps pointers to pushed data
  // and copies it only in OSSL_PARAM_BLD_to_param. Freed at the end of a branch, they would be
  // dangling by then.
  Owned<BIGNUM, freeBn> n, e;
  std::string point;
  const char* type = nullptr;
  if (kty == "RSA") {
    auto nBytes = field("n");
    if (!nBytes) return nBytes.error();
    auto eBytes = field("e");
    if (!eBytes) return eBytes.error();
    // The decoded length is in bytes: 256 * 8 = 2048 bits.
    if (nBytes->size() < 256) return rtdb::Error{"an RSA key must have at least 2048 bits"};
    n.p = BN_bin2bn(reinterpret_cast<const unsigned char*>(nBytes->data()),
                    static_cast<int>(nBytes->size()), nullptr);
    e.p = BN_bin2bn(reinterpret_cast<const unsigned char*>(eBytes->data()),
                    static_cast<int>(eBytes->size()), nullptr);
    if (!n.p || !e.p || !OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.p) ||
        !OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.p))
      return rtdb::Error{"the RSA parameters cannot be read"};
    type = "RSA";
  } else {
    const std::string* crv = textField(jwk, "crv");
    // "P-256" is the JWK name of the curve that OpenSSL calls "prime256v1" below.
    if (!crv || *crv != "P-256") return rtdb::Error{"an EC key must be on curve \"P-256\""};
    auto x = field("x");
    if (!x) return x.error();
    auto y = field("y");
    if (!y) return y.error();
    if (x->size() != 32 || y->size() != 32)
      return rtdb::Error{"a P-256 key's \"x\" and \"y\" are 32 bytes each"};
    // The uncompressed point encoding: a 0x04 byte, then x, then y, 1 + 32 + 32 = 65 bytes. The
    // size check above matters here, since a shorter x would shift y out of its place.
    point = std::string(1, '\x04') + *x + *y;
    if (!OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()))
      return rtdb::Error{"the EC parameters cannot be read"};
    type = "EC";
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  if (!params) return rtdb::Error{"out of memory"};
  std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> paramsOwner(params, OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr), EVP_PKEY_CTX_free);
  // Stays a raw pointer up to the return: the caller owns the result, and a failure after this
  // step has to free it by hand.
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) <= 0 || !key)
    return rtdb::Error{"not a valid public key"};
  if (kty == "EC") {
    // A point off the curve would make every check meaningless.
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> check(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_public_check(check.get()) != 1) {
      EVP_PKEY_free(key);
      return rtdb::Error{"the point is not on the curve"};
    }
  }
  return key;
}

// True only if `signature` over `data` checks out with this key; malformed input and OpenSSL
// errors give false as well, so the caller can simply try its next key.
bool verifySignature(const ProviderKey& key, std::string_view data, const std::string& signature) {
  std::string der;
  if (key.alg == "ES256") {
    // JWS carries r and s as 32 bytes each; OpenSSL wants them DER-encoded.
    if (signature.size() != 64) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    if (!sig) return false;
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.data()), 32, nullptr);
    BIGNUM* s =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.data()) + 32, 32, nullptr);
    // On success `sig` owns `r` and `s`, and freeing it frees them. Until then they are separate,
    // so this failure path releases all three; BN_free accepts null.
    if (!r || !s || ECDSA_SIG_set0(sig, r, s) != 1) {
      BN_free(r);
      BN_free(s);
      ECDSA_SIG_free(sig);
      return false;
    }
    // Starting from null makes i2d_ECDSA_SIG allocate the buffer itself, which is why it is
    // released with OPENSSL_free once copied. The DER length varies with the values of r and s, so
    // it is taken from the return value.
    unsigned char* out = nullptr;
    int length = i2d_ECDSA_SIG(sig, &out);
    ECDSA_SIG_free(sig);
    if (length <= 0) return false;
    der.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
    OPENSSL_free(out);
  }
  const std::string& sig = key.alg == "ES256" ? der : signature;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  auto* pkey = static_cast<EVP_PKEY*>(key.key.get());
  // Both calls return 1 for success and 0 or a negative number otherwise, so a plain truth test
  // would take an error for a match. The key's type selects the scheme: an RSA key uses OpenSSL's
  // default PKCS #1 v1.5 padding, which is what RS256 means.
  return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
         EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// `error` is set on failure but never cleared, so it must be empty on entry, and callers test it
// before using the text: an oversized file still returns its contents.
std::string readSmallFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().size() > MAX_JWKS_BYTES) error = file.string() + ": larger than 1 MiB";
  return text.str();
}

}  // namespace

rtdb::Result<std::vector<ProviderKey>> parseJwks(const nlohmann::json& jwks) {
  // Also catches text that was not JSON: `loadProviders` parses without exceptions, and the
  // discarded value it then passes on is not an object.
  if (!jwks.is_object() || !jwks.contains("keys") || !jwks["keys"].is_array())
    return rtdb::Error{"a JWKS is an object with \"keys\", an array"};
  std::vector<ProviderKey> keys;
  std::size_t i = 0;
  for (const auto& jwk : jwks["keys"]) {
    // Counts skipped entries too, so the number is the position in the file: if entry 0 is for
    // encryption and entry 1 is broken, the message says "key 1".
    const std::string where = "key " + std::to_string(i++);
    if (!jwk.is_object()) return rtdb::Error{where + ": not an object"};
    const std::string* use = textField(jwk, "use");
    if (use && *use != "sig") continue;
    const std::string* kty = textField(jwk, "kty");
    if (!kty || (*kty != "RSA" && *kty != "EC"))
      return rtdb::Error{where + ": \"kty\" must be \"RSA\" or \"EC\""};
    ProviderKey k;
    // The algorithm follows from the key type, and a stated "alg" may only confirm it.
    // `verifyIdToken` relies on this when it compares a token's algorithm with the key's.
    k.alg = *kty == "RSA" ? "RS256" : "ES256";
    if (const std::string* alg = textField(jwk, "alg"); alg && *alg != k.alg)
      return rtdb::Error{where + ": \"alg\" \"" + *alg + "\" is not " + k.alg +
                         " (the only one "
                         "taken for a " +
                         *kty + " key)"};
    if (jwk.contains("kid")) {
      if (!jwk["kid"].is_string()) return rtdb::Error{where + ": \"kid\" must be text"};
      k.kid = jwk["kid"].get<std::string>();
    }
    // One unusable signing key refuses the whole set instead of being dropped, so a bad file shows
    // when it is loaded and not at some later sign-in.
    auto key = keyFrom(jwk, *kty);
    if (!key) return rtdb::Error{where + ": " + key.message()};
    k.key = holdKey(*key);
    keys.push_back(std::move(k));
  }
  if (keys.empty()) return rtdb::Error{"the JWKS holds no signing key"};
  return keys;
}

// Stops at the first bad entry and returns no partial list. An empty "providers" array is accepted
// and gives an empty list.
rtdb::Result<std::vector<IdentityProvider>> loadProviders(const std::filesystem::path& file) {
  std::string error;
  std::string text = readSmallFile(file, error);
  if (!error.empty()) return rtdb::Error{error};
  // With exceptions off, bad JSON gives a discarded value, which the `is_object` test below
  // refuses.
  auto config = nlohmann::json::parse(text, nullptr, false);
  if (!config.is_object() || !config.contains("providers") || !config["providers"].is_array())
    return rtdb::Error{file.string() + ": needs {\"providers\": [...]}"};
  std::vector<IdentityProvider> providers;
  for (const auto& entry : config["providers"]) {
    // The size before this entry is added is its zero-based position, since each earlier entry was
    // either added or ended the load.
    const std::string where = file.string() + ": provider " + std::to_string(providers.size());
    if (!entry.is_object()) return rtdb::Error{where + ": not an object"};
    IdentityProvider p;
    for (auto [name, out] : {std::pair{"id", &p.id}, std::pair{"issuer", &p.issuer}}) {
      const std::string* v = textField(entry, name);
      if (!v || v->empty()) return rtdb::Error{where + ": needs \"" + name + "\" as text"};
      *out = *v;
    }
    // Sessions record the provider's name, so a configured provider with this id could not be told
    // from anonymous sign-in.
    if (p.id == cloud::PROVIDER_ANONYMOUS)
      return rtdb::Error{where + ": \"anonymous\" is the server's own sign-in"};
    // Accounts are keyed "id:subject". With a colon allowed, id "a:b" with subject "c" and id "a"
    // with subject "b:c" would both become "a:b:c" and share one user id.
    if (p.id.find(':') != std::string::npos)
      return rtdb::Error{where + ": the id may not hold ':'"};
    for (const auto& q : providers) {
      if (q.id == p.id) return rtdb::Error{where + ": \"" + p.id + "\" is configured twice"};
    }
    auto aud = entry.find("audiences");
    if (aud == entry.end() || !aud->is_array() || aud->empty())
      return rtdb::Error{where + ": needs \"audiences\", a list of client ids"};
    for (const auto& a : *aud) {
      if (!a.is_string() || a.get<std::string>().empty())
        return rtdb::Error{where + ": every audience is a client id in text"};
      p.audiences.push_back(a.get<std::string>());
    }
    const std::string* jwksName = textField(entry, "jwks_file");
    if (!jwksName) return rtdb::Error{where + ": needs \"jwks_file\" as text"};
    // An absolute "jwks_file" replaces the folder, as path's operator/ does.
    std::filesystem::path jwksFile = file.parent_path() / *jwksName;
    std::string jwksText = readSmallFile(jwksFile, error);
    if (!error.empty()) return rtdb::Error{where + ": " + error};
    auto jwks = nlohmann::json::parse(jwksText, nullptr, false);
    auto keys = parseJwks(jwks);
    if (!keys) return rtdb::Error{where + ": " + jwksFile.string() + ": " + keys.message()};
    p.keys = std::move(*keys);
    providers.push_back(std::move(p));
  }
  return providers;
}

// The signature is checked before the claims are even parsed, so every later message is about
// claims the provider really signed. The caller may rely on the result: "sub" is non-empty text,
// and "email", "name" and "picture" are text where present.
rtdb::Result<nlohmann::json> verifyIdToken(const IdentityProvider& provider,
                                           const std::string& token, std::int64_t nowSeconds) {
  if (token.size() > MAX_ID_TOKEN_BYTES) return rtdb::Error{"the ID token is too long"};
  auto first = token.find('.');
  // For "aaa.bb.c", `first` is 3 and `second` is 6, giving the parts "aaa", "bb" and "c". The test
  // for npos matters because npos + 1 wraps to 0 and would search from the start again.
  auto second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
    return rtdb::Error{"the ID token is not three dot-separated parts"};
  auto header = cloud::base64urlDecode(std::string_view(token).substr(0, first));
  auto payload =
      cloud::base64urlDecode(std::string_view(token).substr(first + 1, second - first - 1));
  auto signature = cloud::base64urlDecode(std::string_view(token).substr(second + 1));
  if (!header || !payload || !signature) return rtdb::Error{"the ID token is not base64url text"};
  auto h = nlohmann::json::parse(*header, nullptr, false);
  if (!h.is_object()) return rtdb::Error{"the ID token's header is not a JSON object"};
  const std::string* alg = textField(h, "alg");
  if (!alg || (*alg != "RS256" && *alg != "ES256"))
    return rtdb::Error{"the ID token is not signed with RS256 or ES256"};
  const std::string* kid = textField(h, "kid");
  if (h.contains("kid") && !kid) return rtdb::Error{"the ID token's \"kid\" is not text"};
  // The signature covers the encoded text with its dot, "aaa.bb" in the example above, not the
  // decoded bytes.
  const std::string_view signed_ = std::string_view(token).substr(0, second);
  bool anyKey = false;
  bool verified = false;
  for (const auto& key : provider.keys) {
    // The algorithm is the key's: a header cannot make an RSA key check an EC signature.
    if (key.alg != *alg || (kid && !key.kid.empty() && key.kid != *kid)) continue;
    anyKey = true;
    if (verifySignature(key, signed_, *signature)) {
      verified = true;
      break;
    }
  }
  // Kept apart from a failed signature, as it points to a different cause: the JWKS holds no
  // candidate key at all, for example after the provider changed its keys.
  if (!anyKey)
    return rtdb::Error{"no key of " + provider.id + " matches the ID token's \"kid\" and \"alg\""};
  if (!verified) return rtdb::Error{"the ID token's signature does not match"};
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return rtdb::Error{"the ID token's claims are not a JSON object"};
  const std::string* iss = textField(claims, "iss");
  if (!iss || *iss != provider.issuer)
    return rtdb::Error{"the ID token was not issued by " + provider.issuer};
  // "aud" is one client id or a list of them.
  auto aud = claims.find("aud");
  bool audienceOk = false;
  // Entries that are not text never match, and an empty list leaves `audienceOk` false, so both
  // are refused.
  auto accepted = [&](const nlohmann::json& a) {
    return a.is_string() && std::find(provider.audiences.begin(), provider.audiences.end(),
                                      a.get<std::string>()) != provider.audiences.end();
  };
  if (aud != claims.end() && aud->is_array()) {
    for (const auto& a : *aud)
      audienceOk = audienceOk || accepted(a);
  } else if (aud != claims.end()) {
    audienceOk = accepted(*aud);
  }
  if (!audienceOk) return rtdb::Error{"the ID token was issued for another client"};
  auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number_integer())
    return rtdb::Error{"the ID token has no expiry in whole seconds"};
  // With "exp" 1000 the token is accepted up to 1059 and refused from 1060 on.
  if (nowSeconds >= exp->get<std::int64_t>() + CLOCK_LEEWAY_SECONDS)
    return rtdb::Error{"the ID token has expired"};
  // "iat" is optional here, unlike "exp". At time 1000 an "iat" of up to 1060 passes.
  if (auto iat = claims.find("iat"); iat != claims.end()) {
    if (!iat->is_number_integer())
      return rtdb::Error{"the ID token's \"iat\" is not a whole number"};
    if (iat->get<std::int64_t>() > nowSeconds + CLOCK_LEEWAY_SECONDS)
      return rtdb::Error{"the ID token was issued in the future"};
  }
  const std::string* sub = textField(claims, "sub");
  if (!sub || sub->empty() || sub->size() > 255)
    return rtdb::Error{"the ID token names no subject"};
  // `signInWithProvider` copies these into the stored profile without looking at their types.
  for (const char* name : {"email", "name", "picture"}) {
    if (claims.contains(name) && !claims[name].is_string())
      return rtdb::Error{std::string("the ID token's \"") + name + "\" is not text"};
  }
  return claims;
}

AuthService::AuthService(std::filesystem::path folder, std::string secret,
                         std::int64_t lifetimeSeconds, std::vector<IdentityProvider> providers,
                         std::function<std::int64_t()> nowSeconds)
    : folder_(std::move(folder)),
      secret_(std::move(secret)),
      lifetime_(lifetimeSeconds),
      providers_(std::move(providers)),
      now_(std::move(nowSeconds)) {}

// Reads only a constant member and so needs no lock; `signInWithProvider` calls it before locking.
std::string AuthService::providerNames() const {
  std::string names = cloud::PROVIDER_ANONYMOUS;
  for (const auto& p : providers_)
    names += ", " + p.id;
  return names;
}

// Reads the file once; after that `state_` is what counts, and the next save overwrites edits made
// to the file meanwhile. A failed load leaves `loaded_` false, so the next call tries again.
rtdb::Status AuthService::loadLocked() {
  if (loaded_) return {};
  auto file = cloud::readJsonObjectFile(folder_ / "accounts.json");
  if (!file) return rtdb::Error{file.message()};
  // No stored value means no accounts yet: start from an empty object, to which the loop adds both
  // parts.
  nlohmann::json state = file->value_or(nlohmann::json::object());
  for (const char* part : {"accounts", "sessions"}) {
    if (!state.contains(part)) state[part] = nlohmann::json::object();
    if (!state[part].is_object())
      return rtdb::Error{(folder_ / "accounts.json").string() + ": \"" + part +
                         "\" must be an object"};
  }
  // Assigned only after both parts passed, so a refused file never ends up in `state_`.
  state_ = std::move(state);
  loaded_ = true;
  return {};
}

// Writes accounts and sessions together. On failure `state_` keeps the change, and the caller has
// to take it back.
rtdb::Status AuthService::saveLocked() {
  glimora::Status kept = cloud::writeFileDurably(folder_ / "accounts.json", state_.dump(1));
  if (!kept) return rtdb::Error{kept.message()};
  return {};
}

// `expires` is an output and equals the token's "exp": at time 1000 with a lifetime of 3600, "iat"
// is 1000 and both are 4600.
std::string AuthService::sessionToken(const std::string& uid, const std::string& provider,
                                      const nlohmann::json& profile, std::int64_t& expires) const {
  const std::int64_t now = now_();
  expires = now + lifetime_;
  nlohmann::json claims = {{"iss", cloud::AUTH_TOKEN_ISSUER},
                           {"sub", uid},
                           {"provider", provider},
                           {"iat", now},
                           {"exp", expires}};
  for (const char* name : {"name", "email", "picture"}) {
    // The type is checked again because on a refresh the profile may come from the file, whose
    // session entries are not checked on load.
    if (profile.contains(name) && profile[name].is_string()) claims[name] = profile[name];
  }
  return cloud::signToken(claims, secret_);
}

AuthService::Outcome<AuthService::Session> AuthService::startSessionLocked(
    const std::string& uid, const std::string& provider, const nlohmann::json& profile) {
  Session s;
  s.uid = uid;
  s.provider = provider;
  s.refresh = cloud::randomId(48);
  // Only the hash goes into the state; the refresh token itself leaves with the returned session
  // and cannot be recovered from the file.
  state_["sessions"][cloud::sha256Hex(s.refresh)] = {
      {"uid", uid}, {"provider", provider}, {"profile", profile}, {"created", now_()}};
  // Saved before the session is returned, so a client never holds a refresh token that a restart
  // would forget. A failed save removes the entry, which brings memory back in line with the file.
  if (rtdb::Status kept = saveLocked(); !kept) {
    state_["sessions"].erase(cloud::sha256Hex(s.refresh));
    return {std::nullopt, {Failure::Storage, kept.message()}};
  }
  s.token = sessionToken(uid, provider, profile, s.expires);
  return {std::move(s), {}};
}

// Adds a session but no entry under "accounts", so signing in anonymously again gives a different
// user id.
AuthService::Outcome<AuthService::Session> AuthService::signInAnonymously() {
  std::lock_guard lock(mutex_);
  if (rtdb::Status s = loadLocked(); !s) return {std::nullopt, {Failure::Storage, s.message()}};
  return startSessionLocked(cloud::randomId(28), cloud::PROVIDER_ANONYMOUS,
                            nlohmann::json::object());
}

AuthService::Outcome<AuthService::Session> AuthService::signInWithProvider(
    const std::string& providerId, const std::string& idToken) {
  const IdentityProvider* provider = nullptr;
  for (const auto& p : providers_) {
    if (p.id == providerId) provider = &p;
  }
  if (!provider) {
    return {
        std::nullopt,
        {Failure::Refused, "no provider \"" + providerId + "\" here (" + providerNames() + ")"}};
  }
  auto claims = verifyIdToken(*provider, idToken, now_());
  if (!claims) return {std::nullopt, {Failure::Refused, claims.message()}};
  nlohmann::json profile = nlohmann::json::object();
  for (const char* name : {"name", "email", "picture"}) {
    if (claims->contains(name)) profile[name] = (*claims)[name];
  }
  // The provider's subject, not its e-mail address, is the identity: addresses change hands.
  const std::string account = provider->id + ":" + (*claims)["sub"].get<std::string>();
  std::lock_guard lock(mutex_);
  if (rtdb::Status s = loadLocked(); !s) return {std::nullopt, {Failure::Storage, s.message()}};
  auto& accounts = state_["accounts"];
  std::string uid;
  auto it = accounts.find(account);
  // An entry without a text "uid" counts as missing and is replaced with a new user id.
  if (it != accounts.end() && it->is_object() && textField(*it, "uid")) {
    uid = (*it)["uid"].get<std::string>();
  } else {
    uid = cloud::randomId(28);
    // Not saved here: `startSessionLocked` writes the account and its first session in one go.
    accounts[account] = {{"uid", uid}, {"created", now_()}};
  }
  auto out = startSessionLocked(uid, provider->id, profile);
  // `it` still equals end() only if the account was new to this call, as inserting into the
  // object's map leaves its end iterator valid. An account that existed before is kept.
  if (!out.value && it == accounts.end()) accounts.erase(account);
  return out;
}

// Changes nothing in the state, so there is no save, and the same refresh token works again next
// time. Name, e-mail and picture are those stored at sign-in, not fetched anew.
AuthService::Outcome<AuthService::Session> AuthService::refresh(const std::string& refreshToken) {
  std::lock_guard lock(mutex_);
  if (rtdb::Status s = loadLocked(); !s) return {std::nullopt, {Failure::Storage, s.message()}};
  auto it = state_["sessions"].find(cloud::sha256Hex(refreshToken));
  if (it == state_["sessions"].end() || !it->is_object() || !textField(*it, "uid") ||
      !textField(*it, "provider"))
    return {std::nullopt, {Failure::Refused, "the refresh token is not one of a session here"}};
  Session s;
  s.uid = (*it)["uid"].get<std::string>();
  s.provider = (*it)["provider"].get<std::string>();
  nlohmann::json profile = it->contains("profile") && (*it)["profile"].is_object()
                               ? (*it)["profile"]
                               : nlohmann::json::object();
  s.token = sessionToken(s.uid, s.provider, profile, s.expires);
  return {std::move(s), {}};
}

AuthService::Outcome<bool> AuthService::signOut(const std::string& refreshToken) {
  std::lock_guard lock(mutex_);
  if (rtdb::Status s = loadLocked(); !s) return {std::nullopt, {Failure::Storage, s.message()}};
  const std::string key = cloud::sha256Hex(refreshToken);
  auto it = state_["sessions"].find(key);
  // An unknown token is a successful answer of false, not a failure, so signing out twice does no
  // harm and the second call writes nothing.
  if (it == state_["sessions"].end()) return {false, {}};
  // Copied before the erase so that a failed save can put the session back; otherwise it would be
  // gone from memory yet return from the file after a restart.
  nlohmann::json kept = *it;
  state_["sessions"].erase(it);
  if (rtdb::Status s = saveLocked(); !s) {
    state_["sessions"][key] = std::move(kept);
    return {std::nullopt, {Failure::Storage, s.message()}};
  }
  return {true, {}};
}

}  // namespace glimora::server
