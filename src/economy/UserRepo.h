// The coin ledger: the single owner of the player's user record.
//
// The record lives in three places: in memory (`currentUser`), in the preferences store
// ("user_data", what `getUser` returns before the cloud answers) and in the regional database
// at user_data/<id>/<key>. Sign-in binds the ledger to a database and finds or creates the
// cloud record (crediting the login bonus); a value listener keeps the local copy in step
// while a profile screen is present.
//
// Balance changes are database transactions on the record's "coins", never whole-record
// writes computed from the local copy: a credit adds to whatever the database holds, a
// deduction subtracts only while the stored balance covers it. Either reports success only
// after the database has committed it, with the local copy already showing the committed
// balance; a refused or failed change calls the error action instead, with the text the
// player is shown. One deduction at a time: a deduction asked for while another is still in
// flight is refused, so a double tap never pays twice.
//
// Everything here is class-wide (the ledger is one per process) and reset with
// engine::Statics. Main thread only; every callback runs on the main thread, in a later
// frame than the call that caused it, except where an operation says it answers at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "economy/User.h"
#include "platform/cloud/DataSnapshot.h"
#include "platform/cloud/DatabaseReference.h"
#include "platform/engine/Event.h"

namespace glimora {

class UserRepo {
 public:
  // Preferences-store keys.
  static constexpr const char* PREF_USER_KEY = "user_data";  // also the cloud's top-level node
  static constexpr const char* PREFS_SIGN_IN_COMPLETE = "sign_in_done";
  static constexpr const char* PP_SEEN_LOGIN_BONUS = "PP_SEEN_LOGIN_BONUS";
  static constexpr const char* PP_User_Lat = "pp_user_lat";
  static constexpr const char* PP_User_Long = "pp_user_long";

  // The login bonus when the remote configuration has no value for "login_bonus_coins".
  static constexpr std::int64_t DEFAULT_LOGIN_BONUS_COINS = 10000;

  // Texts handed to error actions (shown to the player by the caller).
  static constexpr const char* MSG_USER_IS_NULL = "USER IS NULL";
  static constexpr const char* MSG_NOT_ENOUGH_COINS = "You don\u2019t have enough coins.";
  static constexpr const char* MSG_NOT_ENOUGH_COINS_FOR_FIREWORK =
      "Not enough coins for this firework";
  static constexpr const char* MSG_PAYMENT_IN_PROGRESS =
      "Your last payment is still going through.";
  static constexpr const char* MSG_COINS_NOT_SAVED = "Your coins could not be saved. Try again.";
  static constexpr const char* MSG_SIGN_IN_FAILED =
      "Your account could not be set up. Check your connection and try again.";

  using Action = std::function<void()>;
  using ErrorAction = std::function<void(const std::string& message)>;
  using OnUserCoinChange = engine::ClassEvent<UserRepo>;

  // What the ledger asks of the screens around it. The home screen and the profile screen
  // set these when they come up; unset ones do nothing (and `profileScreenPresent` reads as
  // "no profile screen").
  struct Screens {
    Action loadGameScene;  // the home screen loads the game scene
    // The home screen hides its loading panel and opens the login-bonus popup.
    Action showLoginBonus;
    // Setting up the record after sign-in failed: the home screen hides its loading panel and
    // shows the message; sign-in stays incomplete, so the login button tries again.
    std::function<void(const std::string& message)> signInFailed;
    std::function<bool()> profileScreenPresent;  // a profile screen exists
    // The profile screen refreshes, marking a deduction of the amount ("-N").
    std::function<void(std::int64_t deductAmount)> updateUserUI;
  };
  static Screens screens;

  // The ledger as an object, for callers that want one; every operation is class-wide.
  static UserRepo Instance;

  // Root of the regional database, and user_data/<id> of the current user; invalid
  // references until bound.
  static cloud::DatabaseReference mainDbReference;
  static cloud::DatabaseReference userDbReference;
  // The record in memory; absent until the first getUser or saveUser.
  static std::optional<User> currentUser;
  // Raised when the balance may have changed (while a profile screen is present).
  static OnUserCoinChange OnUserCoinChangeEvent;

  // The current user: the one in memory, else the one in the preferences store, else a new
  // record whose id and deviceId are the device identifier (saved before it is returned).
  // Answers at once.
  static User getUser();
  // Makes `user` the current user and writes it to the preferences store. Answers at once.
  static void saveUser(const User& user);

  // Binds the ledger to the database at `databaseURL` (a bad address is logged and leaves the
  // ledger unbound). When sign-in is complete it re-reads the record and listens to it.
  static void Assign_DB_UserRepo(const std::string& databaseURL);
  // Re-reads user_data/<id> of the current user into the local copy; a faulted read keeps the
  // local copy. Returns an empty record at once (the read completes later).
  static User getUserFromDB();
  // Finds or creates the cloud record of a freshly signed-in `user` and listens to it: an
  // existing record becomes the current user and the game scene is loaded; a new one is
  // created with the login bonus, after which the game loads or the login-bonus popup opens.
  // "sign_in_done" becomes 1, and the record the local copy, only once the record is in the
  // database; a failed read or a refused creation calls screens.signInFailed instead. One
  // set-up at a time: a call while one is in flight is ignored (logged).
  // REQUIRES: bound (Assign_DB_UserRepo); otherwise the read faults.
  static void SaveUserDB(User user);
  // True from SaveUserDB's start until its outcome.
  static bool saveInFlight();

  // Replaces the whole cloud record by these values (not for balance changes: a balance taken
  // from the local copy may be stale; use the credit and the deduction). Success after the
  // database confirms, with the local copy set to the written record; failure with the
  // database's message.
  static void updateCoinsAtDB(std::int64_t coins, std::int64_t createdAt,
                              const std::string& deviceId, const std::string& email,
                              const std::string& id, const std::string& key,
                              const std::string& name, const std::string& number,
                              std::int64_t score, const std::string& userImageUrl,
                              Action actionAfterSuccess = {}, ErrorAction actionAfterFailed = {});

  // Adds `coinsAmount` (>= 0; 0 is allowed and still confirms) to the stored balance.
  // Errors: MSG_USER_IS_NULL without a cloud record, MSG_COINS_NOT_SAVED when the database
  // fails the change or the amount is negative.
  static void OnCoinsAddedUpdateDatabase(std::int32_t coinsAmount, Action actionAfterSuccess = {},
                                         ErrorAction actionAfterFailed = {});

  // Checks the local balance, without a write, and answers at once: nothing without a cloud
  // record, MSG_NOT_ENOUGH_COINS_FOR_FIREWORK when short, success otherwise.
  static void CheckEnoughUserCoin(std::int32_t deductAmount, Action callbackOnSuccess,
                                  ErrorAction callBackOnError);

  // Subtracts `deductAmount` (>= 0) from the stored balance if it covers it (the balance may
  // reach 0). On success the profile screen, if present, is told to mark the deduction.
  // Errors: MSG_USER_IS_NULL without a cloud record, MSG_NOT_ENOUGH_COINS when the stored
  // balance is short, MSG_PAYMENT_IN_PROGRESS while another deduction is in flight,
  // MSG_COINS_NOT_SAVED when the database fails the change.
  static void onDeductCoin_SendMessage(std::int64_t deductAmount, Action callBackOnSuccess = {},
                                       ErrorAction callBackOnError = {});
  // True from a deduction's start until its outcome is reported.
  static bool deductionInFlight();

  // The value listener on user_data/<id>, and its error path.
  static void HandleValueChanged(const cloud::DataSnapshot& snapshot);
  static void HandleValueCancelled(const std::string& message);

  // The last known position, as decimal texts; empty texts when unset.
  static void setUserLatLong(const std::string& _lat, const std::string& _long);
  static std::vector<std::string> getUserLatLong();

  // The login bonus the remote configuration gives now: "login_bonus_coins" read as a double
  // and truncated; DEFAULT_LOGIN_BONUS_COINS when it has no value, or (logged) when it is
  // negative or too large to count exactly.
  static std::int64_t loginBonusCoins();

  // Drops the binding, the listener, the local copy in memory, pending outcomes and the
  // screens (a clean slate; engine::Statics runs it).
  static void reset();

 private:
  // Raises OnUserCoinChangeEvent while a profile screen is present.
  static void raiseCoinChangeIfShown();
};

}  // namespace glimora
