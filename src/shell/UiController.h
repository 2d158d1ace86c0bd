// The screen overlay of the Dussehra scene: its panels, the sky-shot type buttons with their
// pager of sky shots, the catalogue entry points, the first-visit tutorial, the effigy request,
// sharing, the calendar reminder, the free-coins offer, the switch to the Diwali scene, the
// back key, and the greeting chat with the celebration counter.
//
// The screen and the game scene controller talk through the event bus:
//   sent:  "panel_added"/"panel_removed" (tutorial and catalogue names), "firework_type_changed"
//          (FireworkType), "firework_selected_position" (int), "fire_show_helper_shown",
//          "show_ravana", "place_default_ravan" (empty text);
//   heard while enabled: "remove_firework_catalog", "fire_show_started", "fire_show_removed",
//          "remove_fireshow_helper" (empty text).
// The family the pager shows is the one a tap launches: the screen announces its starting
// family ("firework_type_changed") when it first runs, so the game controller follows it.
// The few direct calls into the game controller and into the catalogue's components go
// through `gameController` and `catalog`, which the scene connects; an unset call does
// nothing (the pager then shows no icons).
//
// Greetings and names in the chat come from other players: they are shown as plain text (no
// markup takes effect), cut to MAX_CHAT_NAME_CHARS / MAX_CHAT_MESSAGE_CHARS, a message without
// a display name is never shown, and sender pictures are fetched only from http(s) addresses
// and only up to MAX_PICTURE_BYTES. A greeting is posted only after its price has been taken
// from the player's ledger.
//
// Scene references are set by the scene; missing ones are skipped. `Instance` is the first
// screen that ran. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dussehra/Dussehra_Chat_Message.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/PagedScroller.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "play/FireworkType.h"

namespace glimora {

class Popup;
class PopupMsgWithButton;

class UiController : public engine::Component {
 public:
  static constexpr float ALPHA_UNSELECTED_FIREWORK = 0.35f;
  static constexpr const char* PREF_TUTORIAL_SEEN = "tutorial_seen";
  static constexpr const char* PREF_RAVAN_LAT = "pp_ravan_lat";
  static constexpr const char* PREF_RAVAN_LNG = "pp_ravan_lng";
  static constexpr const char* DOT_TAG = "Dot";
  static constexpr const char* SHARE_SUBJECT = "Glimora";
  static constexpr const char* RECORDING_HINT_TEXT = "Tap to record and share";
  static constexpr const char* RECORDING_HINT_BUTTON = "Okay";
  // Settings: the web calendar's event-template page, and the two posters of the read-only
  // asset folder shared by `onSharePosterImage`.
  static constexpr const char* SETTING_CALENDAR_URL = "calendar_url";
  static constexpr const char* SETTING_DUSSEHRA_POSTER = "dussehra_poster";
  static constexpr const char* SETTING_DIWALI_POSTER = "diwali_poster";
  static constexpr double CHAT_RECEIVE_DELAY = 7.0;
  static constexpr double DEFAULT_RAVAN_DELAY = 5.0;
  static constexpr std::int64_t FREE_COINS = 300;
  static constexpr float RECEIVED_MESSAGE_X = -78.0f;
  static constexpr std::size_t MAX_CHAT_NAME_CHARS = 40;
  static constexpr std::size_t MAX_CHAT_MESSAGE_CHARS = 200;
  static constexpr std::size_t MAX_PICTURE_BYTES = 2 * 1024 * 1024;
  static constexpr int DIWALI_SCENE = 2;

  static inline engine::Handle<UiController> Instance;

  // What the screen asks of the game scene controller.
  struct GameControllerCalls {
    std::function<void()> gameScreenLoaded;
    // Sets the controller's `stopGeoFireRavanQuery`.
    std::function<void()> stopGeoFireRavanQuery;
    std::function<void()> playSoundCoin;
    std::function<void(double lat, double lng)> showRavana_From_PP;
    std::function<void()> Place_Default_Ravan;
  };
  GameControllerCalls gameController;

  // What the screen asks of the catalogue panel (`fireworkCatalogView`) and of a pager item
  // made from `prefabFireworkItem`.
  struct CatalogCalls {
    std::function<void(engine::SceneObject& panel, FireworkType type)> updateUi;
    std::function<void(engine::SceneObject& panel)> updateUiForFireshow;
    std::function<void(engine::SceneObject& panel)> Hide;
    // Gives an item its icon and position, and makes its taps call `onTapped(position)`.
    std::function<void(engine::SceneObject& item, const std::string& iconPath, int position,
                       std::function<void(int)> onTapped)>
        UpdateUi;
    // Shows or hides the item's highlight background.
    std::function<void(engine::SceneObject& item, bool shown)> setHighlight;
    // The item's icon opacity: read, and set.
    std::function<float(engine::SceneObject& item)> iconAlpha;
    std::function<void(engine::SceneObject& item, float alpha)> setIconAlpha;
  };
  CatalogCalls catalog;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<engine::SceneObject> fireworkSelectionView;
  engine::Handle<engine::SceneObject> bottomPanelView;
  engine::Handle<engine::SceneObject> Footer;
  engine::Handle<engine::SceneObject> Panel_Guide;
  engine::Handle<engine::SceneObject> fireworkHelperView;
  engine::Handle<engine::SceneObject> fireworkLaunchHelperView;
  engine::ObjectTemplate prefabFireworkItem;
  engine::Handle<ui::RectTransform> mainCanvas;
  engine::Handle<engine::SceneObject> fireworkCatalogView;
  engine::Handle<ui::PagedScroller> horizontalScrollSnap;
  // Child 0 and child 1 are the tutorial's two pages.
  engine::Handle<ui::Image> tutorialView;
  FireworkType selectedFireWorkType = FireworkType::MultiShotSkyRocket;
  // Each has a child tagged "Dot" that marks the selection.
  engine::Handle<engine::SceneObject> singleShotView;
  engine::Handle<engine::SceneObject> multiShotView;
  engine::Handle<ui::Text> firworkName;
  bool isFireShowRunning = false;
  engine::Handle<engine::SceneObject> Panel_Loading;
  engine::Handle<engine::SceneObject> Panel_DayNotice;
  engine::Handle<engine::SceneObject> Panel_FestivalOver;
  engine::Handle<engine::SceneObject> Panel_FinalRavanBrustScreen;
  engine::ObjectTemplate p_RecordingHelpPopup;
  engine::Handle<engine::SceneObject> BT_Record;
  engine::ObjectTemplate p_PurchaseCoin;
  engine::Handle<engine::SceneObject> counterUI;
  engine::Handle<engine::SceneObject> shareInviteFriendsFooterPanel;
  engine::Handle<engine::SceneObject> top_event_day_counter_Sticker;
  engine::Handle<engine::SceneObject> BT_Play_RavanAnimation;
  engine::Handle<engine::SceneObject> BT_ARFireworks;

  // --- Chat and counter --------------------------------------------------------------------
  engine::Handle<engine::SceneObject> content_message;
  // Child 0 its text label, child 1 its price label; a Button and a MessagePrefabInfo.
  engine::ObjectTemplate prefab_Message;
  // Its child 0's child 0 is a text label.
  engine::Handle<fx::Animation> coinAnimation;
  engine::Handle<ui::Text> lbl_Guinness_Counter;
  // Its child 0's child 0 is the content that receives messages.
  engine::Handle<ui::ScrollRect> received_message_parent;
  // Child 0's child 0 an image for the picture, child 1 the name label, child 2 the message.
  engine::ObjectTemplate prefab_sent_message;
  engine::Handle<engine::SceneObject> Panel_Chat;
  engine::Handle<engine::SceneObject> Panel_Message_Template_Chat;
  bool enableChatRecieveMessage = false;

  // --- Screen controls ---------------------------------------------------------------------
  void init_After_Guide();
  void OnTutorialClicked();
  void onMultiShotClicked();
  void onUsSpecialClicked();
  void onFireShowClicked();
  void onSingleShotClicked();
  void OpenFireworksCatalogForFireShow();
  void onSharePosterImage(bool isDussehra);
  void onShareAppGeneral();
  void OpenPurchaseCoinsPopup();
  void addEventToCalendar();
  void on_ARFireworks();

  // --- Used by other parts -----------------------------------------------------------------
  void setVisibility_Panel(engine::SceneObject* panel, bool visibility);
  // Waits one frame, then shows the recording hint; its button calls `action` (if any).
  void OpenRecordingHelpPopup(std::function<void()> action = {});
  PopupMsgWithButton* CreateRecordingHelpPopup(const std::string& oneLineText,
                                               const std::string& buttonTextString,
                                               std::function<void()> onTapScreenCallback);
  void OnAddRavanaClicked();
  void stopGeoFireQueryRavan();
  void ShowPopupAfterSeconds(Popup* popup, float seconds);
  void HidePopupAfterSeconds(Popup* popup, float seconds);

  // --- Sky-shot selection and catalogue ----------------------------------------------------
  void SetSelectedFireworkType(FireworkType type);
  void OnFireworkItemTapped(int position);
  void OnFireworkSelectionChanged(int position);
  void openFireworksCatalog(FireworkType type);
  void RemoveCatalogView();
  void InitTutorial();

  // --- Chat and counter --------------------------------------------------------------------
  void Create_Message_Panel();
  void onClickMessage(const std::string& message, std::int64_t coinValue);
  void Add_New_User_Message(const Dussehra_Chat_Message& message);
  void setGuinnessCounterValue(int valueCounter);
  void set_delayToGet_Chat_Message();
  void SetTexture(engine::Handle<ui::Image> image, const std::string& url);

  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onEnabled() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  void fillPager();
  void refreshSelectionDots();
  void showSkyShotName(int position);
  void highlightItem(engine::SceneObject& item, bool selected);
  std::string shareText() const;
  engine::Routine shareRoutine(bool isDussehra);
  engine::Routine recordingHelpRoutine(std::function<void()> action);
  engine::Routine showAfter(engine::Handle<Popup> popup, float seconds);
  engine::Routine hideAfter(engine::Handle<Popup> popup, float seconds);
  engine::Routine textureRoutine(engine::Handle<ui::Image> image, std::string url);

  engine::Connection pagerSelection_;
  std::vector<engine::Handle<engine::SceneObject>> items_;
  bool busSubscribed_ = false;
  // The player has picked the shown family by its button at least once: until then a tap on
  // the selected family's button picks it, afterwards it opens that family's catalogue.
  bool familyPicked_ = false;
};

}  // namespace glimora
