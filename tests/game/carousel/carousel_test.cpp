// The sky-shot table, the next-launch note and the carousel of the Diwali scene as it builds
// itself from the catalogue and locks while a firework burns.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "carousel/FireworkSkyshotType.h"
#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapItem.h"
#include "carousel/ScrollSnapManager.h"
#include "content/Content.h"
#include "content/DiwaliScene.h"
#include "platform/engine/Engine.h"
#include "platform/ui/ScrollRect.h"
#include "play/ARFireworksManager.h"
#include "support/EventTestAccess.h"

namespace glimora {
namespace {

using FT = FireworkType;

// Moves from plain data to a running scene. The first tests query the sky-shot table and the date
// text as pure functions, with no scene behind them. The rest load the whole Diwali scene under a
// simulated clock, and DiwaliCarouselTest::open sets the clock and the saved preferences before
// loading because the strip builds itself from them. Results are then read through
// ScrollSnapManager's static instance, and fireworks are imitated by writing ARFireworksManager's
// static state and raising its events.
TEST(FireworkSkyshotTypeTest, TheTableHoldsEachFamilysShotsInIdOrder) {
  auto singles = FireworkSkyshotType::GetAllRocketOfType(FT::SingleShotSkyRocket);
  auto multis = FireworkSkyshotType::GetAllRocketOfType(FT::MultiShotSkyRocket);
  ASSERT_EQ(singles.size(), 10u);
  ASSERT_EQ(multis.size(), 10u);
  EXPECT_EQ(singles.front().Name, "Double Trouble");
  EXPECT_EQ(singles.back().Name, "Glittering Olive");
  EXPECT_EQ(singles[3].IconPath, "Images/SingleSkyShot/skyshot_red");
  EXPECT_EQ(multis[5].Name, "Purple Rain");
  EXPECT_EQ(multis[5].VideoPath, "Videos/MultiShot/Violet");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(singles[i].Id, i);
    EXPECT_EQ(singles[i].FireworkType, FT::SingleShotSkyRocket);
    EXPECT_EQ(multis[i].FireworkType, FT::MultiShotSkyRocket);
  }
  auto us = FireworkSkyshotType::GetAllRocketOfType(FT::UsSkyRocket);
  ASSERT_EQ(us.size(), 3u);
  EXPECT_EQ(us.front().Name, "Stars and Stripes");
  EXPECT_EQ(us[2].IconPath, "Images/UsFireworks/us_eagle");
  EXPECT_TRUE(FireworkSkyshotType::GetAllRocketOfType(FT::FireShow).empty());

  EXPECT_EQ(FireworkSkyshotType::GetSkyShot(FT::UsSkyRocket, 2)->Name, "Golden Eagle");
  EXPECT_EQ(FireworkSkyshotType::GetSkyShot(FT::UsSkyRocket, 2)->FireworkType, FT::UsSkyRocket)
      << "a USA special is never taken for the single shot of its number";
  // The USA ids run from 0 to 2, so 3 is the first one past the end. It gives an empty result and
  // does not fall back to the single shot with id 3.
  EXPECT_FALSE(FireworkSkyshotType::GetSkyShot(FT::UsSkyRocket, 3));
  // The listing above is empty for this family while the lookup still finds a shot, so an empty
  // listing does not mean that lookups fail.
  EXPECT_EQ(FireworkSkyshotType::GetSkyShot(FT::FireShow, 2)->Name, "Christmas Invasion")
      << "a family without varieties of its own reads the single shots";
  EXPECT_EQ(FireworkSkyshotType::GetSkyShot(FT::MultiShotSkyRocket, 9)->Name, "Palm Spectre");
  // Ids run from 0 to 9, so 10 and -1 are the nearest misses at either end, and both give an empty
  // result.
  EXPECT_FALSE(FireworkSkyshotType::GetSkyShot(FT::SingleShotSkyRocket, 10));
  EXPECT_FALSE(FireworkSkyshotType::GetSkyShot(FT::SingleShotSkyRocket, -1));
}

TEST(FireworkSkyshotTypeTest, RecordsAreEqualByIdAndFamilyHashedAndOrderedById) {
  FireworkSkyshotType a{"A", 4, "x", FT::SingleShotSkyRocket, "y"};
  FireworkSkyshotType renamed{"Other name", 4, "p", FT::SingleShotSkyRocket, "q"};
  FireworkSkyshotType multi{"A", 4, "x", FT::MultiShotSkyRocket, "y"};
  EXPECT_EQ(a, renamed);
  EXPECT_NE(a, multi);
  // Unequal records may share a hash. The set below then depends on equality to keep them apart.
  EXPECT_EQ(a.hashCode(), multi.hashCode()) << "the hash is the id's";
  EXPECT_TRUE(FireworkSkyshotType::skyRocket3 < FireworkSkyshotType::skyRocket7);
  std::unordered_set<FireworkSkyshotType> set{a, renamed, multi};
  // Of the three records, renamed equals a and is dropped, while multi has the same hash but
  // another family and stays, which leaves two.
  EXPECT_EQ(set.size(), 2u);
}

TEST(NextLaunchTest, DaysTakeTheirEnglishSuffix) {
  // 11, 12 and 13 take "th" although 1, 2 and 3 do not, while 21, 22, 23 and 31 follow their last
  // digit again. A rule on the last digit alone would give "11st".
  const std::pair<int, const char*> days[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"}, {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
  for (auto [day, text] : days)
    EXPECT_EQ(ScrollSnapManager::launchDateText(day, 10), std::string(text) + " Oct");
  EXPECT_EQ(ScrollSnapManager::launchDateText(3, 11), "3rd Nov");
}

// The Diwali scene on a given day, nobody signed in.
struct DiwaliCarouselTest : ::testing::Test {
  // Declared before the scene, so it is constructed first and destroyed last: the static state is
  // reset before the scene exists, and log echo returns only after the scene is gone.
  struct CleanSlate {
    CleanSlate() {
      engine::Statics::resetAll();
      engine::Screen::setSize(1080, 1920);
      engine::Input::reset();
      engine::Log::setEchoToStderr(false);
      content::registerAll();
    }
    ~CleanSlate() { engine::Log::setEchoToStderr(true); }
  } cleanSlate;
  engine::Scene scene;

  // The clock and preferences must be in place before loadScene. The text is parsed and
  // dereferenced unchecked, so it has to be a valid date and time.
  void open(const char* clock) {
    engine::DeviceClock::simulate(*engine::LocalDateTime::parse(clock), 330);
    // No bonus start position: the strip starts on its first button.
    engine::Prefs::setInt("reset_bonus_data_prefs", 0);
    engine::Prefs::setInt("show_lantern_unlocked_feature_bonus_popup", 0);
    engine::Prefs::setInt("show_anar_unlocked_feature_bonus_popup", 0);
    scene.loadScene(content::DIWALI_SCENE_NAME);
    run(2.0);
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole number
    // does not lose a tick; 2.0 seconds gives 120 ticks.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i)
      scene.tick(1.0 / 60);
  }
  // Dereferences the static instance, so it is usable only after open has loaded the scene.
  ScrollSnapContent& mainStrip() { return *ScrollSnapManager::Instance->mainScrollSnapContent; }
  std::string noteText() { return ScrollSnapManager::Instance->nextLaunchText->text(); }
};

TEST_F(DiwaliCarouselTest, BeforeTheFirstUnlockTheStripStaysEmpty) {
  open("2020-10-24T23:59:59");
  EXPECT_TRUE(mainStrip().scrollSnapItems().empty());
  EXPECT_EQ(mainStrip().transform().childCount(), 0);
  EXPECT_EQ(noteText(), "Next launch on 25th Oct!");
  // With no buttons there is no active item, so code reading this handle has to accept an empty
  // one.
  EXPECT_FALSE(ScrollSnapManager::ActiveScrollSnapItemParent);
}

TEST_F(DiwaliCarouselTest, MidSeasonEveryItemIsAButtonAndTheNoteNamesTheNextDay) {
  open("2020-10-29T09:00:00");
  ASSERT_EQ(mainStrip().scrollSnapItems().size(), 9u) << "locked items are buttons too";
  EXPECT_EQ(mainStrip().scrollSnapItems()[1]->object().name(), "1_Bomb");
  EXPECT_EQ(noteText(), "Next launch on 31st Oct!") << "the anar follows the last unlocked";
  ASSERT_TRUE(ScrollSnapManager::ActiveScrollSnapItemParent);
  EXPECT_EQ(ScrollSnapManager::ActiveScrollSnapItemParent->itemName, "Phooljhadi");
  EXPECT_EQ(ScrollSnapManager::Instance->itemCost->text(), "50");
}

TEST_F(DiwaliCarouselTest, AllUnlockedWishesHappyDiwaliAndShowsTheDecoration) {
  open("2020-11-14T00:00:00");
  EXPECT_EQ(noteText(), ScrollSnapManager::HAPPY_DIWALI);
  // The decoration is found by its position as the third child, so reordering the note's children
  // in the scene breaks this check.
  EXPECT_TRUE(
      ScrollSnapManager::Instance->nextLaunchNote->transform().child(2)->object().activeSelf());
}

TEST_F(DiwaliCarouselTest, AGroundFireworkLocksTheStripsARocketDoesNot) {
  open("2020-11-14T10:00:00");
  ui::ScrollRect& scroll = *mainStrip().scrollRect();
  ScrollSnapItem& bomb = *mainStrip().scrollSnapItems()[1];
  // The started event is raised without arguments, so the kind and placement are written first for
  // listeners to read.
  ARFireworksManager::activeFireworksType = ARFireworksType::Bomb;
  ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Ground;
  engine::EventTestAccess::raise(ARFireworksManager::OnFireworkStartedEvent);
  EXPECT_FALSE(scroll.horizontal());
  EXPECT_FALSE(bomb.button->interactable());
  engine::EventTestAccess::raise(ARFireworksManager::OnFireworkEndEvent);
  EXPECT_TRUE(scroll.horizontal());
  EXPECT_TRUE(bomb.button->interactable());

  // Rangoli has the same Ground placement as the bomb and still leaves the strip free, so
  // placement alone does not decide the lock; the kind counts too.
  for (auto [kind, placement] :
       {std::pair{ARFireworksType::RocketSingle, ItemData::Placement::GroundToAir},
        std::pair{ARFireworksType::Rangoli, ItemData::Placement::Ground},
        std::pair{ARFireworksType::Lanterns, ItemData::Placement::Air}}) {
    ARFireworksManager::activeFireworksType = kind;
    ARFireworksManager::ActiveFireworkPlacementType = placement;
    engine::EventTestAccess::raise(ARFireworksManager::OnFireworkStartedEvent);
    EXPECT_TRUE(scroll.horizontal()) << toString(kind);
    EXPECT_TRUE(bomb.button->interactable()) << toString(kind);
    // Ends each firework so that the next kind starts from an idle state.
    engine::EventTestAccess::raise(ARFireworksManager::OnFireworkEndEvent);
  }
}

}  // namespace
}  // namespace glimora
