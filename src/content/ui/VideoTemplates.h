// The recording interface: the share sheet of a recording and the record button with its
// ring, label and icons, laid out for a 1080 x 1920 portrait canvas.
//
// Kept in a header so the content folder's build needs no new source directory.
#pragma once

#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "platform/fx/Camera.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RawImage.h"
#include "video/PopupShareVideo.h"
#include "video/VideoRecordButton.h"
#include "video/VideoRecorder.h"
#include "video/VideoRecorderUI.h"

namespace glimora::content {

inline constexpr const char* SHARE_VIDEO_POPUP_PATH = "_prefabs/UI/popup_share_video";
// Where the recording's watermark stands on the 1080 x 1920 canvas (anchor and pivot, offset).
inline constexpr ui::Vec2 WATERMARK_ANCHOR{0.0f, 0.0f};
inline constexpr ui::Vec2 WATERMARK_POSITION{30.0f, 400.0f};

// The sheet: a title, the still picture as the video button (its second child is the play
// symbol, the video surface lies over it), a back button, and a row of share buttons, each
// with its "+500" label.
inline engine::ObjectTemplate shareVideoPopupTemplate() {
  return {"ShareVideoPopup", [](engine::SceneObject& r) {
            using namespace popup_layout;
            root(r, {0, 0}, {1, 0}, {0.5f, 0}, {0, 711});
            image(*r.getComponent<ui::RectTransform>(), CARD, true);
            auto& kind = r.addComponent<PopupShareVideo>();
            auto& header = node(r, "Header", {0, 1}, {1, 1}, {0.5f, 1}, {0, -20}, {-200, 80});
            kind.headerText = label(header, "", 52, INK).handleAs<ui::Text>();

            auto& video =
                node(r, "VideoButton", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -110}, {225, 400});
            image(video, {1, 1, 1, 1}, true);
            kind.videoPlayerButtonComponent =
                video.object().addComponent<ui::Button>().handleAs<ui::Button>();
            auto& surface =
                node(video.object(), "VideoSurface", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            auto& raw = surface.object().addComponent<ui::RawImage>();
            raw.setRaycastTarget(false);
            kind.rawImageVideo = raw.handleAs<ui::RawImage>();
            // The recording plays once per tap, at half the portrait screen's resolution.
            auto& player = surface.object().addComponent<media::VideoPlayer>();
            player.isLooping = false;
            player.targetTexture = std::make_shared<media::RenderTexture>(
                540, 960, 0, media::RenderTextureFormat::ARGB32);
            kind.videoPlayer.player = player.handleAs<media::VideoPlayer>();
            auto& play = node(video.object(), "PlaySymbol", {0.5f, 0.5f}, {0.5f, 0.5f},
                              {0.5f, 0.5f}, {0, 0}, {96, 96});
            // A see-through play symbol, so the still shows around it.
            image(play, {1, 1, 1, 0.85f}, false).setSprite(iconSprite("shape_play"));

            ui::Text* caption = nullptr;
            kind.backButtonComponent =
                button(r, "BackButton", {0, 1}, {0, 1}, {40, -20}, {140, 80}, "Back", &caption)
                    .handleAs<ui::Button>();

            auto& row = node(r, "ShareButtons", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {-40, 101});
            struct Slot {
              const char* name;
              const char* caption;
              engine::Handle<ui::Button> PopupShareVideo::*button;
              engine::Handle<ui::Text> PopupShareVideo::*coins;
            } slots[] = {
                {"GlobalShare", "Share", &PopupShareVideo::globalShareButtonComponent,
                 &PopupShareVideo::globalShareCoinsText},
                {"ShareChat", "ShareChat", &PopupShareVideo::shareChatButtonComponent,
                 &PopupShareVideo::shareChatCoinsText},
                {"Twitter", "Twitter", &PopupShareVideo::twitterButtonComponent,
                 &PopupShareVideo::twitterCoinsText},
                {"Instagram", "Instagram", &PopupShareVideo::instagramButtonComponent,
                 &PopupShareVideo::instagramCoinsText},
                {"WhatsApp", "WhatsApp", &PopupShareVideo::whatsappButtonComponent,
                 &PopupShareVideo::whatsappCoinsText},
                {"Snapchat", "Snapchat", &PopupShareVideo::snapChatButtonComponent,
                 &PopupShareVideo::snapchatCoinsText},
                {"Facebook", "Facebook", &PopupShareVideo::facebookButtonComponent,
                 &PopupShareVideo::facebookCoinsText},
            };
            float x = 10;
            for (auto& s : slots) {
              ui::Text* text = nullptr;
              ui::Button& b = button(row.object(), s.name, {0, 0.5f}, {0, 0.5f}, {x, 0}, {190, 90},
                                     s.caption, &text);
              text->setFontSize(30);
              auto& coins = node(b.object(), "Coins", {0, 1}, {1, 1}, {0.5f, 0}, {0, 4}, {0, 40});
              kind.*(s.button) = b.handleAs<ui::Button>();
              kind.*(s.coins) = label(coins, "", 30, ACCENT).handleAs<ui::Text>();
              x += 200;
            }
            kind.shareButtonsViewRectTransform = row.handleAs<ui::RectTransform>();
          }};
}

// The record button on the game screen, bottom right: its face and ring fill radially, the
// record symbol sits in the middle and the elapsed time above it.
inline VideoRecordButton& buildRecordButton(engine::SceneObject& parent) {
  using namespace popup_layout;
  auto& rt = node(parent, "RecordButton", {1, 0}, {1, 0}, {1, 0}, {-40, 360}, {170, 170});
  ui::Image& face = image(rt, {0.93f, 0.2f, 0.24f, 1}, true);
  face.setSprite(iconSprite("shape_disc"));
  face.setType(ui::Image::Type::Filled);
  face.setFillMethod(ui::Image::FillMethod::Radial360);
  rt.object().addComponent<ui::Button>();
  auto& ring = node(rt.object(), "Ring", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {24, 24});
  ui::Image& ringImage = image(ring, ACCENT, false);
  ringImage.setSprite(iconSprite("shape_ring"));
  ringImage.setType(ui::Image::Type::Filled);
  ringImage.setFillMethod(ui::Image::FillMethod::Radial360);
  ringImage.setFillAmount(0);
  auto& icon =
      node(rt.object(), "RecordIcon", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
  ui::Image& iconImage = image(icon, INK, false);
  iconImage.setSprite(iconSprite("shape_disc"));
  auto& text =
      node(rt.object(), "CountdownText", {0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {0, 10}, {200, 50});
  ui::Text& countdown = label(text, "", 36, INK);
  auto& b = rt.object().addComponent<VideoRecordButton>();
  b.button = face.handleAs<ui::Image>();
  b.countdown = ringImage.handleAs<ui::Image>();
  b.recordIconImage = iconImage.handleAs<ui::Image>();
  b.countdownText = countdown.handleAs<ui::Text>();
  return b;
}

// Moves the recording interface's watermark (hidden until a recording starts) to the top-left
// corner at `offset` from the canvas's top left, `size` large, for the scene to put it where
// its screen leaves room.
inline void placeWaterMark(engine::Scene& scene, engine::Vec2 offset, engine::Vec2 size) {
  engine::SceneObject* canvas = scene.find("WaterMarkCanvas");
  engine::Transform* mark = canvas ? canvas->transform().find("WaterMark") : nullptr;
  if (!mark) return;
  if (auto* rt = mark->object().getComponent<ui::RectTransform>()) {
    rt->setAnchors({0, 1}, {0, 1});
    rt->setPivot({0, 1});
    rt->setSizeDelta(size);
    rt->setAnchoredPosition(offset);
  }
  if (auto* text = mark->object().getComponent<ui::Text>())
    text->setAlignment(ui::TextAnchor::MiddleLeft);
}

// The recording interface of a game screen: the recorder, the record button (bottom right),
// the watermark shown while recording, and the share sheet, under a canvas of their own. The
// button starts and stops the recorder.
inline VideoRecorderUI& addRecordingInterface(engine::Scene& scene) {
  using namespace popup_layout;
  auto& canvasObj = scene.createObject("RecordingCanvas");
  // Sized for a phone of 1080 x 1920 and scaled with the screen, so the button keeps its size
  // on the screen's width.
  auto& canvasComponent = canvasObj.addComponent<ui::Canvas>();
  canvasComponent.setReferenceResolution({1080, 1920}, 0.0f);
  ui::RectTransform& canvas = *canvasComponent.rectTransform();
  auto& recorder = scene.createObject("VideoRecorder").addComponent<VideoRecorder>();
  VideoRecordButton& button = buildRecordButton(canvasObj);
  auto recorderHandle = recorder.handleAs<VideoRecorder>();
  button.onTouchDown.subscribe([recorderHandle] {
    if (VideoRecorder* r = recorderHandle.get()) r->StartRecording();
  });
  button.onTouchUp.subscribe([recorderHandle] {
    if (VideoRecorder* r = recorderHandle.get()) r->StopRecording();
  });
  // The watermark is part of the camera's picture, so the video carries it; the button and
  // its timer are not. It sits in a corner the game screens leave free.
  auto& markCanvasObj = scene.createObject("WaterMarkCanvas");
  auto& markCanvas = markCanvasObj.addComponent<ui::Canvas>();
  markCanvas.setReferenceResolution({1080, 1920}, 0.0f);
  markCanvas.setInCameraPicture(true);
  auto& mark = node(markCanvasObj, "WaterMark", WATERMARK_ANCHOR, WATERMARK_ANCHOR,
                    WATERMARK_ANCHOR, WATERMARK_POSITION, {300, 70});
  label(mark, "Glimora", 44, {1, 1, 1, 0.6f}, ui::TextAnchor::MiddleLeft);
  mark.object().setActive(false);
  // Under the button, lit while a recording may start.
  auto& start =
      node(button.object(), "StartIcon", {0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0, -8}, {120, 8});
  image(start, ACCENT, false);
  // The stop symbol, a square where the record symbol was, while recording.
  auto& stop =
      node(button.object(), "StopIcon", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {56, 56});
  image(stop, INK, false);
  stop.object().setActive(false);
  auto& ui = scene.createObject("VideoRecorderUI").addComponent<VideoRecorderUI>();
  ui.canvas = canvas.handleAs<ui::RectTransform>();
  ui.ShareVideoPopupPrefab = shareVideoPopupTemplate();
  ui.waterMark = mark.object().handle();
  ui.startIcon = start.object().handle();
  ui.stopIcon = stop.object().handle();
  return ui;
}

// Lays the recording interface under the screen whose canvas is `screen`: that screen's popups
// (and the share sheet, which opens there) then cover the record button and the watermark,
// as a popup covers everything behind it.
inline void recordingUnder(engine::Scene& scene, VideoRecorderUI& recording,
                           ui::RectTransform& screen) {
  for (const char* name : {"RecordingCanvas", "WaterMarkCanvas"}) {
    if (engine::SceneObject* canvas = scene.find(name)) {
      if (auto* c = canvas->getComponent<ui::Canvas>()) c->setSortingOrder(-1);
    }
  }
  recording.canvas = screen.handleAs<ui::RectTransform>();
}

}  // namespace glimora::content
