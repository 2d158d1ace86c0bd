#include "platform/cloud/AccountProvider.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/cloud/AuthToken.h"
#include "platform/cloud/CloudFiles.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/WsTransport.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace glimora::cloud {
namespace {

// A function-local static is built on first use, so code running during static initialization can
// call this whatever the order of the source files.
std::shared_ptr<AccountProvider>& currentProvider() {
  static std::shared_ptr<AccountProvider> provider;
  return provider;
}

// Leaves the pointer null; the next current() then makes a new LocalAccountProvider, which has no
// chooser until setChooser() is called on it.
engine::StaticsReset resetProvider{"cloud::AccountProvider", [] { currentProvider().reset(); }};

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::size_t characterCount(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// A local part, one '@', and a domain of dot-separated labels (at least two); no spaces or
// control characters anywhere. Deliberately loose about which characters a part may hold:
// addresses are international.
bool wellFormedEmail(const std::string& email) {
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string::npos)
    return false;
  if (std::any_of(email.begin(), email.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
               c == '(' || c == ')' || c == '[' || c == ']' || c == '\\';
      }))
    return false;
  const std::string local = email.substr(0, at);
  const std::string domain = email.substr(at + 1);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
    return false;
  if (domain.size() < 3 || domain.find('.') == std::string::npos) return false;
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos)
    return false;
  if (domain.front() == '-' || domain.back() == '-') return false;
  return true;
}

// Asks for exactly one '@' with text on both sides and no space or control character: "a@b"
// passes, while "@b", "a@" and "a@b@c" fail.
bool plausibleEmail(const std::string& email) {
  auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string::npos &&
         std::none_of(email.begin(), email.end(),
                      [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

// An ES256 JWS of `claims` signed with the P-256 private key in `pemFile`: the identity
// token a database server checks against the issuer's public keys.
Result<std::string> signEs256(const nlohmann::json& claims, const std::string& pemFile) {
  std::FILE* f = std::fopen(pemFile.c_str(), "r");
  if (!f) return Error{"cannot read the account issuer's key " + pemFile};
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!key) return Error{pemFile + " holds no private key in PEM"};
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> owned(key, EVP_PKEY_free);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC || EVP_PKEY_get_bits(key) != 256)
    return Error{pemFile + " is not a P-256 key (ES256)"};
  const std::string input =
      base64urlEncode(R"({"alg":"ES256","typ":"JWT"})") + "." + base64urlEncode(claims.dump());
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &length, data, input.size()) != 1)
    return Error{"cannot sign with " + pemFile};
  std::string der(length, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(der.data()), &length, data,
                     input.size()) != 1)
    return Error{"cannot sign with " + pemFile};
  // JWS carries r and s as 32 bytes each, not DER.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(length));
  if (!sig) return Error{"cannot sign with " + pemFile};
  unsigned char raw[64];
  const bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw, 32) == 32 &&
                  BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw + 32, 32) == 32;
  ECDSA_SIG_free(sig);
  if (!ok) return Error{"cannot sign with " + pemFile};
  return input + "." + base64urlEncode(std::string_view(reinterpret_cast<char*>(raw), 64));
}

AccountResult faulted(std::string error) {
  AccountResult r;
  r.outcome = AccountOutcome::Faulted;
  r.error = std::move(error);
  return r;
}

// The lambda is mutable because it moves the result out when it runs. `done` must hold a function,
// since it is called without a check.
void deliver(std::function<void(AccountResult)> done, AccountResult result) {
  engine::MainThread::post(
      [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

}  // namespace

AccountProvider& AccountProvider::current() {
  auto& provider = currentProvider();
  if (!provider) provider = std::make_shared<LocalAccountProvider>();
  return *provider;
}

void AccountProvider::setCurrent(std::shared_ptr<AccountProvider> provider) {
  currentProvider() = std::move(provider);
}

AccountResult AccountProvider::issue(const AccountRequest& request, const AccountProfile& profile) {
  if (request.webClientId.empty()) {
    return faulted("the sign-in request names no OAuth web client id");
  }
  if (!plausibleEmail(profile.email)) {
    return faulted("the account's e-mail address '" + profile.email + "' is not an address");
  }
  AccountResult result;
  result.outcome = AccountOutcome::Success;
  result.account.displayName = profile.displayName;
  result.account.email = request.requestEmail ? profile.email : std::string();
  result.account.photoUrl = profile.photoUrl;
  if (request.requestIdToken) {
    auto lifetime = tokenLifetimeSeconds();
    if (!lifetime) return faulted("cannot issue an id token: " + lifetime.message());
    // Against a database server the server checks the token by the issuer's public key; on
    // this device the authentication service checks it with its own secret.
    const bool forServer = WsAddress::looksLike(Database::defaultAddress());
    const std::string keyFile = engine::Settings::getString(ACCOUNT_ISSUER_KEY_SETTING, "");
    if (forServer && keyFile.empty()) {
      return faulted(std::string("cannot issue an id token for a database server: no account "
                                 "issuer key is set (setting '") +
                     ACCOUNT_ISSUER_KEY_SETTING + "', a P-256 private key in PEM)");
    }
    const std::int64_t now =
        forServer ? static_cast<std::int64_t>(std::time(nullptr)) : tokenNowSeconds();
    // One subject per address, as an account keeps its identity across sign-ins.
    nlohmann::json claims = {
        {"iss", ACCOUNT_TOKEN_ISSUER},
        {"aud", request.webClientId},
        {"sub", sha256Hex("account:" + lowerCase(profile.email)).substr(0, 21)},
        {"email", profile.email},
        {"name", profile.displayName},
        {"picture", profile.photoUrl},
        {"iat", now},
        {"exp", now + *lifetime},
    };
    if (forServer) {
      auto token = signEs256(claims, keyFile);
      if (!token) return faulted("cannot issue an id token: " + token.message());
      result.account.idToken = *token;
    } else {
      auto secret = tokenSecret();
      if (!secret) return faulted("cannot issue an id token: " + secret.message());
      result.account.idToken = signToken(claims, *secret);
    }
  }
  return result;
}

void ScriptedAccountProvider::signIn(const AccountRequest& request,
                                     std::function<void(AccountResult)> done) {
  if (outcomes_.empty()) {
    deliver(std::move(done),
            faulted("no Google-account outcome is scripted for this sign-in (add an "
                    "\"account\" step before it)"));
    return;
  }
  // Removed from the queue before it is used, so an outcome is spent even if issue() turns a
  // scripted success into a fault.
  Outcome next = std::move(outcomes_.front());
  outcomes_.pop_front();
  AccountResult result;
  switch (next.outcome) {
    case AccountOutcome::Success:
      result = issue(request, next.profile);
      break;
    case AccountOutcome::Cancelled:
      result.outcome = AccountOutcome::Cancelled;
      break;
    case AccountOutcome::Faulted:
      result = faulted(next.error.empty() ? "the account service reported a fault" : next.error);
      break;
  }
  deliver(std::move(done), std::move(result));
}

std::filesystem::path LocalAccountProvider::filePath() {
  return engine::dataDir() / FILE_NAME;
}

Result<std::vector<AccountProfile>> LocalAccountProvider::accountsOnFile() {
  const auto path = filePath();
  auto read = readJsonObjectFile(path);
  if (!read) return read.error();
  const std::optional<nlohmann::json>& file = *read;
  std::vector<AccountProfile> accounts;
  if (!file) return accounts;
  auto list = file->find("accounts");
  if (list == file->end() || !list->is_array()) {
    return Error{path.string() + ": \"accounts\" must be a list of accounts"};
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& a = (*list)[i];
    const std::string where = path.string() + ": account " + std::to_string(i + 1);
    if (!a.is_object()) return Error{where + " must be an object"};
    AccountProfile profile;
    for (auto [field, value, required] : {std::tuple{"name", &profile.displayName, false},
                                          std::tuple{"email", &profile.email, true},
                                          std::tuple{"picture", &profile.photoUrl, false}}) {
      auto it = a.find(field);
      if (it == a.end() && !required) continue;
      if (it == a.end() || !it->is_string()) {
        return Error{where + ": \"" + field + "\" must be text"};
      }
      *value = it->get<std::string>();
    }
    accounts.push_back(std::move(profile));
  }
  return accounts;
}

std::string LocalAccountProvider::checkNewAccount(const AccountProfile& profile) {
  const std::string name = trimmed(profile.displayName);
  const std::string email = trimmed(profile.email);
  if (name.empty()) return "Enter a name.";
  if (characterCount(name) > MAX_NAME_CHARACTERS) {
    return "The name is too long (at most " + std::to_string(MAX_NAME_CHARACTERS) + " characters).";
  }
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
    return "The name has characters that cannot be shown.";
  if (email.empty()) return "Enter an e-mail address.";
  if (email.size() > MAX_EMAIL_BYTES) return "The e-mail address is too long.";
  if (!wellFormedEmail(email)) return "That does not look like an e-mail address.";
  return {};
}

Result<std::size_t> LocalAccountProvider::addAccount(AccountProfile profile) {
  if (std::string why = checkNewAccount(profile); !why.empty()) return Error{why};
  profile.displayName = trimmed(profile.displayName);
  profile.email = trimmed(profile.email);
  // The file as it stands must be sound: a file we cannot read is never overwritten.
  auto onFile = accountsOnFile();
  if (!onFile) return onFile.error();
  const std::string key = lowerCase(profile.email);
  for (const AccountProfile& a : *onFile) {
    if (lowerCase(a.email) == key) return Error{"That account is already on the list."};
  }
  if (onFile->size() >= MAX_ACCOUNTS) {
    return Error{"The list is full (" + std::to_string(MAX_ACCOUNTS) + " accounts)."};
  }
  const auto path = filePath();
  auto read = readJsonObjectFile(path);
  if (!read) return read.error();
  nlohmann::json file = read->value_or(nlohmann::json::object());
  nlohmann::json entry = {{"name", profile.displayName}, {"email", profile.email}};
  if (!profile.photoUrl.empty()) entry["picture"] = profile.photoUrl;
  file["accounts"].push_back(std::move(entry));
  Status written = writeFileDurably(path, file.dump(2) + "\n", 0600);
  if (!written) return Error{"The account could not be saved: " + written.message()};
  return onFile->size();
}

void LocalAccountProvider::signIn(const AccountRequest& request,
                                  std::function<void(AccountResult)> done) {
  auto onFile = accountsOnFile();
  if (!onFile) {
    deliver(std::move(done), faulted(onFile.message()));
    return;
  }
  std::vector<AccountProfile> accounts = std::move(*onFile);
  if (!chooser_) {
    if (accounts.size() == 1) {
      deliver(std::move(done), issue(request, accounts.front()));
    } else {
      deliver(std::move(done),
              faulted(accounts.empty() ? "no account is on file in " + filePath().string()
                                       : "several accounts are on file and this host has no "
                                         "account chooser"));
    }
    return;
  }
  // The chooser may answer at once or frames later; the completion still comes in a later
  // frame than this call.
  auto shared = std::make_shared<std::function<void(AccountResult)>>(std::move(done));
  chooser_(accounts, [request, shared](std::optional<std::size_t> choice) {
    if (!*shared) return;  // answered twice
    auto done = std::exchange(*shared, {});
    if (!choice) {
      AccountResult r;
      r.outcome = AccountOutcome::Cancelled;
      deliver(std::move(done), std::move(r));
      return;
    }
    // The list as it is now: the chooser may have added the account it picks.
    auto now = accountsOnFile();
    if (!now) {
      deliver(std::move(done), faulted(now.message()));
    } else if (*choice >= now->size()) {
      deliver(std::move(done), faulted("the chooser picked account " + std::to_string(*choice) +
                                       " of " + std::to_string(now->size())));
    } else {
      deliver(std::move(done), issue(request, (*now)[*choice]));
    }
  });
}

}  // namespace glimora::cloud
