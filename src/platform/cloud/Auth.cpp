#include "platform/cloud/Auth.h"

#include <stdexcept>

#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/CloudFiles.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace glimora::cloud {

struct Auth::Impl {
  std::filesystem::path folder;
  bool loaded = false;
  std::optional<AuthUser> user;
  std::string token;

  std::filesystem::path userFile() const { return folder / "current_user.json"; }
  std::filesystem::path accountsFile() const { return folder / "accounts.json"; }
};

namespace {

engine::StaticsReset resetDefault{"cloud::Auth", [] { Auth::defaultInstance().reset(); }};

struct Failure : std::runtime_error {
  Failure(AuthErrorCode code, const std::string& message)
      : std::runtime_error(message), code(code) {}
  AuthErrorCode code;
};

nlohmann::json toJson(const AuthUser& u) {
  return {{"uid", u.userId},
          {"name", u.displayName},
          {"email", u.email},
          {"picture", u.photoUrl},
          {"provider", u.providerId},
          {"anonymous", u.isAnonymous},
          {"created_at", u.createdAtMillis}};
}

AuthUser userFromJson(const nlohmann::json& j) {
  auto text = [&](const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) {
      throw std::runtime_error(std::string("field \"") + key + "\" is missing or not text");
    }
    return it->get<std::string>();
  };
  AuthUser u;
  u.userId = text("uid");
  u.displayName = text("name");
  u.email = text("email");
  u.photoUrl = text("picture");
  u.providerId = text("provider");
  auto anonymous = j.find("anonymous");
  auto created = j.find("created_at");
  if (anonymous == j.end() || !anonymous->is_boolean() || created == j.end() ||
      !created->is_number_integer()) {
    throw std::runtime_error(
        "fields \"anonymous\" and \"created_at\" must be true/false and a "
        "whole number");
  }
  u.isAnonymous = anonymous->get<bool>();
  u.createdAtMillis = created->get<std::int64_t>();
  if (u.userId.empty()) throw std::runtime_error("the user id is empty");
  return u;
}

std::string secretOrFail() {
  try {
    return tokenSecret();
  } catch (const std::exception& e) {
    throw Failure(AuthErrorCode::Misconfigured, e.what());
  }
}

std::string issueSession(const AuthUser& u, std::optional<std::int64_t> at = std::nullopt) {
  std::int64_t lifetime = 0;
  try {
    lifetime = tokenLifetimeSeconds();
  } catch (const std::exception& e) {
    throw Failure(AuthErrorCode::Misconfigured, e.what());
  }
  const std::int64_t now = at ? *at : tokenNowSeconds();
  nlohmann::json claims = {{"iss", AUTH_TOKEN_ISSUER},
                           {"sub", u.userId},
                           {"provider", u.providerId},
                           {"name", u.displayName},
                           {"email", u.email},
                           {"picture", u.photoUrl},
                           {"iat", now},
                           {"exp", now + lifetime}};
  return signToken(claims, secretOrFail());
}

bool settingFlag(const char* key, bool fallback) {
  try {
    return engine::Settings::getBool(key, fallback);
  } catch (const std::exception& e) {
    throw Failure(AuthErrorCode::Misconfigured, e.what());
  }
}

// The audiences this service accepts: the configured OAuth web client ids.
bool acceptedAudience(const std::string& aud) {
  for (const char* key : {"google_android_web_client_id", "google_ios_web_client_id"}) {
    auto v = engine::Settings::getJson(key);
    if (v && v->is_string() && !v->get<std::string>().empty() && v->get<std::string>() == aud) {
      return true;
    }
  }
  return false;
}

void load(Auth::Impl& s) {
  if (s.loaded) return;
  s.loaded = true;
  const auto path = s.userFile();
  std::optional<nlohmann::json> file;
  try {
    file = readJsonObjectFile(path);
  } catch (const std::exception& e) {
    setAsideRejected(path);
    engine::Log::line(std::string("auth: stored session refused and set aside: ") + e.what());
    return;
  }
  if (!file) return;
  std::string secret;
  try {
    secret = tokenSecret();
  } catch (const std::exception& e) {
    // The file may be fine; without the secret it simply cannot be checked now.
    engine::Log::line(std::string("auth: cannot check the stored session: ") + e.what());
    return;
  }
  try {
    auto userJson = file->find("user");
    auto token = file->find("token");
    if (userJson == file->end() || !userJson->is_object() || token == file->end() ||
        !token->is_string()) {
      throw std::runtime_error("it needs a \"user\" object and a \"token\" text");
    }
    AuthUser user = userFromJson(*userJson);
    auto check = verifyToken(token->get<std::string>(), secret, AUTH_TOKEN_ISSUER,
                             tokenNowSeconds(), /*checkExpiry=*/false);
    if (!check) throw std::runtime_error(check.error);
    const auto& c = *check.claims;
    if (c.value("sub", "") != user.userId || c.value("email", "") != user.email ||
        c.value("name", "") != user.displayName || c.value("picture", "") != user.photoUrl ||
        c.value("provider", "") != user.providerId) {
      throw std::runtime_error("the user does not match its signed token");
    }
    s.user = std::move(user);
    s.token = token->get<std::string>();
  } catch (const std::exception& e) {
    auto aside = setAsideRejected(path);
    engine::Log::line("auth: stored session in " + path.string() + " refused (" + e.what() + ")" +
                      (aside.empty() ? "" : "; kept as " + aside.string()));
  }
}

void persist(Auth::Impl& s, const AuthUser& user, const std::string& token) {
  try {
    writeFileDurably(s.userFile(),
                     nlohmann::json{{"user", toJson(user)}, {"token", token}}.dump(2));
  } catch (const std::exception& e) {
    throw Failure(AuthErrorCode::StorageFailure, e.what());
  }
}

// The user id an account got at its first sign-in, or a new one recorded now.
AuthUser accountUser(Auth::Impl& s, const std::string& accountKey, AuthUser user) {
  nlohmann::json accounts;
  try {
    accounts = readJsonObjectFile(s.accountsFile()).value_or(nlohmann::json::object());
  } catch (const std::exception& e) {
    throw Failure(AuthErrorCode::StorageFailure,
                  std::string(e.what()) + " (the account store; fix or remove it)");
  }
  auto it = accounts.find(accountKey);
  if (it != accounts.end() && it->is_object() && it->contains("uid") && (*it)["uid"].is_string() &&
      it->contains("created_at") && (*it)["created_at"].is_number_integer()) {
    user.userId = (*it)["uid"].get<std::string>();
    user.createdAtMillis = (*it)["created_at"].get<std::int64_t>();
    return user;
  }
  user.userId = randomId(28);
  user.createdAtMillis = engine::DeviceClock::unixMillis();
  accounts[accountKey] = {{"uid", user.userId}, {"created_at", user.createdAtMillis}};
  try {
    writeFileDurably(s.accountsFile(), accounts.dump(2));
  } catch (const std::exception& e) {
    throw Failure(AuthErrorCode::StorageFailure, e.what());
  }
  return user;
}

// Runs `work` in a later frame; it signs a user in or throws Failure.
void complete(std::weak_ptr<Auth::Impl> weak, std::function<AuthUser(Auth::Impl&)> work,
              Auth::Done done) {
  engine::MainThread::post([weak, work = std::move(work), done = std::move(done)] {
    auto s = weak.lock();
    if (!s) return;  // the service was reset; this sign-in belongs to an earlier run
    AuthResult result;
    try {
      load(*s);
      AuthUser user = work(*s);
      std::string token = issueSession(user);
      persist(*s, user, token);
      s->user = user;
      s->token = token;
      engine::Log::line("auth: signed in " + user.userId + " (" + user.providerId + ")");
      result.status = AuthStatus::Completed;
      result.user = std::move(user);
    } catch (const Failure& f) {
      result.status = AuthStatus::Faulted;
      result.error = {f.code, f.what()};
    } catch (const std::exception& e) {
      result.status = AuthStatus::Faulted;
      result.error = {AuthErrorCode::StorageFailure, e.what()};
    }
    if (done) done(result);
  });
}

}  // namespace

Auth& Auth::defaultInstance() {
  static Auth instance;
  return instance;
}

Auth::Auth(std::filesystem::path folder) : folder_(std::move(folder)) {
  reset();
}

Auth::~Auth() = default;

void Auth::reset() {
  impl_ = std::make_shared<Impl>();
}

std::optional<AuthUser> Auth::currentUser() {
  if (!impl_->loaded && impl_->folder.empty()) {
    impl_->folder = folder_.empty() ? engine::dataDir() / "auth" : folder_;
  }
  load(*impl_);
  return impl_->user;
}

void Auth::signInAnonymously(Done done) {
  currentUser();  // fixes the folder
  complete(
      impl_,
      [](Impl& s) {
        if (!settingFlag("auth_anonymous_enabled", true)) {
          throw Failure(AuthErrorCode::OperationNotAllowed,
                        "anonymous sign-in is switched off (setting auth_anonymous_enabled)");
        }
        if (s.user && s.user->isAnonymous) return *s.user;
        AuthUser u;
        u.userId = randomId(28);
        u.providerId = PROVIDER_ANONYMOUS;
        u.isAnonymous = true;
        u.createdAtMillis = engine::DeviceClock::unixMillis();
        return u;
      },
      std::move(done));
}

void Auth::signInWithIdToken(const std::string& idToken, Done done) {
  currentUser();
  complete(
      impl_,
      [idToken](Impl& s) {
        auto check = verifyToken(idToken, secretOrFail(), ACCOUNT_TOKEN_ISSUER, tokenNowSeconds());
        if (!check) {
          throw Failure(AuthErrorCode::InvalidCredential,
                        "the id token was refused: " + check.error);
        }
        const auto& c = *check.claims;
        for (const char* field : {"sub", "aud", "email"}) {
          if (!c.contains(field) || !c[field].is_string() || c[field].get<std::string>().empty()) {
            throw Failure(AuthErrorCode::InvalidCredential,
                          std::string("the id token has no \"") + field + "\" claim");
          }
        }
        if (!acceptedAudience(c["aud"].get<std::string>())) {
          throw Failure(AuthErrorCode::InvalidCredential,
                        "the id token was issued for client '" + c["aud"].get<std::string>() +
                            "', which is not a configured web client id");
        }
        AuthUser u;
        u.displayName = c.value("name", "");
        u.email = c["email"].get<std::string>();
        u.photoUrl = c.value("picture", "");
        u.providerId = PROVIDER_GOOGLE;
        u.isAnonymous = false;
        return accountUser(s, std::string(PROVIDER_GOOGLE) + ":" + c["sub"].get<std::string>(),
                           std::move(u));
      },
      std::move(done));
}

void Auth::signOut() {
  currentUser();
  if (impl_->user) engine::Log::line("auth: signed out " + impl_->user->userId);
  impl_->user.reset();
  impl_->token.clear();
  std::error_code ec;
  std::filesystem::remove(impl_->userFile(), ec);
  if (ec) {
    engine::Log::line("auth: cannot remove " + impl_->userFile().string() + ": " + ec.message());
  }
}

std::string Auth::idToken() {
  if (!currentUser()) return {};
  try {
    auto check = verifyToken(impl_->token, tokenSecret(), AUTH_TOKEN_ISSUER, tokenNowSeconds());
    if (check) return impl_->token;
    std::string fresh = issueSession(*impl_->user);
    impl_->token = fresh;
    persist(*impl_, *impl_->user, fresh);
  } catch (const std::exception& e) {
    engine::Log::line(std::string("auth: cannot renew the session token: ") + e.what());
  }
  return impl_->token;
}

std::string Auth::idTokenAt(std::int64_t nowSeconds) {
  if (!currentUser()) return {};
  try {
    if (verifyToken(impl_->token, tokenSecret(), AUTH_TOKEN_ISSUER, nowSeconds))
      return impl_->token;
    // Only handed out, not kept: the stored session follows the device's clock.
    return issueSession(*impl_->user, nowSeconds);
  } catch (const std::exception& e) {
    engine::Log::line(std::string("auth: cannot issue a session token: ") + e.what());
  }
  return {};
}

TokenCheck Auth::verifySessionToken(const std::string& token) {
  try {
    return verifyToken(token, tokenSecret(), AUTH_TOKEN_ISSUER, tokenNowSeconds());
  } catch (const std::exception& e) {
    return TokenCheck{std::nullopt, e.what()};
  }
}

}  // namespace glimora::cloud
