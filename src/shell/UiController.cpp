/*
 * Runs the game screen's interface: the firework strip and catalogue, the tutorial, the effigy
 * request, sharing, popups and the greeting chat. `selectedFireWorkType` is the state most of it
 * turns on; the strip, its dots, the shot name and the bus listeners are brought into line after
 * it changes. `onFirstRun` sets up the strip and the chat hooks, while `init_After_Guide` is a
 * separate, later step that asks for the effigy and fills the greeting panel. Other parts are
 * reached by bus messages and by optional callbacks, tested before each call. Delayed work keeps
 * handles and looks them up again, so it does nothing once its target is gone.
 */
#include "shell/UiController.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/DataBaseUtils.h"
#include "backend/RemoteConfigRepo.h"
#include "carousel/FireworkSkyshotType.h"
#include "dussehra/DussehraRepo.h"
#include "dussehra/MessagePrefabInfo.h"
#include "dussehra/Popup_Dussehra.h"
#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/PopupPurchaseCoins.h"
#include "economy/RewardedAdScreen.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Json.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/media/Browser.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ShareSheet.h"
#include "platform/media/WebDownload.h"
#include "platform/ui/Button.h"
#include "shell/AppManager.h"
#include "shell/PopupMsgWithButton.h"

namespace glimora {

namespace {

engine::StaticsReset resetUiController{"UiController", [] { UiController::ResetStatics(); }};

using Dir = Popup::PopupSlideInDirection;

// Zero makes `ShowPopupAfterSeconds` show the hint within the same call, with no routine in
// between.
constexpr float RECORDING_HELP_SHOW_DELAY = 0.0f;
constexpr float OFFER_SHOW_DELAY = 0.1f;
// Seconds between the start of the coin animation and the hiding of the offer, so the player sees
// the coins arrive.
constexpr float OFFER_HIDE_AFTER_CREDIT = 1.0f;
// A sender picture is shown small: one with a longer side is refused before decoding.
constexpr int MAX_PICTURE_SIDE = 1024;
// A poster bigger than this is not an image the app ships.
constexpr std::uintmax_t MAX_POSTER_BYTES = 16u << 20;
// Older received messages go once the list holds this many.
constexpr int MAX_SHOWN_MESSAGES = 100;

constexpr const char* DEFAULT_CALENDAR_URL = "https://calendar.google.com/calendar/render";
// Appended as it stands to the page address, so a configured address must not bring a query of its
// own. The dates are UTC: 13:15 to 13:30 on 25 October 2020.
constexpr const char* CALENDAR_QUERY =
    "?action=TEMPLATE&text=Happy+Dussehra%21"
    "&details=AR+Dussehra+celebrations+begins+tomorrow%2F+on+25th+October+2020.+Mark+on+you+"
    "calendar.&dates=20201025T131500Z%2F20201025T133000Z";

void log(const std::string& text) {
  engine::Log::line("UiController: " + text);
}

void setActive(const engine::Handle<engine::SceneObject>& handle, bool on) {
  if (engine::SceneObject* obj = handle.get()) obj->setActive(on);
}

// The payload is a `std::string` because that is the type the listeners in `onEnabled` take.
void publishEmpty(const char* name) {
  engine::EventBus::publish(name, std::string());
}

// Text that other players wrote, cut to `maxChars` characters without splitting one.
std::string capText(const std::string& text, std::size_t maxChars) {
  // Counts UTF-8 characters, not bytes: a byte of the form 10xxxxxx continues a character and is
  // not counted. With `maxChars` 2, "aéb" has its characters at bytes 0, 1 and 3; at byte 3 two
  // are already counted, so the first three bytes, "aé", are returned. Text with no more than
  // `maxChars` characters comes back whole.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (chars == maxChars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

// An empty string counts as blank. The lambda takes `unsigned char` because `isspace` is undefined
// for negative values, which bytes of non-ASCII text could otherwise give.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// An object name that keeps trace paths readable: no path separators or line breaks.
std::string objectName(std::string text) {
  for (char& c : text) {
    if (c == '/' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// A template's text as the cache hands it (its JSON form), readable: the JSON string decoded
// (so escapes turn back into characters), then every double-quote character removed.
std::string templateText(const std::string& cached) {
  std::string text = cached;
  // The last argument turns exceptions off: text that is not valid JSON gives a value that is not
  // a string, and the cached text is then used as it came. For example, the cached form "Say
  // \"hi\"" decodes to Say "hi" and ends as Say hi.
  Json parsed = Json::parse(cached, nullptr, false);
  if (parsed.is_string()) text = parsed.get<std::string>();
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

// Rich text is switched off first, so markup in a greeting or a player's name is shown as plain
// characters instead of styling the label. A null label is accepted, which lets callers pass the
// result of `labelOf` unchecked.
void setPlainText(ui::Text* label, const std::string& text) {
  if (!label) return;
  label->setRichText(false);
  label->setText(text);
}

ui::Text* labelOf(engine::Transform* t) {
  return t ? t->object().getComponent<ui::Text>() : nullptr;
}

// Reads an angle stored as text and gives 0 for whatever is not entirely one finite number: a
// missing key, "", "12.5N" or "1e999". `errno` is cleared first because `strtod` sets it on a
// range error but does not reset it on success. `init_After_Guide` takes 0 to mean that no
// position is saved.
double savedDegrees(const char* key) {
  const std::string text = engine::Prefs::getString(key, "0");
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(value)) return 0.0;
  return value;
}

// Returns the whole file, or nothing with the reason in `*why`, which must not be null. On success
// `*why` is left untouched, and `shareRoutine` relies on that. The size is checked before the
// buffer is allocated, so an oversized file costs no memory.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path,
                                                  std::string* why) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    *why = path.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (size > MAX_POSTER_BYTES) {
    *why = path.string() + " is larger than " + std::to_string(MAX_POSTER_BYTES) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A read that ends short also fails the stream, so a file that shrank after its size was taken
  // is reported, not returned partly filled.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    *why = path.string() + " cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// Returns an empty string on success, otherwise the reason. Missing parent folders are created and
// an existing file is replaced.
std::string writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return path.parent_path().string() + ": " + ec.message();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes. The stream is tested only afterwards, so a disk that
  // fills up during that flush is still reported.
  out.close();
  if (!out) return path.string() + " cannot be written";
  return {};
}

}  // namespace

void UiController::ResetStatics() {
  Instance = {};
}

// --- Lifecycle ---------------------------------------------------------------------------------

void UiController::onEnabled() {
  // The component can be enabled more than once; without this guard each time would add another
  // set of listeners and every message would be handled repeatedly.
  if (busSubscribed_) return;
  // Bus listeners bound to the component hear messages only while it is enabled.
  busSubscribed_ = true;
  listen<std::string>("remove_firework_catalog",
                      [this](const std::string&) { RemoveCatalogView(); });
  // The flag follows the show through the bus alone; `onFireShowClicked` reads it to decide
  // whether the helper is needed.
  listen<std::string>("fire_show_started",
                      [this](const std::string&) { isFireShowRunning = true; });
  listen<std::string>("fire_show_removed",
                      [this](const std::string&) { isFireShowRunning = false; });
  listen<std::string>("remove_fireshow_helper", [this](const std::string&) {
    setActive(fireworkHelperView, false);
    setActive(fireworkLaunchHelperView, false);
  });
}

void UiController::onFirstRun() {
  // A screen that is already live keeps `Instance`. A second one still runs its own strip, but
  // does not take over the chat hooks below.
  if (!Instance.get()) Instance = handleAs<UiController>();
  engine::Screen::setSleepTimeout(engine::Screen::NEVER_SLEEP);

  if (ui::PagedScroller* pager = horizontalScrollSnap.get()) {
    // The handler holds a bare `this`, so the connection is kept in `pagerSelection_` and cleared
    // in `onDestroyed`.
    pagerSelection_ =
        pager->onSelectionChangeEnd.connect([this](int page) { OnFireworkSelectionChanged(page); });
  }
  // The strip opens on the family selected at the start, so there is something to launch
  // before the player picks another.
  fillPager();
  refreshSelectionDots();
  showSkyShotName(0);
  // Published by hand because `SetSelectedFireworkType` returns early for the type that is already
  // selected, and listeners would not hear the starting family.
  engine::EventBus::publish("firework_type_changed", selectedFireWorkType);

  // The parsed feature flags win when they are present; until then the same switch is read
  // straight from Remote Config.
  bool recordVisible = RemoteConfigRepo::featureFlagsConfig
                           ? RemoteConfigRepo::featureFlagsConfig->record_button_visibility
                           : cloud::RemoteConfig::defaultInstance().getBool(
                                 RemoteConfigRepo::RECORD_BUTTON_VISIBILITY);
  setActive(BT_Record, recordVisible);

  // The chat: both panels only when the chat is switched on; messages from others are shown
  // only some seconds after the screen came up, so the backlog is not replayed.
  const bool chatVisible =
      cloud::RemoteConfig::defaultInstance().getBool(RemoteConfigRepo::CHAT_VISIBLE_DUSSEHRA);
  setActive(Panel_Chat, chatVisible);
  setActive(Panel_Message_Template_Chat, chatVisible);
  enableChatRecieveMessage = false;
  invoke("set_delayToGet_Chat_Message", CHAT_RECEIVE_DELAY,
         [this] { set_delayToGet_Chat_Message(); });
  // Only the screen that owns `Instance` installs the hooks. They capture nothing and look the
  // screen up at each call, so they find none once it is gone. `receiving` is false without a
  // screen, while the screen is being destroyed, and until `set_delayToGet_Chat_Message` has run.
  if (Instance.get() == this) {
    DussehraRepo::chatScreen.receiving = [] {
      UiController* screen = Instance.get();
      return screen && !screen->destroyRequested() && screen->enableChatRecieveMessage;
    };
    DussehraRepo::chatScreen.addNewUserMessage = [](const Dussehra_Chat_Message& message) {
      if (UiController* screen = Instance.get()) screen->Add_New_User_Message(message);
    };
  }

  AppManager* app = AppManager::Instance.get();
  if (app && app->isManualSelect_DussehraView) {
    // A zero x scale flattens these objects to no width while leaving them active, so their
    // components are not disabled. Missing ones are skipped.
    for (auto* h : {&counterUI, &shareInviteFriendsFooterPanel, &top_event_day_counter_Sticker}) {
      engine::SceneObject* obj = h->get();
      if (!obj) continue;
      engine::Vec3 scale = obj->transform().localScale();
      scale.x = 0.0f;
      obj->transform().setLocalScale(scale);
    }
    setActive(BT_ARFireworks, true);
  }
}

void UiController::onUpdate() {
  if (!engine::Input::getKeyDown(engine::Key::Back)) return;
  // The ad screen has the first claim on the key; a press it takes must not also close something
  // beneath it or quit the app.
  if (RewardedAdScreen::TakeBackKey()) return;
  // The back key closes what lies on top first, the overlay (catalogue, tutorial) over the
  // popups; only the bare game screen quits.
  engine::SceneObject* catalogue = fireworkCatalogView.get();
  ui::Image* tutorial = tutorialView.get();
  if (catalogue && catalogue->activeInHierarchy()) {
    RemoveCatalogView();
  } else if (tutorial && tutorial->object().activeInHierarchy()) {
    // Leaving the tutorial finishes it, as its last page does.
    engine::Prefs::setInt(PREF_TUTORIAL_SEEN, 2);
    // With 2 already stored, `InitTutorial` goes to its closing branch, which hides the tutorial
    // and brings up the guide and footer.
    InitTutorial();
  } else if (Popup::CloseCurrentOnBack() || Popup_Dussehra::CloseCurrentOnBack()) {
    // The popup was closed by the call in the condition. `Popup_Dussehra` is asked only if `Popup`
    // closed nothing, so one press closes a popup of one kind at most.
    return;
  } else {
    engine::App::quit();
  }
}

void UiController::onDestroyed() {
  pagerSelection_ = {};
  // A screen that did not own `Instance` must leave the live owner's hooks alone. An `Instance`
  // that no longer resolves has no live owner, so it and the hooks are cleared as well.
  if (Instance.get() == this || !Instance.get()) {
    Instance = {};
    DussehraRepo::chatScreen = {};
  }
}

// --- Panels and the effigy request -------------------------------------------------------------

void UiController::setVisibility_Panel(engine::SceneObject* panel, bool visibility) {
  if (panel) panel->setActive(visibility);
}

// Brings up the panels, then takes the first effigy source that applies: the saved position, a
// request over the bus when location is on, or the default effigy. The counter and the greeting
// panel follow whichever was taken.
void UiController::init_After_Guide() {
  setActive(bottomPanelView, true);
  setActive(Panel_Guide, true);
  setActive(Footer, true);
  if (gameController.gameScreenLoaded) gameController.gameScreenLoaded();
  setActive(Panel_Loading, true);

  const double lat = savedDegrees(PREF_RAVAN_LAT);
  const double lng = savedDegrees(PREF_RAVAN_LNG);
  // Without a value of its own "ravan_lock" is 1: the saved effigy is kept.
  const std::string lockText =
      cloud::RemoteConfig::defaultInstance().getValue(RemoteConfigRepo::RAVAN_LOCK).asString();
  // Text that does not start with a number, such as "true", reads as 0 and so switches the lock
  // off, unlike empty text.
  const long lock = lockText.empty() ? 1 : std::strtol(lockText.c_str(), nullptr, 10);
  AppManager* app = AppManager::Instance.get();
  // The app manager's own flag decides while there is a manager; otherwise the device setting is
  // asked through `DataBaseUtils`.
  const bool locationOn =
      app ? app->enableLocationService : DataBaseUtils::locationServiceEnabled();
  // A saved position counts only if both angles are above 0, which rules out the 0 that
  // `savedDegrees` gives for a missing value. With 28.6, 77.2 and lock 1 the saved place is used;
  // with lock 0 the same position is passed over and the next branches decide.
  if (lat > 0.0 && lock == 1 && lng > 0.0) {
    if (gameController.showRavana_From_PP) gameController.showRavana_From_PP(lat, lng);
  } else if (locationOn) {
    OnAddRavanaClicked();
  } else if (gameController.Place_Default_Ravan) {
    gameController.Place_Default_Ravan();
  }

  setGuinnessCounterValue(static_cast<int>(engine::Prefs::getInt(
      DussehraRepo::PP_DUSSEHRA_GUINNESS_COUNTER, DussehraRepo::DEFAULT_GUINNESS_COUNTER)));
  Create_Message_Panel();
}

// Asks for an effigy over the bus and sets a time limit: after `DEFAULT_RAVAN_DELAY`,
// `stopGeoFireQueryRavan` ends the search and announces the default one. This class does not
// record whether an effigy was found in the meantime.
void UiController::OnAddRavanaClicked() {
  cloud::Analytics::logEvent("ravana_requested");
  publishEmpty("show_ravana");
  invoke("stopGeoFireQueryRavan", DEFAULT_RAVAN_DELAY, [this] { stopGeoFireQueryRavan(); });
}

void UiController::stopGeoFireQueryRavan() {
  if (gameController.stopGeoFireRavanQuery) gameController.stopGeoFireRavanQuery();
  publishEmpty("place_default_ravan");
}

void UiController::onSingleShotClicked() {
  OnAddRavanaClicked();
}

// --- Tutorial ----------------------------------------------------------------------------------

void UiController::OnTutorialClicked() {
  InitTutorial();
}

// Moves the tutorial on by one step per call, with the step kept in `PREF_TUTORIAL_SEEN`. From 0
// it shows the first page and stores 1; from 1 it shows the second and stores 2; with any other
// value it closes. The step is stored when a page is shown, not when it is left, so an app closed
// on page one continues with page two.
void UiController::InitTutorial() {
  ui::Image* tutorial = tutorialView.get();
  const std::string name = tutorial ? tutorial->object().name() : std::string("tutorialView");
  // The first two children of the tutorial view are its pages; further children are left as they
  // are. Without the view nothing is shown, yet the stored step still advances, so the tutorial
  // can finish.
  auto showPage = [tutorial](int page) {
    if (!tutorial) return;
    tutorial->object().setActive(true);
    engine::Transform& t = tutorial->transform();
    for (int i = 0; i < 2 && i < t.childCount(); ++i)
      t.child(i)->object().setActive(i == page);
  };
  std::int64_t seen = engine::Prefs::getInt(PREF_TUTORIAL_SEEN, 0);
  // The second page teaches the greetings: without the chat on screen there is nothing to
  // teach, and the first page ends the tutorial.
  if (seen == 1 &&
      !cloud::RemoteConfig::defaultInstance().getBool(RemoteConfigRepo::CHAT_VISIBLE_DUSSEHRA)) {
    engine::Prefs::setInt(PREF_TUTORIAL_SEEN, 2);
    seen = 2;
  }
  if (seen == 0) {
    engine::EventBus::publish("panel_added", name);
    showPage(0);
    engine::Prefs::setInt(PREF_TUTORIAL_SEEN, 1);
  } else if (seen == 1) {
    engine::EventBus::publish("panel_added", name);
    showPage(1);
    engine::Prefs::setInt(PREF_TUTORIAL_SEEN, 2);
  } else {
    // This branch also runs when the tutorial was finished in an earlier session, so it has to
    // bring up the guide, the footer and the launch helper by itself.
    setActive(fireworkLaunchHelperView, true);
    publishEmpty("fire_show_helper_shown");
    engine::EventBus::publish("panel_removed", name);
    if (tutorial) tutorial->object().setActive(false);
    setActive(Panel_Guide, true);
    setActive(Footer, true);
    if (gameController.gameScreenLoaded) gameController.gameScreenLoaded();
  }
}

// --- Sky-shot types and the pager --------------------------------------------------------------

void UiController::SetSelectedFireworkType(FireworkType type) {
  // Choosing the current family again changes nothing, so the strip keeps the page the player had
  // scrolled to.
  if (type == selectedFireWorkType) return;
  selectedFireWorkType = type;
  setActive(fireworkSelectionView, true);
  // The type is stored before it is published, so a listener that reads it back finds the new one.
  // The strip is rebuilt only after the listeners have been told.
  engine::EventBus::publish("firework_type_changed", type);

  fillPager();
  refreshSelectionDots();
  showSkyShotName(0);
}

// Rebuilds the strip for the selected family. `items_[i]` has to stay the item on pager page i,
// because `OnFireworkSelectionChanged` matches them by index; each item is therefore added to both
// in the same pass.
void UiController::fillPager() {
  ui::PagedScroller* pager = horizontalScrollSnap.get();
  if (pager) {
    for (engine::SceneObject* old : pager->removeAllChildren())
      scene().destroy(*old);
  }
  // Cleared before the early return, so no handles to the removed items remain when there is no
  // pager or no item template.
  items_.clear();
  const auto shots = FireworkSkyshotType::GetAllRocketOfType(selectedFireWorkType);
  if (!pager || !prefabFireworkItem.build) return;
  auto self = handleAs<UiController>();
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const int position = static_cast<int>(i);
    engine::SceneObject& item = scene().instantiate(prefabFireworkItem);
    if (catalog.UpdateUi) {
      catalog.UpdateUi(item, shots[i].IconPath, position, [self](int tapped) {
        if (UiController* screen = self.get()) screen->OnFireworkItemTapped(tapped);
      });
    }
    pager->addChild(item);
    items_.push_back(item.handle());
    // Only the first item starts highlighted; this agrees with the `showSkyShotName(0)` that the
    // callers run next.
    highlightItem(item, position == 0);
  }
}

// The highlight and the icon's alpha are separate optional hooks. An icon that already has the
// wanted alpha is not written again; without `iconAlpha` to read the current value, it is written
// each time.
void UiController::highlightItem(engine::SceneObject& item, bool selected) {
  if (catalog.setHighlight) catalog.setHighlight(item, selected);
  if (!catalog.setIconAlpha) return;
  const float alpha = selected ? 1.0f : ALPHA_UNSELECTED_FIREWORK;
  if (!catalog.iconAlpha || catalog.iconAlpha(item) != alpha) catalog.setIconAlpha(item, alpha);
}

// Both dots go off before one may come on, so at most one is lit, and families other than single
// shot and multi shot leave both dark.
void UiController::refreshSelectionDots() {
  auto dotOf = [](const engine::Handle<engine::SceneObject>& view) -> engine::SceneObject* {
    engine::SceneObject* obj = view.get();
    if (!obj) return nullptr;
    // Only direct children are searched, and the first one with the tag is taken.
    for (engine::Transform* c : obj->transform().children()) {
      if (c->object().tag() == DOT_TAG) return &c->object();
    }
    return nullptr;
  };
  engine::SceneObject* single = dotOf(singleShotView);
  engine::SceneObject* multi = dotOf(multiShotView);
  if (single) single->setActive(false);
  if (multi) multi->setActive(false);
  if (selectedFireWorkType == FireworkType::SingleShotSkyRocket && single) single->setActive(true);
  if (selectedFireWorkType == FireworkType::MultiShotSkyRocket && multi) multi->setActive(true);
}

void UiController::showSkyShotName(int position) {
  ui::Text* label = firworkName.get();
  if (!label) return;
  // A family without varieties of its own shows no name rather than that of a single shot it
  // does not launch.
  const auto shots = FireworkSkyshotType::GetAllRocketOfType(selectedFireWorkType);
  // The negative test comes first because a negative position cast to `size_t` would become a huge
  // number. With three shots, positions 0 to 2 have names and 3 empties the label.
  if (position < 0 || static_cast<std::size_t>(position) >= shots.size()) {
    label->setText("");
    return;
  }
  label->setText(shots[static_cast<std::size_t>(position)].Name);
}

void UiController::OnFireworkItemTapped(int position) {
  ui::PagedScroller* pager = horizontalScrollSnap.get();
  // The tap only moves the pager. The highlight, the shot name and the bus message are handled in
  // `OnFireworkSelectionChanged` when the pager reports its new page.
  if (pager && pager->currentPage() != position) pager->goToScreen(position);
}

void UiController::OnFireworkSelectionChanged(int position) {
  cloud::Analytics::logEvent("firework_selected",
                             {cloud::Parameter("type", toString(selectedFireWorkType)),
                              cloud::Parameter("position", static_cast<std::int64_t>(position))});
  // Goes over every item and not just the new one, so the item that was selected before loses its
  // highlight. Items that no longer exist are skipped without shifting the positions of the
  // others.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (engine::SceneObject* item = items_[i].get()) {
      highlightItem(*item, static_cast<int>(i) == position);
    }
  }
  showSkyShotName(position);
  engine::EventBus::publish("firework_selected_position", position);
}

void UiController::onMultiShotClicked() {
  cloud::Analytics::logEvent("multi_shot_icon_clicked");
  // The catalogue opens only on a tap made while this family is selected and after an earlier tap
  // here. If the screen starts on multi shot, the first tap just sets `familyPicked_` and the
  // second opens the catalogue. After a switch to another family, one tap comes back and the next
  // one opens it.
  if (selectedFireWorkType == FireworkType::MultiShotSkyRocket && familyPicked_) {
    openFireworksCatalog(FireworkType::MultiShotSkyRocket);
    return;
  }
  // The first tap picks the family, also when the screen opened on it.
  familyPicked_ = true;
  SetSelectedFireworkType(FireworkType::MultiShotSkyRocket);
}

void UiController::onUsSpecialClicked() {
  SetSelectedFireworkType(FireworkType::UsSkyRocket);
}

void UiController::onFireShowClicked() {
  // Sets the type itself instead of calling `SetSelectedFireworkType`, which would show the
  // selection view and rebuild the strip; a fire show needs that view hidden. The old items stay
  // in the hidden strip until another family is picked and `fillPager` replaces them.
  if (selectedFireWorkType == FireworkType::FireShow) return;
  setActive(fireworkLaunchHelperView, false);
  setActive(fireworkSelectionView, false);
  selectedFireWorkType = FireworkType::FireShow;
  refreshSelectionDots();
  // With a show already running the helper stays away and only the event is logged; the family
  // change is published in both cases.
  if (isFireShowRunning) {
    cloud::Analytics::logEvent("fireshow_alread_running");
  } else {
    setActive(fireworkHelperView, true);
    publishEmpty("fire_show_helper_shown");
  }
  engine::EventBus::publish("firework_type_changed", FireworkType::FireShow);
}

// --- Catalogue ---------------------------------------------------------------------------------

void UiController::openFireworksCatalog(FireworkType type) {
  engine::SceneObject* panel = fireworkCatalogView.get();
  if (!panel) return;
  panel->setActive(true);
  // The panel is made active before its content is filled in. The name published next is the one
  // `RemoveCatalogView` sends with "panel_removed", so listeners can pair the two messages.
  if (catalog.updateUi) catalog.updateUi(*panel, type);
  engine::EventBus::publish("panel_added", panel->name());
}

// Takes the same steps as `openFireworksCatalog`, but fills the panel through the fire show's own
// hook, which needs no type.
void UiController::OpenFireworksCatalogForFireShow() {
  engine::SceneObject* panel = fireworkCatalogView.get();
  if (!panel) return;
  panel->setActive(true);
  if (catalog.updateUiForFireshow) catalog.updateUiForFireshow(*panel);
  engine::EventBus::publish("panel_added", panel->name());
}

void UiController::RemoveCatalogView() {
  engine::SceneObject* panel = fireworkCatalogView.get();
  if (!panel) return;
  // When the catalogue has its own `Hide`, switching the panel off is left to it. "panel_removed"
  // goes out straight after that call, without waiting for any closing animation.
  if (catalog.Hide) {
    catalog.Hide(*panel);
  } else {
    panel->setActive(false);
  }
  engine::EventBus::publish("panel_removed", panel->name());
}

// --- Sharing, calendar, coins, the Diwali scene ------------------------------------------------

std::string UiController::shareText() const {
#if defined(__ANDROID__)
  // Chosen at compile time; builds for anything but Android use the iOS message.
  const char* key = RemoteConfigRepo::ANDROID_SHARE_MESSAGE;
#else
  const char* key = RemoteConfigRepo::IOS_SHARE_MESSAGE;
#endif
  return cloud::RemoteConfig::defaultInstance().getString(key);
}

void UiController::onShareAppGeneral() {
  media::ShareRequest request;
  request.subject = SHARE_SUBJECT;
  request.title = SHARE_SUBJECT;
  request.text = shareText();
  media::ShareResult result = media::ShareSheet::share(request);
  if (!result.ok) log("not shared: " + result.error);
}

void UiController::onSharePosterImage(bool isDussehra) {
  cloud::Analytics::logEvent("Invite_Friends_Tap_from_Dussehra");
  startRoutine("onSharePosterImage", shareRoutine(isDussehra));
}

engine::Routine UiController::shareRoutine(bool isDussehra) {
  media::ShareRequest request;
  request.subject = SHARE_SUBJECT;
  request.title = SHARE_SUBJECT;
  request.text = shareText();
  const std::string poster = engine::Settings::getString(
      isDussehra ? SETTING_DUSSEHRA_POSTER : SETTING_DIWALI_POSTER,
      isDussehra ? "posters/dussehra_poster.png" : "posters/diwali_poster.png");
  const std::filesystem::path source = engine::shareDir() / poster;
  // Loading the poster takes its own frame, as reading an app asset does on the phone.
  co_await engine::nextFrame();
  std::string why;
  // `why` stays empty only if the poster was both read and copied, and `request.file` is set in
  // just that case. The single test further down therefore covers failures of either step.
  if (auto bytes = readFile(source, &why)) {
    // The share sheet gets a copy in the app's data folder, not the shipped file. Only the file
    // name is kept: "posters/dussehra_poster.png" becomes "cache/dussehra_poster.png", and a later
    // share overwrites it.
    const std::filesystem::path copy = engine::dataDir() / "cache" / source.filename();
    why = writeFile(copy, *bytes);
    if (why.empty()) request.file = copy.string();
  }
  // Without its picture the invitation still goes out as text.
  if (!why.empty()) log("the poster is not shared: " + why);
  media::ShareResult result = media::ShareSheet::share(request);
  if (!result.ok) log("not shared: " + result.error);
}

void UiController::addEventToCalendar() {
  const std::string page = engine::Settings::getString(SETTING_CALENDAR_URL, DEFAULT_CALENDAR_URL);
  if (!media::Browser::openUrl(page + CALENDAR_QUERY)) {
    log("the calendar page \"" + page + "\" cannot be opened");
  }
}

void UiController::OpenPurchaseCoinsPopup() {
  cloud::Analytics::logEvent("profile_tap_dussehra");
  ui::RectTransform* canvas = mainCanvas.get();
  if (!canvas) {
    log("no canvas for the coin offer");
    return;
  }
  auto self = handleAs<UiController>();
  // The ad callback must exist before the offer it acts on, so both share this cell, which is
  // filled once the offer has been created. The cell holds a handle, so it does not keep a closed
  // offer alive.
  auto cell = std::make_shared<engine::Handle<PopupPurchaseCoins>>();
  auto watchAd = [cell, self] {
    if (!cell->get()) return;
    // The first callback plays the coin animation and hides the offer a second later; the second
    // hides it at once. Each looks the offer up again, as it may have closed while the ad was on
    // screen.
    GoogleAd_Controller_Glimora::Show_Reward_Ad(
        static_cast<int>(FREE_COINS), 0,
        [cell, self] {
          PopupPurchaseCoins* p = cell->get();
          if (!p) return;
          p->PlayCoinAnimation(static_cast<int>(FREE_COINS));
          if (UiController* screen = self.get())
            screen->HidePopupAfterSeconds(p, OFFER_HIDE_AFTER_CREDIT);
        },
        [cell] {
          if (PopupPurchaseCoins* p = cell->get()) p->Hide();
        });
  };
  PopupPurchaseCoins* offer = PopupPurchaseCoins::CreatePurchaseCoinsPopup(
      p_PurchaseCoin, *canvas, static_cast<int>(FREE_COINS), 0, watchAd, Dir::Bottom);
  if (!offer) return;
  *cell = offer->handleAs<PopupPurchaseCoins>();
  ShowPopupAfterSeconds(offer, OFFER_SHOW_DELAY);
}

void UiController::on_ARFireworks() {
  // A scene that cannot be opened is logged and the player stays on this screen. Only
  // `std::invalid_argument` is handled here; other exceptions pass on to the caller.
  try {
    scene().loadScene(DIWALI_SCENE);
  } catch (const std::invalid_argument& e) {
    log(std::string("the Diwali scene cannot open: ") + e.what());
  }
}

// --- Popups ------------------------------------------------------------------------------------

void UiController::OpenRecordingHelpPopup(std::function<void()> action) {
  startRoutine("OpenRecordingHelpPopup", recordingHelpRoutine(std::move(action)));
}

// `action` is taken by value so that it lives in the routine's own frame across the wait; a
// reference could outlast the caller's object.
engine::Routine UiController::recordingHelpRoutine(std::function<void()> action) {
  // A frame's wait lets whatever led here settle first (a popup removing itself).
  co_await engine::nextFrame();
  auto cell = std::make_shared<engine::Handle<PopupMsgWithButton>>();
  PopupMsgWithButton* popup =
      CreateRecordingHelpPopup(RECORDING_HINT_TEXT, RECORDING_HINT_BUTTON, [action, cell] {
        // The caller's action runs before the hint is hidden, and it may be empty. The popup is
        // found through the cell because this callback is built before the popup exists.
        if (action) action();
        if (PopupMsgWithButton* p = cell->get()) p->Hide();
      });
  if (!popup) co_return;
  *cell = popup->handleAs<PopupMsgWithButton>();
  // By now the hint has been shown, as its delay is zero; this moves it behind no other child of
  // the canvas in sibling order.
  if (auto* rect = popup->getComponent<ui::RectTransform>()) rect->setAsLastSibling();
}

// Creates the hint and schedules its showing. Returns null when there is no canvas or the popup
// could not be created, so the caller must test the result.
PopupMsgWithButton* UiController::CreateRecordingHelpPopup(
    const std::string& oneLineText, const std::string& buttonTextString,
    std::function<void()> onTapScreenCallback) {
  ui::RectTransform* canvas = mainCanvas.get();
  if (!canvas) {
    log("no canvas for the recording hint");
    return nullptr;
  }
  PopupMsgWithButton* popup =
      Popup::CreateMsgWithButtonPopup(p_RecordingHelpPopup, *canvas, oneLineText, buttonTextString,
                                      Dir::Bottom, std::move(onTapScreenCallback));
  if (popup) ShowPopupAfterSeconds(popup, RECORDING_HELP_SHOW_DELAY);
  return popup;
}

// With a delay of zero or less the popup is shown before this returns. Otherwise a routine waits
// with a handle, and a popup destroyed in the meantime is skipped.
void UiController::ShowPopupAfterSeconds(Popup* popup, float seconds) {
  if (!popup) return;
  if (seconds <= 0.0f) {
    popup->Show();
    return;
  }
  startRoutine("ShowPopupAfterSeconds", showAfter(popup->handleAs<Popup>(), seconds));
}

// Unlike showing, hiding goes through a routine even for a zero delay, so the caller can keep
// using the popup right after this call.
void UiController::HidePopupAfterSeconds(Popup* popup, float seconds) {
  if (!popup) return;
  startRoutine("HidePopupAfterSeconds", hideAfter(popup->handleAs<Popup>(), seconds));
}

engine::Routine UiController::showAfter(engine::Handle<Popup> popup, float seconds) {
  co_await engine::wait(seconds);
  if (Popup* p = popup.get()) p->Show();
}

engine::Routine UiController::hideAfter(engine::Handle<Popup> popup, float seconds) {
  co_await engine::wait(seconds);
  if (Popup* p = popup.get()) p->Hide();
}

// --- Chat and counter --------------------------------------------------------------------------

void UiController::setGuinnessCounterValue(int valueCounter) {
  if (ui::Text* label = lbl_Guinness_Counter.get()) {
    label->setText(std::to_string(valueCounter) + "/   ");
  }
}

// Opens the gate that `DussehraRepo::chatScreen.receiving` reports; `onFirstRun` closes it and
// starts the timer that leads here.
void UiController::set_delayToGet_Chat_Message() {
  enableChatRecieveMessage = true;
}

// Adds one button per cached greeting. Existing buttons are not cleared, so it is meant to run
// once for a given panel.
void UiController::Create_Message_Panel() {
  engine::SceneObject* parent = content_message.get();
  if (!parent || !prefab_Message.build) return;
  auto self = handleAs<UiController>();
  for (const Dussehra_Message_Template& t : DussehraRepo::getMessageFromPP()) {
    // Paying a negative price would add coins, so such a greeting gets no button; `onClickMessage`
    // refuses negative prices as well.
    if (t.coinValue < 0) {
      log("a greeting with a negative price is not offered: " + t.message);
      continue;
    }
    // The text is decoded before it is cut, so an escape counts as the one character it stands for
    // and the cut cannot fall inside it.
    const std::string message = capText(templateText(t.message), MAX_CHAT_MESSAGE_CHARS);
    const std::int64_t price = t.coinValue;
    engine::SceneObject& button = scene().instantiate(prefab_Message, &parent->transform());
    button.setName(objectName(message + std::to_string(price)));
    engine::Transform& bt = button.transform();
    setPlainText(labelOf(bt.child(0)), "  " + message);
    setPlainText(labelOf(bt.child(1)), std::to_string(price) + "  ");
    // The label, this record and the tap handler all use the same decoded and shortened message,
    // so what is sent is what the button shows. The padding spaces belong to the label alone.
    if (auto* info = button.getComponent<MessagePrefabInfo>()) {
      info->message = message;
      info->coinValue = price;
    }
    if (auto* b = button.getComponent<ui::Button>()) {
      b->addListener([self, message, price] {
        if (UiController* screen = self.get()) screen->onClickMessage(message, price);
      });
    }
  }
}

void UiController::onClickMessage(const std::string& message, std::int64_t coinValue) {
  fx::Animation* animation = coinAnimation.get();
  // One greeting at a time: a tap while the last one is still being paid for is ignored.
  if ((animation && animation->isPlaying()) || UserRepo::deductionInFlight()) return;
  const User user = UserRepo::getUser();
  // A balance equal to the price is enough: 10 coins buy a greeting that costs 10. This refuses
  // early on the local balance; the deduction further down still decides whether the greeting goes
  // out.
  if (user.coins < coinValue || coinValue < 0) {
    log("Not sufficient coins to send message");
    return;
  }
  // The sound and the animation answer the tap at once and do not wait for the ledger, so they do
  // not prove that the price was taken.
  if (gameController.playSoundCoin) gameController.playSoundCoin();
  if (animation) {
    engine::Transform* holder = animation->transform().child(0);
    engine::Transform* labelT = holder ? holder->child(0) : nullptr;
    if (ui::Text* label = labelOf(labelT)) label->setText("-" + std::to_string(coinValue));
    animation->play();
  }
  // The greeting goes out only once the ledger has taken its price, so none is sent unpaid.
  UserRepo::onDeductCoin_SendMessage(
      coinValue,
      [message] {
        // The sender's name and picture are read again once the price has been taken, so the
        // message carries the profile as it is then and not as it was at the tap.
        const User payer = UserRepo::getUser();
        if (payer.key.empty()) return;
        DussehraRepo::Send_Chat_Message_To_DB({payer.userImageUrl, payer.name, message});
        cloud::Analytics::logEvent("send_chatmessage", "message", message);
      },
      [message](const std::string& why) {
        log("the greeting \"" + message + "\" was not sent: " + why);
      });
}

void UiController::Add_New_User_Message(const Dussehra_Chat_Message& message) {
  if (blank(message.user_display_name)) return;
  ui::ScrollRect* list = received_message_parent.get();
  if (!list || !prefab_sent_message.build) return;
  // The scroll list must be built as list, viewport, content, each the first child of the one
  // before; without a content object the message is dropped.
  engine::Transform* viewport = list->transform().child(0);
  engine::Transform* contentT = viewport ? viewport->child(0) : nullptr;
  if (!contentT) return;

  list->setNormalizedPosition({list->normalizedPosition().x, 0.0f});
  if (auto* content = contentT->object().getComponent<ui::RectTransform>()) {
    content->transform().setLocalPosition({RECEIVED_MESSAGE_X, content->rect().height, 0.0f});
  }
  // Removal has to be immediate: the loop tests `childCount` again each time, and a deferred
  // destroy would leave the count unchanged and the loop endless. With 100 entries the oldest
  // goes, and the new one brings the list back to 100.
  while (contentT->childCount() >= MAX_SHOWN_MESSAGES) {
    engine::SceneObject& oldest = contentT->child(0)->object();
    scene().destroyImmediate(oldest);
  }

  const std::string name = capText(message.user_display_name, MAX_CHAT_NAME_CHARS);
  engine::SceneObject& entry = scene().instantiate(prefab_sent_message, contentT);
  entry.setName(objectName(name));
  engine::Transform& et = entry.transform();
  // The entry's children are taken by position: 0 is the frame holding the picture, 1 the name and
  // 2 the message. Both texts come from other players, so they are shortened and shown without
  // markup.
  setPlainText(labelOf(et.child(1)), name);
  setPlainText(labelOf(et.child(2)), capText(message.user_message, MAX_CHAT_MESSAGE_CHARS));
  engine::Transform* frame = et.child(0);
  engine::Transform* picture = frame ? frame->child(0) : nullptr;
  if (auto* image = picture ? picture->object().getComponent<ui::Image>() : nullptr) {
    // A handle is passed because this entry may be pushed out of the list before its picture
    // arrives.
    SetTexture(image->handleAs<ui::Image>(), message.user_profile_pic);
  }
}

void UiController::SetTexture(engine::Handle<ui::Image> image, const std::string& url) {
  // A sender without a picture is normal and not logged; the entry keeps the image its template
  // came with. Any other address must pass `checkAddress`, which returns the reason for refusing
  // it, before a download starts.
  if (url.empty()) return;
  const std::string why = media::WebDownload::checkAddress(url);
  if (!why.empty()) {
    log("a sender picture is not fetched: " + why);
    return;
  }
  startRoutine("SetTexture", textureRoutine(std::move(image), url));
}

// Downloads, decodes and shows one picture. Both parameters are taken by value because the
// caller's copies may be gone when the routine resumes. The first callback decodes the body, the
// second stores the result, and that result ends the wait.
engine::Routine UiController::textureRoutine(engine::Handle<ui::Image> image, std::string url) {
  media::DownloadOptions options;
  options.maxBytes = MAX_PICTURE_BYTES;
  // Both results are shared with the callbacks, so a download that finishes after the routine has
  // been dropped still writes to live memory.
  auto texture = std::make_shared<std::optional<engine::Texture>>();
  auto arrived = std::make_shared<std::optional<media::DownloadResult>>();
  media::WebDownload::get(
      url, options,
      [texture](media::DownloadResult& r) {
        std::string why;
        *texture = media::decodeImage(r.body, &why, MAX_PICTURE_SIDE);
        // A picture that cannot be decoded turns the download into a failed one, so the check
        // after the wait logs the decoder's reason like any other download error.
        if (!*texture) {
          r.ok = false;
          r.error = "the picture from " + r.url + " cannot be shown: " + why;
        }
      },
      [arrived](media::DownloadResult r) { *arrived = std::move(r); });
  // Named: the condition must outlive the suspension (see Routine.h).
  auto downloaded = engine::waitUntil([arrived] { return arrived->has_value(); });
  co_await downloaded;
  if (!(*arrived)->ok || !*texture) {
    log("a sender picture is not shown: " + (*arrived)->error);
    co_return;
  }
  // The first star reaches the optional and the second the texture, which is moved out so that its
  // pixels are not copied.
  auto sprite =
      engine::Sprite::whole(std::make_shared<engine::Texture>(std::move(**texture)), "sender");
  // The image is looked up only now: its entry may have been removed during the download, and the
  // sprite is then simply released.
  if (ui::Image* target = image.get()) target->setSprite(std::move(sprite));
}

}  // namespace glimora
