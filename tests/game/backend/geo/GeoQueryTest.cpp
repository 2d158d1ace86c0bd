// The live geo query end to end on the embedded database: keys entering (on the edge, after
// moving inside), moving and leaving (by moving and by deletion), readiness, re-centring with
// the ranges it keeps, replay, reset, and a query destroyed by its own listener.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/geo/CircleCover.h"
#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoQuery.h"
#include "backend/geo/GeoText.h"
#include "backend/geo/GeoUtils.h"
#include "game/backend/geo/CircleSamples.h"
#include "game/backend/geo/GeoStoreFixture.h"
#include "rtdb/Path.h"

namespace glimora::geotest {
namespace {

using Events = std::vector<std::string>;

const GeoLocation CENTER(28.6, 77.2);

// A point outside the circle but inside the ranges a query there reads (recorded, not
// reported), just beyond the edge in some direction.
std::optional<GeoLocation> beyondTheEdge(const GeoLocation& center, double metres) {
  auto ranges = CircleCover::ranges(center, metres);
  for (double beyond = metres * 1.05; beyond < metres * 1.4; beyond += metres * 0.05) {
    for (GeoLocation at : {north(center, beyond), north(center, -beyond), east(center, beyond),
                           east(center, -beyond)}) {
      if (GeoUtils::distance(center, at) > metres && inRanges(ranges, at)) return at;
    }
  }
  return std::nullopt;
}

// A point within `metres` of `center` whose entry falls in another range of a 1 km query there
// than `from`'s does.
std::optional<GeoLocation> insideAnotherRange(const GeoLocation& center, const GeoLocation& from,
                                              double metres) {
  auto ranges = CircleCover::ranges(center, 1000);
  auto rangeOf = [&](const GeoLocation& at) {
    return std::find_if(ranges.begin(), ranges.end(),
                        [&](const GeoHashQuery& r) { return r.containsGeoHash(GeoHash(at)); });
  };
  for (double dx = -metres; dx <= metres; dx += metres / 8) {
    for (double dy = -metres; dy <= metres; dy += metres / 8) {
      GeoLocation at = east(north(center, dy), dx);
      if (GeoUtils::distance(center, at) <= metres && rangeOf(at) != rangeOf(from)) return at;
    }
  }
  return std::nullopt;
}

class GeoQueryLiveTest : public GeoStoreTest {
 protected:
  void SetUp() override {
    GeoStoreTest::SetUp();
    geoFire = GeoFire(store);
  }

  GeoFire geoFire{cloud::DatabaseReference()};
  Recorder recorder;

  GeoQuery started(const GeoLocation& center, double km) {
    GeoQuery query = geoFire.queryAtLocation(center, km);
    recorder.attach(query);
    query.initializeListeners();
    frames();
    return query;
  }
  // Frames, then what the query reported meanwhile.
  Events after() {
    frames();
    return recorder.take();
  }
};

TEST_F(GeoQueryLiveTest, ReportsKeysEnteringMovingAndLeaving) {
  // A centre whose circle spans two ranges, so that a key can move inside between them.
  GeoLocation home = CENTER;
  std::optional<GeoLocation> elsewhere;
  for (double d = 0; d < 3000 && !elsewhere; d += 100) {
    home = north(CENTER, d);
    elsewhere = insideAnotherRange(home, north(home, 300), 900);
  }
  ASSERT_TRUE(elsewhere) << "no circle nearby spans two ranges";
  std::optional<GeoLocation> beyond = beyondTheEdge(home, 1000);
  ASSERT_TRUE(beyond) << "no point beyond the edge lies in the ranges";
  GeoLocation corner = *beyond;
  geoFire.setLocation("in", north(home, 500));
  geoFire.setLocation("corner", corner);  // recorded, not inside
  geoFire.setLocation("far", north(home, 50000));

  GeoQuery query = started(home, 1);
  EXPECT_EQ(recorder.take(), (Events{"entered in", "ready"}));

  struct Step {
    const char* what;
    std::function<void()> act;
    Events expected;
  };
  std::vector<Step> steps = {
      {"a recorded outsider moves inside",
       [&] { geoFire.setLocation("corner", north(home, 800)); },
       {"entered corner"}},
      {"an insider moves within the circle",
       [&] { geoFire.setLocation("in", north(home, 300)); },
       {"moved in"}},
      {"an insider moves out of the circle but stays in the ranges",
       [&] { geoFire.setLocation("in", corner); },
       {"exited in"}},
      {"an insider moves out of every range",
       [&] { geoFire.setLocation("corner", north(home, 50000)); },
       {"exited corner"}},
      {"deleting a recorded outsider", [&] { geoFire.removeLocation("in"); }, {}},
      {"a key from far away arrives inside",
       [&] { geoFire.setLocation("far", north(home, 200)); },
       {"entered far"}},
      {"deleting an insider", [&] { geoFire.removeLocation("far"); }, {"exited far"}},
      {"a new key written inside",
       [&] { geoFire.setLocation("new", east(home, -400)); },
       {"entered new"}},
      {"a rewrite at the same place", [&] { geoFire.setLocation("new", east(home, -400)); }, {}},
      {"an entry without a position is skipped",
       [&] {
         writeRaw("junk", {{"g", "ttnfs"}});
       },
       {}},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(after(), step.expected) << step.what;
  }
}

TEST_F(GeoQueryLiveTest, AKeyExactlyOnTheCircleIsInside) {
  GeoLocation edge = north(CENTER, 700);
  double metres = GeoUtils::distance(CENTER, edge);
  // The radius in kilometres whose metres are exactly the edge's distance.
  double km = metres / 1000;
  for (int i = 0; i < 8 && km * 1000 != metres; ++i)
    km = std::nextafter(km, km * 1000 < metres ? 1e9 : 0.0);
  ASSERT_EQ(km * 1000, metres);
  GeoLocation beyond = north(CENTER, 700.01);
  ASSERT_GT(GeoUtils::distance(CENTER, beyond), metres);
  geoFire.setLocation("edge", edge);
  geoFire.setLocation("beyond", beyond);

  GeoQuery query = started(CENTER, km);
  EXPECT_EQ(recorder.take(), (Events{"entered edge", "ready"}));
}

TEST_F(GeoQueryLiveTest, ReadyComesOnceAfterTheDataOfEveryRange) {
  for (int i = 0; i < 20; ++i)
    geoFire.setLocation("k" + std::to_string(i),
                        east(north(CENTER, 90.0 * i - 900), 40.0 * i - 400));
  GeoQuery query = geoFire.queryAtLocation(CENTER, 1);
  int entered = 0;
  std::vector<int> enteredWhenReady;
  query.keyEnteredListeners().subscribe([&](auto&, auto&) { ++entered; });
  query.geoQueryReadyListeners().subscribe([&] { enteredWhenReady.push_back(entered); });
  query.initializeListeners();
  EXPECT_TRUE(enteredWhenReady.empty()) << "ready before any data arrived";
  frames();
  EXPECT_EQ(enteredWhenReady, std::vector<int>{20});

  query.setCenter(north(CENTER, 30000));  // new ranges, new first data
  frames();
  query.setCenter(CENTER);
  frames();
  EXPECT_EQ(enteredWhenReady, std::vector<int>{20}) << "ready is announced once per query";
}

TEST_F(GeoQueryLiveTest, ReplayTellsLateListenersAboutTheKeysInside) {
  geoFire.setLocation("in", north(CENTER, 500));
  geoFire.setLocation("corner", beyondTheEdge(CENTER, 1000).value());
  GeoQuery query = started(CENTER, 1);
  EXPECT_EQ(recorder.take(), (Events{"entered in", "ready"}));

  Recorder late;
  late.attach(query);
  query.initializeListeners();
  EXPECT_EQ(late.take(), (Events{"entered in"}));
  EXPECT_EQ(recorder.take(), (Events{"entered in"}));
  EXPECT_EQ(after(), Events{});

  // A query that had no ready listener when its data arrived announces ready on replay.
  GeoQuery quiet = geoFire.queryAtLocation(CENTER, 1);
  quiet.initializeListeners();
  frames();
  Recorder second;
  second.attach(quiet);
  quiet.initializeListeners();
  EXPECT_EQ(second.take(), (Events{"entered in", "ready"}));
}

TEST_F(GeoQueryLiveTest, ReCentringReevaluatesKeysThenForgetsThoseNoRangeCovers) {
  geoFire.setLocation("west", east(CENTER, -900));
  geoFire.setLocation("stay", east(CENTER, 300));  // inside both circles: nothing to tell
  geoFire.setLocation("east", east(CENTER, 1500));
  // Beside "east", an entry whose cell is stored but whose position cannot be read: it is
  // never reported, however near the circle comes.
  writeRaw("broken", {{"g", GeoHash(east(CENTER, 1500)).getGeoHashString()}, {"l", "nowhere"}});
  GeoQuery query = started(CENTER, 1);
  std::optional<GeoLocation> eastAt;
  query.keyEnteredListeners().subscribe([&](const std::string& key, const GeoLocation& at) {
    if (key == "east") eastAt = at;
  });
  Events first = recorder.take();
  std::sort(first.begin(), first.end() - 1);
  EXPECT_EQ(first, (Events{"entered stay", "entered west", "ready"}));

  query.setCenter(east(CENTER, 600));
  EXPECT_EQ(after(), (Events{"exited west", "entered east"}));
  // Recorded outside by its cell alone, it enters at its exact position.
  ASSERT_TRUE(eastAt);
  EXPECT_EQ(eastAt->latitude, east(CENTER, 1500).latitude);
  EXPECT_EQ(eastAt->longitude, east(CENTER, 1500).longitude);

  // Far away: the keys inside are judged against the new circle at once.
  query.setCenter(north(CENTER, 50000));
  EXPECT_EQ(recorder.take(), (Events{"exited east", "exited stay"}));
  EXPECT_EQ(after(), Events{});

  // While nobody listens here, the old keys go and a new one comes. Back home, the forgotten
  // keys must not come back from memory; the new one arrives with its range's data.
  for (const char* key : {"west", "stay", "east", "broken"})
    geoFire.removeLocation(key);
  geoFire.setLocation("newcomer", north(CENTER, 100));
  query.setCenter(CENTER);
  EXPECT_EQ(recorder.take(), Events{});
  EXPECT_EQ(after(), (Events{"entered newcomer"}));
}

TEST_F(GeoQueryLiveTest, ReplanningKeepsTheRangeQueriesStillNeeded) {
  auto parser = std::make_shared<CountingParser>();
  geoFire = GeoFire(store, parser);
  std::vector<GeoLocation> grid;
  for (int i = -10; i <= 10; ++i) {
    for (int j = -10; j <= 10; ++j) {
      grid.push_back(east(north(CENTER, 400.0 * i), 400.0 * j));
      geoFire.setLocation("g" + std::to_string(grid.size()), grid.back());
    }
  }
  // A move that keeps some ranges and needs others.
  auto before = CircleCover::ranges(CENTER, 1000);
  std::optional<GeoLocation> moved;
  std::set<GeoHashQuery> added;
  for (double offset = 300; offset <= 3000 && !moved; offset += 300) {
    GeoLocation candidate = east(CENTER, offset);
    auto after = CircleCover::ranges(candidate, 1000);
    added.clear();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    if (!added.empty() && added.size() < after.size()) moved = candidate;
  }
  ASSERT_TRUE(moved) << "no move keeps part of the ranges";
  auto after = CircleCover::ranges(*moved, 1000);
  auto countIn = [&](const std::set<GeoHashQuery>& ranges) {
    return std::count_if(grid.begin(), grid.end(),
                         [&](const GeoLocation& at) { return inRanges(ranges, at); });
  };
  ASSERT_LT(countIn(added), countIn(after)) << "the kept ranges hold no entries";

  // Positions are read for the entries near the circle only: the others' stored cells show
  // them outside. No grid point lies within 100 m of either circle's edge.
  auto inside = [&](const GeoLocation& center) {
    return std::count_if(grid.begin(), grid.end(), [&](const GeoLocation& at) {
      return GeoUtils::distance(center, at) <= 1000;
    });
  };
  GeoQuery query = started(CENTER, 1);
  EXPECT_EQ(parser->parsed, inside(CENTER));
  EXPECT_EQ(listenerCount(), before.size());  // one listener per range

  parser->parsed = 0;
  query.setCenter(*moved);
  frames();
  // Read now, of the entries inside the new circle: those recorded by their cell alone (the
  // circle is judged again before the new ranges' data comes), and those the new ranges
  // deliver; the kept ranges' data is not delivered again.
  int readAfterMove =
      std::accumulate(grid.begin(), grid.end(), 0, [&](int n, const GeoLocation& at) {
        if (GeoUtils::distance(*moved, at) > 1000) return n;
        bool firstRead = inRanges(before, at) && GeoUtils::distance(CENTER, at) > 1000;
        return n + int{inRanges(added, at)} + int{firstRead};
      });
  EXPECT_EQ(parser->parsed, readAfterMove) << "only the new ranges are read";
  EXPECT_LT(readAfterMove, countIn(after));
  EXPECT_EQ(listenerCount(), after.size());

  parser->parsed = 0;
  query.setCenter(east(*moved, 0.5));  // the same ranges
  frames();
  EXPECT_EQ(parser->parsed, 0);

  query.reset();
  EXPECT_EQ(listenerCount(), 0u);
}

TEST_F(GeoQueryLiveTest, ResetDetachesAndTheNextStartReadsAfresh) {
  geoFire.setLocation("in", north(CENTER, 500));
  GeoQuery query = started(CENTER, 1);
  EXPECT_EQ(recorder.take(), (Events{"entered in", "ready"}));

  query.reset();
  EXPECT_EQ(listenerCount(), 0u);
  geoFire.setLocation("later", north(CENTER, -200));
  geoFire.removeLocation("in");
  EXPECT_EQ(after(), Events{});

  geoFire.setLocation("in", north(CENTER, 500));
  query.initializeListeners();
  Events events = after();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (Events{"entered in", "entered later"})) << "and no second ready";
}

TEST_F(GeoQueryLiveTest, AQueryDestroyedByItsListenerTellsNothingMore) {
  for (int i = 0; i < 5; ++i)
    geoFire.setLocation("k" + std::to_string(i), north(CENTER, 100.0 * i));
  std::optional<GeoQuery> query = geoFire.queryAtLocation(CENTER, 1);
  int entered = 0;
  query->keyEnteredListeners().subscribe([&](auto&, auto&) {
    ++entered;
    query.reset();
  });
  query->initializeListeners();
  frames();
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(listenerCount(), 0u);
  geoFire.setLocation("k9", north(CENTER, 50));
  frames();
  EXPECT_EQ(entered, 1);
}

TEST_F(GeoQueryLiveTest, RadiusIsKeptInKilometresAndBadOnesAreRefused) {
  GeoQuery query = geoFire.queryAtLocation(CENTER, 12);
  EXPECT_EQ(query.getRadius(), 12);
  query.setRadius(0.3);
  EXPECT_EQ(query.getRadius(), 0.3);
  for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e306}) {
    std::string expected = "Not a valid query radius: " + numberText(bad);
    for (auto call : std::vector<std::function<void()>>{
             [&] { query.setRadius(bad); }, [&] { query.setLocation(CENTER, bad); },
             [&] { geoFire.queryAtLocation(CENTER, bad); }}) {
      try {
        call();
        ADD_FAILURE() << "accepted " << bad;
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), expected);
      }
    }
  }
  EXPECT_EQ(query.getRadius(), 0.3);
  EXPECT_EQ(query.getCenter(), CENTER);

  // Idle without listeners: moving it opens nothing. With a listener, moving it starts it.
  query.setCenter(north(CENTER, 10));
  EXPECT_EQ(listenerCount(), 0u);
  query.keyExitedListeners().subscribe([](const std::string&) {});
  query.setCenter(CENTER);
  EXPECT_GT(listenerCount(), 0u);
}

TEST_F(GeoQueryLiveTest, TheShippedSettingsIndexBothStoresByTheirHash) {
  GeoFire ravana(db->getReference("fireworks_geo_fire_ravana/ttnf"));
  geoFire.setLocation("k", CENTER);
  ravana.setLocation("k", CENTER);
  auto g = *rtdb::Path::parse("g");
  EXPECT_TRUE(db->engine()->hasIndex(*rtdb::Path::parse("fireworks_geo_fire/ttnf"), g));
  EXPECT_TRUE(db->engine()->hasIndex(*rtdb::Path::parse("fireworks_geo_fire_ravana/ttnf"), g));
}

}  // namespace
}  // namespace glimora::geotest
