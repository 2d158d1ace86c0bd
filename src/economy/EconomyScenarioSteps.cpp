#include "economy/EconomyScenarioSteps.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "backend/DataBaseUtils.h"
#include "backend/GoogleUser.h"
#include "economy/UserRepo.h"
#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/Json.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Trace.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora {
namespace {

using host::ScenarioError;

// The balance is reached with credits of at most 2^31 - 1 coins each; this keeps it to a few.
constexpr std::int64_t MAX_CREDIT_STEPS = 64;
constexpr std::int64_t MAX_COINS = MAX_CREDIT_STEPS * std::numeric_limits<std::int32_t>::max();
// Set-up waits for the database's disk writes, in real time.
constexpr auto SETUP_TIMEOUT = std::chrono::seconds(20);

std::string describe(const Json& v) {
  std::string text = v.dump();
  return text.size() > 200 ? text.substr(0, 200) + "…" : text;
}

// The last log line while set-up runs: the reason a sign-in or a coin change failed.
class LastLogLine {
 public:
  LastLogLine() {
    sink_ = engine::Trace::addSink([this](const Json& e) {
      if (e.value("k", "") == "log") line_ = e.value("text", "");
    });
  }
  ~LastLogLine() { engine::Trace::removeSink(sink_); }
  std::string because() const { return line_.empty() ? std::string() : " (" + line_ + ")"; }

 private:
  int sink_ = 0;
  std::string line_;
};

// Runs what cloud operations hand to the main thread until `done` holds. Set-up happens before
// the first frame, so the scene's clock does not move. With `untilIdle`, also stops once
// nothing is queued any more: every step of a sign-in is main-thread work, so an empty queue
// means the flow has ended, whether or not it succeeded, once the ledger is not waiting for the
// new record's commit. Writes, in contrast, are confirmed from the database's writer thread and
// are waited for until the timeout.
template <class Done>
bool pumpUntil(Done done, bool untilIdle) {
  const auto deadline = std::chrono::steady_clock::now() + SETUP_TIMEOUT;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (engine::MainThread::runPending() == 0) {
      // Answers still on their way from a database server are not idleness, and the new
      // record's commit is confirmed from the writer thread, not queued yet.
      if (untilIdle && engine::MainThread::pendingCount() == 0 && !UserRepo::saveInFlight()) {
        cloud::Database::waitForServers(std::chrono::seconds(5));
        if (engine::MainThread::pendingCount() == 0) return done();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

struct PlayerSpec {
  std::int64_t coins = 0;
  std::optional<std::string> name, email, picture;
};

PlayerSpec readPlayer(const Json& v) {
  if (!v.is_object()) {
    throw ScenarioError("scenario: 'player' must be an object such as {\"coins\": 1000}, not " +
                        describe(v));
  }
  PlayerSpec p;
  bool coins = false;
  for (auto& [key, value] : v.items()) {
    if (key == "coins") {
      if (!value.is_number_integer() || value.get<double>() < 0 ||
          value.get<double>() > static_cast<double>(MAX_COINS)) {
        throw ScenarioError("scenario: player.coins must be a whole number from 0 to " +
                            std::to_string(MAX_COINS) + ", not " + describe(value));
      }
      p.coins = value.get<std::int64_t>();
      coins = true;
    } else if (key == "name" || key == "email" || key == "picture") {
      if (!value.is_string()) {
        throw ScenarioError("scenario: player." + key + " must be text, not " + describe(value));
      }
      (key == "name" ? p.name : key == "email" ? p.email : p.picture) = value.get<std::string>();
    } else {
      throw ScenarioError("scenario: player: unknown field '" + key +
                          "' (known: coins, name, email, picture)");
    }
  }
  if (!coins) throw ScenarioError("scenario: player needs \"coins\", the starting balance");
  if ((p.name || p.picture) && !p.email) {
    throw ScenarioError(
        "scenario: player: \"name\" and \"picture\" belong to a Google account, which needs "
        "\"email\"; leave all three out for an anonymous player");
  }
  return p;
}

// Stands in for the home screen while the player signs in: the ledger's call to load the game
// is the sign-in's last step.
class HomeScreenStandIn {
 public:
  HomeScreenStandIn() : saved_(UserRepo::screens) {
    UserRepo::screens.loadGameScene = [this] { ready_ = true; };
    UserRepo::screens.showLoginBonus = [this] { ready_ = true; };
  }
  ~HomeScreenStandIn() { UserRepo::screens = saved_; }
  bool ready() const { return ready_; }

 private:
  UserRepo::Screens saved_;
  bool ready_ = false;
};

void signInPlayer(const PlayerSpec& p, const LastLogLine& lastLog) {
  HomeScreenStandIn home;
  GoogleUser& google = GoogleUser::Instance();
  if (p.email) {
    cloud::AccountRequest request;
    if (google.configuration()) {
      request = *google.configuration();
    } else {
      request.webClientId = GoogleUser::androidwebClientId;
    }
    cloud::AccountResult account = cloud::AccountProvider::issue(
        request, {p.name.value_or(""), *p.email, p.picture.value_or("")});
    if (account.outcome != cloud::AccountOutcome::Success) {
      throw ScenarioError("scenario: player: the Google account cannot sign in: " + account.error);
    }
    google.OnAuthenticationFinished(account);
  } else {
    google.SignInWithAnonymously(UserRepo::getUser());
  }
  if (!pumpUntil([&home] { return home.ready(); }, true) || !UserRepo::currentUser ||
      UserRepo::currentUser->key.empty()) {
    throw ScenarioError("scenario: player: the sign-in did not complete" + lastLog.because());
  }
}

// Brings the cloud balance to `coins` through the ledger's own credit and deduction.
void settleCoins(std::int64_t coins, const LastLogLine& lastLog) {
  // More steps than the largest balance needs means the confirmed balance is not reaching the
  // local copy.
  for (std::int64_t steps = 0; UserRepo::currentUser->coins != coins; ++steps) {
    if (steps > MAX_CREDIT_STEPS + 1) {
      throw ScenarioError("scenario: player: the balance does not settle at " +
                          std::to_string(coins) + lastLog.because());
    }
    const std::int64_t difference = coins - UserRepo::currentUser->coins;
    bool finished = false;
    std::string error;
    auto ok = [&finished] { finished = true; };
    auto failed = [&finished, &error](const std::string& message) {
      finished = true;
      error = message.empty() ? "failed" : message;
    };
    if (difference > 0) {
      const auto step = static_cast<std::int32_t>(
          std::min<std::int64_t>(difference, std::numeric_limits<std::int32_t>::max()));
      UserRepo::OnCoinsAddedUpdateDatabase(step, ok, failed);
    } else {
      UserRepo::onDeductCoin_SendMessage(-difference, ok, failed);
    }
    if (!pumpUntil([&finished] { return finished; }, false)) {
      throw ScenarioError("scenario: player: the balance was not confirmed in time" +
                          lastLog.because());
    }
    if (!error.empty()) {
      throw ScenarioError("scenario: player: the balance could not be set to " +
                          std::to_string(coins) + ": " + error + lastLog.because());
    }
  }
}

void playerKey(host::TopLevelContext& ctx) {
  const PlayerSpec p = readPlayer(ctx.value);
  LastLogLine lastLog;
  // A returning player: the login bonus was shown on an earlier run, and the regional
  // database chosen then is stored (the default one unless the scenario's prefs name another).
  engine::Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 1);
  const std::string stored =
      engine::Prefs::getString(DataBaseUtils::PREF_USER_GEO_DB, DataBaseUtils::NOT_FOUND);
  if (stored.empty() || stored == DataBaseUtils::NOT_FOUND) {
    engine::Prefs::setString(DataBaseUtils::PREF_USER_GEO_DB, cloud::Database::defaultAddress());
  }
  signInPlayer(p, lastLog);
  settleCoins(p.coins, lastLog);
}

}  // namespace

void registerEconomyScenarioSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::addTopLevel("player", 40, playerKey);
}

}  // namespace glimora
