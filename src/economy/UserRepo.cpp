/*
 * Keeps the player's record and coin balance, with a local copy in memory and preferences and the
 * real balance in the cloud database. Credits and deductions run as transactions on the stored
 * coins; their outcome is copied into the local record first, then announced by event and
 * callback. A listener on the user's node brings in changes made elsewhere. Assign_DB_UserRepo
 * must supply the database before a balance can change, and SaveUserDB finds or creates the record
 * at sign-in. Callbacks carry the generation they started in, so answers from before a reset are
 * dropped.
 */
#include "economy/UserRepo.h"

#include <cmath>

#include "backend/DbContants.h"
#include "backend/RemoteConfigRepo.h"
#include "economy/UserUpdateEntry.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/Json.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Device.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Statics.h"

namespace glimora {

UserRepo UserRepo::Instance;
UserRepo::Screens UserRepo::screens;
cloud::DatabaseReference UserRepo::mainDbReference;
cloud::DatabaseReference UserRepo::userDbReference;
// Empty until the first getUser or saveUser; from then on it matches the record written to
// preferences.
std::optional<User> UserRepo::currentUser;
UserRepo::OnUserCoinChange UserRepo::OnUserCoinChangeEvent;

namespace {

// Balances beyond this would no longer be counted exactly by the database (it keeps doubles).
constexpr double MAX_EXACT_COINS = 9007199254740992.0;  // 2^53

struct LedgerState {
  cloud::ListenerRegistration listener;
  cloud::DatabaseReference listenerRef;
  // The coins of the record the listener last delivered. Listener events of a change are
  // queued when the database applies it, ahead of the change's commit confirmation, so this
  // is never older than a commit being confirmed.
  std::optional<std::pair<std::string, std::int64_t>> listened;
  // Set while a deduction waits for its outcome. Both the completion and the error callback must
  // clear it, or further deductions would be refused until a reset.
  bool deducting = false;
  bool saving = false;  // SaveUserDB is finding or creating the record
  // Outcomes of operations started before a clean slate are dropped.
  std::uint64_t generation = 0;
};

// The state is built on first use, so code that runs during static initialization can reach it
// whatever the order of the files.
LedgerState& state() {
  static LedgerState s;
  return s;
}

engine::StaticsReset resetUserRepo{"UserRepo", [] { UserRepo::reset(); }};

void log(const std::string& text) {
  engine::Log::line(text);
}

// A hook that was not installed counts as no game scene.
bool profileScreenPresent() {
  return UserRepo::screens.profileScreenPresent && UserRepo::screens.profileScreenPresent();
}

void call(const UserRepo::Action& action) {
  // Calling an empty std::function throws, so optional callbacks go through this check.
  if (action) action();
}

void callError(const UserRepo::ErrorAction& action, const std::string& message) {
  if (action) action(message);
}

// A stored balance: a whole number the database counts exactly.
std::optional<std::int64_t> storedCoins(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  double d = value.get<double>();
  if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > MAX_EXACT_COINS) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(d);
}

// user_data/<id> under `root`, or an invalid reference when `id` is not a single key.
cloud::DatabaseReference userNode(const cloud::DatabaseReference& root, const std::string& id) {
  cloud::DatabaseReference ref = root.child(DbContants::USER_DATA).child(id);
  // An error already held by the reference is passed on unchanged; the key comparison is for ids
  // that were accepted but lead elsewhere.
  if (ref.error().empty() && ref.key() != id) {
    // "" names user_data itself and "a/b" a place two levels down: neither is one user.
    return cloud::DatabaseReference(ref.database(), {}, "invalid user id \"" + id + "\"");
  }
  return ref;
}

// The first child of a user_data/<id> snapshot, read as a record.
std::optional<User> firstRecord(const cloud::DataSnapshot& snapshot, bool logProblem) {
  if (!snapshot.hasChildren()) return std::nullopt;
  // Only the first child is read: the ledger works with one record per user and ignores further
  // ones under the same node.
  cloud::DataSnapshot first = snapshot.children().front();
  std::string why;
  auto user = User::fromJson(first.getRawJsonValue(), &why);
  if (!user && logProblem) {
    log("the user record at " + first.reference().toString() + " is unreadable: " + why);
  }
  return user;
}

void listenToUserNode() {
  auto& s = state();
  // Sign-in and startup both end up here, so a second call for the same node keeps the running
  // listener.
  if (s.listener.active() && s.listenerRef == UserRepo::userDbReference) return;
  // The remembered balance belongs to the previous node and must not be taken for one of the new
  // node.
  s.listened.reset();
  s.listenerRef = UserRepo::userDbReference;
  const std::uint64_t gen = s.generation;
  s.listener = UserRepo::userDbReference.addValueListener(
      [gen](const cloud::DataSnapshot& snapshot) {
        if (gen == state().generation) UserRepo::HandleValueChanged(snapshot);
      },
      [gen](const std::string& message) {
        if (gen == state().generation) UserRepo::HandleValueCancelled(message);
      });
}

// Makes the local copy show a balance the database holds for the record `key`.
void takeStoredBalance(const std::string& key, std::int64_t stored) {
  // The outcome may arrive after another record became current; its balance must not end up in
  // that one.
  if (!UserRepo::currentUser || UserRepo::currentUser->key != key) return;
  auto& s = state();
  // A change made after this one may already have been reported by the listener.
  if (s.listener.active() && s.listened && s.listened->first == key) stored = s.listened->second;
  User user = *UserRepo::currentUser;
  user.coins = stored;
  UserRepo::saveUser(user);
}

// The balance an aborted or confirmed transaction left behind, if it is one.
std::optional<std::int64_t> balanceOf(const cloud::DataSnapshot& snapshot) {
  return snapshot.exists() ? storedCoins(snapshot.value()) : std::nullopt;
}

}  // namespace

void UserRepo::raiseCoinChangeIfShown() {
  // Without a strip on screen there is nothing to refresh, and the next strip reads the saved
  // balance when it starts.
  if (profileScreenPresent()) OnUserCoinChangeEvent.raise();
}

User UserRepo::getUser() {
  // The memory copy comes first, then the preference, then a new record. Callers receive a copy,
  // so changing it has no effect until saveUser is called.
  if (currentUser) return *currentUser;
  const std::string stored = engine::Prefs::getString(PREF_USER_KEY, "");
  if (!stored.empty()) {
    std::string why;
    if (auto user = User::fromJson(stored, &why)) {
      currentUser = *user;
      return *user;
    }
    // Kept as it is: a new record below replaces it only once it is saved.
    log(std::string("the stored user (preference \"") + PREF_USER_KEY +
        "\") is unreadable: " + why + "; starting a new local record");
  }
  // The new record has no key, which marks it as not yet in the cloud; credits and deductions
  // refuse it until sign-in supplies one.
  User user;
  user.id = engine::Device::identifier();
  user.deviceId = user.id;
  saveUser(user);
  return user;
}

void UserRepo::saveUser(const User& user) {
  // Memory and preference change together. Nothing is sent to the cloud, so coins altered here
  // alone do not change the stored balance.
  currentUser = user;
  engine::Prefs::setString(PREF_USER_KEY, user.toJson());
}

void UserRepo::Assign_DB_UserRepo(const std::string& databaseURL) {
  // When the database cannot be opened the references stay as they were, and the methods that
  // change the balance check for that before they write.
  auto db = cloud::Database::getInstance(databaseURL);
  if (!db) {
    log("the coin ledger cannot use the database \"" + databaseURL + "\": " + db.message());
    return;
  }
  mainDbReference = (*db)->rootReference();
  userDbReference = userNode(mainDbReference, getUser().id);
  // Before sign-in is complete there is no cloud record to follow. The read comes first because it
  // also sets the user node that the listener then attaches to.
  if (engine::Prefs::getInt(PREFS_SIGN_IN_COMPLETE, 0) == 1) {
    getUserFromDB();
    listenToUserNode();
  }
}

// The returned User is a blank one; the record itself comes through the callback, which saves it,
// so read it with getUser afterwards. A missing or unreadable record leaves the local copy alone.
User UserRepo::getUserFromDB() {
  userDbReference = userNode(mainDbReference, getUser().id);
  const std::uint64_t gen = state().generation;
  userDbReference.getValue(
      [gen](const cloud::DataSnapshot& snapshot) {
        if (gen != state().generation) return;
        if (auto user = firstRecord(snapshot, true)) saveUser(*user);
      },
      [gen](const std::string& message) {
        if (gen != state().generation) return;
        log("getUserFromDB FAULTED: " + message);
      });
  return User{};
}

void UserRepo::SaveUserDB(User user) {
  auto& s = state();
  if (s.saving) {
    // A second sign-in finishing while the first still creates the record would create a
    // second record with a second login bonus.
    log("SaveUserDB: the user record is already being set up; this sign-in is ignored");
    return;
  }
  s.saving = true;
  // The node follows the id passed in, not the saved one, because the signed-in user is not saved
  // locally until the database has answered.
  userDbReference = userNode(mainDbReference, user.id);
  listenToUserNode();
  const std::uint64_t gen = s.generation;
  const cloud::DatabaseReference node = userDbReference;
  // Sign-in is complete only once the record is in the database: until then a failure leaves
  // "sign_in_done" unset and the player can try again.
  auto failed = [](const std::string& why) {
    state().saving = false;
    log(why);
    if (screens.signInFailed) screens.signInFailed(MSG_SIGN_IN_FAILED);
  };
  node.getValue(
      [gen, node, user, failed](const cloud::DataSnapshot& snapshot) mutable {
        if (gen != state().generation) return;
        // A returning player gets the stored record, coins and score included. The record passed
        // in is dropped and no second login bonus is given.
        if (snapshot.hasChildren()) {
          auto existing = firstRecord(snapshot, true);
          // An unreadable record is left as it is rather than replaced by a fresh one.
          if (!existing) return failed("SaveUserDB: the stored user record is unreadable");
          state().saving = false;
          engine::Prefs::setInt(PREFS_SIGN_IN_COMPLETE, 1);
          cloud::Analytics::logEvent("SaveUserDB", "status", "success");
          saveUser(*existing);
          call(screens.loadGameScene);
          return;
        }
        cloud::DatabaseReference record = node.push();
        // The key is needed before the write because it is also stored inside the record, where
        // later credits and deductions read it to find their path.
        user.key = record.error().empty() ? record.key() : std::string();
        if (user.key.empty()) {
          return failed("Couldn't receive id from firebase for User " + user.toJson());
        }
        // The bonus is part of the first write, so record and bonus are stored together or not at
        // all. Coins and score passed in by the caller are overwritten.
        user.coins = loginBonusCoins();
        user.score = 0;
        user.createdAt = engine::DeviceClock::unixMillis();
        record.setRawJsonValue(
            user.toJson(), user.createdAt,
            [gen, user] {
              if (gen != state().generation) return;
              state().saving = false;
              engine::Prefs::setInt(PREFS_SIGN_IN_COMPLETE, 1);
              cloud::Analytics::logEvent("SaveUserDB", "status", "success");
              saveUser(user);
              // This chooses only which screen comes next; the bonus coins are already in the
              // record either way.
              if (engine::Prefs::getInt(PP_SEEN_LOGIN_BONUS, 0) != 0) {
                call(screens.loadGameScene);
              } else {
                call(screens.showLoginBonus);
              }
            },
            [gen, record, failed](const std::string& message) {
              if (gen != state().generation) return;
              cloud::Analytics::logEvent("SaveUserDB", "status", "create_failed");
              failed("the new user record " + record.toString() + " was not stored: " + message);
            });
      },
      [gen, id = user.id, failed](const std::string& message) {
        if (gen != state().generation) return;
        cloud::Analytics::logEvent("SaveUserDB", "status", "faulted" + id);
        failed("SaveUserDB: the user record could not be read: " + message);
      });
}

bool UserRepo::saveInFlight() {
  return state().saving;
}

void UserRepo::updateCoinsAtDB(std::int64_t coins, std::int64_t createdAt,
                               const std::string& deviceId, const std::string& email,
                               const std::string& id, const std::string& key,
                               const std::string& name, const std::string& number,
                               std::int64_t score, const std::string& userImageUrl,
                               Action actionAfterSuccess, ErrorAction actionAfterFailed) {
  // An empty key would address the user's node itself instead of one record below it.
  if (key.empty() || !userDbReference.database()) {
    log(MSG_USER_IS_NULL);
    return callError(actionAfterFailed, MSG_USER_IS_NULL);
  }
  UserUpdateEntry entry(coins, createdAt, deviceId, email, id, key, name, number, score,
                        userImageUrl);
  User written{email, id, userImageUrl, deviceId, name, number, createdAt, key, coins, score};
  const std::uint64_t gen = state().generation;
  // This writes the coins as given, without looking at the stored balance, so a change made
  // elsewhere in the meantime is overwritten. The credit and deduction methods use transactions
  // instead.
  userDbReference.updateChildren(
      Json{{"/" + key, entry.ToDictionary()}},
      [gen, written, actionAfterSuccess] {
        if (gen != state().generation) return;
        // The local copy is replaced only if the same record is still current when the
        // confirmation arrives.
        if (currentUser && currentUser->key == written.key) saveUser(written);
        raiseCoinChangeIfShown();
        call(actionAfterSuccess);
      },
      [gen, actionAfterFailed](const std::string& message) {
        if (gen != state().generation) return;
        log("the user record was not written: " + message);
        callError(actionAfterFailed, MSG_COINS_NOT_SAVED);
      });
}

void UserRepo::OnCoinsAddedUpdateDatabase(std::int32_t coinsAmount, Action actionAfterSuccess,
                                          ErrorAction actionAfterFailed) {
  const User user = getUser();
  // A negative amount would take coins without the balance check that deductions make. Zero passes
  // and leaves the balance as it is.
  if (coinsAmount < 0) {
    log("a credit of " + std::to_string(coinsAmount) + " coins was refused: credits add coins");
    return callError(actionAfterFailed, MSG_COINS_NOT_SAVED);
  }
  if (user.key.empty() || !userDbReference.database()) {
    log(MSG_USER_IS_NULL);
    return callError(actionAfterFailed, MSG_USER_IS_NULL);
  }
  const std::uint64_t gen = state().generation;
  const std::string key = user.key;
  userDbReference.child(key).child("coins").runTransaction(
      [coinsAmount](cloud::MutableData& data) {
        // The sum starts from the stored balance, not the local copy: with 500 stored and 450
        // still shown here, a credit of 100 gives 600. A missing or fractional balance aborts.
        auto coins = storedCoins(data.value());
        if (!coins || static_cast<double>(*coins) + coinsAmount > MAX_EXACT_COINS) {
          return cloud::TransactionResult::abort();
        }
        data.setValue(*coins + coinsAmount);
        return cloud::TransactionResult::success(data);
      },
      [gen, key, coinsAmount, actionAfterSuccess, actionAfterFailed](
          bool committed, const cloud::DataSnapshot& snapshot) {
        if (gen != state().generation) return;
        auto balance = balanceOf(snapshot);
        // An abort has two causes, and the returned snapshot tells them apart: no readable balance
        // means there is no usable record, while a readable one means the sum was too large.
        if (!committed || !balance) {
          if (!balance) {
            log("a credit of " + std::to_string(coinsAmount) + " coins found no balance at " +
                snapshot.reference().toString());
            return callError(actionAfterFailed, MSG_USER_IS_NULL);
          }
          log("a credit of " + std::to_string(coinsAmount) + " coins would take the balance " +
              std::to_string(*balance) + " past what can be counted");
          return callError(actionAfterFailed, MSG_COINS_NOT_SAVED);
        }
        // The order matters: listeners and the success callback read the coins through getUser, so
        // the local copy has to be updated before either runs.
        takeStoredBalance(key, *balance);
        raiseCoinChangeIfShown();
        call(actionAfterSuccess);
      },
      [gen, coinsAmount, actionAfterFailed](const std::string& message) {
        if (gen != state().generation) return;
        log("a credit of " + std::to_string(coinsAmount) + " coins failed: " + message);
        callError(actionAfterFailed, MSG_COINS_NOT_SAVED);
      });
}

void UserRepo::CheckEnoughUserCoin(std::int32_t deductAmount, Action callbackOnSuccess,
                                   ErrorAction callBackOnError) {
  // A quick check against the local copy, which reserves nothing and takes nothing. Exactly enough
  // is enough: 50 coins pay for 50. The transaction in onDeductCoin_SendMessage decides in the
  // end.
  const User user = getUser();
  if (user.key.empty()) return;
  if (user.coins < deductAmount)
    return callError(callBackOnError, MSG_NOT_ENOUGH_COINS_FOR_FIREWORK);
  call(callbackOnSuccess);
}

void UserRepo::onDeductCoin_SendMessage(std::int64_t deductAmount, Action callBackOnSuccess,
                                        ErrorAction callBackOnError) {
  const User user = getUser();
  if (user.key.empty() || !userDbReference.database()) {
    log(MSG_USER_IS_NULL);
    return callError(callBackOnError, MSG_USER_IS_NULL);
  }
  if (deductAmount < 0) {
    log("a deduction of " + std::to_string(deductAmount) +
        " coins was refused: deductions take coins");
    return callError(callBackOnError, MSG_COINS_NOT_SAVED);
  }
  auto& s = state();
  // One deduction at a time, so a double tap cannot pay twice. The flag is set after the last
  // refusal, since a refused call gets no database answer that would clear it.
  if (s.deducting) {
    log("a deduction of " + std::to_string(deductAmount) +
        " coins was refused: the previous one is still in flight");
    return callError(callBackOnError, MSG_PAYMENT_IN_PROGRESS);
  }
  s.deducting = true;
  const std::uint64_t gen = s.generation;
  const std::string key = user.key;
  userDbReference.child(key).child("coins").runTransaction(
      [deductAmount](cloud::MutableData& data) {
        auto coins = storedCoins(data.value());
        // The balance is checked and lowered in one transaction, so it cannot go below zero: 80
        // less 50 stores 30, while 30 less 50 aborts and stays 30.
        if (!coins || *coins < deductAmount) return cloud::TransactionResult::abort();
        data.setValue(*coins - deductAmount);
        return cloud::TransactionResult::success(data);
      },
      [gen, key, deductAmount, callBackOnSuccess, callBackOnError](
          bool committed, const cloud::DataSnapshot& snapshot) {
        if (gen != state().generation) return;
        // Cleared before any callback runs, so a callback may start the next deduction straight
        // away.
        state().deducting = false;
        auto balance = balanceOf(snapshot);
        if (!balance) {
          log("a deduction of " + std::to_string(deductAmount) + " coins found no balance at " +
              snapshot.reference().toString());
          return callError(callBackOnError, MSG_USER_IS_NULL);
        }
        // This runs for an aborted deduction too. If the local copy showed 80 while the database
        // held 30, the player sees 30 along with the refusal.
        takeStoredBalance(key, *balance);
        raiseCoinChangeIfShown();
        if (!committed) return callError(callBackOnError, MSG_NOT_ENOUGH_COINS);
        // The event above has already refreshed the balance; this second call adds the "-N" mark
        // and the animation, and so comes only after a committed deduction.
        if (profileScreenPresent() && screens.updateUserUI) screens.updateUserUI(deductAmount);
        call(callBackOnSuccess);
      },
      [gen, deductAmount, callBackOnError](const std::string& message) {
        if (gen != state().generation) return;
        state().deducting = false;
        log("a deduction of " + std::to_string(deductAmount) + " coins failed: " + message);
        callError(callBackOnError, MSG_COINS_NOT_SAVED);
      });
}

bool UserRepo::deductionInFlight() {
  return state().deducting;
}

void UserRepo::HandleValueChanged(const cloud::DataSnapshot& snapshot) {
  // Problems are not logged on this first read; they are reported further down, once a game scene
  // is known to be present.
  auto record = firstRecord(snapshot, false);
  auto& s = state();
  // The balance is remembered before the scene check, because takeStoredBalance relies on it even
  // when no strip exists. An unreadable or absent record clears it, so no outdated balance is
  // used.
  if (record) {
    s.listened = {record->key, record->coins};
  } else {
    s.listened.reset();
  }
  if (!profileScreenPresent()) {
    log("Not in GameScene or Diwali");
    return;
  }
  if (snapshot.hasChildren()) {
    if (!record) firstRecord(snapshot, true);  // says why it is unreadable
    if (record) saveUser(*record);
  }
  // Raised even when no record could be saved; the strip then redraws the local copy it already
  // had.
  OnUserCoinChangeEvent.raise();
}

void UserRepo::HandleValueCancelled(const std::string& message) {
  log(message);
}

void UserRepo::setUserLatLong(const std::string& _lat, const std::string& _long) {
  engine::Prefs::setString(PP_User_Lat, _lat);
  engine::Prefs::setString(PP_User_Long, _long);
}

std::vector<std::string> UserRepo::getUserLatLong() {
  // Latitude comes first, then longitude; both are empty texts until setUserLatLong has been
  // called.
  return {engine::Prefs::getString(PP_User_Lat, ""), engine::Prefs::getString(PP_User_Long, "")};
}

std::int64_t UserRepo::loginBonusCoins() {
  cloud::ConfigValue value =
      cloud::RemoteConfig::defaultInstance().getValue(RemoteConfigRepo::LOGIN_BONUS_COINS);
  // A static source means that neither the server nor the app's defaults supply this key, so its
  // zero is not a configured bonus.
  if (value.source() == cloud::ValueSource::Static) return DEFAULT_LOGIN_BONUS_COINS;
  // Fractions are cut off, so 250.9 credits 250. A configured 0 is accepted and gives no bonus.
  double bonus = std::trunc(value.asDouble());
  if (bonus < 0 || bonus > MAX_EXACT_COINS) {
    log(std::string("remote config: \"") + RemoteConfigRepo::LOGIN_BONUS_COINS + "\" = \"" +
        value.asString() + "\" is not a coin amount; crediting " +
        std::to_string(DEFAULT_LOGIN_BONUS_COINS));
    return DEFAULT_LOGIN_BONUS_COINS;
  }
  return static_cast<std::int64_t>(bonus);
}

// Clears the class-wide state but not the preferences, so the next getUser loads the stored record
// again. The screen hooks go too and must be installed again, as a strip does when it starts.
void UserRepo::reset() {
  auto& s = state();
  s.listener.remove();
  s.listenerRef = {};
  s.listened.reset();
  s.deducting = false;
  s.saving = false;
  // Operations still running cannot be recalled, so their answers are made stale instead: a
  // deduction begun in generation 0 finds 1 here and returns before it can clear the flag of a
  // newer one or save an old balance.
  ++s.generation;
  screens = {};
  mainDbReference = {};
  userDbReference = {};
  currentUser.reset();
  OnUserCoinChangeEvent.clear();
}

}  // namespace glimora
