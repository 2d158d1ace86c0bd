// An identity provider made for a test: a key pair generated when the test runs (RS256 or
// ES256), its public JWKS for the server, and ID tokens signed with its private key.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/cloud/AuthToken.h"

namespace glimora::server::testing {

// Generates a key pair on construction and offers it in three forms: private PEM, public JWK and
// signed compact tokens. The JWK and the default token header are filled from the same kid and
// algorithm, so a verifier holding the JWK can match a token to its key. Nothing changes after
// construction, and OpenSSL failures in generating or reading the key are thrown as
// std::runtime_error.
class TestIssuer {
 public:
  enum class Alg { RS256, ES256 };

  explicit TestIssuer(Alg alg, std::string kid = "k1") : alg_(alg), kid_(std::move(kid)) {
    // ES256 is defined over P-256, and 2048 bits is the smallest RSA key that RS256 permits.
    EVP_PKEY* key = alg == Alg::ES256 ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048);
    if (!key) throw std::runtime_error("cannot generate a test key");
    key_.reset(key);
  }

  const char* alg() const { return alg_ == Alg::ES256 ? "ES256" : "RS256"; }

  // The private key in PEM, for a game process that signs as this issuer.
  std::string privatePem() const {
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher and passphrase leave the PEM unencrypted, so a reader needs no password.
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
      throw std::runtime_error("cannot write the test key");
    char* data = nullptr;
    // `data` points into the BIO's own buffer and has no terminator, so it is copied by length
    // before the BIO is freed.
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
  }

  // The public key as a JWK.
  nlohmann::json jwk() const {
    nlohmann::json k = {{"kid", kid_}, {"use", "sig"}, {"alg", alg()}};
    if (alg_ == Alg::ES256) {
      // An uncompressed P-256 point is one format byte followed by x and y of 32 bytes each: 1 +
      // 32 + 32 = 65. Any other length is refused, since the offsets below would be wrong.
      unsigned char point[65];
      std::size_t length = 0;
      if (!EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                           &length) ||
          length != 65)
        throw std::runtime_error("cannot read the test key's point");
      std::string p(reinterpret_cast<const char*>(point), length);
      k["kty"] = "EC";
      k["crv"] = "P-256";
      k["x"] = cloud::base64urlEncode(p.substr(1, 32));
      k["y"] = cloud::base64urlEncode(p.substr(33, 32));
    } else {
      k["kty"] = "RSA";
      k["n"] = cloud::base64urlEncode(bignum(OSSL_PKEY_PARAM_RSA_N));
      k["e"] = cloud::base64urlEncode(bignum(OSSL_PKEY_PARAM_RSA_E));
    }
    return k;
  }

  // A compact JWS of `claims` with this key; `header` replaces the usual one when given.
  std::string sign(const nlohmann::json& claims, nlohmann::json header = nullptr) const {
    // A given header changes only what the token claims. The signature is still made with this
    // key, so a header saying RS256 can sit on an ECDSA signature.
    if (header.is_null()) header = {{"alg", alg()}, {"kid", kid_}, {"typ", "JWT"}};
    std::string input =
        cloud::base64urlEncode(header.dump()) + "." + cloud::base64urlEncode(claims.dump());
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    // With a null output buffer, the first EVP_DigestSign call reports only the largest size the
    // signature can take.
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
      throw std::runtime_error("cannot sign");
    std::string sig(length, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
      throw std::runtime_error("cannot sign");
    // A DER-encoded ECDSA signature varies in length, so the unused tail of the buffer is cut off.
    sig.resize(length);
    if (alg_ == Alg::ES256) {
      // DER to the 64 bytes of r and s that JWS carries.
      const auto* p = reinterpret_cast<const unsigned char*>(sig.data());
      ECDSA_SIG* es = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(sig.size()));
      if (!es) throw std::runtime_error("cannot read the signature");
      unsigned char raw[64];
      // Padding on the left keeps both halves at fixed offsets: an r of 31 bytes gets one leading
      // zero, and s still starts at byte 32. The get0 calls lend pointers owned by `es`, so
      // freeing `es` releases both numbers.
      BN_bn2binpad(ECDSA_SIG_get0_r(es), raw, 32);
      BN_bn2binpad(ECDSA_SIG_get0_s(es), raw + 32, 32);
      ECDSA_SIG_free(es);
      sig.assign(reinterpret_cast<const char*>(raw), 64);
    }
    return input + "." + cloud::base64urlEncode(sig);
  }

 private:
  // Gives the number as big-endian bytes without leading zeros, as a JWK expects: 256 bytes for a
  // 2048-bit modulus. `bn` starts null so that OpenSSL allocates it, and it must be freed here.
  std::string bignum(const char* name) const {
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key_.get(), name, &bn)) throw std::runtime_error("no parameter");
    std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
  }

  struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  Alg alg_;
  std::string kid_;
  // Sole owner of the key, which makes the issuer movable but not copyable.
  std::unique_ptr<EVP_PKEY, FreeKey> key_;
};

}  // namespace glimora::server::testing
