#include "platform/cloud/Auth.h"

#include <ctime>

#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/CloudFiles.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/RemoteClient.h"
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
  // Playing against a database server: the server that signs the player in, the session's
  // refresh token, and the link the sign-ins go over.
  std::string server;
  std::string refresh;
  std::unique_ptr<RemoteClient> client;

  std::filesystem::path userFile() const { return folder / "current_user.json"; }
  std::filesystem::path accountsFile() const { return folder / "accounts.json"; }
};

namespace {

// Renews the state in memory; the files in the auth folder are left as they are.
engine::StaticsReset resetDefault{"cloud::Auth", [] { Auth::defaultInstance().reset(); }};

// A sign-in's user, or why it failed.
struct Outcome {
  Outcome(AuthUser u) : user(std::move(u)) {}  // NOLINT: implicit
  Outcome(AuthErrorCode code, std::string message) : error{code, std::move(message)} {}
  // Decides which half counts: with a user the sign-in succeeded and `error` is ignored, without
  // one `error` says why.
  std::optional<AuthUser> user;
  AuthError error;
};

// userFromJson() requires each of these keys, so a field added or renamed here must change there
// too, and files already stored will lack it.
nlohmann::json toJson(const AuthUser& u) {
  return {{"uid", u.userId},
          {"name", u.displayName},
          {"email", u.email},
          {"picture", u.photoUrl},
          {"provider", u.providerId},
          {"anonymous", u.isAnonymous},
          {"created_at", u.createdAtMillis}};
}

// Strict on purpose of the format: text fields may be empty but must be present, apart from the
// user id, which must also have content. The first fault ends the read, so no half-filled user
// gets out.
Result<AuthUser> userFromJson(const nlohmann::json& j) {
  AuthUser u;
  for (auto [key, field] : {std::pair{"uid", &u.userId}, std::pair{"name", &u.displayName},
                            std::pair{"email", &u.email}, std::pair{"picture", &u.photoUrl},
                            std::pair{"provider", &u.providerId}}) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) {
      return Error{std::string("field \"") + key + "\" is missing or not text"};
    }
    *field = it->get<std::string>();
  }
  auto anonymous = j.find("anonymous");
  auto created = j.find("created_at");
  if (anonymous == j.end() || !anonymous->is_boolean() || created == j.end() ||
      !created->is_number_integer()) {
    return Error{
        "fields \"anonymous\" and \"created_at\" must be true/false and a "
        "whole number"};
  }
  u.isAnonymous = anonymous->get<bool>();
  u.createdAtMillis = created->get<std::int64_t>();
  if (u.userId.empty()) return Error{"the user id is empty"};
  return u;
}

// A session token for `u`, valid from `at` (now by default).
Result<std::string> issueSession(const AuthUser& u, std::optional<std::int64_t> at = std::nullopt) {
  auto lifetime = tokenLifetimeSeconds();
  if (!lifetime) return lifetime.error();
  auto secret = tokenSecret();
  if (!secret) return secret.error();
  // idTokenAt() passes its own time here; other callers use the token clock. With a lifetime of
  // 3600 and a time of 1000 the token expires at 4600. The user's text fields go into the claims
  // so that storedSession() can compare them with the file later.
  const std::int64_t now = at ? *at : tokenNowSeconds();
  nlohmann::json claims = {{"iss", AUTH_TOKEN_ISSUER},
                           {"sub", u.userId},
                           {"provider", u.providerId},
                           {"name", u.displayName},
                           {"email", u.email},
                           {"picture", u.photoUrl},
                           {"iat", now},
                           {"exp", now + *lifetime}};
  return signToken(claims, *secret);
}

// A true/false setting, or an error naming it.
Result<bool> settingFlag(const char* key, bool fallback) {
  auto v = engine::Settings::getJson(key);
  // A missing setting takes the fallback, but one of the wrong type is an error: the text "false"
  // is reported, not read as false or replaced by the default.
  if (!v) return fallback;
  if (!v->is_boolean()) {
    return Error{std::string("setting '") + key + "' must be true or false, not " + v->dump()};
  }
  return v->get<bool>();
}

// The database server that signs players in: the game's database when it is on a server
// ("database_url"), else none (this service signs them in itself).
std::string signInServer() {
  std::string address = Database::defaultAddress();
  return WsAddress::looksLike(address) ? address : std::string();
}

// The claims of a token from the server, read without checking them (only the server can; it
// does on every use).
nlohmann::json unverifiedClaims(const std::string& token) {
  auto first = token.find('.');
  auto second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos) return nlohmann::json::object();
  auto payload = base64urlDecode(std::string_view(token).substr(first + 1, second - first - 1));
  auto claims = payload ? nlohmann::json::parse(*payload, nullptr, false) : nlohmann::json();
  return claims.is_object() ? claims : nlohmann::json::object();
}

std::int64_t expiryOf(const std::string& token) {
  auto claims = unverifiedClaims(token);
  auto exp = claims.find("exp");
  return exp != claims.end() && exp->is_number_integer() ? exp->get<std::int64_t>() : 0;
}

// The audiences this service accepts: the configured OAuth web client ids.
bool acceptedAudience(const std::string& aud) {
  // The settings are read on each call, so a changed client id counts at once. One that is
  // missing, empty or not text matches no audience.
  for (const char* key : {"google_android_web_client_id", "google_ios_web_client_id"}) {
    auto v = engine::Settings::getJson(key);
    if (v && v->is_string() && !v->get<std::string>().empty() && v->get<std::string>() == aud) {
      return true;
    }
  }
  return false;
}

// The stored session: its user, if the file holds one whose token this service signed.
Result<std::optional<std::pair<AuthUser, std::string>>> storedSession(const nlohmann::json& file,
                                                                      const std::string& secret) {
  auto userJson = file.find("user");
  auto token = file.find("token");
  if (userJson == file.end() || !userJson->is_object() || token == file.end() ||
      !token->is_string()) {
    return Error{"it needs a \"user\" object and a \"token\" text"};
  }
  auto user = userFromJson(*userJson);
  if (!user) return user.error();
  // Expiry is left out because a session outlasts its token: a user returning days later is still
  // signed in, and idToken() renews the token when it is asked for.
  auto check = verifyToken(token->get<std::string>(), secret, AUTH_TOKEN_ISSUER, tokenNowSeconds(),
                           /*checkExpiry=*/false);
  if (!check) return Error{check.error};
  const auto& c = *check.claims;
  // The signature covers the token, not the user object beside it, so the two are compared field
  // by field. A name edited in the file alone ends here as a mismatch.
  if (c.value("sub", "") != user->userId || c.value("email", "") != user->email ||
      c.value("name", "") != user->displayName || c.value("picture", "") != user->photoUrl ||
      c.value("provider", "") != user->providerId) {
    return Error{"the user does not match its signed token"};
  }
  return std::optional<std::pair<AuthUser, std::string>>(
      std::pair{std::move(*user), token->get<std::string>()});
}

void load(Auth::Impl& s) {
  if (s.loaded) return;
  s.loaded = true;
  const auto path = s.userFile();
  auto file = readJsonObjectFile(path);
  if (!file) {
    setAsideRejected(path);
    engine::Log::line("auth: stored session refused and set aside: " + file.message());
    return;
  }
  if (!*file) return;
  const nlohmann::json& stored = **file;
  const std::string server = stored.contains("server") && stored["server"].is_string()
                                 ? stored["server"].get<std::string>()
                                 : std::string();
  if (server != s.server) {
    // Signed in by another issuer than the one in use now: its tokens mean nothing here.
    engine::Log::line("auth: the stored session was signed in " +
                      (server.empty() ? std::string("on this device") : "by " + server) +
                      "; signing in afresh");
    return;
  }
  if (!server.empty()) {
    auto userJson = stored.find("user");
    auto user = userJson != stored.end() && userJson->is_object()
                    ? userFromJson(*userJson)
                    : Result<AuthUser>(Error{"no user"});
    if (!user || !stored.contains("token") || !stored["token"].is_string() ||
        !stored.contains("refresh") || !stored["refresh"].is_string()) {
      auto aside = setAsideRejected(path);
      engine::Log::line("auth: stored session in " + path.string() + " refused (it needs a " +
                        "user, a token and a refresh token)" +
                        (aside.empty() ? "" : "; kept as " + aside.string()));
      return;
    }
    s.user = std::move(*user);
    s.token = stored["token"].get<std::string>();
    s.refresh = stored["refresh"].get<std::string>();
    return;
  }
  auto secret = tokenSecret();
  if (!secret) {
    // The file may be fine; without the secret it simply cannot be checked now.
    engine::Log::line("auth: cannot check the stored session: " + secret.message());
    return;
  }
  auto session = storedSession(**file, *secret);
  if (!session) {
    auto aside = setAsideRejected(path);
    engine::Log::line("auth: stored session in " + path.string() + " refused (" +
                      session.message() + ")" +
                      (aside.empty() ? "" : "; kept as " + aside.string()));
    return;
  }
  s.user = std::move((*session)->first);
  s.token = std::move((*session)->second);
}

Status persist(Auth::Impl& s, const AuthUser& user, const std::string& token) {
  nlohmann::json file = {{"user", toJson(user)}, {"token", token}};
  if (!s.server.empty()) {
    file["server"] = s.server;
    file["refresh"] = s.refresh;
  }
  return writeFileDurably(s.userFile(), file.dump(2));
}

RemoteClient& linkTo(Auth::Impl& s) {
  if (!s.client) {
    // The address was checked when it was chosen (WsAddress::looksLike).
    auto address = WsAddress::parse(s.server);
    s.client = std::make_unique<RemoteClient>(*address, RemoteClient::Handlers{});
  }
  return *s.client;
}

// The user of the server's answer to a sign-in, kept as the current one.
AuthResult adoptServerSession(Auth::Impl& s, const nlohmann::json& reply) {
  AuthResult result;
  if (!reply.value("ok", false)) {
    const std::string code = reply.value("code", std::string());
    result.error.code = code == "unauthenticated"   ? AuthErrorCode::InvalidCredential
                        : code == "write_failed"    ? AuthErrorCode::StorageFailure
                        : code == "invalid_request" ? AuthErrorCode::Misconfigured
                                                    : AuthErrorCode::StorageFailure;
    result.error.message =
        s.server + ": " + reply.value("message", std::string("the server refused the sign-in"));
    return result;
  }
  const auto* uid = reply.contains("uid") ? reply["uid"].get_ptr<const std::string*>() : nullptr;
  const auto* token =
      reply.contains("token") ? reply["token"].get_ptr<const std::string*>() : nullptr;
  const auto* refresh =
      reply.contains("refresh") ? reply["refresh"].get_ptr<const std::string*>() : nullptr;
  if (!uid || uid->empty() || !token || !refresh) {
    result.error = {AuthErrorCode::InvalidCredential,
                    s.server + ": the sign-in answer lacks a user, a token or a refresh token"};
    return result;
  }
  const nlohmann::json claims = unverifiedClaims(*token);
  AuthUser u;
  u.userId = *uid;
  u.providerId = reply.value("provider", std::string(PROVIDER_ANONYMOUS));
  u.isAnonymous = u.providerId == PROVIDER_ANONYMOUS;
  for (auto [key, field] : {std::pair{"name", &u.displayName}, std::pair{"email", &u.email},
                            std::pair{"picture", &u.photoUrl}}) {
    auto it = claims.find(key);
    if (it != claims.end() && it->is_string()) *field = it->get<std::string>();
  }
  u.createdAtMillis = s.user && s.user->userId == u.userId ? s.user->createdAtMillis
                                                           : engine::DeviceClock::unixMillis();
  const std::string previousRefresh = s.refresh;
  s.refresh = *refresh;
  if (Status kept = persist(s, u, *token); !kept) {
    s.refresh = previousRefresh;
    result.error = {AuthErrorCode::StorageFailure, kept.message()};
    return result;
  }
  s.user = u;
  s.token = *token;
  engine::Log::line("auth: signed in " + u.userId + " (" + u.providerId + ") by " + s.server);
  result.status = AuthStatus::Completed;
  result.user = std::move(u);
  return result;
}

// Signs in through the server with `message` ("signin"); `done` runs in a later frame.
void serverSignIn(const std::shared_ptr<Auth::Impl>& s, nlohmann::json message, Auth::Done done) {
  std::weak_ptr<Auth::Impl> weak = s;
  linkTo(*s).request(std::move(message), [weak, done](const nlohmann::json& reply) {
    engine::MainThread::post([weak, done, reply] {
      auto s = weak.lock();
      if (!s) return;  // the service was reset; this sign-in belongs to an earlier run
      AuthResult result = adoptServerSession(*s, reply);
      if (done) done(result);
    });
  });
}

// A fresh session token from the refresh token, asked for and waited for (a few times an
// hour at most). Empty when the server refuses or does not answer.
std::string serverRefresh(Auth::Impl& s) {
  if (s.refresh.empty()) return {};
  auto reply = linkTo(s).call({{"op", "refresh"}, {"refresh", s.refresh}}, std::chrono::seconds(5),
                              /*retry=*/false);
  const auto* token =
      reply.value("ok", false) && reply.contains("token") && reply["token"].is_string()
          ? reply["token"].get_ptr<const std::string*>()
          : nullptr;
  if (!token) {
    engine::Log::line("auth: " + s.server + " did not renew the session token: " +
                      reply.value("message", std::string("no answer")));
    return {};
  }
  s.token = *token;
  if (Status kept = persist(s, *s.user, s.token); !kept) {
    engine::Log::line("auth: cannot keep the renewed session token: " + kept.message());
  }
  return s.token;
}

// The user id an account got at its first sign-in, or a new one recorded now.
Outcome accountUser(Auth::Impl& s, const std::string& accountKey, AuthUser user) {
  // An unreadable store stops the sign-in. Carrying on with an empty one would give known accounts
  // new user ids and overwrite the old entries.
  auto file = readJsonObjectFile(s.accountsFile());
  if (!file) {
    return {AuthErrorCode::StorageFailure,
            file.message() + " (the account store; fix or remove it)"};
  }
  nlohmann::json accounts = file->value_or(nlohmann::json::object());
  // Both the id and the creation time must be there for an entry to count; otherwise the account
  // is treated as new and its entry replaced.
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
  // Written before the user is returned, so no id is given out that is not on record. If a later
  // step of the sign-in fails, the next try finds the same id.
  if (Status kept = writeFileDurably(s.accountsFile(), accounts.dump(2)); !kept) {
    return {AuthErrorCode::StorageFailure, kept.message()};
  }
  return user;
}

// Signs in the user `work` found: a session token, kept in the data folder.
Outcome signIn(Auth::Impl& s, const std::function<Outcome(Auth::Impl&)>& work) {
  // Must come before `work`, which may look at the user already signed in, as the anonymous
  // sign-in does.
  load(s);
  Outcome found = work(s);
  if (!found.user) return found;
  auto token = issueSession(*found.user);
  if (!token) return {AuthErrorCode::Misconfigured, token.message()};
  // Stored before the memory is changed: if the write fails, the previous user and token stay in
  // force.
  if (Status kept = persist(s, *found.user, *token); !kept) {
    return {AuthErrorCode::StorageFailure, kept.message()};
  }
  s.user = found.user;
  s.token = *token;
  engine::Log::line("auth: signed in " + found.user->userId + " (" + found.user->providerId + ")");
  return found;
}

// Runs `work` in a later frame; it finds the user to sign in, or says why there is none.
void complete(std::weak_ptr<Auth::Impl> weak, std::function<Outcome(Auth::Impl&)> work,
              Auth::Done done) {
  // Holds the state weakly so that a queued sign-in does not keep it alive after reset(). The lock
  // taken when the work runs keeps it alive to the end, even if `done` calls reset().
  engine::MainThread::post([weak, work = std::move(work), done = std::move(done)] {
    auto s = weak.lock();
    // Returns without calling `done`, so a caller must not count on an answer across a reset.
    if (!s) return;  // the service was reset; this sign-in belongs to an earlier run
    Outcome outcome = signIn(*s, work);
    AuthResult result;
    if (outcome.user) {
      result.status = AuthStatus::Completed;
      result.user = std::move(outcome.user);
    } else {
      result.status = AuthStatus::Faulted;
      result.error = std::move(outcome.error);
    }
    if (done) done(result);
  });
}

// The account an id token from the account provider names, once the token is checked.
Outcome googleUser(Auth::Impl& s, const std::string& idToken) {
  auto secret = tokenSecret();
  if (!secret) return {AuthErrorCode::Misconfigured, secret.message()};
  // Checked against the account provider's issuer, not AUTH_TOKEN_ISSUER, which this service puts
  // into its own session tokens.
  auto check = verifyToken(idToken, *secret, ACCOUNT_TOKEN_ISSUER, tokenNowSeconds());
  if (!check) return {AuthErrorCode::InvalidCredential, "the id token was refused: " + check.error};
  const auto& c = *check.claims;
  // These three are read with get<std::string>() below, which throws on a missing or differently
  // typed value. Name and picture are optional and fall back to empty text.
  for (const char* field : {"sub", "aud", "email"}) {
    if (!c.contains(field) || !c[field].is_string() || c[field].get<std::string>().empty()) {
      return {AuthErrorCode::InvalidCredential,
              std::string("the id token has no \"") + field + "\" claim"};
    }
  }
  if (!acceptedAudience(c["aud"].get<std::string>())) {
    return {AuthErrorCode::InvalidCredential, "the id token was issued for client '" +
                                                  c["aud"].get<std::string>() +
                                                  "', which is not a configured web client id"};
  }
  AuthUser u;
  u.displayName = c.value("name", "");
  u.email = c["email"].get<std::string>();
  u.photoUrl = c.value("picture", "");
  u.providerId = PROVIDER_GOOGLE;
  u.isAnonymous = false;
  // The key joins provider and subject, so equal subjects from two providers would stay apart.
  // accountUser() fills in the user id and creation time, which are still unset in `u`.
  return accountUser(s, std::string(PROVIDER_GOOGLE) + ":" + c["sub"].get<std::string>(),
                     std::move(u));
}

}  // namespace

Auth& Auth::defaultInstance() {
  static Auth instance;
  return instance;
}

// Only remembers the folder; an empty one means the data folder's "auth", looked up at first use.
Auth::Auth(std::filesystem::path folder) : folder_(std::move(folder)) {
  reset();
}

Auth::~Auth() = default;

// Replacing the Impl lets the queued weak pointers expire. The files stay, so the next
// currentUser() loads the stored session again.
void Auth::reset() {
  impl_ = std::make_shared<Impl>();
}

std::optional<AuthUser> Auth::currentUser() {
  if (!impl_->loaded && impl_->folder.empty()) {
    impl_->folder = folder_.empty() ? engine::dataDir() / "auth" : folder_;
    impl_->server = signInServer();
  }
  load(*impl_);
  return impl_->user;
}

void Auth::signInAnonymously(Done done) {
  currentUser();  // fixes the folder
  auto enabled = settingFlag("auth_anonymous_enabled", true);
  if (!impl_->server.empty() && enabled && *enabled) {
    if (impl_->user && impl_->user->isAnonymous) {
      // Kept, as below; its tokens come from the server's refresh.
      engine::MainThread::post([weak = std::weak_ptr<Impl>(impl_), done = std::move(done)] {
        auto s = weak.lock();
        if (!s || !done) return;
        AuthResult result;
        result.status = s->user ? AuthStatus::Completed : AuthStatus::Faulted;
        result.user = s->user;
        if (!s->user) result.error = {AuthErrorCode::InvalidCredential, "signed out meanwhile"};
        done(result);
      });
      return;
    }
    serverSignIn(impl_, {{"op", "signin"}, {"provider", PROVIDER_ANONYMOUS}}, std::move(done));
    return;
  }
  // On this device, or switched off or malformed (the path below says so).
  complete(
      impl_,
      [](Impl& s) -> Outcome {
        auto enabled = settingFlag("auth_anonymous_enabled", true);
        if (!enabled) return {AuthErrorCode::Misconfigured, enabled.message()};
        if (!*enabled) {
          return {AuthErrorCode::OperationNotAllowed,
                  "anonymous sign-in is switched off (setting auth_anonymous_enabled)"};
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
  if (!impl_->server.empty()) {
    serverSignIn(impl_, {{"op", "signin"}, {"provider", PROVIDER_GOOGLE}, {"id_token", idToken}},
                 std::move(done));
    return;
  }
  complete(
      impl_, [idToken](Impl& s) { return googleUser(s, idToken); }, std::move(done));
}

void Auth::signOut() {
  currentUser();
  if (impl_->user) engine::Log::line("auth: signed out " + impl_->user->userId);
  if (!impl_->refresh.empty()) {
    linkTo(*impl_).request({{"op", "signout"}, {"refresh", impl_->refresh}}, {}, false);
    impl_->refresh.clear();
  }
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
  if (!impl_->server.empty()) return idTokenAt(static_cast<std::int64_t>(std::time(nullptr)));
  auto secret = tokenSecret();
  if (secret && verifyToken(impl_->token, *secret, AUTH_TOKEN_ISSUER, tokenNowSeconds())) {
    return impl_->token;
  }
  auto fresh = issueSession(*impl_->user);
  if (!fresh) {
    engine::Log::line("auth: cannot renew the session token: " + fresh.message());
    return impl_->token;
  }
  impl_->token = *fresh;
  if (Status kept = persist(*impl_, *impl_->user, *fresh); !kept) {
    // The new token is in use; only the next start would find the old one.
    engine::Log::line("auth: cannot keep the renewed session token: " + kept.message());
  }
  return impl_->token;
}

std::string Auth::idTokenAt(std::int64_t nowSeconds, std::int64_t minLeftSeconds) {
  if (!currentUser()) return {};
  if (!impl_->server.empty()) {
    if (expiryOf(impl_->token) > nowSeconds + minLeftSeconds) return impl_->token;
    std::string fresh = serverRefresh(*impl_);
    return fresh.empty() ? impl_->token : fresh;
  }
  auto secret = tokenSecret();
  if (secret &&
      verifyToken(impl_->token, *secret, AUTH_TOKEN_ISSUER, nowSeconds + minLeftSeconds)) {
    return impl_->token;
  }
  // Only handed out, not kept: the stored session follows the device's clock.
  auto token = issueSession(*impl_->user, nowSeconds);
  if (token) return *token;
  engine::Log::line("auth: cannot issue a session token: " + token.message());
  return {};
}

bool Auth::waitIdle(std::chrono::milliseconds timeout) {
  return !impl_->client || impl_->client->waitIdle(timeout);
}

TokenCheck Auth::verifySessionToken(const std::string& token) {
  currentUser();
  if (!impl_->server.empty()) {
    return TokenCheck{std::nullopt, "session tokens of " + impl_->server + " are checked there"};
  }
  auto secret = tokenSecret();
  if (!secret) return TokenCheck{std::nullopt, secret.message()};
  return verifyToken(token, *secret, AUTH_TOKEN_ISSUER, tokenNowSeconds());
}

}  // namespace glimora::cloud
