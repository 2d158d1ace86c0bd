/*
 * Runs the popup that previews a finished recording and shares it to other apps for coins.
 * SetPopupUI stores the recording, fills the widgets and passes seven share targets to wire, which
 * shows or hides each button and connects it to CheckAndShare. That method shares the file and
 * pays the reward while the target's stored flag is 0. OnVideoButton toggles the preview, onUpdate
 * keeps the play symbol in step with it, and OnBackButton deletes the working file and forgets the
 * recording, after which share taps do nothing.
 */
#include "video/PopupShareVideo.h"

#include <charconv>
#include <system_error>

#include "economy/UserInformation.h"
#include "platform/cloud/Analytics.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Trace.h"
#include "platform/engine/Transform.h"
#include "video/AppConstants.h"

namespace glimora {
namespace {

void log(const std::string& text) {
  engine::Log::line("PopupShareVideo: " + text);
}

// The coins a label's text stands for; anything that is not a whole number pays nothing.
int parseCoins(const std::optional<std::string>& text) {
  if (!text) return 0;
  int value = 0;
  // from_chars stops at the first character it cannot use, so the end check is what rejects "12a".
  // "12" gives 12; "-3" parses but is refused as negative, and an empty or overflowing text sets
  // ec.
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < 0) return 0;
  return value;
}

}  // namespace

void SheetVideoPlayer::Play() {
  // Without a real player this value stands until Pause, since onUpdate refreshes it from a real
  // player only. With one, it is overwritten below by what the player reports, so a failed start
  // leaves it false.
  isPlaying = true;
  if (media::VideoPlayer* p = player.get()) {
    p->url = url;
    p->Play();
    isPlaying = p->isPlaying();
    if (!isPlaying) log("the recording cannot be played: " + p->lastError());
    return;
  }
  engine::Trace::emit("video", {{"op", "play"}, {"url", url}});
}

void SheetVideoPlayer::Pause() {
  isPlaying = false;
  if (media::VideoPlayer* p = player.get()) {
    p->Pause();
    return;
  }
  engine::Trace::emit("video", {{"op", "pause"}, {"url", url}});
}

// One row of the share table. The button and label are pointers to members, so a single wire() can
// serve every target by applying them to `this`.
struct PopupShareVideo::Target {
  const char* analyticsEvent;
  const char* packageName;  // empty: the system's chooser
  const char* flagKey;
  bool labelFollowsFlag;  // the paid apps hide their label once rewarded
  engine::Handle<ui::Button> PopupShareVideo::*button;
  engine::Handle<ui::Text> PopupShareVideo::*label;
};

void PopupShareVideo::SetPopupUI(const VideoDoneObject& videoDoneObject,
                                 const std::string& headerString, Action videoPlayerCallback,
                                 Action backButtonCallback, Action globalShareCallback,
                                 CoinsText globalShareCoins, Action shareChatCallback,
                                 CoinsText shareChatCoins, Action twitterCallback,
                                 CoinsText twitterCoins, Action instagramCallback,
                                 CoinsText instagramCoins, Action whatsappCallback,
                                 CoinsText whatsappCoins, Action snapchatCallback,
                                 CoinsText snapchatCoins, Action facebookCallback,
                                 CoinsText facebookCoins) {
  texts_ = {headerString};
  lastRecordedVideoObj = videoDoneObject;
  if (ui::Button* video = videoPlayerButtonComponent.get()) {
    if (auto* img = video->object().getComponent<ui::Image>())
      img->setSprite(videoDoneObject.sprite);
    auto& t = video->object().transform();
    // The play symbol is expected as the second child of the video button. With fewer children
    // playSymbol_ is not set here, and onUpdate skips a handle that resolves to nothing.
    if (t.childCount() > 1) playSymbol_ = t.child(1)->object().handle();
  }
  // The video surface stays off until the first press of the video button, so the recording's
  // still sprite is what shows at first.
  if (ui::RawImage* surface = rawImageVideo.get()) surface->setEnabled(false);
  if (ui::RectTransform* row = shareButtonsViewRectTransform.get())
    row->setSizeWithCurrentAnchors(ui::Axis::Vertical, BUTTON_ROW_HEIGHT);
  if (ui::Text* header = headerText.get()) header->setText(headerString);

  videoPlayerCallback_ = std::move(videoPlayerCallback);
  backButtonCallback_ = std::move(backButtonCallback);
  auto self = handleAs<PopupShareVideo>();
  // The listeners hold a handle rather than `this`, so a press that arrives after the popup is
  // gone finds nothing and is ignored.
  if (ui::Button* video = videoPlayerButtonComponent.get())
    video->addListener([self] {
      if (auto* me = self.get()) me->OnVideoButton();
    });
  if (ui::Button* back = backButtonComponent.get())
    back->addListener([self] {
      if (auto* me = self.get()) me->OnBackButton();
    });

  // The order here must match `callbacks` and `coins` below: the loop joins the three arrays by
  // index alone. A new target needs an entry in all three and a higher loop bound.
  const Target targets[] = {
      {"global_share_clicked", "", "video_shared_on_global_share", false,
       &PopupShareVideo::globalShareButtonComponent, &PopupShareVideo::globalShareCoinsText},
      {"sharechat_share_clicked", AppConstants::SHARECHAT_PACKAGE, "video_shared_on_sharechat",
       true, &PopupShareVideo::shareChatButtonComponent, &PopupShareVideo::shareChatCoinsText},
      {"twitter_share_clicked", AppConstants::TWITTER_PACKAGE, "video_shared_on_twitter", true,
       &PopupShareVideo::twitterButtonComponent, &PopupShareVideo::twitterCoinsText},
      {"insta_share_clicked", AppConstants::INSTAGRAM_PACKAGE, "video_shared_on_instagram", true,
       &PopupShareVideo::instagramButtonComponent, &PopupShareVideo::instagramCoinsText},
      {"whatsapp_share_clicked", AppConstants::WHATSAPP_PACKAGE, "video_shared_on_whatsapp", true,
       &PopupShareVideo::whatsappButtonComponent, &PopupShareVideo::whatsappCoinsText},
      {"snapchat_share_clicked", AppConstants::SNAPCHAT_PACKAGE, "video_shared_on_snapchat", false,
       &PopupShareVideo::snapChatButtonComponent, &PopupShareVideo::snapchatCoinsText},
      {"facebook_share_clicked", AppConstants::FACEBOOK_PACKAGE, "video_shared_on_facebook", false,
       &PopupShareVideo::facebookButtonComponent, &PopupShareVideo::facebookCoinsText},
  };
  Action callbacks[] = {std::move(globalShareCallback), std::move(shareChatCallback),
                        std::move(twitterCallback),     std::move(instagramCallback),
                        std::move(whatsappCallback),    std::move(snapchatCallback),
                        std::move(facebookCallback)};
  CoinsText coins[] = {std::move(globalShareCoins), std::move(shareChatCoins),
                       std::move(twitterCoins),     std::move(instagramCoins),
                       std::move(whatsappCoins),    std::move(snapchatCoins),
                       std::move(facebookCoins)};
  for (int i = 0; i < 7; ++i)
    wire(targets[i], std::move(callbacks[i]), std::move(coins[i]));
}

void PopupShareVideo::wire(const Target& target, Action callback, CoinsText coins) {
  ui::Button* button = (this->*target.button).get();
  ui::Text* label = (this->*target.label).get();
  // A target without a callback has its button hidden, and the early return below leaves it
  // without a listener. The label is decided separately, from the coins text.
  if (button) button->object().setActive(static_cast<bool>(callback));
  if (label) {
    // A label needs a coins text. For a target with labelFollowsFlag it also needs a flag of 0:
    // Twitter with its flag at 1 hides the label, while the global share ignores the flag here.
    bool show = coins.has_value() &&
                (!target.labelFollowsFlag || engine::Prefs::getInt(target.flagKey, 0) == 0);
    label->object().setActive(show);
    if (coins) label->setText(COINS_LABEL_PREFIX + *coins);
  }
  if (!button || !callback) return;
  auto self = handleAs<PopupShareVideo>();
  auto labelHandle = this->*target.label;
  // Copied because `target` refers to an array local to SetPopupUI, which is gone by the time the
  // button is tapped.
  std::string event = target.analyticsEvent, package = target.packageName, flag = target.flagKey;
  button->addListener([self, event, package, flag, coins, labelHandle, callback] {
    if (auto* me = self.get())
      me->CheckAndShare(event, package, flag, coins, labelHandle, callback);
  });
}

void PopupShareVideo::CheckAndShare(const std::string& analyticsEvent,
                                    const std::string& packageName, const std::string& flagKey,
                                    const CoinsText& coins, engine::Handle<ui::Text> coinsLabel,
                                    const Action& callback) {
  // Without a recorded path nothing happens: no event, no share, no coins and no callback. This
  // also covers taps after OnBackButton has cleared the recording.
  if (!lastRecordedVideoObj || lastRecordedVideoObj->lastRecordedPath.empty()) return;
  cloud::Analytics::logEvent(analyticsEvent);
  UserInformation::ShareVideo(lastRecordedVideoObj->lastRecordedPath, packageName);
  // A flag of 0, also the default for a missing key, means this target has not been rewarded. The
  // flag is not written here but in the function handed to GiveCoinsToUser. An absent or
  // unreadable coins text still makes the call, with 0 coins.
  if (engine::Prefs::getInt(flagKey, 0) == 0) {
    engine::Handle<engine::SceneObject> labelObject;
    if (ui::Text* label = coinsLabel.get()) labelObject = label->object().handle();
    UserInformation::GiveCoinsToUser(parseCoins(coins), labelObject,
                                     [flagKey] { engine::Prefs::setInt(flagKey, 1); });
  }
  // Runs whether or not coins were due, so a repeated share still reaches the caller.
  if (callback) callback();
}

void PopupShareVideo::OnVideoButton() {
  if (ui::RawImage* surface = rawImageVideo.get()) surface->setEnabled(true);
  if (lastRecordedVideoObj) {
#if defined(__APPLE__)
    videoPlayer.url = "file://" + lastRecordedVideoObj->lastRecordedPath;
#else
    videoPlayer.url = lastRecordedVideoObj->lastRecordedPath;
#endif
  }
  // The URL is set before this toggle because Play copies it into the player at that moment.
  if (videoPlayer.isPlaying)
    videoPlayer.Pause();
  else
    videoPlayer.Play();
  if (media::VideoPlayer* p = videoPlayer.player.get()) {
    // The texture is fetched after Play and may be absent; the surface then keeps the one it has.
    if (ui::RawImage* surface = rawImageVideo.get(); surface && p->texture())
      surface->setTexture(p->texture()->texture());
  }
  if (videoPlayerCallback_) videoPlayerCallback_();
}

void PopupShareVideo::OnBackButton() {
  // Published before the recording is checked, so the panel's removal is announced even when there
  // is nothing to delete.
  engine::EventBus::publish("panel_removed", object().name());
  if (!lastRecordedVideoObj) return;
  const std::string path = lastRecordedVideoObj->lastRecordedPath;
  if (!path.empty()) {
    std::error_code ec;
    // The error_code overload reports failure without throwing, so the popup still finishes
    // closing. A file that is already missing is not an error and logs nothing.
    std::filesystem::remove(path, ec);
    if (ec) log("the working file " + path + " was not deleted: " + ec.message());
  }
  // Cleared before the callback runs, so a second press returns at the check above and neither
  // deletes nor calls back again.
  lastRecordedVideoObj.reset();
  if (backButtonCallback_) backButtonCallback_();
}

void PopupShareVideo::onUpdate() {
  // The recording ends (or fails) on its own: the play symbol comes back.
  if (media::VideoPlayer* p = videoPlayer.player.get()) videoPlayer.isPlaying = p->isPlaying();
  // The symbol shows while paused as well as after the end, since both leave isPlaying false.
  if (engine::SceneObject* play = playSymbol_.get()) play->setActive(!videoPlayer.isPlaying);
}

}  // namespace glimora

namespace glimora {

// Builds the share popup from a template and forwards the arguments to SetPopupUI. Neighbouring
// callbacks share one type, so the compiler will not notice two that are swapped; keep the order
// the same in both signatures.
PopupShareVideo* Popup::CreateShareVideoPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
    const VideoDoneObject& videoDoneObject, const std::string& headerString,
    ShareAction videoPlayerCallback, ShareAction backButtonCallback,
    ShareAction globalShareCallback, ShareCoins globalShareCoins, ShareAction shareChatCallback,
    ShareCoins shareChatCoins, ShareAction twitterCallback, ShareCoins twitterCoins,
    ShareAction instagramCallback, ShareCoins instagramCoins, ShareAction whatsappCallback,
    ShareCoins whatsappCoins, ShareAction snapchatCallback, ShareCoins snapchatCoins,
    ShareAction facebookCallback, ShareCoins facebookCoins) {
  return CreateKind<PopupShareVideo>(
      tpl, canvas, PopupSlideInDirection::Bottom, true, false, SHARE_VIDEO_HEIGHT,
      [&](PopupShareVideo& p) {
        p.SetPopupUI(videoDoneObject, headerString, std::move(videoPlayerCallback),
                     std::move(backButtonCallback), std::move(globalShareCallback),
                     std::move(globalShareCoins), std::move(shareChatCallback),
                     std::move(shareChatCoins), std::move(twitterCallback), std::move(twitterCoins),
                     std::move(instagramCallback), std::move(instagramCoins),
                     std::move(whatsappCallback), std::move(whatsappCoins),
                     std::move(snapchatCallback), std::move(snapchatCoins),
                     std::move(facebookCallback), std::move(facebookCoins));
      });
}

}  // namespace glimora
