/*
 * Builds the home scene and, for the two game scenes, a plain fallback screen wherever nothing
 * else is registered. The builder creates the app objects first, then one canvas with splash,
 * onboarding pager and loading panel, and a second canvas for popups. A single HomePage component
 * on the main canvas ties these together: the builder fills its fields with handles to the pager,
 * panel, button and sound, and the button listeners call back into it. Registration passes the
 * builders to the scene registry by index and name, and the fallbacks must be registered last
 * because they fill only empty indices.
 */
#include "content/HomeScene.h"

#include <string>

#include "content/ui/EconomyPopupTemplates.h"
#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "dussehra/PopupManager_Dussehra.h"
#include "economy/GlimoraFirebaseAnalytics.h"
#include "economy/GoogleAd_Controller_Glimora.h"
#include "platform/engine/Engine.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ClipSynth.h"
#include "platform/location/LocationProvider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/PagedScroller.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "shell/AppManager.h"
#include "shell/HomePage.h"
#include "util/NotificationUtil.h"
#include "util/PushCloudMessagingController.h"

namespace glimora::content {
namespace {

using engine::Vec2;
using namespace popup_layout;

const ui::Color NIGHT{0.05f, 0.03f, 0.12f, 1.0f};
const ui::Color VEIL{0.0f, 0.0f, 0.0f, 0.7f};

// A full-screen page with a headline and a line of text.
ui::RectTransform& page(engine::Scene& scene, const std::string& name, const std::string& title,
                        const std::string& text, const std::string& picture) {
  // The page starts without a parent; the caller must hand it to the pager. Its fixed 1080 x 1920
  // size equals the canvas's reference resolution, so one page fills one screen of the pager.
  auto& obj = scene.createObject(name);
  auto& rt = obj.addComponent<ui::RectTransform>();
  rt.setSizeDelta({1080, 1920});
  image(rt, NIGHT, false);
  // The anchors span the page's width, so the width given is a difference and not a size: -120
  // leaves 1080 - 120 = 960 units for the title.
  auto& head = node(obj, "Title", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 640}, {-120, 160});
  label(head, title, 72, ACCENT);
  auto& body = node(obj, "Text", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 440}, {-160, 240});
  label(body, text, 44, DIM_INK);
  // The page's picture, between the text and the buttons.
  auto& art = node(obj, "Artwork", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {440, 440});
  // The artwork has to stay the third child, after Title and Text, because buildHome picks it out
  // of the page by index 2.
  image(art, {1, 1, 1, 1}, false).setSprite(iconSprite(picture));
  return rt;
}

void buildHome(engine::Scene& scene) {
  scene.createObject("AppManager").addComponent<AppManager>();
  scene.createObject("Analytics").addComponent<GlimoraFirebaseAnalytics>();
  scene.createObject("Ads").addComponent<GoogleAd_Controller_Glimora>();
  scene.createObject("Notifications").addComponent<NotificationUtil>();
  scene.createObject("PushMessaging").addComponent<PushCloudMessagingController>();

  auto& canvasObj = scene.createObject("Canvas");
  canvasObj.addComponent<ui::Canvas>().setReferenceResolution({1080, 1920}, 1.0f);

  auto& splash = node(canvasObj, "Splash", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(splash, NIGHT, false);
  auto& splashTitle =
      node(splash.object(), "Title", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 200});
  label(splashTitle, "Glimora", 120, ACCENT);

  // The onboarding pager, hidden until the next-screen choice shows it.
  auto& pagerRt = node(canvasObj, "Onboarding", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(pagerRt, NIGHT, false);
  auto& viewport = node(pagerRt.object(), "Viewport", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Anchored and pivoted on the viewport's left edge at full height, so whatever width the strip
  // takes extends to the right, in line with the horizontal-only scrolling.
  auto& pages = node(viewport.object(), "Pages", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {10, 0});
  auto& scroll = pagerRt.object().addComponent<ui::ScrollRect>();
  scroll.setVertical(false);
  scroll.setViewport(&viewport);
  scroll.setContent(&pages);
  auto& pager = pagerRt.object().addComponent<ui::PagedScroller>();
  ui::RectTransform& welcome =
      page(scene, "Welcome", "Festival of lights",
           "Light crackers on your floor and share the sky with friends", "item_Phooljhadi");
  ui::RectTransform& camera = page(
      scene, "Camera", "Your room is the stage",
      "Glimora uses the camera to place fireworks in the room around you", "icon_detect_plane");
  ui::RectTransform& login =
      page(scene, "Login", "Join the celebration", "Sign in to keep your coins on every phone",
           "icon_shared_experience");
  // The order of these calls sets the screen numbers: Welcome is 0, Camera 1 and Login 2.
  pager.addChild(welcome.object());
  pager.addChild(camera.object());
  pager.addChild(login.object());

  auto& home = canvasObj.addComponent<HomePage>();
  // Returns an empty optional until the provider has a fix, so HomePage can tell "no position yet"
  // from a real reading of 0, 0.
  home.locationProviderSource = []() -> std::optional<HomePage::LocationReading> {
    if (!location::LocationProvider::hasFix()) return std::nullopt;
    return HomePage::LocationReading{location::LocationProvider::latitude(),
                                     location::LocationProvider::longitude()};
  };
  // Both fields refer to the same pager, so a move made through one is seen through the other.
  home.horizontalScrollSnap = pager.handleAs<ui::PagedScroller>();
  home.diwali_horizontalScrollSnap = pager.handleAs<ui::PagedScroller>();
  for (ui::RectTransform* p : {&welcome, &camera, &login}) {
    // Index 2 is the Artwork node made by page(); adding a child before it there would bind the
    // wrong element here.
    auto* art = p->object().transform().children()[2]->object().getComponent<ui::RectTransform>();
    home.onBoardingScreenBgs.push_back(
        {art->handleAs<ui::RectTransform>(), {380, 380}, 60.0f, 40.0f, 20.0f});
  }

  auto self = home.handleAs<HomePage>();
  auto pagerHandle = pager.handleAs<ui::PagedScroller>();
  // Adds a button to the pager's root instead of to a page, so it stays in place while the pages
  // scroll beneath it. The helper captures by reference because it is used only while the scene is
  // being built.
  auto wire = [&](const char* name, Vec2 position, const std::string& text, auto fn,
                  ui::Text** caption = nullptr) {
    ui::Button& b =
        button(pagerRt.object(), name, {0.5f, 0}, {0.5f, 0}, position, {440, 130}, text, caption);
    // The listener outlives this function, so it copies the handle and the action. The handle is
    // resolved at each press, and a press after HomePage is gone does nothing.
    b.addListener([self, fn] {
      if (HomePage* h = self.get()) fn(*h);
    });
    return &b;
  };
  wire("Skip", {-270, 60}, "Skip", [](HomePage& h) { h.onSkip_Onboarding(); });
  wire("Next", {270, 60}, "Next", [pagerHandle](HomePage& h) {
    ui::PagedScroller* p = pagerHandle.get();
    // The target is worked out at press time: on Welcome, page 0, it asks for page 1. If the pager
    // no longer exists it also falls back to 1.
    h.Diwali_GoToScreen(p ? p->currentPage() + 1 : 1);
  });
  wire("Accept", {0, 230}, "Accept & continue", [](HomePage& h) { h.Diwali_onAcceptClicked(); });
  ui::Text* loginCaption = nullptr;
  ui::Button* loginButton = wire(
      "btn_login_with_google", {0, 400}, "Sign in with Google",
      [](HomePage& h) { h.OnLoginClicked(); }, &loginCaption);
  // The caption moves right of the button's picture.
  if (auto* rt = loginCaption->object().getComponent<ui::RectTransform>()) {
    // The width shrinks by 80 and the centre shifts by half of that, 40. For a caption stretched
    // over the button with a central pivot, the right edge stays put and the left edge moves in by
    // 80.
    rt->setAnchoredPosition({40, 0});
    rt->setSizeDelta({-80, 0});
  }
  auto& icon =
      node(loginButton->object(), "Icon", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {24, 0}, {64, 64});
  image(icon, {0.16f, 0.1f, 0.02f, 1.0f}, false).setSprite(iconSprite("shape_person"));
  home.btn_login_with_google = loginButton->object().handle();
  home.spr_Continue = iconSprite("shape_arrow");
  wire("Privacy", {-270, 560}, "Privacy policy", [](HomePage& h) { h.onPrivacyPolicyClicked(); });
  wire("Terms", {270, 560}, "Terms", [](HomePage& h) { h.onTncClicked(); });
  pagerRt.object().setActive(false);

  auto& loading = node(canvasObj, "Panel_Loading", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(loading, VEIL, true);
  auto& loadingText =
      node(loading.object(), "Text", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 140});
  label(loadingText, "Signing in…", 56, INK);
  loading.object().setActive(false);
  home.Panel_Loading = loading.object().handle();

  auto& coin = canvasObj.addComponent<fx::AudioSource>();
  // Without this the chime could sound as soon as the scene starts; it is meant to be played
  // through HomePage's coinSound handle.
  coin.setPlayOnAwake(false);
  coin.setClip(fx::tone("coin_chime", 1318.5, 0.25, 0.4f));
  home.coinSound = coin.handleAs<fx::AudioSource>();

  auto& popupCanvas = scene.createObject("PopupCanvas");
  auto& pc = popupCanvas.addComponent<ui::Canvas>();
  pc.setReferenceResolution({1080, 1920}, 1.0f);
  // Puts popups above the main canvas, which is given no sorting order of its own here.
  pc.setSortingOrder(10);
  auto& hub = popupCanvas.addComponent<PopupManager_Dussehra>();
  // The canvas component has to be added before this call, since its rect is dereferenced and
  // passed on as the place for the popups.
  assignPopupManagerDussehraReferences(hub, *pc.rectTransform());
}

// Needs no HomePage or app objects: a background and the scene's name are enough to show which
// scene was opened.
void standIn(engine::Scene& scene, const std::string& name) {
  auto& canvasObj = scene.createObject("Canvas");
  canvasObj.addComponent<ui::Canvas>().setReferenceResolution({1080, 1920}, 1.0f);
  auto& bg = node(canvasObj, "Background", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(bg, NIGHT, false);
  auto& title = node(canvasObj, "SceneName", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 200});
  label(title, name, 72, ACCENT);
}

}  // namespace

void registerHomeScene() {
  engine::SceneRegistry::add(HOME_SCENE_INDEX, HOME_SCENE_NAME, buildHome);
}

void registerGameSceneStandIns() {
  for (auto [index, name] : {std::pair{DUSSEHRA_SCENE_INDEX, DUSSEHRA_SCENE_NAME},
                             std::pair{DIWALI_SCENE_INDEX, DIWALI_SCENE_NAME}}) {
    if (engine::SceneRegistry::byIndex(index)) continue;
    // The builder runs after this loop has moved on, so the lambda carries its own copy of the
    // name.
    const std::string sceneName = name;
    engine::SceneRegistry::add(index, sceneName,
                               [sceneName](engine::Scene& scene) { standIn(scene, sceneName); });
  }
}

}  // namespace glimora::content
