// Several players on one server through the game's database API: a shared rocket found by
// another player's live geo query, a chat greeting, another player's record out of reach,
// refused writes rolled back, and a connection that drops and comes back.
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoUtils.h"

namespace glimora::server {
namespace {

using namespace testing;

// Runs scenarios with players A and B, who hold separate database clients on one server.
// Operations answer through callbacks that fill captured locals; frameUntil waits for a condition
// on those locals, and settle comes before checks that something happened just once or not at all.
// The final word is usually stored, compared with what the clients were told. Accordingly, a test
// registers its listeners first, waits for their starting state, and then makes the change it
// wants to observe.
TEST_F(ServerTest, APlayersRocketReachesAnotherPlayerInTheCellOnceAtItsPlace) {
  auto a = player("A");
  auto b = player("B");
  // B stands 8 km north of where A's rocket bursts, and queries 12 km around.
  const GeoLocation burst(28.6000, 77.2000);
  // A degree of latitude is about 111.2 km, so 8 km is roughly 0.072 degrees. The check below
  // works in metres, while the query radius is in kilometres.
  const GeoLocation bStands(28.6000 + 8.0 / 111.2, 77.2000);
  ASSERT_NEAR(GeoUtils::distance(burst, bStands), 8000, 50);

  GeoFire bStore(b->getReference("fireworks_geo_fire/tsq4"));
  GeoQuery query = bStore.queryAtLocation(bStands, 12.0);
  std::vector<std::pair<std::string, GeoLocation>> entered;
  bool ready = false;
  // Subscribing comes before initializeListeners so that no early event is missed. Entries are
  // appended rather than overwritten, which lets a repeated one show up in the count.
  query.keyEnteredListeners().subscribe(
      [&](const std::string& key, const GeoLocation& at) { entered.emplace_back(key, at); });
  query.geoQueryReadyListeners().subscribe([&] { ready = true; });
  query.initializeListeners();
  // The query has to be ready and empty before A publishes; otherwise an entry might come from
  // older data instead of the live change.
  ASSERT_TRUE(frameUntil([&] { return ready; }));
  EXPECT_TRUE(entered.empty());

  // A publishes the record under its own id and indexes the burst position, as the game does.
  auto record = a->getReference("events/tsq4/A").push();
  // The key is known before anything is written, so it can go into the record itself and into the
  // index entry.
  const std::string key = record.key();
  nlohmann::json firework = {{"key", key},
                             {"fireworkId", 3},
                             {"fireworkType", "SingleShotSkyRocket"},
                             {"createdAt", 1700000000000LL},
                             {"finalLat", burst.latitude},
                             {"finalLng", burst.longitude}};
  bool recordStored = false;
  record.setRawJsonValue(
      firework.dump(), 1700000000000LL, [&] { recordStored = true; },
      [](const std::string& m) { ADD_FAILURE() << m; });
  GeoFire aStore(a->getReference("fireworks_geo_fire/tsq4"));
  // The index key joins the player id and the record key, which is enough to find the record: "A|"
  // plus key leads to events/tsq4/A/key.
  aStore.setLocation("A|" + key, burst);
  // Record and index entry are separate writes with separate answers, so the wait covers both and
  // assumes no order.
  ASSERT_TRUE(frameUntil([&] { return recordStored && !entered.empty(); }));
  // Without this pause a second entry arriving a little later would escape the count.
  settle();
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].first, "A|" + key);
  EXPECT_DOUBLE_EQ(entered[0].second.latitude, burst.latitude);
  EXPECT_DOUBLE_EQ(entered[0].second.longitude, burst.longitude);

  // B fetches the record the entry names, from the server.
  nlohmann::json fetched;
  b->getReference("events/tsq4/A/" + key).getValue([&](const cloud::DataSnapshot& s) {
    fetched = s.value();
  });
  // A null answer leaves fetched as it began, so the wait ends only once a real record has
  // arrived.
  ASSERT_TRUE(frameUntil([&] { return !fetched.is_null(); }));
  EXPECT_EQ(fetched["fireworkType"], "SingleShotSkyRocket");
  EXPECT_EQ(fetched["finalLat"], burst.latitude);
  EXPECT_EQ(stored("events/tsq4/A/" + key + "/key"), key);
}

TEST_F(ServerTest, AGreetingReachesTheOtherPlayersChat) {
  auto a = player("A");
  auto b = player("B");
  std::vector<nlohmann::json> chat;
  auto reg = a->getReference("dussehra_chat_message/tsq4")
                 .addChildListener({.onAdded = [&](const cloud::DataSnapshot& s, auto&) {
                   chat.push_back(s.value());
                 }});
  settle();
  nlohmann::json greeting = {
      {"user_profile_pic", ""}, {"user_display_name", "Bina"}, {"user_message", "Happy Dussehra!"}};
  b->getReference("dussehra_chat_message/tsq4").push().setRawJsonValue(greeting.dump());
  ASSERT_TRUE(frameUntil([&] { return !chat.empty(); }));
  settle();
  // One message means the listener did not report the greeting twice.
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0], greeting);
}

TEST_F(ServerTest, APlayerCannotReadOrChangeAnotherPlayersRecord) {
  auto a = player("A");
  auto b = player("B");
  const nlohmann::json record = {{"id", "B"}, {"key", "-kB"}, {"coins", 100}, {"name", "Bina"}};
  bool created = false;
  b->getReference("user_data/B/-kB").setValue(record, [&] { created = true; });
  ASSERT_TRUE(frameUntil([&] { return created; }));

  auto theirs = a->getReference("user_data/B");
  std::vector<std::string> refusals;
  auto refused = [&](const std::string& what) {
    // The label is captured by value because the callback runs after refused has returned; the
    // shared list is captured by reference. The prefix shows which operation answered if the count
    // comes out wrong.
    return [&refusals, what](const std::string& message) {
      refusals.push_back(what + ": " + message);
    };
  };
  auto succeeded = [](const std::string& what) {
    return [what] { ADD_FAILURE() << what << " went through"; };
  };
  theirs.getValue([](const cloud::DataSnapshot&) { ADD_FAILURE() << "get went through"; },
                  refused("get"));
  theirs.child("-kB/coins").setValue(100000, succeeded("set"), refused("set"));
  theirs.child("-kB").updateChildren({{"coins", 0}, {"name", "x"}}, succeeded("update"),
                                     refused("update"));
  theirs.push().setValue({{"id", "B"}, {"key", "-x"}, {"coins", 5}}, succeeded("push"),
                         refused("push"));
  theirs.child("-kB").removeValue(succeeded("remove"), refused("remove"));
  auto listen = theirs.addValueListener(
      [](const cloud::DataSnapshot&) { ADD_FAILURE() << "listen delivered"; }, refused("listen"));
  theirs.child("-kB/coins")
      .runTransaction(
          [](cloud::MutableData& d) {
            // Running this function is no failure in itself, as it merely proposes a value. Only
            // the completion callback would mean that the transaction went through.
            d.setValue(0);
            return cloud::TransactionResult::success(d);
          },
          [](bool, const cloud::DataSnapshot&) { ADD_FAILURE() << "transaction went through"; },
          refused("transaction"));
  // Seven refusals are expected, one per operation: get, set, update, push, remove, listen and
  // transaction.
  ASSERT_TRUE(frameUntil([&] { return refusals.size() == 7; }))
      << ::testing::PrintToString(refusals);
  for (const auto& r : refusals)
    EXPECT_NE(r.find("permission denied"), std::string::npos) << r;
  settle();
  // Comparing the whole folder also catches a stray child from the push, not just changed coins.
  EXPECT_EQ(stored("user_data/B"), nlohmann::json({{"-kB", record}}));

  // Their own coins move only by transaction.
  bool committed = false;
  b->getReference("user_data/B/-kB/coins")
      .runTransaction(
          [](cloud::MutableData& d) {
            auto coins = d.value();
            // A run that sees no number proposes 0 instead of failing on the conversion. The
            // stored result of 70 shows that the committed run started from 100 and took off 30.
            d.setValue(coins.is_number() ? coins.get<double>() - 30 : 0.0);
            return cloud::TransactionResult::success(d);
          },
          [&](bool ok, const cloud::DataSnapshot&) { committed = ok; });
  std::string direct;
  // The direct write is sent without waiting for the transaction. Had it been accepted, the coins
  // would end at 5000 or 4970, depending on which came first, and not at 70.
  b->getReference("user_data/B/-kB/coins").setValue(5000, {}, [&](const std::string& m) {
    direct = m;
  });
  ASSERT_TRUE(frameUntil([&] { return committed && !direct.empty(); }));
  EXPECT_EQ(stored("user_data/B/-kB/coins"), 70);
}

TEST_F(ServerTest, ARefusedWriteIsRolledBackAndReported) {
  auto a = player("A");
  auto b = player("B");
  bool posted = false;
  // B posts the message, so A's later rewrite touches something another player wrote.
  b->getReference("dussehra_chat_message/tsq4/-m1").setValue({{"user_message", "first"}}, [&] {
    posted = true;
  });
  ASSERT_TRUE(frameUntil([&] { return posted; }));

  std::vector<std::string> seen;
  auto reg =
      a->getReference("dussehra_chat_message/tsq4/-m1/user_message")
          .addValueListener([&](const cloud::DataSnapshot& s) { seen.push_back(s.value()); });
  // The first value must be in before A writes, or the expected sequence of three would have no
  // fixed start.
  ASSERT_TRUE(frameUntil([&] { return seen.size() == 1; }));
  std::string error;
  a->getReference("dussehra_chat_message/tsq4/-m1/user_message")
      .setValue(
          "rewritten", [] { ADD_FAILURE() << "rewrite acknowledged"; },
          [&](const std::string& m) { error = m; });
  ASSERT_TRUE(frameUntil([&] { return !error.empty(); }));
  // The error and the restored value reach A through different callbacks, so the list is given
  // time to complete before it is compared.
  settle();
  EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
  // The optimistic change showed, then the server's value came back.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "rewritten", "first"}));
  EXPECT_EQ(stored("dussehra_chat_message/tsq4/-m1/user_message"), "first");
}

TEST_F(ServerTest, WritesQueueWhileTheServerIsAwayAndListenersComeBack) {
  auto a = player("A");
  auto b = player("B");
  std::vector<bool> connected;
  auto info =
      a->getReference(".info/connected").addValueListener([&](const cloud::DataSnapshot& s) {
        connected.push_back(s.value().get<bool>());
      });
  std::vector<nlohmann::json> bSees;
  auto reg = b->getReference("events/tsq4/A").addValueListener([&](const cloud::DataSnapshot& s) {
    bSees.push_back(s.value());
  });
  // Both starting states are needed before the outage: A connected, and B's listener answered with
  // null for the empty folder.
  ASSERT_TRUE(frameUntil([&] { return !connected.empty() && connected.back() && !bSees.empty(); }));
  EXPECT_TRUE(bSees.back().is_null());

  // The port is read before the stop because the new server has to listen where the existing
  // clients will look for it.
  const std::uint16_t port = server->port();
  server->stop();
  ASSERT_TRUE(frameUntil([&] { return !connected.back(); }));
  // Written while the server is away: queued in order, shown locally at once.
  int acked = 0;
  auto rocket = [](const std::string& key, int n) {
    return nlohmann::json{{"key", key},
                          {"fireworkType", "SingleShotSkyRocket"},
                          {"createdAt", n},
                          {"finalLat", 28.6},
                          {"finalLng", 77.2 + n}};
  };
  for (int n = 1; n <= 3; ++n) {
    std::string key = "-r" + std::to_string(n);
    a->getReference("events/tsq4/A/" + key).setValue(rocket(key, n), [&] { ++acked; });
  }
  // Several rounds of pending callbacks give a premature acknowledgement the chance to show
  // itself; a local change alone must not count as one.
  for (int i = 0; i < 5; ++i)
    engine::MainThread::runPending();
  EXPECT_EQ(acked, 0);

  startServer(port);
  ASSERT_TRUE(frameUntil([&] { return acked == 3 && connected.back(); }));
  // B's listener is not registered again after the restart, so seeing the records proves that it
  // was restored. Values with one or two records may come first, hence the wait for three.
  ASSERT_TRUE(frameUntil([&] { return bSees.back().is_object() && bSees.back().size() == 3; }));
  EXPECT_EQ(bSees.back()["-r2"], rocket("-r2", 2));
  EXPECT_EQ(stored("events/tsq4/A").size(), 3u);
  // Connected, lost, connected again.
  auto up = std::find(connected.begin(), connected.end(), true);
  auto down = std::find(up, connected.end(), false);
  EXPECT_NE(std::find(down, connected.end(), true), connected.end())
      << ::testing::PrintToString(connected);
}

}  // namespace
}  // namespace glimora::server
