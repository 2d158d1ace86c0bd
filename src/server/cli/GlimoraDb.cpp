// `glimora-db`: the network database server and its operator tools.
//
//   glimora-db serve [--listen HOST:PORT] [--data-dir DIR] [--rules FILE] [--databases NAME,...]
//                    [--threads N] [--providers FILE]
//   glimora-db token --uid UID [--admin] [--ttl SECONDS] [--data-dir DIR]
//
// `serve` prints "glimora-db: listening on ws://HOST:PORT (databases: …)" once it accepts
// connections, then one line per connection and per refused request on stderr, and runs until
// SIGINT or SIGTERM. Clients sign in through the server (anonymously, or with an ID token of
// an identity provider in FILE, the "db_server_auth_providers" setting by default; see
// AuthService.h); the accounts are kept in DIR/db_auth. `token` prints an id token signed with the
// auth secret of DIR (the "auth_token_secret" setting, or the secret kept in the data folder), as
// the server verifies it. Bad input prints one line on stderr and exits 2; `--help`, alone or after
// a command, prints the usage on stdout.
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"
#include "platform/cloud/Database.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "rtdb/Key.h"
#include "rtdb/Rules.h"
#include "server/DataBackend.h"
#include "server/Server.h"

namespace {

using namespace glimora;

// Turns command words into one of two runs: `main` picks the command and hands the rest to `serve`
// or `token`, each of which parses them against its own list of options. Bad input is thrown as
// `Failure` from wherever it is found, and the single catch in `main` turns it into the error line
// and exit status 2. Both commands apply the data folder right after parsing, ahead of the
// settings and the secret that are read later. `serve` fills one context step by step, starts the
// server on it, waits for a stop signal, then stops the server before closing the databases.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Names are kept with their dashes, as typed, so lookups use "--uid" and not "uid".
struct Options {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  // Null means the option was not given, which callers use to choose a default. The pointer is
  // into `values`, so it lasts only as long as this object is alive and unchanged.
  const std::string* get(const std::string& name) const {
    for (const auto& [n, v] : values) {
      if (n == name) return &v;
    }
    return nullptr;
  }
  bool has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
};

// An option that takes a value consumes the next word whatever it looks like: `--uid --admin`
// makes the uid "--admin" and sets no flag. A value given twice is refused rather than letting one
// win; a repeated flag is harmless, since `has` only asks whether it is there.
Options parse(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
              const std::vector<std::string>& flags) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
      if (i + 1 >= args.size()) throw Failure(a + " needs a value");
      if (o.get(a)) throw Failure(a + " given twice");
      // The increment steps over the value, so the loop does not go on to read it as an argument
      // of its own.
      o.values.emplace_back(a, args[++i]);
    } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      o.flags.push_back(a);
    } else {
      throw Failure("unknown argument '" + a + "'");
    }
  }
  return o;
}

// Parses all of `text` or throws, with both bounds included.
std::int64_t wholeNumber(const std::string& name, const std::string& text, std::int64_t lo,
                         std::int64_t hi) {
  std::size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // `stoll` stops at the first character that is not a digit, so the count of characters used must
  // equal the length: "12x" uses 2 of 3 and is refused. Text without digits and numbers too big
  // for `long long` both throw above and arrive here with `used` at 0.
  if (used == 0 || used != text.size() || n < lo || n > hi) {
    throw Failure(name + " takes a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi) + ", not '" + text + "'");
  }
  return n;
}

// Has to run before any setting is read, since it switches the folder and then reloads the
// settings. Without the option neither is touched.
void useDataDir(const Options& o) {
  if (const std::string* dir = o.get("--data-dir")) {
    engine::setDataDir(*dir);
    engine::Settings::reload();
  }
}

std::int64_t nowSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

int token(const std::vector<std::string>& args) {
  Options o = parse(args, {"--uid", "--ttl", "--data-dir"}, {"--admin"});
  useDataDir(o);
  const std::string* uid = o.get("--uid");
  if (!uid) throw Failure("usage: glimora-db token --uid UID [--admin] [--ttl SECONDS]");
  if (rtdb::Status s = rtdb::validateKey(*uid); !s) throw Failure("--uid: " + s.message());
  // An hour unless told otherwise, at most 365 days (365 × 86,400 = 31,536,000 seconds). With a
  // ttl of 60, a token issued at 1000 expires at 1060.
  std::int64_t ttl = o.get("--ttl") ? wholeNumber("--ttl", *o.get("--ttl"), 1, 31'536'000) : 3600;
  std::int64_t now = nowSeconds();
  nlohmann::json claims = {
      {"iss", cloud::AUTH_TOKEN_ISSUER}, {"sub", *uid}, {"iat", now}, {"exp", now + ttl}};
  // Without the flag the claim is left out, not set to false.
  if (o.has("--admin")) claims["admin"] = true;
  auto secret = cloud::tokenSecret();
  if (!secret) throw Failure(secret.message());
  std::cout << cloud::signToken(claims, *secret) << "\n";
  return 0;
}

// The size is taken by seeking to the end before anything is read, so a file over the limit is
// refused without being loaded. An empty file gives an empty string, left to the caller to judge.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw Failure("cannot read " + name);
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0 || static_cast<std::size_t>(size) > rtdb::Rules::MAX_TEXT_BYTES)
    throw Failure(name + ": larger than " + std::to_string(rtdb::Rules::MAX_TEXT_BYTES) + " bytes");
  in.seekg(0);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at commas, keeping the first of any duplicates: "a,b,a" gives a and b. An empty entry, as
// in "a,,b", is refused, but a trailing comma adds none. The allowed characters leave out "/" and
// ".", which matters because a name becomes both a file name and the target of a client's URL.
std::vector<std::string> databaseNames(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (name.empty() || name.size() > 100 ||
        name.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
            std::string::npos) {
      throw Failure("--databases: \"" + name +
                    "\" is not a database name (1 to 100 letters, digits, \"-\" or \"_\")");
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // Only an empty list gets here, since any other text yields at least one entry in the loop.
  if (names.empty()) throw Failure("--databases names no database");
  return names;
}

// A value out of range stops the start instead of being clamped, and 0 is refused too, so it
// cannot be used to mean "no limit".
std::size_t limitSetting(const char* key, std::int64_t fallback, std::int64_t hi) {
  std::int64_t v = engine::Settings::getInt(key, fallback);
  if (v < 1 || v > hi) {
    throw Failure(std::string("setting '") + key + "' takes a whole number from 1 to " +
                  std::to_string(hi));
  }
  return static_cast<std::size_t>(v);
}

// The signal handlers do nothing but set this, in the type the language lets a handler store to;
// the actual shutdown runs on the main thread in `serve`.
volatile std::sig_atomic_t stopRequested = 0;

// Rules, secret, providers and databases are all loaded before the port is bound, so a bad one
// ends the process before any client can connect.
int serve(const std::vector<std::string>& args) {
  Options o = parse(
      args, {"--listen", "--data-dir", "--rules", "--databases", "--threads", "--providers"}, {});
  useDataDir(o);
  server::ServerOptions so;
  std::string listen = o.get("--listen") ? *o.get("--listen") : "127.0.0.1:9700";
  // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:9700"
  // splits into "[::1]" and "9700".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) throw Failure("--listen takes HOST:PORT, not '" + listen + "'");
  so.host = listen.substr(0, colon);
  // `Server::start` parses the host as a bare IP address, so the brackets come off here;
  // `Server::address` puts them back for printing.
  if (so.host.size() > 2 && so.host.front() == '[' && so.host.back() == ']')
    so.host = so.host.substr(1, so.host.size() - 2);
  so.port = static_cast<std::uint16_t>(
      wholeNumber("the port of --listen", listen.substr(colon + 1), 0, 65535));
  // A count given here may go up to 64, past the 8 at which the server's own choice stops.
  so.threads = o.get("--threads")
                   ? static_cast<int>(wholeNumber("--threads", *o.get("--threads"), 1, 64))
                   : 0;  // one per core
  so.certificateFile = engine::Settings::getString("db_server_tls_certificate", "");
  so.keyFile = engine::Settings::getString("db_server_tls_key", "");

  auto ctx = std::make_shared<server::ServerContext>();
  ctx->limits.maxMessageBytes =
      limitSetting("db_server_max_message_bytes", 16 * 1024 * 1024 + 4096, 1LL << 31);
  ctx->limits.maxConnections = limitSetting("db_server_max_connections", 10000, 1'000'000);
  ctx->limits.maxListeners = limitSetting("db_server_max_listeners", 1000, 1'000'000);
  ctx->limits.requestsPerSecond =
      static_cast<double>(limitSetting("db_server_requests_per_second", 5000, 10'000'000));
  // Also sets when a session stops reading requests: above a quarter of this, until the queue
  // falls to an eighth. With the default 64 MiB that is 16 MiB and 8 MiB.
  ctx->limits.maxQueuedBytes =
      limitSetting("db_server_max_queued_bytes", 64 * 1024 * 1024, 1LL << 40);
  ctx->limits.maxTotalQueuedBytes =
      limitSetting("db_server_max_total_queued_bytes", 256 * 1024 * 1024, 1LL << 40);
  ctx->limits.maxListenBytes =
      limitSetting("db_server_max_listen_bytes", 64 * 1024 * 1024, 1LL << 40);
  ctx->limits.userWritesPerSecond =
      static_cast<double>(limitSetting("db_server_user_writes_per_second", 200, 10'000'000));
  ctx->limits.userWriteBytesPerSecond = static_cast<double>(
      limitSetting("db_server_user_write_bytes_per_second", 4 * 1024 * 1024, 1LL << 40));
  std::string rulesFile =
      o.get("--rules") ? *o.get("--rules") : (engine::shareDir() / "database.rules.json").string();
  auto rules = rtdb::Rules::parse(readFile(rulesFile));
  if (!rules) throw Failure(rulesFile + ": " + rules.message());
  ctx->rules = std::make_shared<rtdb::Rules>(std::move(*rules));
  auto secret = cloud::tokenSecret();
  if (!secret) throw Failure(secret.message());
  ctx->tokenSecret = std::move(*secret);
  ctx->nowSeconds = nowSeconds;
  std::vector<server::IdentityProvider> providers;
  std::string providersFile = o.get("--providers")
                                  ? *o.get("--providers")
                                  : engine::Settings::getString("db_server_auth_providers", "");
  // No file name means no identity providers, which is not an error; a name that was given must
  // load.
  if (!providersFile.empty()) {
    auto loaded = server::loadProviders(providersFile);
    if (!loaded) throw Failure(loaded.message());
    providers = std::move(*loaded);
  }
  auto lifetime = cloud::tokenLifetimeSeconds();
  if (!lifetime) throw Failure(lifetime.message());
  // Takes its secret from the context, so this has to come after `tokenSecret` is filled in.
  ctx->auth = std::make_shared<server::AuthService>(engine::dataDir() / "db_auth", ctx->tokenSecret,
                                                    *lifetime, std::move(providers), nowSeconds);
  // The io threads log concurrently, and the lock keeps their lines whole. It sits behind a shared
  // pointer because a `std::function` must be copyable and a mutex is not.
  auto logMutex = std::make_shared<std::mutex>();
  ctx->log = [logMutex](const std::string& line) {
    std::lock_guard lock(*logMutex);
    std::cerr << "glimora-db: " << line << "\n";
  };
  auto names = databaseNames(o.get("--databases") ? *o.get("--databases") : "default");
  server::ReplayOptions replay;
  // The setting is in seconds, the option in milliseconds: 86400 becomes 86,400,000.
  replay.ttlMs = 1000.0 * static_cast<double>(
                              limitSetting("db_server_replay_ttl_seconds", 86400, 365 * 86400));
  auto backend = server::EngineBackend::open(names, replay);
  if (!backend) throw Failure(backend.message());
  ctx->backend = *backend;

  // The context must be complete by now: once started, the io threads read its fields without a
  // lock.
  server::Server srv(so, ctx);
  if (rtdb::Status s = srv.start(); !s) throw Failure(s.message());
  std::string served;
  for (const auto& n : names)
    served += (served.empty() ? "" : ",") + n;
  // `srv.address()` carries the port actually bound, which matters when port 0 was asked for.
  // `std::endl` flushes, so a process reading this through a pipe sees it while the server runs
  // on.
  std::cout << "glimora-db: listening on " << srv.address() << " (databases: " << served << ")"
            << std::endl;

  std::signal(SIGINT, [](int) { stopRequested = 1; });
  std::signal(SIGTERM, [](int) { stopRequested = 1; });
  sigset_t none;
  sigemptyset(&none);
  while (!stopRequested)
    sigsuspend(&none);
  std::cerr << "glimora-db: stopping" << std::endl;
  // Returns after the io threads are joined, so no session is still running when the databases are
  // closed.
  srv.stop();
  cloud::Database::closeAll();
  return 0;
}

}  // namespace

namespace {

constexpr const char* SERVE_USAGE =
    "usage: glimora-db serve [--listen HOST:PORT] [--data-dir DIR] [--rules FILE] "
    "[--databases NAME,...] [--threads N] [--providers FILE]";
constexpr const char* TOKEN_USAGE =
    "usage: glimora-db token --uid UID [--admin] [--ttl SECONDS] [--data-dir DIR]";

bool isHelp(const std::string& word) {
  return word == "--help" || word == "-h";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && isHelp(args[0])) {
    std::cout << SERVE_USAGE << "\n" << TOKEN_USAGE << "\n";
    return 0;
  }
  // Help is recognised only directly after the command; further along, `parse` refuses it as an
  // unknown argument.
  if (args.size() >= 2 && isHelp(args[1]) && (args[0] == "serve" || args[0] == "token")) {
    std::cout << (args[0] == "serve" ? SERVE_USAGE : TOKEN_USAGE) << "\n";
    return 0;
  }
  try {
    if (args.empty()) throw Failure("usage: glimora-db serve|token ...");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "serve") return serve(rest);
    if (args[0] == "token") return token(rest);
    throw Failure("unknown command '" + args[0] + "' (known: serve, token)");
  } catch (const std::exception& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::cerr << "glimora-db: " << message << "\n";
    return 2;
  }
}
