// The share sheet of a finished recording: the still picture (a tap plays the video in its
// place, the next pauses it), a back button, and share buttons for the system's chooser and
// for apps. The first share of a video to ShareChat, Twitter, Instagram or WhatsApp pays the
// coins its label shows, once per app per installation (preference flags
// "video_shared_on_<app>"); every press shares again.
//
// Back sends "panel_removed" with the sheet's name, deletes the recording's working file (the
// gallery copy stays) and runs the caller's back action.
//
// Template fields are the sheet's parts; any that is missing is skipped. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/Popup.h"
#include "video/VideoDoneObject.h"

namespace glimora {

// Plays the recording on the sheet through the sheet's video player (`player`, set by the
// template), which decodes it into the video surface's texture. The source and the playing
// state are kept here as well, so the sheet's controls read them whether or not a player is
// attached; without one, play and pause are only traced ({"k": "video", "op": "play" |
// "pause", "url"}), as the player itself traces them.
struct SheetVideoPlayer {
  std::string url;
  bool isPlaying = false;
  engine::Handle<media::VideoPlayer> player;
  void Play();
  void Pause();
};

class PopupShareVideo : public Popup {
 public:
  static constexpr const char* KIND = "PopupShareVideo";
  static constexpr float BUTTON_ROW_HEIGHT = 101.0f;
  // The coins label: eight spaces, a plus sign, then the amount.
  static constexpr const char* COINS_LABEL_PREFIX = "        +";

  using Action = std::function<void()>;
  using CoinsText = std::optional<std::string>;

  engine::Handle<ui::Text> headerText;
  engine::Handle<ui::Button> videoPlayerButtonComponent;
  engine::Handle<ui::RawImage> rawImageVideo;
  SheetVideoPlayer videoPlayer;
  engine::Handle<ui::Button> backButtonComponent;
  engine::Handle<ui::RectTransform> shareButtonsViewRectTransform;
  engine::Handle<ui::Button> globalShareButtonComponent;
  engine::Handle<ui::Text> globalShareCoinsText;
  engine::Handle<ui::Button> shareChatButtonComponent;
  engine::Handle<ui::Text> shareChatCoinsText;
  engine::Handle<ui::Button> twitterButtonComponent;
  engine::Handle<ui::Text> twitterCoinsText;
  engine::Handle<ui::Button> instagramButtonComponent;
  engine::Handle<ui::Text> instagramCoinsText;
  engine::Handle<ui::Button> whatsappButtonComponent;
  engine::Handle<ui::Text> whatsappCoinsText;
  engine::Handle<ui::Button> snapChatButtonComponent;
  engine::Handle<ui::Text> snapchatCoinsText;
  engine::Handle<ui::Button> facebookButtonComponent;
  engine::Handle<ui::Text> facebookCoinsText;
  std::optional<VideoDoneObject> lastRecordedVideoObj;

  void SetPopupUI(const VideoDoneObject& videoDoneObject, const std::string& headerString,
                  Action videoPlayerCallback, Action backButtonCallback, Action globalShareCallback,
                  CoinsText globalShareCoins, Action shareChatCallback, CoinsText shareChatCoins,
                  Action twitterCallback, CoinsText twitterCoins, Action instagramCallback,
                  CoinsText instagramCoins, Action whatsappCallback, CoinsText whatsappCoins,
                  Action snapchatCallback, CoinsText snapchatCoins, Action facebookCallback,
                  CoinsText facebookCoins);

  // A share button's press: analytics event, target package (empty: the chooser), the
  // shared-once flag, the coins text, the label to hide once paid, the button's own callback.
  void CheckAndShare(const std::string& analyticsEvent, const std::string& packageName,
                     const std::string& flagKey, const CoinsText& coins,
                     engine::Handle<ui::Text> coinsLabel, const Action& callback);

  void OnVideoButton();
  void OnBackButton();
  // The back key does what the back button does.
  void OnBackKey() override { OnBackButton(); }

  std::string kindName() const override { return KIND; }

 protected:
  void onUpdate() override;

 private:
  struct Target;
  void wire(const Target& target, Action callback, CoinsText coins);
  Action videoPlayerCallback_;
  Action backButtonCallback_;
  engine::Handle<engine::SceneObject> playSymbol_;
};

}  // namespace glimora
