// The popup gallery: a screen with one button per popup kind and a snapping strip, for trying
// the interface by hand on the desktop and for the interface's scenario. Opening a popup goes
// through the same factories the game uses, with the game's templates.
//
// Kept in a header so the content folder's build needs no new source directory.
#pragma once

#include <string>

#include "content/ui/PopupTemplates.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/ScrollSnap.h"
#include "shell/Popup.h"

namespace glimora::content {

inline constexpr int POPUP_GALLERY_SCENE_INDEX = 101;
inline constexpr const char* POPUP_GALLERY_SCENE_NAME = "PopupGallery";

namespace gallery {

using engine::Vec2;
using Dir = Popup::PopupSlideInDirection;

inline ui::Button& openButton(engine::SceneObject& row, const std::string& name,
                              const std::string& caption) {
  auto& rt = popup_layout::node(row, name, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {240, 140});
  popup_layout::image(rt, popup_layout::ACCENT, true);
  auto& label =
      popup_layout::node(rt.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  popup_layout::label(label, caption, 34, {0.16f, 0.1f, 0.02f, 1.0f});
  return rt.object().addComponent<ui::Button>();
}

inline void build(engine::Scene& scene) {
  using namespace popup_layout;
  // Laid out for a phone of 1080 x 1920 and scaled to the screen's width, so the row of
  // buttons stays on a smaller screen.
  auto& canvasComponent = scene.createObject("Canvas").addComponent<ui::Canvas>();
  canvasComponent.setReferenceResolution({1080, 1920}, 0.0f);
  ui::RectTransform& canvas = *canvasComponent.rectTransform();
  engine::Handle<ui::RectTransform> canvasHandle = canvas.handleAs<ui::RectTransform>();

  auto& title = node(canvas.object(), "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -80}, {-80, 120});
  label(title, "Popups", 64, ACCENT);

  auto& row = node(canvas.object(), "Buttons", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 500},
                   {1040, 160});
  auto& rowLayout = row.object().addComponent<ui::LayoutGroup>();
  rowLayout.spacing = 20;
  rowLayout.paddingLeft = 10;
  openButton(row.object(), "OpenHint", "Hint").addListener([canvasHandle] {
    if (!canvasHandle) return;
    Popup::CreateOneLinePopup(oneLinePopupTemplate(), *canvasHandle, "Tap to light", true, nullptr,
                              Dir::Bottom, nullptr)
        ->Show();
  });
  openButton(row.object(), "OpenMessage", "Message").addListener([canvasHandle] {
    if (!canvasHandle) return;
    Popup::CreateMsgWithButtonPopup(msgWithButtonPopupTemplate(), *canvasHandle,
                                    "Not enough coins for this firework", "Get Coins",
                                    Dir::BottomMiddle, nullptr)
        ->Show();
  });
  openButton(row.object(), "OpenInfo", "Info").addListener([canvasHandle] {
    if (!canvasHandle) return;
    auto* info = Popup::CreateInfoSharedExpPopup(
        infoSharedExpPopupTemplate(), *canvasHandle, "Shared fireworks\nexperience",
        "Enjoy eachother\u2019s rockets shots on\nyour phone", nullptr, Dir::BottomMiddle, nullptr,
        461);
    // Its close button hides it, as the game's hub does.
    info->closeButtonComponent->addListener([] {
      if (auto* rect = Popup::popupInstanceRect.get()) {
        if (auto* p = rect->getComponent<Popup>()) p->Hide();
      }
    });
    info->Show();
  });
  openButton(row.object(), "OpenGreeting", "Greeting").addListener([canvasHandle] {
    if (!canvasHandle) return;
    Popup::CreateGreetingsPopup(
        greetingsPopupTemplate(), *canvasHandle, "Launching\nAR Fireworks",
        "Phooljhadi & Bomb\nUnlocked", nullptr, "",
        "<size=16>You won</size> <size=24><color=#fcd517></color> coins</size>", "Claim", " ",
        Dir::BottomMiddle, nullptr)
        ->Show();
  });

  // A strip of six tiles that snaps one into the centre; the label names it.
  auto& strip =
      node(canvas.object(), "Strip", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -300}, {0, 260});
  image(strip, CARD, true);
  strip.object().addComponent<ui::RectMask2D>();
  auto& scroll = strip.object().addComponent<ui::ScrollRect>();
  scroll.setVertical(false);
  scroll.setMovementType(ui::ScrollRect::MovementType::Unrestricted);
  auto& content =
      node(strip.object(), "Row", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {10, 240});
  auto& contentLayout = content.object().addComponent<ui::LayoutGroup>();
  contentLayout.spacing = 40;
  contentLayout.fitContent = true;
  scroll.setContent(&content);
  for (int i = 0; i < 6; ++i) {
    auto& tile = node(content.object(), "Tile" + std::to_string(i), {0, 0.5f}, {0, 0.5f},
                      {0.5f, 0.5f}, {0, 0}, {200, 200});
    image(tile, i % 2 ? ACCENT : DIM_INK, true);
  }
  auto& selected =
      node(canvas.object(), "Selected", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -520}, {-80, 80});
  auto selectedText = label(selected, "", 44, INK).handleAs<ui::Text>();
  auto& snap = ui::ScrollSnap::getOrAdd(strip.object());
  snap.onMoveEnded.subscribe([selectedText](int index) {
    if (ui::Text* t = selectedText.get()) t->setText("Tile " + std::to_string(index));
  });
  snap.moveTo({ui::ScrollSnap::IndexType::PositionIndex, 0, true, 0.0f});
}

}  // namespace gallery

// Registers the gallery scene (index 101, "PopupGallery").
inline void registerPopupGalleryScene() {
  engine::SceneRegistry::add(POPUP_GALLERY_SCENE_INDEX, POPUP_GALLERY_SCENE_NAME, gallery::build);
}

}  // namespace glimora::content
