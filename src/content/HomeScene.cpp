/*
 * Builds the home scene out of objects created in code and registers its builder with the scene
 * registry. The builder puts the splash, the onboarding pager and the loading panel on one canvas,
 * and popups and the account picker on two higher ones. HomePage and AccountPicker are then wired
 * from outside: they receive handles to the widgets, and button listeners reach them through
 * handles that are checked on each press. Two plain builders can also be registered for the game
 * scenes, but only at indices that nothing has claimed at the time of the call.
 */
#include "content/HomeScene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "content/ui/EconomyPopupTemplates.h"
#include "content/ui/IconArt.h"
#include "content/ui/PopupTemplates.h"
#include "dussehra/PopupManager_Dussehra.h"
#include "economy/GlimoraFirebaseAnalytics.h"
#include "economy/GoogleAd_Controller_Glimora.h"
#include "platform/cloud/AccountProvider.h"
#include "platform/engine/Engine.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ClipSynth.h"
#include "platform/location/LocationProvider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/PagedScroller.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "shell/AccountPicker.h"
#include "shell/AppManager.h"
#include "shell/HomePage.h"
#include "util/NotificationUtil.h"
#include "util/PushCloudMessagingController.h"

namespace glimora::content {
namespace {

using engine::Vec2;
using namespace popup_layout;

// Opaque backdrop shared by the splash, the onboarding pages and the plain game scenes.
const ui::Color NIGHT{0.05f, 0.03f, 0.12f, 1.0f};

// A full-screen page with a headline and a line of text.
ui::RectTransform& page(engine::Scene& scene, const std::string& name, const std::string& title,
                        const std::string& text, const std::string& picture) {
  // The page starts as a root object of the scene; buildHome hands it to the pager afterwards.
  auto& obj = scene.createObject(name);
  auto& rt = obj.addComponent<ui::RectTransform>();
  // The same size as the canvases' reference resolution, so one page fills the screen.
  rt.setSizeDelta({1080, 1920});
  image(rt, NIGHT, false);
  // Title, Text and Artwork must stay in this order, with nothing put before the picture:
  // buildHome fetches the artwork as child 2 of the page. The title spans the page with 120 units
  // taken off its width, so 1080 leaves 960.
  auto& head = node(obj, "Title", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 640}, {-120, 160});
  label(head, title, 72, ACCENT);
  auto& body = node(obj, "Text", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 440}, {-160, 240});
  label(body, text, 44, DIM_INK);
  // The page's picture, between the text and the buttons.
  auto& art = node(obj, "Artwork", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {440, 440});
  // White leaves the sprite's own colours untinted.
  image(art, {1, 1, 1, 1}, false).setSprite(iconSprite(picture));
  return rt;
}

const ui::Color FIELD{0.19f, 0.16f, 0.3f, 1.0f};
const ui::Color ROW{0.17f, 0.14f, 0.28f, 1.0f};
const ui::Color QUIET_BUTTON{0.32f, 0.3f, 0.42f, 1.0f};

// A gold button, or a quieter one for the way back.
ui::Button& pickerButton(engine::SceneObject& parent, const char* name, float y,
                         const std::string& text, bool quiet) {
  ui::Text* caption = nullptr;
  // Anchored to the middle of the parent's bottom edge, so y counts upwards from there.
  ui::Button& b = button(parent, name, {0.5f, 0}, {0.5f, 0}, {0, y}, {760, 120}, text, &caption);
  if (quiet) {
    // Relies on the button's Image sitting on the same object as the Button; neither it nor the
    // caption is checked for null.
    b.object().getComponent<ui::Image>()->setColor(QUIET_BUTTON);
    caption->setColor(INK);
  }
  return b;
}

// Builds an input box hung from the parent's top edge, so top is negative and grows downwards. The
// box is 120 narrower than its parent and the text another 60 narrower: in the 920-wide card that
// gives 800 and 740.
ui::TextField& textField(engine::SceneObject& parent, const char* name, float top,
                         const std::string& placeholder, std::size_t maxLength) {
  auto& rt = node(parent, name, {0, 1}, {1, 1}, {0.5f, 1}, {0, top}, {-120, 110});
  image(rt, FIELD, true);
  auto& field = rt.object().addComponent<ui::TextField>();
  auto& text = node(rt.object(), "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-60, 0});
  // The label starts empty and belongs to the field from here on; the text and placeholder colours
  // are set on the field, not on the label.
  field.setLabel(&label(text, "", 40, INK, ui::TextAnchor::MiddleLeft));
  field.textColor = INK;
  field.placeholderColor = {1, 1, 1, 0.45f};
  field.setMaxLength(maxLength);
  field.setPlaceholder(placeholder);
  return field;
}

// A line of text hung from the top edge like textField, with the same 120 taken off the width, so
// that a left-aligned caption lines up with the field below it.
ui::Text& caption(engine::SceneObject& parent, const char* name, float top, float height,
                  const std::string& text, float size, const ui::Color& color,
                  ui::TextAnchor align = ui::TextAnchor::MiddleCenter) {
  auto& rt = node(parent, name, {0, 1}, {1, 1}, {0.5f, 1}, {0, top}, {-120, height});
  return label(rt, text, size, color, align);
}

// The account picker of the Google sign-in, over everything else on the home screen.
engine::Handle<AccountPicker> buildAccountPicker(engine::Scene& scene) {
  auto& root = scene.createObject("AccountPicker");
  auto& canvas = root.addComponent<ui::Canvas>();
  canvas.setReferenceResolution({1080, 1920}, 1.0f);
  // Must stay above the popup canvas, which buildHome puts at 10.
  canvas.setSortingOrder(20);
  auto& picker = root.addComponent<AccountPicker>();

  auto& panel = node(root, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The veil covers the whole screen and takes touches, so presses beside the card do not reach
  // the home screen underneath.
  image(panel, VEIL, true);
  auto& card =
      node(panel.object(), "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 1320});
  // Opaque: the loading panel's words must not show through the list.
  image(card, {CARD.r, CARD.g, CARD.b, 1.0f}, true);

  // The list of accounts on file.
  auto& list = node(card.object(), "List", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // List and Form both fill the card, so only one of them may be active at a time.
  caption(list.object(), "Title", -50, 90, "Choose an account", 56, ACCENT);
  caption(list.object(), "Subtitle", -145, 60, "to continue to Glimora", 36, DIM_INK);
  auto& accounts =
      node(list.object(), "Accounts", {0, 1}, {1, 1}, {0.5f, 1}, {0, -240}, {-80, 740});
  // Invisible, but it takes touches, so a drag that starts between two rows still scrolls the
  // list.
  image(accounts, {0, 0, 0, 0}, true);
  // Clips the rows to the 740-unit window. Five rows fit, since the fifth ends at 4 * 150 + 136 =
  // 736; the sixth starts at 750 and has to be scrolled to.
  accounts.object().addComponent<ui::RectMask2D>();
  // Pinned to the window's top edge with no height of its own yet; the picker gets it as
  // listContent.
  auto& content = node(accounts.object(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
  auto& scroll = accounts.object().addComponent<ui::ScrollRect>();
  scroll.setHorizontal(false);
  scroll.setViewport(&accounts);
  scroll.setContent(&content);
  scroll.setMovementType(ui::ScrollRect::MovementType::Clamped);
  // Lies over the accounts window; the picker holds its handle as emptyNote so that it can be
  // switched with the rows.
  auto& empty = caption(list.object(), "Empty", -400, 240,
                        "No account on this computer yet.\nAdd one to sign in.", 40, DIM_INK);
  // Listeners keep a handle instead of a reference, so a press after the picker is gone does
  // nothing.
  auto self = picker.handleAs<AccountPicker>();
  // Turns a parameterless AccountPicker method into a listener that looks the picker up each time
  // it runs.
  auto call = [self](void (AccountPicker::*fn)()) {
    return [self, fn] {
      if (AccountPicker* p = self.get()) (p->*fn)();
    };
  };
  pickerButton(list.object(), "AddAccount", 190, "Add account", false)
      .addListener(call(&AccountPicker::showForm));
  pickerButton(list.object(), "Cancel", 50, "Cancel", true)
      .addListener(call(&AccountPicker::cancel));

  // The new account's form.
  auto& form = node(card.object(), "Form", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  caption(form.object(), "Title", -50, 90, "Add an account", 56, ACCENT);
  caption(form.object(), "NameLabel", -190, 56, "Name", 36, DIM_INK, ui::TextAnchor::MiddleLeft);
  ui::TextField& name = textField(form.object(), "NameField", -250, "Your name",
                                  cloud::LocalAccountProvider::MAX_NAME_CHARACTERS);
  caption(form.object(), "EmailLabel", -400, 56, "E-mail", 36, DIM_INK, ui::TextAnchor::MiddleLeft);
  ui::TextField& email = textField(form.object(), "EmailField", -460, "name@example.com",
                                   cloud::LocalAccountProvider::MAX_EMAIL_BYTES);
  ui::Text& message =
      caption(form.object(), "Message", -610, 200, "", 36, {1.0f, 0.62f, 0.55f, 1.0f});
  caption(form.object(), "Note", -830, 110,
          "The account is kept on this computer, for signing in to Glimora here.", 32, DIM_INK);
  pickerButton(form.object(), "Save", 190, "Add & sign in", false)
      .addListener(call(&AccountPicker::submitForm));
  pickerButton(form.object(), "Back", 50, "Back", true).addListener(call(&AccountPicker::showList));
  // Submitting the name moves on to the e-mail field; submitting the e-mail sends the form through
  // submitForm, just as the Save button does.
  auto emailHandle = email.handleAs<ui::TextField>();
  name.onSubmit.subscribe([emailHandle](const std::string&) {
    if (ui::TextField* e = emailHandle.get()) e->focus();
  });
  email.onSubmit.subscribe([self](const std::string&) {
    if (AccountPicker* p = self.get()) p->submitForm();
  });
  // The list is the view that shows first.
  form.object().setActive(false);

  // The picker finds its widgets through these handles, so a widget added to either view has to be
  // assigned here too before the picker can use it.
  picker.panel = panel.object().handle();
  picker.listView = list.object().handle();
  picker.listContent = content.handleAs<ui::RectTransform>();
  picker.emptyNote = empty.object().handle();
  picker.formView = form.object().handle();
  picker.nameField = name.handleAs<ui::TextField>();
  picker.emailField = email.handleAs<ui::TextField>();
  picker.formMessage = message.handleAs<ui::Text>();
  // Must equal the 150 step in makeRow below; the rows themselves are 136 tall, which leaves a gap
  // of 14.
  picker.rowHeight = 150;
  // Builds one account row and returns its button with no listener attached, leaving the choice of
  // action to the caller. It captures nothing, so it can run long after this function has
  // returned.
  picker.makeRow = [](engine::SceneObject& parent, const cloud::AccountProfile& account,
                      std::size_t index) -> ui::Button& {
    // Rows are placed by index from the top of the content: index 2 sits at -300.
    auto& row = node(parent, "Account_" + std::to_string(index), {0, 1}, {1, 1}, {0.5f, 1},
                     {0, -150.0f * static_cast<float>(index)}, {0, 136});
    image(row, ROW, true);
    auto& b = row.object().addComponent<ui::Button>();
    // An account without a display name is shown by its e-mail, which then appears on both lines.
    const std::string shown = account.displayName.empty() ? account.email : account.displayName;
    // The first letter of the name in a gold badge.
    std::size_t first = shown.empty() ? 0 : 1;
    // Skips UTF-8 continuation bytes so that the badge never gets half a character: for "É" (C3
    // 89) first goes from 1 to 2. An empty text keeps 0 and gives an empty badge.
    while (first < shown.size() && (static_cast<unsigned char>(shown[first]) & 0xC0) == 0x80)
      ++first;
    auto& badge = node(row.object(), "Badge", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {24, 0}, {88, 88});
    image(badge, ACCENT, false);
    auto& letter = node(badge.object(), "Letter", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    std::string initial = shown.substr(0, first);
    // Only a single ASCII letter is raised to a capital, "r" to "R"; a multi-byte initial stays as
    // it is.
    if (initial.size() == 1 && initial[0] >= 'a' && initial[0] <= 'z')
      initial[0] = static_cast<char>(initial[0] - 'a' + 'A');
    // Rich text is off here and on the two lines below because the words come from the account: a
    // name containing "<b>" must appear as typed.
    label(letter, initial, 48, {0.16f, 0.1f, 0.02f, 1.0f}).setRichText(false);
    // The name sits at the bottom of the upper half and the e-mail at the top of the lower half,
    // so the two lines meet in the middle. Both start at 136, which is the badge's 24 + 88 plus a
    // gap of 24, and end 24 short of the row's right edge.
    auto& nameRt = node(row.object(), "Name", {0, 0.5f}, {1, 1}, {0, 0.5f}, {136, 0}, {-160, 0});
    label(nameRt, shown, 42, INK, ui::TextAnchor::LowerLeft).setRichText(false);
    auto& mailRt = node(row.object(), "Email", {0, 0}, {1, 0.5f}, {0, 0.5f}, {136, 0}, {-160, 0});
    label(mailRt, account.email, 32, DIM_INK, ui::TextAnchor::UpperLeft).setRichText(false);
    return b;
  };
  // Only the panel is hidden; the root object carrying AccountPicker stays active.
  panel.object().setActive(false);
  return picker.handleAs<AccountPicker>();
}

// Creates the service objects first, then the home canvas with HomePage on it, and last the popup
// canvas. HomePage's fields are filled in as the widgets come into being, so a widget must exist
// before the line that takes its handle.
void buildHome(engine::Scene& scene) {
  scene.createObject("AppManager").addComponent<AppManager>();
  scene.createObject("Analytics").addComponent<GlimoraFirebaseAnalytics>();
  scene.createObject("Ads").addComponent<GoogleAd_Controller_Glimora>();
  buildAdvertScreen(scene);
  scene.createObject("Notifications").addComponent<NotificationUtil>();
  scene.createObject("PushMessaging").addComponent<PushCloudMessagingController>();

  auto& canvasObj = scene.createObject("Canvas");
  canvasObj.addComponent<ui::Canvas>().setReferenceResolution({1080, 1920}, 1.0f);

  auto& splash = node(canvasObj, "Splash", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(splash, NIGHT, false);
  auto& splashTitle =
      node(splash.object(), "Title", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 200});
  label(splashTitle, "Glimora", 120, ACCENT);
  // What start-up is waiting for, and how far it has come.
  auto& splashStatus =
      node(splash.object(), "Status", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -190}, {-160, 80});
  ui::Text& splashLine = label(splashStatus, HomePage::STATUS_STARTING, 40, DIM_INK);
  auto& track = node(splash.object(), "Progress", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                     {0, -290}, {600, 16});
  image(track, {1, 1, 1, 0.15f}, false);
  auto& fill = node(track.object(), "Fill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  ui::Image& bar = image(fill, ACCENT, false);
  // The fill spans the whole track and is revealed by its amount: 0.5 shows 300 of the 600 units.
  // It starts empty, and HomePage moves it through splashProgress.
  bar.setType(ui::Image::Type::Filled);
  bar.setFillMethod(ui::Image::FillMethod::Horizontal);
  bar.setFillOrigin(0);
  bar.setFillAmount(0.0f);

  // The onboarding pager, hidden until the next-screen choice shows it. Its background takes
  // the touches, so a swipe anywhere on it turns the page.
  auto& pagerRt = node(canvasObj, "Onboarding", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(pagerRt, NIGHT, true);
  auto& viewport = node(pagerRt.object(), "Viewport", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto& pages = node(viewport.object(), "Pages", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {10, 0});
  auto& scroll = pagerRt.object().addComponent<ui::ScrollRect>();
  // The pages lie side by side, so the pager scrolls sideways only.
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
  // The order fixes the page numbers, Welcome 0, Camera 1 and Login 2, which the page lists given
  // to wire and the dots below depend on.
  pager.addChild(welcome.object());
  pager.addChild(camera.object());
  pager.addChild(login.object());

  auto& home = canvasObj.addComponent<HomePage>();
  // Gives no reading until there is a fix, so the page never takes missing coordinates for a real
  // position. The next callback answers a different question: whether there is a source at all.
  home.locationProviderSource = []() -> std::optional<HomePage::LocationReading> {
    if (!location::LocationProvider::hasFix()) return std::nullopt;
    return HomePage::LocationReading{location::LocationProvider::latitude(),
                                     location::LocationProvider::longitude()};
  };
  home.locationSourceAvailable = [] { return location::LocationProvider::hasSource(); };
  // Both fields get the same pager; there is no second one in this scene.
  home.horizontalScrollSnap = pager.handleAs<ui::PagedScroller>();
  home.diwali_horizontalScrollSnap = pager.handleAs<ui::PagedScroller>();
  home.splashStatus = splashLine.handleAs<ui::Text>();
  home.splashProgress = bar.handleAs<ui::Image>();
  for (ui::RectTransform* p : {&welcome, &camera, &login}) {
    // Child 2 is the Artwork node, by the order in which page() creates its children.
    auto* art = p->object().transform().children()[2]->object().getComponent<ui::RectTransform>();
    home.onBoardingScreenBgs.push_back(
        {art->handleAs<ui::RectTransform>(), {380, 380}, 60.0f, 40.0f, 20.0f});
  }

  // The controls sit in two rows above the page dots; each is shown on its pages only:
  // Skip and Next while there is a page after this one, Accept on the camera page, the
  // sign-in and the two legal pages on the last.
  constexpr float LOWER_ROW = 150, UPPER_ROW = 320;
  auto self = home.handleAs<HomePage>();
  auto pagerHandle = pager.handleAs<ui::PagedScroller>();
  // Creates one onboarding button, ties it to a HomePage action and records the pages it belongs
  // to. The listener holds copies of the handle and of fn, so nothing in it points back into this
  // function once building is done.
  auto wire = [&](const char* name, Vec2 position, Vec2 size, const std::string& text, auto fn,
                  std::vector<int> onPages, ui::Text** caption = nullptr) {
    ui::Button& b =
        button(pagerRt.object(), name, {0.5f, 0}, {0.5f, 0}, position, size, text, caption);
    b.addListener([self, fn] {
      if (HomePage* h = self.get()) fn(*h);
    });
    // Sets the state for page 0, so Skip and Next start visible and the others hidden. This has to
    // come before the next line, which moves onPages away.
    b.object().setActive(std::find(onPages.begin(), onPages.end(), 0) != onPages.end());
    home.pageControls.push_back({b.object().handle(), std::move(onPages)});
    return &b;
  };
  // Skip and Privacy share a spot, as do Next and Terms, and Accept and the sign-in button. Their
  // page lists must therefore stay disjoint, or two buttons would lie on top of each other.
  wire("Skip", {-270, LOWER_ROW}, {440, 130}, "Skip", [](HomePage& h) { h.onSkip_Onboarding(); },
       {0, 1});
  wire("Next", {270, LOWER_ROW}, {440, 130}, "Next",
       [pagerHandle](HomePage& h) {
         ui::PagedScroller* p = pagerHandle.get();
         // Goes one page on from the current one, from 1 to 2 for example; page 1 is the fallback
         // if the pager is gone.
         h.Diwali_GoToScreen(p ? p->currentPage() + 1 : 1);
       },
       {0, 1});
  wire("Accept", {0, UPPER_ROW}, {700, 130}, "Accept & continue",
       [](HomePage& h) { h.Diwali_onAcceptClicked(); }, {1});
  ui::Text* loginCaption = nullptr;
  ui::Button* loginButton = wire(
      "btn_login_with_google", {0, UPPER_ROW}, {700, 130}, "Sign in with Google",
      [](HomePage& h) { h.OnLoginClicked(); }, {2}, &loginCaption);
  // The caption moves right of the button's picture.
  if (auto* rt = loginCaption->object().getComponent<ui::RectTransform>()) {
    // The shift is half of the width taken off below, so with a centred pivot the caption gives up
    // room on the left only, where the icon is.
    rt->setAnchoredPosition({40, 0});
    rt->setSizeDelta({-80, 0});
  }
  auto& icon =
      node(loginButton->object(), "Icon", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {24, 0}, {64, 64});
  image(icon, {0.16f, 0.1f, 0.02f, 1.0f}, false).setSprite(iconSprite("shape_person"));
  home.btn_login_with_google = loginButton->object().handle();
  home.spr_Continue = iconSprite("shape_arrow");
  wire("Privacy", {-270, LOWER_ROW}, {440, 130}, "Privacy policy",
       [](HomePage& h) { h.onPrivacyPolicyClicked(); }, {2});
  wire("Terms", {270, LOWER_ROW}, {440, 130}, "Terms", [](HomePage& h) { h.onTncClicked(); }, {2});

  // One dot per page; the current page's dot is lit.
  auto& dots =
      node(pagerRt.object(), "Dots", {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 70}, {60.0f * 3, 40});
  // The count must match the number of pages added to the pager. The dots are centred on the
  // middle one, at -60, 0 and 60.
  for (int i = 0; i < 3; ++i) {
    auto& dot = node(dots.object(), "Dot" + std::to_string(i), {0.5f, 0.5f}, {0.5f, 0.5f},
                     {0.5f, 0.5f}, {60.0f * static_cast<float>(i - 1), 0}, {22, 22});
    image(dot, {1, 1, 1, 0.3f}, false);
    // Stretched over the dim dot and 6 larger, 28 against 22, so the lit dot covers it fully.
    auto& on = node(dot.object(), "On", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {6, 6});
    image(on, ACCENT, false);
    // Page 0 is the first one shown; the handles are stored in page order, so a dot's index is its
    // page number.
    on.object().setActive(i == 0);
    home.pageDots.push_back(on.object().handle());
  }

  // A cancelled or failed sign-in is told here, between the page's picture and its controls.
  auto& status =
      node(pagerRt.object(), "SignInStatus", {0, 0}, {1, 0}, {0.5f, 0}, {0, 470}, {-160, 260});
  // Empty until there is something to tell. The box reaches from 470 to 730 above the bottom edge:
  // the upper button row ends at 450 at most, and on a 1920-high page the picture begins at 780.
  home.signInStatus = label(status, "", 38, {1.0f, 0.72f, 0.62f, 1.0f}).handleAs<ui::Text>();
  pagerRt.object().setActive(false);

  home.Panel_Loading = loadingOverlay(canvasObj, "Panel_Loading", "Signing in…").handle();

  // Built as a root object with its own canvas, so it can cover the loading panel while the
  // sign-in is under way.
  home.accountPicker = buildAccountPicker(scene);

  auto& coin = canvasObj.addComponent<fx::AudioSource>();
  // The chime must not sound when the scene opens; it waits for HomePage to play it through
  // coinSound.
  coin.setPlayOnAwake(false);
  coin.setClip(fx::tone("coin_chime", 1318.5, 0.25, 0.4f));
  home.coinSound = coin.handleAs<fx::AudioSource>();

  auto& popupCanvas = scene.createObject("PopupCanvas");
  auto& pc = popupCanvas.addComponent<ui::Canvas>();
  pc.setReferenceResolution({1080, 1920}, 1.0f);
  // Above the home canvas and below the account picker's 20.
  pc.setSortingOrder(10);
  auto& hub = popupCanvas.addComponent<PopupManager_Dussehra>();
  // Needs both the manager and the canvas in place, as it fills in the one under the rectangle of
  // the other.
  assignPopupManagerDussehraReferences(hub, *pc.rectTransform());
}

// Builds a bare scene with nothing but a backdrop and the scene's own name, so that its index can
// still be loaded.
void standIn(engine::Scene& scene, const std::string& name) {
  auto& canvasObj = scene.createObject("Canvas");
  canvasObj.addComponent<ui::Canvas>().setReferenceResolution({1080, 1920}, 1.0f);
  auto& bg = node(canvasObj, "Background", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image(bg, NIGHT, false);
  auto& title = node(canvasObj, "SceneName", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 200});
  label(title, name, 72, ACCENT);
}

}  // namespace

// Only hands the builder to the registry; no object is created until the registry's user calls it
// with a scene.
void registerHomeScene() {
  engine::SceneRegistry::add(HOME_SCENE_INDEX, HOME_SCENE_NAME, buildHome);
}

// Fills in the game scenes that have no builder yet. It checks only what is registered at that
// moment, so the full scenes have to be registered before this call to take precedence.
void registerGameSceneStandIns() {
  for (auto [index, name] : {std::pair{DUSSEHRA_SCENE_INDEX, DUSSEHRA_SCENE_NAME},
                             std::pair{DIWALI_SCENE_INDEX, DIWALI_SCENE_NAME}}) {
    if (engine::SceneRegistry::byIndex(index)) continue;
    // A named copy, because a structured binding cannot be captured directly before C++20. The
    // builder keeps its own string and can run after the loop has ended.
    const std::string sceneName = name;
    engine::SceneRegistry::add(index, sceneName,
                               [sceneName](engine::Scene& scene) { standIn(scene, sceneName); });
  }
}

}  // namespace glimora::content
