// wss://: a server with a certificate serves TLS and a client that trusts it talks to it; a
// client that does not trust it is refused, and plain ws:// is refused off loopback.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "ServerTestSupport.h"

namespace glimora::server {
namespace {

using namespace testing;

// A self-signed certificate for "localhost" (and 127.0.0.1), written as PEM files.
void writeSelfSigned(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  ASSERT_NE(pkey, nullptr);
  X509* x = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // The validity window opens 60 seconds in the past, so a small clock difference can't make the
  // certificate not yet valid, and closes an hour from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer equals subject, so the certificate is its own root: the same PEM file can serve as the
  // server's certificate and as the client's CA file.
  X509_set_issuer_name(x, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
  // Host name checks use these alternative names rather than the CN when they are present, so the
  // host a client dials has to be listed here.
  X509_EXTENSION* san =
      X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
  X509_add_ext(x, san, -1);
  X509_EXTENSION_free(san);
  X509_EXTENSION* ca = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(x, ca, -1);
  X509_EXTENSION_free(ca);
  // Signing comes after every field and extension is set, because the signature covers them all. A
  // failed ASSERT returns from this helper only, not from the calling test.
  ASSERT_GT(X509_sign(x, pkey, EVP_sha256()), 0);
  FILE* f = std::fopen(cert.c_str(), "w");
  PEM_write_X509(f, x);
  std::fclose(f);
  f = std::fopen(key.c_str(), "w");
  // No cipher or passphrase is given, so the key is written unencrypted.
  PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(x);
  EVP_PKEY_free(pkey);
}

TEST_F(ServerTest, TlsServesClientsThatTrustItsCertificate) {
  auto cert = dir / "cert.pem", key = dir / "key.pem";
  std::filesystem::create_directories(dir);
  writeSelfSigned(cert, key);
  server->stop();
  // Port 0 lets the system pick a free port, so the URL below is built from server->port() only
  // after start() succeeds.
  server = std::make_unique<Server>(ServerOptions{"127.0.0.1", 0, 2, cert, key}, ctx);
  ASSERT_TRUE(server->start().isOk());
  EXPECT_EQ(server->address().rfind("wss://", 0), 0u);
  const std::string wss = "wss://localhost:" + std::to_string(server->port()) + "/region_tsq4";

  cloud::WsTransport::Options trusting;
  trusting.caFile = cert.string();
  cloud::RemoteClient good(*cloud::WsAddress::parse(wss), {}, trusting);
  ASSERT_TRUE(good.waitConnected(std::chrono::seconds(5))) << good.lastError();
  EXPECT_EQ(
      good.call({{"op", "auth"}, {"token", tokenFor("ops", true)}}, std::chrono::seconds(5))["ok"],
      true);
  EXPECT_EQ(
      good.call({{"op", "set"}, {"path", "over/tls"}, {"value", 1}}, std::chrono::seconds(5))["ok"],
      true);
  EXPECT_EQ(stored("over/tls"), 1);

  // Without the certificate among its authorities, the client does not talk to it.
  cloud::WsTransport::Options strict;
  // With both backoff limits at 60000 ms, a retry falls well outside the 1500 ms wait below, so
  // lastError() reflects the first attempt.
  strict.minBackoff = strict.maxBackoff = std::chrono::milliseconds(60000);
  cloud::RemoteClient wary(*cloud::WsAddress::parse(wss), {}, strict);
  EXPECT_FALSE(wary.waitConnected(std::chrono::milliseconds(1500)));
  // Checking for "TLS" keeps an unrelated connection failure from passing as a certificate
  // refusal.
  EXPECT_NE(wary.lastError().find("TLS"), std::string::npos) << wary.lastError();
}

TEST_F(ServerTest, PlainWebSocketOnlyOnLoopback) {
  Server open(ServerOptions{"0.0.0.0", 0, 1, {}, {}}, ctx);
  rtdb::Status s = open.start();
  ASSERT_FALSE(s.isOk());
  EXPECT_NE(s.message().find("not a loopback address"), std::string::npos) << s.message();
  // This address is loopback, so the rule tested above doesn't explain the failure: a certificate
  // path with an empty key path must not start.
  Server half(ServerOptions{"127.0.0.1", 0, 1, dir / "cert.pem", {}}, ctx);
  EXPECT_FALSE(half.start().isOk());
}

}  // namespace
}  // namespace glimora::server
