// The game's popup templates, laid out for a 1080 x 1920 portrait canvas (canvas units are
// pixels there): the one-line hint, the message with a button, the shared-experience card and
// the greeting card. Card artwork is plain colour until the desktop renderer brings sprites.
//
// Where a popup rests follows from its anchors and the slide direction: a template anchored at
// the bottom rests on the bottom edge when it slides in from below or above (`Bottom`, `Top`,
// `Left`, `Right`); one anchored at the centre rests in the middle with `BottomMiddle` and in
// the lower middle with `TopMiddle`.
//
// Kept in a header so the content folder's build needs no new source directory.
#pragma once

#include <string>

#include "content/ui/IconArt.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/PopupGreetings.h"
#include "shell/PopupInfoSharedExp.h"
#include "shell/PopupMsgWithButton.h"
#include "shell/PopupOneLine.h"

namespace glimora::content {

inline constexpr const char* ONE_LINE_POPUP_PATH = "_prefabs/UI/popup_one_line";
inline constexpr const char* MESSAGE_POPUP_PATH = "_prefabs/UI/popup_message";
inline constexpr const char* MESSAGE_SHEET_POPUP_PATH = "_prefabs/UI/popup_message_sheet";
inline constexpr const char* INFO_SHARED_EXP_POPUP_PATH = "_prefabs/UI/popup_info_shared_exp";
inline constexpr const char* GREETINGS_POPUP_PATH = "_prefabs/UI/popup_greetings";

// Where a message popup's card sits: in the middle of the screen, or as a sheet on its bottom.
enum class PopupRest { Centre, Bottom };

namespace popup_layout {

using engine::Vec2;

inline const ui::Color CARD{0.11f, 0.09f, 0.2f, 0.96f};
inline const ui::Color ACCENT{0.99f, 0.84f, 0.09f, 1.0f};  // festival gold
inline const ui::Color INK{1.0f, 1.0f, 1.0f, 1.0f};
inline const ui::Color DIM_INK{0.85f, 0.83f, 0.92f, 1.0f};
inline const ui::Color VEIL{0.0f, 0.0f, 0.0f, 0.7f};  // dims what lies behind
// Large enough to cover any portrait screen around the popup.
inline constexpr float SCREEN_COVER = 4000.0f;

inline ui::RectTransform& node(engine::SceneObject& parent, const std::string& name, Vec2 anchorMin,
                               Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 sizeDelta) {
  auto& obj = parent.scene().createObject(name, &parent.transform());
  auto& rt = obj.addComponent<ui::RectTransform>();
  rt.setAnchors(anchorMin, anchorMax);
  rt.setPivot(pivot);
  rt.setSizeDelta(sizeDelta);
  rt.setAnchoredPosition(position);
  return rt;
}

inline ui::Image& image(ui::RectTransform& rt, const ui::Color& color, bool target) {
  auto& img = rt.object().addComponent<ui::Image>();
  img.setColor(color);
  img.setRaycastTarget(target);
  return img;
}

inline ui::Text& label(ui::RectTransform& rt, const std::string& text, float size,
                       const ui::Color& color,
                       ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
  auto& t = rt.object().addComponent<ui::Text>();
  t.setText(text);
  t.setFontSize(size);
  t.setColor(color);
  t.setAlignment(align);
  t.setRaycastTarget(false);                // labels let taps through to their buttons
  t.setOverflow(ui::TextOverflow::Shrink);  // a longer text than planned still fits its box
  return t;
}

// A gold button with a caption; returns the button and fills `caption`.
inline ui::Button& button(engine::SceneObject& parent, const std::string& name, Vec2 anchor,
                          Vec2 pivot, Vec2 position, Vec2 size, const std::string& text,
                          ui::Text** caption) {
  auto& rt = node(parent, name, anchor, anchor, pivot, position, size);
  image(rt, ACCENT, true);
  auto& b = rt.object().addComponent<ui::Button>();
  auto& cap = node(rt.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  ui::Text& t = label(cap, text, 44, {0.16f, 0.1f, 0.02f, 1.0f});
  if (caption) *caption = &t;
  return b;
}

// A loading overlay: a veil over the whole of `parent` that takes every tap, with one line of
// text across its middle. It starts hidden.
inline engine::SceneObject& loadingOverlay(engine::SceneObject& parent, const std::string& name,
                                           const std::string& text) {
  auto& rt = node(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(rt, VEIL, true);
  auto& line = node(rt.object(), "Text", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 140});
  label(line, text, 56, INK);
  rt.object().setActive(false);
  return rt.object();
}

inline void root(engine::SceneObject& r, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size) {
  auto& rt = r.addComponent<ui::RectTransform>();
  rt.setAnchors(anchorMin, anchorMax);
  rt.setPivot(pivot);
  rt.setSizeDelta(size);
}

}  // namespace popup_layout

// The one-line hint: a card with an icon, a line of text and an arrow, resting above the
// carousel; a transparent button covering the screen takes the player's tap.
inline engine::ObjectTemplate oneLinePopupTemplate() {
  return {"OneLinePopup", [](engine::SceneObject& r) {
            using namespace popup_layout;
            root(r, {0, 0}, {1, 0}, {0.5f, 0}, {0, 760});
            // Under everything of the popup, over the whole screen once it rests.
            auto& tap = node(r, "TapCatcher", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 1920});
            image(tap, ui::COLOR_CLEAR, true);
            auto& tapButton = tap.object().addComponent<ui::Button>();
            auto& card = node(r, "Card", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -20}, {960, 180});
            image(card, CARD, false);
            auto& icon =
                node(card.object(), "Icon", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {30, 0}, {120, 120});
            ui::Image& iconImage = image(icon, ui::COLOR_CLEAR, false);
            auto& text =
                node(card.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {75, 0}, {-210, -30});
            ui::Text& line = label(text, "", 44, INK, ui::TextAnchor::MiddleLeft);
            auto& arrow = node(r, "Arrow", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -220}, {90, 120});
            image(arrow, ACCENT, false);

            auto& kind = r.addComponent<PopupOneLine>();
            kind.oneLineComponent = line.handleAs<ui::Text>();
            kind.transparentScreenButton = tapButton.handleAs<ui::Button>();
            kind.imageIcon = iconImage.handleAs<ui::Image>();
            kind.arrowImage = arrow.object().handle();
          }};
}

// A message with one button ("Get Coins", "Okay"); a tap outside the card closes it.
inline engine::ObjectTemplate msgWithButtonPopupTemplate(PopupRest rest = PopupRest::Centre) {
  return {rest == PopupRest::Centre ? "MessagePopup" : "MessageSheetPopup",
          [rest](engine::SceneObject& r) {
            using namespace popup_layout;
            if (rest == PopupRest::Centre) {
              root(r, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, 520});
            } else {
              root(r, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {960, 560});
            }
            auto& bg = node(r, "Background", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                            {SCREEN_COVER, SCREEN_COVER});
            image(bg, ui::COLOR_CLEAR, true);
            auto& bgButton = bg.object().addComponent<ui::Button>();
            // The sheet keeps a margin above the screen's bottom edge.
            auto& card = node(r, "Card", {0, 0}, {1, 1}, {0.5f, 0.5f},
                              {0, rest == PopupRest::Bottom ? 30.0f : 0.0f},
                              {0, rest == PopupRest::Bottom ? -60.0f : 0.0f});
            image(card, CARD, true);
            auto& text = node(card.object(), "Message", {0, 0.4f}, {1, 1}, {0.5f, 0.5f}, {0, -20},
                              {-80, -40});
            ui::Text& message = label(text, "", 46, INK);
            ui::Text* caption = nullptr;
            ui::Button& ok = button(card.object(), "Button", {0.5f, 0}, {0.5f, 0}, {0, 50},
                                    {420, 130}, "", &caption);

            auto& kind = r.addComponent<PopupMsgWithButton>();
            kind.oneLineComponent = message.handleAs<ui::Text>();
            kind.button = ok.handleAs<ui::Button>();
            kind.buttonText = caption->handleAs<ui::Text>();
            kind.bg_button = bgButton.handleAs<ui::Button>();
          }};
}

// The shared-experience card: picture on top, title and description below, a close button in
// the corner. Its height comes from the factory.
inline engine::ObjectTemplate infoSharedExpPopupTemplate() {
  return {
      "InfoSharedExpPopup", [](engine::SceneObject& r) {
        using namespace popup_layout;
        root(r, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {920, 461});
        image(*r.getComponent<ui::RectTransform>(), CARD, true);
        auto& pic = node(r, "Image", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {160, 160});
        ui::Image& picture = image(pic, {1, 1, 1, 1}, false);  // the picture as drawn
        auto& title = node(r, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -200}, {-80, 110});
        ui::Text& titleText = label(title, "", 46, ACCENT);
        auto& desc = node(r, "Description", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -160}, {-80, -340});
        ui::Text& descText = label(desc, "", 38, DIM_INK);
        auto& close = node(r, "Close", {1, 1}, {1, 1}, {1, 1}, {-16, -16}, {96, 96});
        image(close, DIM_INK, true).setSprite(iconSprite("shape_close"));
        auto& closeButton = close.object().addComponent<ui::Button>();

        auto& kind = r.addComponent<PopupInfoSharedExp>();
        kind.image = picture.handleAs<ui::Image>();
        kind.titleComponent = titleText.handleAs<ui::Text>();
        kind.descriptionComponent = descText.handleAs<ui::Text>();
        kind.closeButtonComponent = closeButton.handleAs<ui::Button>();
      }};
}

// The greeting card: picture at the left, texts at the right, the button along the bottom.
// Its height (361) comes from the factory, so everything hangs from the card's edges.
inline engine::ObjectTemplate greetingsPopupTemplate() {
  return {
      "GreetingsPopup", [](engine::SceneObject& r) {
        using namespace popup_layout;
        root(r, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {960, 361});
        image(*r.getComponent<ui::RectTransform>(), CARD, true);
        auto& pic = node(r, "Image", {0, 1}, {0, 1}, {0, 1}, {30, -30}, {150, 150});
        ui::Image& picture = image(pic, {1, 1, 1, 1}, false);  // the picture as drawn
        auto text = [&](const char* name, float top, float height, float size,
                        const ui::Color& color) -> ui::Text& {
          auto& rt = node(r, name, {0, 1}, {1, 1}, {0.5f, 1}, {95, top}, {-250, height});
          return label(rt, "", size, color, ui::TextAnchor::MiddleLeft);
        };
        ui::Text& title = text("Title", -24, 56, 42, ACCENT);
        ui::Text& description = text("Description", -80, 48, 34, INK);
        ui::Text& small = text("SmallText", -128, 36, 28, DIM_INK);
        ui::Text& prize = text("Prize", -164, 44, 34, ACCENT);
        ui::Text* caption = nullptr;
        ui::Button& b = button(r, "Button", {0.5f, 0}, {0.5f, 0}, {0, 56}, {380, 92}, "", &caption);
        auto& noteRt = node(r, "Note", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-60, 40});
        ui::Text& note = label(noteRt, "", 26, DIM_INK);

        auto& kind = r.addComponent<PopupGreetings>();
        kind.greetingTitleComponent = title.handleAs<ui::Text>();
        kind.greetingDescriptionComponent = description.handleAs<ui::Text>();
        kind.imageComponent = picture.handleAs<ui::Image>();
        kind.smallTextComponent = small.handleAs<ui::Text>();
        kind.prizeTextComponent = prize.handleAs<ui::Text>();
        kind.buttonComponent = b.handleAs<ui::Button>();
        kind.buttonTextComponent = caption->handleAs<ui::Text>();
        kind.noteTextComponent = note.handleAs<ui::Text>();
      }};
}

// Registers the templates by path (idempotent).
inline void registerPopupTemplates() {
  engine::Resources::addTemplate(ONE_LINE_POPUP_PATH, oneLinePopupTemplate());
  engine::Resources::addTemplate(MESSAGE_POPUP_PATH, msgWithButtonPopupTemplate(PopupRest::Centre));
  engine::Resources::addTemplate(MESSAGE_SHEET_POPUP_PATH,
                                 msgWithButtonPopupTemplate(PopupRest::Bottom));
  engine::Resources::addTemplate(INFO_SHARED_EXP_POPUP_PATH, infoSharedExpPopupTemplate());
  engine::Resources::addTemplate(GREETINGS_POPUP_PATH, greetingsPopupTemplate());
}

}  // namespace glimora::content
