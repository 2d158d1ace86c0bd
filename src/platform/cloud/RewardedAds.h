// The rewarded-advert service: a simulated ad network that fills requests after a load
// latency, shows a video advert and tells whether the player earned its reward.
//
// One RewardedAd is one advert: created for an ad unit, loaded once, shown once.
//   loadAd   the network answers after "ads_load_latency_seconds" (default 1) of scene time:
//            loaded, or failed to load ("No fill" when the network has no advert for it, which
//            happens with probability 1 - "ads_fill_rate" (default 1), or the reason the
//            request was refused, such as a malformed ad unit id);
//   show     a loaded advert opens in the next frame, plays for "ads_play_seconds" (default
//            5), then grants its reward and closes; an advert that is not loaded fails to show.
// Every callback runs on the main thread in a later frame than the call that caused it.
//
// Outcomes can be scripted (scenario step "ad", tests): `script` queues the outcome of the
// next advert. The advert currently loading, or loaded and not yet shown, takes it; otherwise
// the next one created does.
//   Complete  fills, shows, grants the reward, closes;
//   Close     fills, shows, and is closed by the player half-way, without the reward;
//   NoFill    the network has no advert: a loading advert fails to load, a loaded one is
//             withdrawn (it reads as not loaded from then on; no callback);
//   FailShow  fills, but the show fails (failed-to-show callback, no opening).
//
// Test devices: a request whose test-device list holds this device's advertising test id
// (`deviceTestId`) is served test adverts (traced with "test": true).
//
// Everything is traced as "ad" events {"op", "unit", ...}: "request", "loaded", "no_fill",
// "load_failed", "withdrawn", "show", "open", "finished", "reward", "close" (with "early": true
// when the player closed it before its end), "fail_show".
//
// On screen: a presenter (`setPresenter`, one at a time) is told each phase of the advert that
// shows, from the `show` call (Opening: the advert is loading its video) through Playing to
// Closed or FailedToShow, and draws it. The player can close it at any time (`closeShowing`):
// before its end that is an early close, without the reward; after it, the reward is granted
// and the advert closes. Where a player watches (`setPlayerCloses`, the desktop game), an
// advert that is not scripted takes PLAYER_OPEN_SECONDS to open and, once played, waits for the
// player's close (phase Finished) before it grants its reward; elsewhere it closes by itself
// at its end, as scripted ones always do.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimora::cloud {

struct AdRequest {
  std::vector<std::string> testDevices;
  bool tagForChildDirectedTreatment = false;
  std::map<std::string, std::string> extras;
};

struct AdReward {
  std::string type;
  double amount = 0.0;
};

enum class AdOutcome { Complete, Close, NoFill, FailShow };

// What a presenter draws of the advert on screen.
struct AdScreenState {
  enum class Phase { Opening, Playing, Finished, Closed, FailedToShow };
  Phase phase = Phase::Opening;
  std::string adUnitId;
  bool test = false;
  double playSeconds = 0.0;  // how long it plays once open
  double endsAt = 0.0;       // scene time its play ends (Playing)
  bool earlyClose = false;   // Closed: before its end, without the reward
  std::string error;         // FailedToShow
};

// "complete", "close", "no_fill", "fail_show"; nullopt for anything else.
std::optional<AdOutcome> parseAdOutcome(std::string_view text);
std::string_view toString(AdOutcome outcome);

class RewardedAds;

class RewardedAd : public std::enable_shared_from_this<RewardedAd> {
 public:
  // Withdrawn: the network took a loaded advert back before it was shown.
  enum class State { New, Loading, Loaded, FailedToLoad, Withdrawn, Showing, Closed, FailedToShow };

  // The advert the network shows when the player completes one.
  static constexpr const char* REWARD_TYPE = "coins";
  static constexpr double REWARD_AMOUNT = 10.0;
  static constexpr const char* NO_FILL = "No fill";

  // An advert for `adUnitId` (checked when it loads).
  static std::shared_ptr<RewardedAd> create(std::string adUnitId);

  const std::string& adUnitId() const { return adUnitId_; }
  State state() const { return state_; }
  bool isLoaded() const { return state_ == State::Loaded; }
  // Served to a test device.
  bool isTestAd() const { return test_; }

  // Callbacks; any may be left empty.
  std::function<void()> onAdLoaded;
  std::function<void(const std::string& error)> onAdFailedToLoad;
  std::function<void()> onAdOpening;
  std::function<void(const std::string& error)> onAdFailedToShow;
  std::function<void(const AdReward& reward)> onUserEarnedReward;
  std::function<void()> onAdClosed;

  // Starts loading. An advert loads once: a second call fails to load ("already loaded").
  void loadAd(const AdRequest& request);
  // Shows a loaded advert; otherwise it fails to show (in a later frame).
  void show();

  // Used by the network.
  explicit RewardedAd(std::string adUnitId) : adUnitId_(std::move(adUnitId)) {}
  struct Access;

 private:
  friend struct Access;
  friend class RewardedAds;
  std::string adUnitId_;
  State state_ = State::New;
  bool test_ = false;
  std::optional<AdOutcome> outcome_;  // scripted, or drawn when it filled
  bool scripted_ = false;
  bool playerCloses_ = false;  // waits for the player's close once played
  bool finished_ = false;      // played to its end, reward not yet granted
  bool closing_ = false;       // the player closed it; the close is on its way
  bool earlyClose_ = false;    // ... before its end
  double playSeconds_ = 0.0;
  double endsAt_ = 0.0;
};

// The simulated network's class-wide controls.
class RewardedAds {
 public:
  // The outcome of the next advert (see the top of this file).
  static void script(AdOutcome outcome);
  // Scripted outcomes not yet taken by an advert.
  static std::size_t scriptedCount();
  // This device's advertising test id: the upper-case hex MD5 of the device identifier.
  static std::string deviceTestId();
  // An ad unit id is 1 to 128 characters from [A-Za-z0-9._:/~-]; the reason it is not, or
  // empty when it is.
  static std::string checkAdUnitId(std::string_view adUnitId);
  // Network events waiting for their time.
  static std::size_t pendingEvents();
  // Drops scripts and pending events (a clean slate; engine::Statics runs it). The presenter
  // and the player-closes switch belong to the host and stay.
  static void reset();

  // --- On screen -----------------------------------------------------------------------
  // How long an advert a player watches takes to open (its video loading).
  static constexpr double PLAYER_OPEN_SECONDS = 0.6;
  using Presenter = std::function<void(const AdScreenState&)>;
  // Called at each phase of the advert that shows; an empty one removes it.
  static void setPresenter(Presenter presenter);
  // A player watches: unscripted adverts wait for the player's close.
  static void setPlayerCloses(bool on);
  static bool playerCloses();
  // An advert is showing (from `show` until it closes or fails to show).
  static bool showing();
  // The player closes the advert on screen: before its end without the reward, after it with
  // the reward. The callbacks follow in a later frame. False when none shows or it is closing.
  static bool closeShowing();
};

}  // namespace glimora::cloud
