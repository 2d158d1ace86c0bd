/*
 * Applies carousel selections to the AR scene and to the name and price display. Three connections
 * made at creation feed it: a main-strip selection clears what was placed, remembers the strip and
 * position, and sets up placement; a variant selection changes the name and picture but keeps the
 * main item's price; a light change replays the remembered main selection.
 * ActiveScrollSnapItemParent links these paths, because the price display reads its purchase flag
 * from that item, so it has to be stored before the display is updated. The unlock and next-launch
 * functions work separately, on catalogue records.
 */
#include "carousel/ScrollSnapManager.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "backend/RemoteConfigRepo.h"
#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapItem.h"
#include "economy/UserInformation.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Animation.h"
#include "play/ARFireworksManager.h"
#include "play/ARLightEstimation.h"
#include "play/PlaceObjectWithScrollSelect.h"

namespace glimora {
namespace {
engine::StaticsReset resetManager{"ScrollSnapManager", [] { ScrollSnapManager::ResetStatics(); }};

std::string trimLower(const std::string& s) {
  // Taking the character as unsigned matters: std::isspace is undefined for negative char values.
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), blank);
  auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  // For a blank-only string b is the end and e the beginning, so this test yields an empty string
  // instead of building from a reversed range.
  std::string out = b < e ? std::string(b, e) : std::string();
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

void setActive(const engine::Handle<engine::SceneObject>& h, bool on) {
  if (auto* o = h.get()) o->setActive(on);
}
}  // namespace

// Covers each mutable static of the class; a new one needs its line here, or its value outlives
// the reset.
void ScrollSnapManager::ResetStatics() {
  Instance = {};
  NextSnapItemData.reset();
  nextLaunchTextString.clear();
  ActiveScrollSnapItemParent = {};
  isNextTagVisible = false;
  selectedFireworksName.clear();
  enableRemoteConfig = false;
}

void ScrollSnapManager::onCreated() {
  // A second manager leaves before it connects, so a selection is not handled twice.
  if (Instance && Instance.get() != this) {
    scene().destroy(*this);
    return;
  }
  Instance = handleAs<ScrollSnapManager>();
  RemoteConfigRepo::setFeatureFlags();
  parent_ = ScrollSnapContent::OnParentScrollSelectItemEvent.connect(
      [this](ScrollSnapContent& c, int pos, bool tracking) {
        HandleOnParentScrollSelectItemEvent(c, pos, tracking);
      });
  child_ = ScrollSnapContent::OnChildScrollSelectItemEvent.connect(
      [this](ScrollSnapContent& c, ScrollSnapContent& p, int pos, bool tracking) {
        HandleOnChildScrollSelectItemEvent(c, p, pos, tracking);
      });
  light_ = ARLightEstimation::OnLightIntensityChangeEvent.connect(
      [this](bool enough) { HandleLightIntensityChangeEvent(enough); });
}

void ScrollSnapManager::onDestroyed() {
  parent_ = {};
  child_ = {};
  light_ = {};
  // The comparison keeps a duplicate's teardown from clearing the handle of the manager that
  // stays.
  if (Instance.get() == this) Instance = {};
}

// --- Unlocking and the next-launch note -------------------------------------------------------

std::optional<engine::LocalDateTime> ScrollSnapManager::GetDateFromSnapItem(
    const SnapItemData& item) {
  return engine::LocalDateTime::midnight(item.date.x, item.date.y, item.date.z);
}

bool ScrollSnapManager::UnlockScrollSnapItem(const SnapItemData& item) {
  bool unlocked = item.isUnlockedAt(engine::DeviceClock::now());
  // The flag can only withhold an item: one whose date has not come stays locked whatever the flag
  // says, and with enableRemoteConfig off the date alone decides.
  if (enableRemoteConfig)
    unlocked = unlocked && RemoteConfigRepo::GetFeatureFlagValue(item.FireworksType);
  return unlocked;
}

std::string ScrollSnapManager::launchDateText(int day, int month) {
  static constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* suffix = "th";
  // The last digit picks the suffix except for 11, 12 and 13: 21 leaves remainder 1 and gives
  // "21st", while 11 keeps "11th".
  if (day % 10 == 1 && day != 11)
    suffix = "st";
  else if (day % 10 == 2 && day != 12)
    suffix = "nd";
  else if (day % 10 == 3 && day != 13)
    suffix = "rd";
  // Months count from 1, so 10 reads index 9, "Oct"; a month outside 1 to 12 gives an empty name
  // rather than an out-of-range read.
  const char* name = month >= 1 && month <= 12 ? MONTHS[static_cast<std::size_t>(month - 1)] : "";
  return std::to_string(day) + suffix + " " + name;
}

// The record is stored before the date is checked, so without a date NextSnapItemData still
// changes while the text stays as it was.
void ScrollSnapManager::SetupNextLaunchTag(const SnapItemData& item) {
  NextSnapItemData = item;
  auto date = GetDateFromSnapItem(item);
  if (!date) return;
  nextLaunchTextString = "Next launch on " + launchDateText(date->day, date->month) + "!";
  if (auto* t = nextLaunchText.get()) t->setText(nextLaunchTextString);
}

void ScrollSnapManager::SetupNextLaunchTag(const std::string& nextTagString, bool isDiwali) {
  nextLaunchTextString = nextTagString;
  // Only the note's third child depends on isDiwali; a note with fewer children skips the switch
  // and still gets its text.
  if (auto* note = nextLaunchNote.get(); note && note->transform().childCount() > 2) {
    note->transform().child(2)->object().setActive(isDiwali);
  }
  if (auto* t = nextLaunchText.get()) t->setText(nextLaunchTextString);
}

void ScrollSnapManager::PlayNextTagAnimation(bool isLast) {
  // Sliding in plays on each call for the last item, sliding out only when the previous call was
  // for the last one, so moves among earlier items play nothing. Once isDiwaliOver is set no clip
  // plays, but the flag below keeps following the position.
  if ((isLast || isNextTagVisible) && !UserInformation::isDiwaliOver) {
    if (auto* note = nextLaunchNote.get()) {
      if (auto* anim = note->getComponent<fx::Animation>())
        anim->play(isLast ? NEXT_TAG_IN : NEXT_TAG_OUT);
    }
  }
  isNextTagVisible = isLast;
}

// --- Selections -------------------------------------------------------------------------------

void ScrollSnapManager::HandleOnParentScrollSelectItemEvent(ScrollSnapContent& content,
                                                            int snapPosition, bool) {
  ARFireworksManager::ClearPlacedObjects();
  ARFireworksManager::Clear_GetCoinsPopup();
  // Kept so that a light change can replay this selection.
  lastSelectedScrollSnapContent = content.handleAs<ScrollSnapContent>();
  lastSnapPosition = snapPosition;
  ActiveScrollSnapItemParent = content.ActiveScrollSnapItem;
  ScrollSnapItem* active = ActiveScrollSnapItemParent.get();
  // Hides the label of the selected button and shows the others again; with no active item all
  // labels are shown.
  for (auto& h : content.scrollSnapItems()) {
    ScrollSnapItem* b = h.get();
    if (!b) continue;
    if (auto* label = b->nameLabel()) label->object().setActive(b != active);
  }
  // From here on an item is needed; without one the earlier name, price and placement setup
  // remain.
  if (!active) return;
  ARLightEstimation::lightEstimationEnabled = active->placement == ItemData::Placement::Ground;
  if (auto* place = PlaceObjectWithScrollSelect::Instance.get()) {
    place->SetUpARActivity(active->itemToCreateInAR, active->placement, active->fireworksType);
  }
  UpdateFireworkData(active->itemName, active->itemCostToUse);
  setActive(sharedExpButton, active->isSharedExp);
}

void ScrollSnapManager::HandleOnChildScrollSelectItemEvent(ScrollSnapContent& content,
                                                           ScrollSnapContent& parent,
                                                           int snapPosition, bool enableTracking) {
  ScrollSnapItem* parentItem = parent.ActiveScrollSnapItem.get();
  ScrollSnapItem* variant = content.ActiveScrollSnapItem.get();
  if (!parentItem || !variant) return;
  // A Phooljhadi shows its air object again; other types drop the placed object and ask for a new
  // placement through the popup.
  if (parentItem->fireworksType == ARFireworksType::Phooljhadi) {
    if (auto* place = PlaceObjectWithScrollSelect::Instance.get()) place->ShowAirObject(true);
  } else {
    PlaceObjectWithScrollSelect::RemovePlacedObject();
    ARFireworksManager::ShowPlaceObjectPopup(parent, snapPosition, enableTracking);
  }
  // The name comes from the variant, the cost from the main item, since variants are not priced
  // here.
  UpdateFireworkData(variant->itemName, parentItem->itemCostToUse);
  if (parentItem->icon && variant->icon) parentItem->icon->setSprite(variant->icon->sprite());
}

// The new light state is not read: either change runs the whole main selection again, including
// the clearing of placed objects.
void ScrollSnapManager::HandleLightIntensityChangeEvent(bool) {
  ScrollSnapContent* content = lastSelectedScrollSnapContent.get();
  if (!content) return;
  HandleOnParentScrollSelectItemEvent(*content, lastSnapPosition, false);
}

void ScrollSnapManager::UpdateFireworkData(const std::string& name, int cost) {
  ScrollSnapItem* parent = ActiveScrollSnapItemParent.get();
  // A stored 1 under the item's flag means bought; a missing entry reads as 0, and with no active
  // parent the item counts as unpaid.
  const bool paid = parent && engine::Prefs::getInt(parent->ONE_TIME_PURCHASE_FLAG, 0) == 1;
  if (auto* t = itemName.get()) t->setText(name);
  if (auto* t = itemCost.get()) {
    // A cost of 500 reads "500 for Bundle" for a one-time item and "500" otherwise; once paid, the
    // text is set but hidden, and the unlocked label takes its place.
    t->setText(std::to_string(cost) + (parent && parent->isOneTimeCost ? " for Bundle" : ""));
    t->object().setActive(!paid);
  }
  setActive(itemCoinImage, !paid);
  setActive(itemUnlockedLabel, paid);
  selectedFireworksName = trimLower(name);
}

}  // namespace glimora
