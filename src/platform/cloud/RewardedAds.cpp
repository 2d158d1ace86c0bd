/*
 * Simulates a rewarded-advert network inside the process: loading and showing an advert put timed
 * steps in a queue, and a pump posted to the main thread runs the due ones. Running a step moves
 * the advert's state, tells the presenter what to draw and calls the advert's callbacks. An advert
 * has to be loaded, and its load step run, before it can be shown. Scripted outcomes override the
 * normal result. All calls share one unlocked state, so they belong on the thread that runs the
 * pump.
 */
#include "platform/cloud/RewardedAds.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <nlohmann/json.hpp>

#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Random.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"

namespace glimora::cloud {

namespace {

constexpr double DEFAULT_LOAD_LATENCY = 1.0;
constexpr double DEFAULT_PLAY_SECONDS = 5.0;
constexpr double DEFAULT_FILL_RATE = 1.0;
constexpr double MAX_SECONDS_SETTING = 600.0;
constexpr std::size_t MAX_AD_UNIT_ID = 128;

// LoadRefused reports an error and leaves the state alone, whereas LoadDone settles a load that is
// in progress.
enum class Step { LoadDone, LoadRefused, Open, Finish, Reward, Close, FailShow };

struct Pending {
  double due;
  std::int64_t notBeforeFrame;  // later than the frame of the call that caused it
  // Breaks ties between steps due at the same time, so they run in the order they were scheduled.
  std::uint64_t seq;
  // The network holds an advert until its events are delivered, as a shown advert stays up
  // when the app lets go of it.
  std::shared_ptr<RewardedAd> ad;
  Step step;
  // For LoadDone, a non-empty text means the load fails with it; empty lets the outcome or the
  // fill rate decide.
  std::string error;
};

struct Network {
  // Outcomes that found no advert to take them; each later load takes the oldest.
  std::deque<AdOutcome> scripts;
  std::vector<Pending> pending;
  // Adverts loading, or loaded and not yet shown, newest last: the takers of a script.
  std::vector<std::weak_ptr<RewardedAd>> open;
  bool pumpPosted = false;
  // Raised by a reset, so that a pump posted earlier can tell it is stale.
  std::uint64_t generation = 0;
  std::uint64_t seq = 0;
  // The advert on screen, from its show until it closes or fails to show.
  std::weak_ptr<RewardedAd> onScreen;
  // The host's, kept across a clean slate.
  RewardedAds::Presenter presenter;
  bool playerCloses = false;
};

Network& net() {
  static Network n;
  return n;
}

engine::StaticsReset resetAds{"RewardedAds", [] { RewardedAds::reset(); }};

// A seconds or fraction setting, checked; a bad value is reported and the default used.
double numberSetting(const char* key, double fallback, double lo, double hi) {
  double v = fallback;
  try {
    v = engine::Settings::getDouble(key, fallback);
  } catch (const std::exception& e) {
    engine::Log::line(std::string("ads: setting \"") + key + "\" is not a number (" + e.what() +
                      "); using " + std::to_string(fallback));
    return fallback;
  }
  // The finite check is needed for NaN, which would pass both range comparisons.
  if (!std::isfinite(v) || v < lo || v > hi) {
    engine::Log::line(std::string("ads: setting \"") + key + "\" must be from " +
                      std::to_string(lo) + " to " + std::to_string(hi) + ", not " +
                      std::to_string(v) + "; using " + std::to_string(fallback));
    return fallback;
  }
  return v;
}

void trace(const char* op, const RewardedAd& ad, nlohmann::json extra = nlohmann::json::object()) {
  if (!engine::Trace::active()) return;
  nlohmann::json e = {{"op", op}, {"unit", ad.adUnitId()}, {"test", ad.isTestAd()}};
  e.update(extra);
  engine::Trace::emit("ad", std::move(e));
}

void pump(std::uint64_t generation);

void present(AdScreenState::Phase phase, const RewardedAd& ad, double playSeconds, double endsAt,
             bool earlyClose = false, std::string error = {}) {
  // A copy: the presenter may replace itself while it runs.
  RewardedAds::Presenter presenter = net().presenter;
  if (!presenter) return;
  AdScreenState s;
  s.phase = phase;
  s.adUnitId = ad.adUnitId();
  s.test = ad.isTestAd();
  s.playSeconds = playSeconds;
  s.endsAt = endsAt;
  s.earlyClose = earlyClose;
  s.error = std::move(error);
  presenter(s);
}

// Showing a second advert replaces the first here. The first still gets its callbacks, but its
// steps no longer reach the presenter.
bool isOnScreen(const RewardedAd& ad) {
  return net().onScreen.lock().get() == &ad;
}

void postPump() {
  Network& n = net();
  if (n.pumpPosted) return;
  n.pumpPosted = true;
  const std::uint64_t gen = n.generation;
  engine::MainThread::post([gen] { pump(gen); });
}

// The earliest run is the next frame, even with no delay: a step scheduled in frame 10 waits for
// frame 11. Callbacks therefore never run inside the call that caused them.
void schedule(const std::shared_ptr<RewardedAd>& ad, Step step, double delay,
              std::string error = {}) {
  Network& n = net();
  n.pending.push_back({engine::Time::time() + delay, engine::Time::frameCount() + 1, ++n.seq, ad,
                       step, std::move(error)});
  postPump();
}

void forgetOpen(const RewardedAd* ad) {
  std::erase_if(net().open, [ad](const std::weak_ptr<RewardedAd>& w) {
    auto p = w.lock();
    return !p || p.get() == ad;
  });
}

}  // namespace

// The network's access to an advert's state.
struct RewardedAd::Access {
  static void setState(RewardedAd& ad, State s) { ad.state_ = s; }
  static void setTest(RewardedAd& ad, bool t) { ad.test_ = t; }
  static std::optional<AdOutcome>& outcome(RewardedAd& ad) { return ad.outcome_; }
  static bool& scripted(RewardedAd& ad) { return ad.scripted_; }

  // Each step that moves an advert on checks its state first, because the advert may have changed
  // since the step was queued.
  static void run(RewardedAd& ad, const Pending& p) {
    switch (p.step) {
      case Step::LoadDone: {
        if (ad.state_ != State::Loading) return;
        forgetOpen(&ad);
        if (!p.error.empty()) {
          ad.state_ = State::FailedToLoad;
          trace("load_failed", ad, {{"error", p.error}});
          if (ad.onAdFailedToLoad) ad.onAdFailedToLoad(p.error);
          return;
        }
        // An empty outcome also compares unequal to NoFill, so an unscripted advert starts as
        // filled and the fill rate may then turn it down.
        bool filled = ad.outcome_ != AdOutcome::NoFill;
        if (!ad.outcome_) {
          const double fill = numberSetting("ads_fill_rate", DEFAULT_FILL_RATE, 0.0, 1.0);
          if (fill < 1.0) filled = engine::Random::value() < fill;
          // A later script can still replace this, since it looks at the scripted flag and not at
          // the outcome.
          if (filled) ad.outcome_ = AdOutcome::Complete;
        }
        if (!filled) {
          ad.state_ = State::FailedToLoad;
          trace("no_fill", ad);
          if (ad.onAdFailedToLoad) ad.onAdFailedToLoad(NO_FILL);
          return;
        }
        ad.state_ = State::Loaded;
        // Added again at the end, so the order is by load completion. This comes before the
        // callback because the callback may show the advert, which must take it off the list
        // again.
        net().open.push_back(ad.weak_from_this());
        trace("loaded", ad);
        if (ad.onAdLoaded) ad.onAdLoaded();
        return;
      }
      case Step::LoadRefused:
        trace("load_failed", ad, {{"error", p.error}});
        if (ad.onAdFailedToLoad) ad.onAdFailedToLoad(p.error);
        return;
      case Step::Open:
        if (ad.state_ != State::Showing || ad.closing_) return;
        // Its play is timed from here.
        ad.endsAt_ = engine::Time::time() + ad.playSeconds_;
        trace("open", ad);
        if (isOnScreen(ad)) present(AdScreenState::Phase::Playing, ad, ad.playSeconds_, ad.endsAt_);
        if (ad.onAdOpening) ad.onAdOpening();
        return;
      case Step::Finish:
        if (ad.state_ != State::Showing || ad.closing_) return;
        ad.finished_ = true;
        trace("finished", ad);
        if (isOnScreen(ad))
          present(AdScreenState::Phase::Finished, ad, ad.playSeconds_, ad.endsAt_);
        return;
      case Step::Reward:
        // Tests for an early close, not for closing: a finished advert is already closing when its
        // reward arrives, and must still pay it.
        if (ad.state_ != State::Showing || ad.earlyClose_) return;
        trace("reward", ad, {{"type", REWARD_TYPE}, {"amount", REWARD_AMOUNT}});
        if (ad.onUserEarnedReward) ad.onUserEarnedReward({REWARD_TYPE, REWARD_AMOUNT});
        return;
      case Step::Close: {
        if (ad.state_ != State::Showing) return;
        ad.state_ = State::Closed;
        nlohmann::json extra = nlohmann::json::object();
        if (ad.earlyClose_) extra["early"] = true;
        trace("close", ad, extra);
        if (isOnScreen(ad)) {
          // Cleared before the presenter and the callback run, so either of them already sees
          // nothing showing.
          net().onScreen.reset();
          present(AdScreenState::Phase::Closed, ad, ad.playSeconds_, ad.endsAt_, ad.earlyClose_);
        }
        if (ad.onAdClosed) ad.onAdClosed();
        return;
      }
      case Step::FailShow:
        // An advert that was not showing keeps its state: a show during loading reports a failure,
        // and the load goes on.
        if (ad.state_ == State::Showing) ad.state_ = State::FailedToShow;
        trace("fail_show", ad, {{"error", p.error}});
        if (isOnScreen(ad)) {
          net().onScreen.reset();
          present(AdScreenState::Phase::FailedToShow, ad, ad.playSeconds_, ad.endsAt_, false,
                  p.error);
        }
        if (ad.onAdFailedToShow) ad.onAdFailedToShow(p.error);
        return;
    }
  }
};

namespace {

void pump(std::uint64_t generation) {
  Network& n = net();
  if (generation != n.generation) return;  // from before a clean slate
  // Cleared before any step runs, so a callback that schedules something can post the next pump.
  n.pumpPosted = false;
  const double now = engine::Time::time() + engine::Time::EPSILON;
  const std::int64_t frame = engine::Time::frameCount();
  std::vector<Pending> due;
  std::vector<Pending> later;
  // Due steps move to a local list because callbacks may add to the queue or clear it. The list
  // also keeps each advert alive while its callbacks run.
  for (auto& p : n.pending) {
    (p.due <= now && p.notBeforeFrame <= frame ? due : later).push_back(std::move(p));
  }
  n.pending = std::move(later);
  // With due times 5.0 (seq 8), 5.0 (seq 7) and 2.5 (seq 9), the order is 9, 7, 8.
  std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (const Pending& p : due) {
    if (generation != n.generation) return;  // a callback asked for a clean slate
    RewardedAd::Access::run(*p.ad, p);
  }
  // Keeps polling while steps wait; once the queue is empty the pump stops until the next
  // schedule.
  if (generation == n.generation && !n.pending.empty()) postPump();
}

}  // namespace

std::optional<AdOutcome> parseAdOutcome(std::string_view text) {
  if (text == "complete") return AdOutcome::Complete;
  if (text == "close") return AdOutcome::Close;
  if (text == "no_fill") return AdOutcome::NoFill;
  if (text == "fail_show") return AdOutcome::FailShow;
  return std::nullopt;
}

std::string_view toString(AdOutcome outcome) {
  switch (outcome) {
    case AdOutcome::Complete:
      return "complete";
    case AdOutcome::Close:
      return "close";
    case AdOutcome::NoFill:
      return "no_fill";
    case AdOutcome::FailShow:
      return "fail_show";
  }
  return "unknown";
}

// Adverts must be owned by a shared pointer, because loading and showing call shared_from_this,
// which throws otherwise.
std::shared_ptr<RewardedAd> RewardedAd::create(std::string adUnitId) {
  return std::make_shared<RewardedAd>(std::move(adUnitId));
}

void RewardedAd::loadAd(const AdRequest& request) {
  auto self = shared_from_this();
  if (state_ != State::New) {
    schedule(self, Step::LoadRefused, 0.0, "this advert was already loaded; create a new one");
    return;
  }
  const bool test = std::find(request.testDevices.begin(), request.testDevices.end(),
                              RewardedAds::deviceTestId()) != request.testDevices.end();
  test_ = test;
  state_ = State::Loading;
  Network& n = net();
  // Taken before the unit id is checked, so a request refused for its id uses up a script too.
  if (!n.scripts.empty()) {
    outcome_ = n.scripts.front();
    scripted_ = true;
    n.scripts.pop_front();
  }
  trace("request", *this, {{"child_directed", request.tagForChildDirectedTreatment}});
  if (std::string why = RewardedAds::checkAdUnitId(adUnitId_); !why.empty()) {
    engine::Log::line("ads: request refused: " + why);
    schedule(self, Step::LoadDone, 0.0, why);
    return;
  }
  n.open.push_back(weak_from_this());
  schedule(
      self, Step::LoadDone,
      numberSetting("ads_load_latency_seconds", DEFAULT_LOAD_LATENCY, 0.0, MAX_SECONDS_SETTING));
}

void RewardedAd::show() {
  auto self = shared_from_this();
  if (state_ != State::Loaded) {
    schedule(self, Step::FailShow, 0.0, "the advert is not loaded");
    return;
  }
  forgetOpen(this);
  state_ = State::Showing;
  Network& n = net();
  n.onScreen = weak_from_this();
  trace("show", *this);
  const double play =
      numberSetting("ads_play_seconds", DEFAULT_PLAY_SECONDS, 0.0, MAX_SECONDS_SETTING);
  playSeconds_ = play;
  // A player's advert buffers its video before it plays; scripted and automated runs keep
  // their timing.
  playerCloses_ = n.playerCloses && !scripted_;
  const double open = playerCloses_ ? RewardedAds::PLAYER_OPEN_SECONDS : 0.0;
  endsAt_ = engine::Time::time() + open + play;
  // The presenter hears of the opening at once, inside this call, while the advert's callbacks
  // wait for the pump.
  present(AdScreenState::Phase::Opening, *this, play, endsAt_);
  if (outcome_ == AdOutcome::FailShow) {
    schedule(self, Step::FailShow, 0.0, "the advert could not be shown");
    return;
  }
  schedule(self, Step::Open, open);
  if (outcome_ == AdOutcome::Close) {
    // Closes halfway without a reward: a play of 5 seconds ends after 2.5.
    schedule(self, Step::Close, play / 2.0);
  } else if (playerCloses_) {
    // No close is queued here; the advert stays up until closeShowing is called.
    schedule(self, Step::Finish, open + play);
  } else {
    // Both are due at the same moment, and the sequence number puts the reward first. In the other
    // order the reward would find the advert closed and be dropped.
    schedule(self, Step::Reward, play);
    schedule(self, Step::Close, play);
  }
}

void RewardedAds::script(AdOutcome outcome) {
  Network& n = net();
  // The newest advert still waiting to be shown takes it, unless it was scripted already.
  std::erase_if(n.open, [](const std::weak_ptr<RewardedAd>& w) { return w.expired(); });
  // Newest first, skipping scripted adverts: with two waiting, the first script goes to the newer
  // one, the second to the older and a third is queued.
  for (auto it = n.open.rbegin(); it != n.open.rend(); ++it) {
    auto ad = it->lock();
    if (!ad || RewardedAd::Access::scripted(*ad)) continue;
    RewardedAd::Access::scripted(*ad) = true;
    // A loaded advert can no longer fail to load, so it is withdrawn without a callback and a
    // later show reports that it is not loaded.
    if (ad->state() == RewardedAd::State::Loaded && outcome == AdOutcome::NoFill) {
      RewardedAd::Access::setState(*ad, RewardedAd::State::Withdrawn);
      forgetOpen(ad.get());
      trace("withdrawn", *ad);
      return;
    }
    RewardedAd::Access::outcome(*ad) = outcome;
    return;
  }
  n.scripts.push_back(outcome);
}

std::size_t RewardedAds::scriptedCount() {
  return net().scripts.size();
}

// The MD5 of the device identifier as 32 upper-case hex digits, high half of each byte first (0x3F
// gives "3F"). Empty if the digest fails.
std::string RewardedAds::deviceTestId() {
  const std::string& id = engine::Device::identifier();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(id.data(), id.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 0xF];
  }
  return out;
}

// Returns the reason for refusal, or an empty string when the id is acceptable. Exactly 128
// characters still pass.
std::string RewardedAds::checkAdUnitId(std::string_view adUnitId) {
  if (adUnitId.empty()) return "the ad unit id is empty";
  if (adUnitId.size() > MAX_AD_UNIT_ID) {
    return "the ad unit id is longer than " + std::to_string(MAX_AD_UNIT_ID) + " characters";
  }
  for (char c : adUnitId) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == ':' || c == '/' || c == '~' || c == '-';
    if (!ok) {
      return "the ad unit id \"" + std::string(adUnitId) +
             "\" has a character outside A-Z, a-z, 0-9 and ._:/~-";
    }
  }
  return {};
}

std::size_t RewardedAds::pendingEvents() {
  return net().pending.size();
}

// Drops queued steps without calling their callbacks; adverts the app still holds keep their
// current state. The posted flag is cleared because the pump already posted will return at once,
// so the next schedule needs a new one.
void RewardedAds::reset() {
  Network& n = net();
  ++n.generation;
  n.scripts.clear();
  n.pending.clear();
  n.open.clear();
  n.onScreen.reset();
  n.pumpPosted = false;
}

void RewardedAds::setPresenter(Presenter presenter) {
  net().presenter = std::move(presenter);
}

// Read when an advert is shown, so a change does not affect one already on screen.
void RewardedAds::setPlayerCloses(bool on) {
  net().playerCloses = on;
}

bool RewardedAds::playerCloses() {
  return net().playerCloses;
}

bool RewardedAds::showing() {
  auto ad = net().onScreen.lock();
  return ad && ad->state() == RewardedAd::State::Showing;
}

// Returns true only for the call that starts the close; repeats return false.
bool RewardedAds::closeShowing() {
  auto ad = net().onScreen.lock();
  if (!ad || ad->state() != RewardedAd::State::Showing || ad->closing_) return false;
  ad->closing_ = true;
  // Finished is set only for adverts the player closes. Closing any other counts as early, which
  // blocks its queued reward, and its own queued close later finds it closed and does nothing.
  if (ad->finished_) {
    schedule(ad, Step::Reward, 0.0);
  } else {
    ad->earlyClose_ = true;
  }
  schedule(ad, Step::Close, 0.0);
  return true;
}

}  // namespace glimora::cloud
