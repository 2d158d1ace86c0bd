/*
 * Builds the whole game screen in code and ties it to its UiController. buildDussehraScreen
 * creates the controller first, then lays out a main canvas and an overlay canvas, handing the
 * controller a handle to each part it must later show, hide or fill. The sky-shot catalogue
 * reaches it as a bundle of functions from skyShotCatalog, and the game's side is plugged in
 * afterwards as hooks, by connectGameController for the real controller or by GalleryGame for the
 * gallery. Button and hook callbacks hold handles and look them up on each call, so one that
 * outlives its target does nothing.
 */
#include "content/ui/DussehraScreen.h"

#include <memory>
#include <string>

#include "backend/RemoteConfigRepo.h"
#include "carousel/FireworkItemScript.h"
#include "content/ui/Catalog.h"
#include "content/ui/EconomyPopupTemplates.h"
#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "content/ui/ProfileStrip.h"
#include "content/ui/VideoTemplates.h"
#include "dussehra/MessagePrefabInfo.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Resources.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AnimationClip.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "play/GameController.h"

namespace glimora::content {
namespace {

using engine::SceneObject;
using engine::Vec2;
using namespace popup_layout;

const ui::Color PANEL{0.08f, 0.05f, 0.16f, 0.82f};
const ui::Color DIM{0.02f, 0.01f, 0.05f, 0.78f};
const ui::Color SAFFRON{0.98f, 0.55f, 0.12f, 1.0f};
const ui::Color BUTTON_INK{0.16f, 0.1f, 0.02f, 1.0f};
const ui::Color BUBBLE{0.16f, 0.12f, 0.3f, 0.92f};

constexpr float PAGER_HEIGHT = 190.0f;
constexpr float PAGER_ITEM_WIDTH = 200.0f;
constexpr float TYPE_BAR_HEIGHT = 150.0f;
constexpr float FOOTER_HEIGHT = 120.0f;
// The 70 is the band above the pager that holds the sky shot's name. The sum is 410, and with the
// footer below it the bars reach 530 units up the canvas, the base for much of the placing further
// down.
constexpr float BOTTOM_PANEL_HEIGHT = PAGER_HEIGHT + 70.0f + TYPE_BAR_HEIGHT;
constexpr float MESSAGE_HEIGHT = 120.0f;
// The second row from the top: the player's card, the effigy's day counter, the badge.
constexpr float PROFILE_ROW_TOP = 190.0f;
// The guide line under it, between the recording mark and the badge.
constexpr float GUIDE_TOP = 320.0f;

// Anchored to both corners of the parent with no extra size, so it follows the parent's rectangle
// whatever that is.
ui::RectTransform& fill(SceneObject& parent, const std::string& name) {
  return node(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

// A card with a centred text, for the panels the scene switches on and off.
ui::RectTransform& card(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 position,
                        Vec2 size, const std::string& text, float textSize) {
  auto& rt = node(parent, name, anchor, anchor, {0.5f, 0.5f}, position, size);
  image(rt, PANEL, false);
  // With stretched anchors the size is a difference from the parent: a card of 820 x 110 leaves
  // 760 x 70 for its text.
  auto& body = node(rt.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-60, -40});
  label(body, text, textSize, INK);
  return rt;
}

ui::Button& captioned(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 pivot,
                      Vec2 position, Vec2 size, const std::string& text, float textSize,
                      const ui::Color& color = ACCENT) {
  // button() hands back its caption through this pointer, which is needed because the font size is
  // set separately. Both the image and the caption are checked, so a button without one merely
  // keeps its look.
  ui::Text* caption = nullptr;
  ui::Button& b = button(parent, name, anchor, pivot, position, size, text, &caption);
  if (auto* img = b.object().getComponent<ui::Image>()) img->setColor(color);
  if (caption) caption->setFontSize(textSize);
  return b;
}

// A type button with the selection dot under its caption.
SceneObject& typeButton(SceneObject& bar, const std::string& name, float x, const std::string& text,
                        std::function<void(UiController&)> action, UiController& screen) {
  // `x` counts from the middle of the bar. The button sits 8 units above centre to leave room for
  // the dot: in the 150-high bar it covers 28 to 138, and the 22-unit dot hangs from 22 down to 0,
  // exactly the bar's bottom edge. A taller button or dot would spill out.
  ui::Button& b = captioned(bar, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 8}, {240, 110}, text, 34);
  auto& dot = node(b.object(), "Dot", {0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0, -6}, {22, 22});
  image(dot, SAFFRON, false);
  // The builder keeps no handle to the dot, so the tag is its only mark besides its name and
  // place. It starts hidden.
  dot.object().setTag(UiController::DOT_TAG);
  dot.object().setActive(false);
  auto handle = screen.handleAs<UiController>();
  // `action` is stored in the listener, since this function's parameters are gone by the time
  // anyone taps.
  b.addListener([handle, action] {
    if (UiController* s = handle.get()) action(*s);
  });
  return b.object();
}

// A greeting-template button: child 0 its text, child 1 its price, then the coin icon.
engine::ObjectTemplate messageTemplate() {
  return {"MessageTemplate", [](SceneObject& r) {
            // Three side by side fill a portrait screen's width; a longer greeting wraps.
            root(r, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {330, 92});
            image(*r.getComponent<ui::RectTransform>(), BUBBLE, true);
            r.addComponent<ui::Button>();
            // The three parts share the 330 units without overlapping: the text runs from 12 to
            // 218, the price from 220 to 276 and the coin from 278 to 318. Widening one means
            // narrowing another.
            auto& text = node(r, "Message", {0, 0}, {1, 1}, {0, 0.5f}, {12, 0}, {-124, -8});
            label(text, "", 30, INK, ui::TextAnchor::MiddleLeft).setRichText(false);
            auto& price = node(r, "Price", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-54, 0}, {56, 60});
            label(price, "", 30, ACCENT, ui::TextAnchor::MiddleRight).setRichText(false);
            auto& coin = node(r, "Coin", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-12, 0}, {40, 40});
            image(coin, {1, 1, 1, 1}, false).setSprite(iconSprite("shape_coin"));
            r.addComponent<MessagePrefabInfo>();
          }};
}

// A received greeting: child 0's child 0 the sender's picture, child 1 the name, child 2 the
// message. Names and messages from other players are plain text.
engine::ObjectTemplate receivedMessageTemplate() {
  return {
      "ReceivedMessage", [](SceneObject& r) {
        root(r, {0, 1}, {0, 1}, {0, 1}, {600, MESSAGE_HEIGHT});
        image(*r.getComponent<ui::RectTransform>(), BUBBLE, false);
        // The frame ends at 98 and the texts start at 112. The picture inside is 8 units smaller
        // each way, which leaves a saffron border of 4.
        auto& frame = node(r, "PictureFrame", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {14, 0}, {84, 84});
        image(frame, SAFFRON, false);
        auto& picture =
            node(frame.object(), "Picture", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-8, -8});
        // The sender's picture replaces the placeholder when it arrives.
        image(picture, {0.55f, 0.5f, 0.75f, 1.0f}, false).setSprite(iconSprite("shape_person"));
        auto& name = node(r, "Name", {0, 1}, {1, 1}, {0, 1}, {112, -8}, {-126, 40});
        label(name, "", 28, ACCENT, ui::TextAnchor::MiddleLeft).setRichText(false);
        // Takes the height from 10 to 72 above the card's bottom, where the name's line begins, so
        // the two texts meet but do not overlap in the 120-unit card.
        auto& message = node(r, "Message", {0, 0}, {1, 0}, {0, 0}, {112, 10}, {-126, 62});
        label(message, "", 32, INK, ui::TextAnchor::MiddleLeft).setRichText(false);
      }};
}

// The clip works on two objects: the empty path means the object that carries the animation, which
// is scaled, and "Coin" is its child, which rises. Renaming that child in buildDussehraScreen
// would leave the rise without a target.
std::shared_ptr<fx::AnimationClip> coinPop() {
  auto clip = std::make_shared<fx::AnimationClip>("CoinPop");
  for (const char* axis : {"localScale.x", "localScale.y"}) {
    // Grows to 1.2 in 0.2 seconds, settles at full size, holds until 1.0 and shrinks to nothing at
    // 1.2. Both axes use the same keys to keep the coin's proportions.
    clip->setCurve("", axis,
                   fx::AnimationCurve(
                       {{0.0f, 0.0f}, {0.2f, 1.2f}, {0.35f, 1.0f}, {1.0f, 1.0f}, {1.2f, 0.0f}}));
  }
  // The coin rises within its parent, which the screen places.
  clip->setCurve("Coin", "localPosition.y", fx::AnimationCurve::linear(0.0f, 0.0f, 1.2f, 160.0f));
  return clip;
}

// The tutorial: a dimmed overlay that a tap advances; its two pages are children 0 and 1.
ui::Image& tutorial(SceneObject& canvas, UiController& screen) {
  // The pages must stay the first two children of this object and in this order. Tapping goes
  // through the same OnTutorialClicked that the "?" button and the first start call, so opening
  // and advancing are one path in the controller.
  auto& rt = fill(canvas, "tutorialView");
  ui::Image& overlay = image(rt, DIM, true);
  auto handle = screen.handleAs<UiController>();
  rt.object().addComponent<ui::Button>().addListener([handle] {
    if (UiController* s = handle.get()) s->OnTutorialClicked();
  });
  struct Page {
    const char* name;
    const char* title;
    const char* body;
    float arrowY;
  };
  // The arrow heights come from the bars of the main canvas. The first is 120 + 190 + 20 = 330,
  // within the pager's band of 270 to 460; the second is 410 + 120 + 150 = 680, just above the
  // greeting row, which ends at 650.
  const Page pages[] = {
      {"Page0", "Launch sky shots",
       "Pick a family below, swipe the strip to choose a sky shot,\nthen tap the sky to launch it.",
       FOOTER_HEIGHT + PAGER_HEIGHT + 20},
      {"Page1", "Greet everyone near you",
       "Tap a greeting to send it to the players around you.\nEach greeting costs a few coins.",
       BOTTOM_PANEL_HEIGHT + FOOTER_HEIGHT + 150},
  };
  for (const Page& p : pages) {
    auto& page = fill(rt.object(), p.name);
    auto& box =
        node(page.object(), "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 160}, {940, 460});
    // Unlike the overlay, the card does not take taps itself, so a tap on it still counts as one
    // on the overlay.
    image(box, CARD, false);
    auto& title = node(box.object(), "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -30}, {-60, 90});
    label(title, p.title, 58, ACCENT);
    auto& body = node(box.object(), "Body", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -30}, {-80, -170});
    label(body, p.body, 38, INK);
    auto& hint = node(box.object(), "TapHint", {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {0, 50});
    label(hint, "Tap anywhere to continue", 30, DIM_INK);
    auto& arrow =
        node(page.object(), "Arrow", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, p.arrowY}, {70, 110});
    image(arrow, ACCENT, false);
    page.object().setActive(false);
  }
  rt.object().setActive(false);
  return overlay;
}

// Starts the screen once the scene is up: the screen after the guide, and the tutorial for a
// player who has not finished it.
class DussehraScreenStart : public engine::Component {
 public:
  // Filled in by buildDussehraScreen right after the component is added; while it is empty, the
  // first run does nothing.
  engine::Handle<UiController> screen;

 protected:
  void onFirstRun() override {
    UiController* s = screen.get();
    if (!s) return;
    s->init_After_Guide();
    // A player with no stored value reads as 0 and gets the tutorial. The check comes after
    // init_After_Guide, so the tutorial opens on a screen that is already set up.
    if (engine::Prefs::getInt(UiController::PREF_TUTORIAL_SEEN, 0) < 2) s->OnTutorialClicked();
  }
};

// The gallery's stand-in for the game controller. As the home screen does before a game
// scene opens, it first fetches the remote configuration; the screen opens once that is
// active. The effigy counts as found as soon as it is asked for.
class GalleryGame : public engine::Component {
 protected:
  void onCreated() override {
    // Whichever way the screen asks for the effigy, it is found at once.
    for (const char* request : {"show_ravana", "place_default_ravan"}) {
      // Listening starts before the screen exists, as the screen is only built in open(). A
      // request that comes earlier finds `loading_` empty and passes without effect.
      listen<std::string>(request, [this](const std::string&) { found(); });
    }
  }
  void onFirstRun() override {
    // The configuration may arrive after the scene has been closed, so the callback carries a
    // handle instead of `this`.
    auto self = handleAs<GalleryGame>();
    RemoteConfigRepo::runStartUpSequence([self] {
      if (GalleryGame* g = self.get()) g->open();
    });
  }

 private:
  void open();
  // Can be called any number of times: events and hooks both lead here, and hiding a hidden panel
  // changes nothing.
  void found() {
    if (SceneObject* panel = loading_.get()) panel->setActive(false);
  }
  engine::Handle<SceneObject> loading_;
};

}  // namespace

DussehraScreenCatalog skyShotCatalog() {
  // Comes first so that the icon and clip paths used by the panel and the pager items are
  // registered. It may be repeated, because registering is idempotent.
  registerCatalogAssets();
  DussehraScreenCatalog out;
  out.prefabFireworkItem = fireworkItemTemplate();
  out.buildPanel = [](engine::Scene&, SceneObject& parent) -> SceneObject& {
    // The parent must carry a RectTransform, as the pointer is used without a check.
    // buildDussehraScreen passes the overlay canvas's own object, which has one.
    auto* canvas = parent.getComponent<ui::RectTransform>();
    return buildFireworkCatalog(*canvas).object();
  };
  // `true` includes inactive objects in the search. The panel is inactive until it is shown, and
  // the call that fills it has to find the script even then.
  auto script = [](SceneObject& obj) {
    return obj.getComponentInChildren<FireworkCatalogScript>(true);
  };
  auto tile = [](SceneObject& obj) { return obj.getComponentInChildren<FireworkItemScript>(true); };
  out.calls.updateUi = [script](SceneObject& panel, FireworkType type) {
    if (auto* s = script(panel)) s->updateUi(type);
  };
  out.calls.updateUiForFireshow = [script](SceneObject& panel) {
    if (auto* s = script(panel)) s->updateUiForFireshow();
  };
  out.calls.Hide = [script](SceneObject& panel) {
    if (auto* s = script(panel)) s->Hide();
  };
  out.calls.UpdateUi = [tile](SceneObject& item, const std::string& iconPath, int position,
                              std::function<void(int)> onTapped) {
    auto* t = tile(item);
    if (!t) return;
    t->UpdateUi(iconPath, position);
    // Assigning replaces the earlier callback, so updating an item again with a new position does
    // not leave it reporting two taps.
    t->itemClickEvent = [onTapped](std::int32_t p) { onTapped(p); };
  };
  out.calls.setHighlight = [tile](SceneObject& item, bool shown) {
    auto* t = tile(item);
    if (ui::Image* bg = t ? t->bgImage.get() : nullptr) bg->object().setActive(shown);
  };
  out.calls.iconAlpha = [tile](SceneObject& item) {
    auto* t = tile(item);
    ui::Image* icon = t ? t->image.get() : nullptr;
    // Without a tile or an icon the answer is 1, fully opaque, so a caller that fades from the
    // current value still has a usable start.
    return icon ? icon->alpha() : 1.0f;
  };
  out.calls.setIconAlpha = [tile](SceneObject& item, float alpha) {
    auto* t = tile(item);
    if (ui::Image* icon = t ? t->image.get() : nullptr) icon->setAlpha(alpha);
  };
  return out;
}

// Connects the two in both directions: the screen's hooks call the game, and the game's
// requestRavana calls the screen. Neither owns the other, so each side is reached through a handle
// and either may be destroyed first.
void connectGameController(UiController& ui, GameController& game) {
  auto controller = game.handleAs<GameController>();
  auto screen = ui.handleAs<UiController>();
  ui.gameController.gameScreenLoaded = [controller] {
    if (GameController* g = controller.get()) g->gameScreenLoaded();
  };
  ui.gameController.stopGeoFireRavanQuery = [controller] {
    // This hook sets a flag where the others call a method; nothing here clears it again.
    if (GameController* g = controller.get()) g->stopGeoFireRavanQuery = true;
  };
  ui.gameController.playSoundCoin = [controller] {
    if (GameController* g = controller.get()) g->playSoundCoin();
  };
  ui.gameController.showRavana_From_PP = [controller](double lat, double lng) {
    // The screen passes plain numbers, so the position type is put together here. Its other
    // fields, if it has any, keep their defaults.
    location::GeoPosition saved;
    saved.latitude = lat;
    saved.longitude = lng;
    if (GameController* g = controller.get()) g->showRavana_From_PP(saved);
  };
  ui.gameController.Place_Default_Ravan = [controller] {
    if (GameController* g = controller.get()) g->Place_Default_Ravan();
  };
  game.requestRavana = [screen] {
    if (UiController* s = screen.get()) s->OnAddRavanaClicked();
  };
}

UiController& buildDussehraScreen(engine::Scene& scene, const DussehraScreenCatalog& catalog) {
  // Both greeting templates are registered by path and also given to the controller directly
  // further down, so a change in the builder functions reaches both ways of creating them.
  engine::Resources::addTemplate(MESSAGE_TEMPLATE_PATH, messageTemplate());
  engine::Resources::addTemplate(RECEIVED_MESSAGE_PATH, receivedMessageTemplate());

  auto& controllerObj = scene.createObject("UiController");
  UiController& ui = controllerObj.addComponent<UiController>();
  auto self = ui.handleAs<UiController>();
  // Turns a UiController method without arguments into a button listener that first checks that
  // the controller still exists. Methods that take an argument need a lambda of their own, as the
  // invite button shows.
  auto bind = [self](void (UiController::*fn)()) {
    return [self, fn] {
      if (UiController* s = self.get()) (s->*fn)();
    };
  };

  auto& canvasComponent = scene.createObject(DUSSEHRA_CANVAS).addComponent<ui::Canvas>();
  // Every position and size below is in units of this 1080 x 1920 portrait canvas. The other
  // canvases get the same setting so that their numbers line up with these.
  canvasComponent.setReferenceResolution({1080, 1920}, 0.0f);
  ui::RectTransform& canvas = *canvasComponent.rectTransform();
  SceneObject& c = canvas.object();
  ui.mainCanvas = canvas.handleAs<ui::RectTransform>();
  ui.p_RecordingHelpPopup = msgWithButtonPopupTemplate(PopupRest::Bottom);
  ui.p_PurchaseCoin = purchaseCoinsPopupTemplate();

  // --- Top: day sticker, celebration counter, coins and help ---
  auto& sticker =
      node(c, "top_event_day_counter_Sticker", {0, 1}, {0, 1}, {0, 1}, {24, -24}, {250, 130});
  image(sticker, SAFFRON, false);
  auto& stickerText = fill(sticker.object(), "Text");
  label(stickerText, "Dussehra\nLive", 38, BUTTON_INK);
  ui.top_event_day_counter_Sticker = sticker.object().handle();

  auto& counter = node(c, "counterUI", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -24}, {480, 150});
  image(counter, PANEL, false);
  auto& counterTitle =
      node(counter.object(), "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 44});
  label(counterTitle, "Celebrating together", 30, DIM_INK);
  auto& counterRow = node(counter.object(), "Row", {0, 0}, {1, 0}, {0.5f, 0}, {0, 14}, {-20, 80});
  // The count takes the left 60% of the row and is aligned right, the goal takes the rest and is
  // aligned left, so the two numbers stand side by side however many digits the count has.
  auto& counterValue = node(counterRow.object(), "lbl_Guinness_Counter", {0, 0}, {0.6f, 1},
                            {0.5f, 0.5f}, {0, 0}, {0, 0});
  ui.lbl_Guinness_Counter =
      label(counterValue, "", 56, ACCENT, ui::TextAnchor::MiddleRight).handleAs<ui::Text>();
  auto& counterGoal =
      node(counterRow.object(), "Goal", {0.6f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label(counterGoal, "10000", 40, INK, ui::TextAnchor::MiddleLeft);
  ui.counterUI = counter.object().handle();

  captioned(c, "BT_FreeCoins", {1, 1}, {1, 1}, {-24, -24}, {250, 80}, "Free coins", 32)
      .addListener(bind(&UiController::OpenPurchaseCoinsPopup));
  captioned(c, "BT_Tutorial", {1, 1}, {1, 1}, {-24, -120}, {80, 80}, "?", 44, INK)
      .addListener(bind(&UiController::OnTutorialClicked));

  // --- Below them: the player's card and the festival badge (the day counter sits between) ---
  ProfileStripLayout strip;
  strip.cardOffset = {24, -PROFILE_ROW_TOP};
  strip.cardSize = {460, 112};
  // Continues the column on the right: the coins button ends at 104 and the help button covers 120
  // to 200, so 216 keeps the same gap of 16.
  strip.badgeOffset = {-24, -216};
  strip.badgeSize = 150;
  addProfileStrip(c, strip);

  // --- The guide line and the hints over the game view ---
  auto& guide = node(c, "Panel_Guide", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -GUIDE_TOP}, {640, 50});
  label(guide, "Look around to find Ravana", 36, INK);
  guide.object().setActive(false);
  ui.Panel_Guide = guide.object().handle();
  // This hint and the launch hint below share the same spot, so only one of them can be readable
  // at a time.
  auto& fireHint = card(c, "fireworkHelperView", {0.5f, 0.5f}, {0, 170}, {820, 110},
                        "Tap anywhere on the sky to start the fire show", 40);
  fireHint.object().setActive(false);
  ui.fireworkHelperView = fireHint.object().handle();
  auto& launchHint = card(c, "fireworkLaunchHelperView", {0.5f, 0.5f}, {0, 170}, {820, 110},
                          "Tap on the sky to launch your sky shot", 40);
  launchHint.object().setActive(false);
  ui.fireworkLaunchHelperView = launchHint.object().handle();

  // --- Chat: received greetings on the left, the templates above the bottom bar ---
  const float chatBottom = FOOTER_HEIGHT + BOTTOM_PANEL_HEIGHT;
  // Starts at 530 + 130 = 660, ten units above the greeting row, which covers 540 to 650.
  auto& chat = node(c, "Panel_Chat", {0, 0}, {0, 0}, {0, 0}, {24, chatBottom + 130}, {640, 250});
  auto& list =
      node(chat.object(), "received_message_parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto& scroll = list.object().addComponent<ui::ScrollRect>();
  scroll.setHorizontal(false);
  auto& viewport = fill(list.object(), "Viewport");
  viewport.object().addComponent<ui::RectMask2D>();
  // Clear: an empty chat does not darken the view; it still takes the drags that scroll it.
  image(viewport, {0, 0, 0, 0.0f}, true);
  auto& content = node(viewport.object(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 10});
  auto& column = content.object().addComponent<ui::LayoutGroup>();
  column.axis = ui::Axis::Vertical;
  column.spacing = 10.0f;
  column.paddingTop = column.paddingBottom = 10.0f;
  // The controller moves the content 78 units left as each message comes in.
  column.paddingLeft = 10.0f - UiController::RECEIVED_MESSAGE_X;
  column.childAlignment = ui::LayoutGroup::Align::Start;
  // The content grows with its greetings. One takes 140 units and two take 270, so with the view
  // 250 high there is something to scroll from the second on.
  column.fitContent = true;
  scroll.setContent(&content);
  scroll.setViewport(&viewport);
  ui.received_message_parent = scroll.handleAs<ui::ScrollRect>();
  ui.prefab_sent_message = receivedMessageTemplate();
  ui.Panel_Chat = chat.object().handle();

  auto& templates = node(c, "Panel_Message_Template_Chat", {0, 0}, {1, 0}, {0.5f, 0},
                         {0, chatBottom + 10}, {0, 110});
  image(templates, {0.05f, 0.03f, 0.12f, 0.45f}, true);
  templates.object().addComponent<ui::RectMask2D>();
  auto& templateScroll = templates.object().addComponent<ui::ScrollRect>();
  templateScroll.setVertical(false);
  // The width of 10 is only a start; the layout group fits the row to its greetings. Three of them
  // need 4 x 14 + 3 x 330 = 1046 units, just inside the 1080 of the canvas.
  auto& row = node(templates.object(), "content_message", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0},
                   {10, 100});
  auto& rowLayout = row.object().addComponent<ui::LayoutGroup>();
  rowLayout.spacing = 14.0f;
  rowLayout.paddingLeft = rowLayout.paddingRight = 14.0f;
  rowLayout.fitContent = true;
  templateScroll.setContent(&row);
  ui.content_message = row.object().handle();
  ui.prefab_Message = messageTemplate();
  ui.Panel_Message_Template_Chat = templates.object().handle();

  // --- Bottom: the sky-shot pager and the type buttons ---
  auto& bottom = node(c, "bottomPanelView", {0, 0}, {1, 0}, {0.5f, 0}, {0, FOOTER_HEIGHT},
                      {0, BOTTOM_PANEL_HEIGHT});
  image(bottom, PANEL, true);
  ui.bottomPanelView = bottom.object().handle();

  // Hangs from the top of the bottom panel and takes 260 of its 410 units, which leaves exactly
  // the 150 of the type buttons below. Hiding it leaves those buttons in place.
  auto& selection = node(bottom.object(), "fireworkSelectionView", {0, 1}, {1, 1}, {0.5f, 1},
                         {0, 0}, {0, PAGER_HEIGHT + 70});
  auto& name = node(selection.object(), "firworkName", {0, 1}, {1, 1}, {0.5f, 1}, {0, -6}, {0, 60});
  ui.firworkName = label(name, "", 40, ACCENT).handleAs<ui::Text>();
  auto& pagerRt = node(selection.object(), "FireworkPager", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0},
                       {0, PAGER_HEIGHT});
  // Invisible, but it takes the touches, so a swipe that starts between two items still moves the
  // strip.
  image(pagerRt, ui::COLOR_CLEAR, true);
  pagerRt.object().addComponent<ui::RectMask2D>();
  auto& pagerScroll = pagerRt.object().addComponent<ui::ScrollRect>();
  pagerScroll.setVertical(false);
  auto& pagerContent = node(pagerRt.object(), "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
  pagerScroll.setContent(&pagerContent);
  auto& pager = pagerRt.object().addComponent<ui::PagedScroller>();
  // One page is one item, not one screenful, so each step of the pager selects a single sky shot.
  // A little over five items fit across the canvas.
  pager.pageWidth = PAGER_ITEM_WIDTH;
  ui.horizontalScrollSnap = pager.handleAs<ui::PagedScroller>();
  // The selected item sits in the middle of the strip, under the marker.
  auto& marker = node(selection.object(), "SelectionMarker", {0.5f, 0}, {0.5f, 0}, {0.5f, 0},
                      {0, 0}, {PAGER_ITEM_WIDTH - 10, 8});
  image(marker, SAFFRON, false);
  ui.fireworkSelectionView = selection.object().handle();
  ui.prefabFireworkItem = catalog.prefabFireworkItem;
  ui.catalog = catalog.calls;

  auto& bar =
      node(bottom.object(), "TypeButtons", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, TYPE_BAR_HEIGHT});
  // The caption and object name say Find Ravana, while the handle and the method say single shot;
  // look for this button under both. The four buttons are 240 wide and 260 apart, covering -510 to
  // 510 around the centre.
  ui.singleShotView = typeButton(bar.object(), "BT_FindRavana", -390, "Find Ravana",
                                 &UiController::onSingleShotClicked, ui)
                          .handle();
  ui.multiShotView = typeButton(bar.object(), "BT_MultiShot", -130, "Multi Shot",
                                &UiController::onMultiShotClicked, ui)
                         .handle();
  typeButton(bar.object(), "BT_UsSpecial", 130, "USA Special", &UiController::onUsSpecialClicked,
             ui);
  SceneObject& fireShow = typeButton(bar.object(), "BT_FireShow", 390, "Fire Show",
                                     &UiController::onFireShowClicked, ui);
  // A child of the fire show button, centred near its top right corner. It has a button of its
  // own, so a tap on it opens the catalogue page for the show.
  captioned(fireShow, "BT_FireShowInfo", {1, 1}, {0.5f, 0.5f}, {-10, -10}, {56, 56}, "i", 34, INK)
      .addListener(bind(&UiController::OpenFireworksCatalogForFireShow));

  // --- Footer: invitations, sharing, the calendar, the switch to Diwali ---
  auto& footer = node(c, "Footer", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, FOOTER_HEIGHT});
  image(footer, {0.05f, 0.03f, 0.12f, 0.92f}, true);
  ui.Footer = footer.object().handle();
  // A separate panel that fills the footer, so its three buttons can be switched together without
  // touching the footer's background.
  auto& invite = node(footer.object(), "shareInviteFriendsFooterPanel", {0, 0}, {1, 1},
                      {0.5f, 0.5f}, {0, 0}, {0, 0});
  ui.shareInviteFriendsFooterPanel = invite.object().handle();
  captioned(invite.object(), "BT_InviteFriends", {0.5f, 0.5f}, {0.5f, 0.5f}, {-345, 0}, {320, 84},
            "Invite friends", 32)
      .addListener([self] {
        if (UiController* s = self.get()) s->onSharePosterImage(true);
      });
  captioned(invite.object(), "BT_ShareApp", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {320, 84}, "Share",
            32)
      .addListener(bind(&UiController::onShareAppGeneral));
  captioned(invite.object(), "BT_Calendar", {0.5f, 0.5f}, {0.5f, 0.5f}, {345, 0}, {320, 84},
            "Remind me", 32)
      .addListener(bind(&UiController::addEventToCalendar));
  auto& diwali =
      captioned(c, "BT_ARFireworks", {1, 0}, {1, 0},
                {-24, FOOTER_HEIGHT + BOTTOM_PANEL_HEIGHT + 140}, {230, 90}, "Diwali", 36, SAFFRON);
  // The button is complete but starts hidden; the handle stored below lets the controller show it.
  diwali.addListener(bind(&UiController::on_ARFireworks));
  diwali.object().setActive(false);
  ui.BT_ARFireworks = diwali.object().handle();

  // --- The record button, raised above the bottom bar ---
  recordingUnder(scene, addRecordingInterface(scene), canvas);
  // Laid out in the same canvas units as the screen, so it keeps its place on any screen size.
  if (SceneObject* recording = scene.find("RecordingCanvas")) {
    // Inside this block `canvas` is the recording canvas and hides the screen's own of the same
    // name.
    if (auto* canvas = recording->getComponent<ui::Canvas>()) {
      canvas->setReferenceResolution({1080, 1920}, 0.0f);
    }
  }
  // The search includes inactive objects. If there is no record button, BT_Record stays empty and
  // the rest of the screen is built as usual.
  if (auto* record = scene.findObjectOfType<VideoRecordButton>(true)) {
    if (auto* rt = record->getComponent<ui::RectTransform>()) {
      rt->setAnchoredPosition({-40, FOOTER_HEIGHT + BOTTOM_PANEL_HEIGHT + 260});
    }
    ui.BT_Record = record->object().handle();
  }
  // The recording mark at the left of the guide line, under the player's card.
  placeWaterMark(scene, {24, -GUIDE_TOP}, {180, 50});

  // --- Panels the effigy schedule switches ---
  auto& dayNotice = card(c, "Panel_DayNotice", {0.5f, 0.5f}, {0, 220}, {900, 300},
                         "The Dussehra celebration has not begun yet.\nCome back on the day to "
                         "watch Ravana burn!",
                         40);
  // The schedule panels, like the burn button after them, are all built hidden, so none shows
  // before the controller decides which one applies. The day notice and the closing card use the
  // same place because they are alternatives.
  dayNotice.object().setActive(false);
  ui.Panel_DayNotice = dayNotice.object().handle();
  auto& over = card(c, "Panel_FestivalOver", {0.5f, 0.5f}, {0, 220}, {900, 300},
                    "Dussehra is over \u2014 see you next year!", 44);
  over.object().setActive(false);
  ui.Panel_FestivalOver = over.object().handle();
  // Below the countdown, which the scene shows at the top of the view meanwhile.
  auto& finalBurst = card(c, "Panel_FinalRavanBrustScreen", {0.5f, 1}, {0, -665}, {900, 120},
                          "Watch Ravana burn!", 44);
  finalBurst.object().setActive(false);
  ui.Panel_FinalRavanBrustScreen = finalBurst.object().handle();
  auto& play = captioned(c, "BT_Play_RavanAnimation", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40},
                         {420, 120}, "Burn Ravana", 44, SAFFRON);
  play.object().setActive(false);
  ui.BT_Play_RavanAnimation = play.object().handle();

  // --- The coin animation of a sent greeting ---
  // It rises beside the chat, clear of the hints over the sky and of the record button.
  auto& coinAnim = node(c, "coinAnimation", {0, 0}, {0, 0}, {0.5f, 0.5f},
                        {760, FOOTER_HEIGHT + BOTTOM_PANEL_HEIGHT + 150}, {0, 0});
  auto& coin =
      node(coinAnim.object(), "Coin", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {180, 100});
  image(coin, ACCENT, false);
  auto& coinText = fill(coin.object(), "Label");
  label(coinText, "", 60, BUTTON_INK);
  auto& animation = coinAnim.object().addComponent<fx::Animation>();
  // Otherwise the coin could play as soon as the screen appears, with no greeting sent.
  animation.playAutomatically = false;
  animation.setClip(coinPop());
  // Zero scale hides the coin until the first play. The clip also begins and ends at zero, so it
  // is hidden again afterwards without being switched off.
  coinAnim.setLocalScale({0, 0, 1});
  ui.coinAnimation = animation.handleAs<fx::Animation>();

  // --- The catalogue and the tutorial, over everything else (the record button too) ---
  auto& overlayCanvas = scene.createObject(DUSSEHRA_OVERLAY_CANVAS).addComponent<ui::Canvas>();
  overlayCanvas.setReferenceResolution({1080, 1920}, 0.0f);
  // Above the main canvas. The same reference size matters here, since the tutorial's arrows are
  // placed by the heights of the main canvas's bars.
  overlayCanvas.setSortingOrder(1);
  ui::RectTransform& overlay = *overlayCanvas.rectTransform();
  // A catalogue bundle without a panel builder is allowed; fireworkCatalogView then stays empty.
  if (catalog.buildPanel) {
    SceneObject& panel = catalog.buildPanel(scene, overlay.object());
    panel.setActive(false);
    ui.fireworkCatalogView = panel.handle();
  }
  // Lies on the main canvas, not the overlay, so the tutorial and the catalogue can still appear
  // above it. Its background takes the taps meant for the screen below.
  auto& loading = fill(c, "Panel_Loading");
  image(loading, DIM, true);
  auto& loadingText =
      node(loading.object(), "Text", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 120});
  label(loadingText, "Finding Ravana near you\u2026", 48, INK);
  loading.object().setActive(false);
  ui.Panel_Loading = loading.object().handle();
  ui.tutorialView = tutorial(overlay.object(), ui).handleAs<ui::Image>();

  // Added last, when every handle above has been filled in, because its first run sets the
  // controller going on those parts.
  controllerObj.addComponent<DussehraScreenStart>().screen = self;
  return ui;
}

void GalleryGame::open() {
  // The flags are set from the fetched configuration before the screen is built, so that the build
  // and the controller's start come after them.
  RemoteConfigRepo::setFeatureFlags();
  UiController& ui = buildDussehraScreen(scene());
  // From here on found() has a panel to hide. It is the same object the controller shows while it
  // waits.
  loading_ = ui.Panel_Loading;
  auto self = handleAs<GalleryGame>();
  // The gallery has no real game, so both ways of placing the effigy simply report it as found.
  // Only these two hooks are set here.
  ui.gameController.Place_Default_Ravan = [self] {
    if (GalleryGame* g = self.get()) g->found();
  };
  ui.gameController.showRavana_From_PP = [self](double, double) {
    if (GalleryGame* g = self.get()) g->found();
  };
}

void registerDussehraScreenGallery() {
  engine::SceneRegistry::add(
      DUSSEHRA_SCREEN_GALLERY_INDEX, DUSSEHRA_SCREEN_GALLERY_NAME, [](engine::Scene& scene) {
        auto& sky = scene.createObject("SkyCanvas");
        // Keeps the night sky behind the screen's canvases, filling the space where the game view
        // would be.
        sky.addComponent<ui::Canvas>().setSortingOrder(-1);
        auto& bg = node(sky, "NightSky", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        image(bg, {0.04f, 0.05f, 0.14f, 1.0f}, false);
        // Opening the gallery scene creates just the sky and this object; the screen follows once
        // the configuration sequence has called back.
        scene.createObject("GalleryGame").addComponent<GalleryGame>();
      });
}

}  // namespace glimora::content
