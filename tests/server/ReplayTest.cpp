// Writes sent again after a reconnect: a push and a transaction whose acknowledgements are lost
// (the server cuts the link after the commit, before the answer goes out) land once, and the
// records behind that stay bounded and out of the clients' reach.
#include <atomic>

#include "ServerTestSupport.h"
#include "platform/cloud/DatabaseReference.h"
#include "platform/cloud/MutableData.h"
#include "server/DataBackend.h"

namespace glimora::server {
namespace {

using namespace testing;

// Cuts the link once before the acknowledgement of the first write of kind `op`.
struct CutOnce {
  std::string op;
  std::atomic<int> cuts{0};
  void install(ServerContext& ctx) {
    ctx.cutBeforeAck = [this](const std::string& kind, std::uint64_t) {
      if (kind != op) return false;
      int none = 0;
      return cuts.compare_exchange_strong(none, 1);
    };
  }
};

TEST_F(ServerTest, APushWhoseAcknowledgementIsLostLandsOnceWithItsKey) {
  CutOnce cut{"push"};
  cut.install(*ctx);
  cloud::RemoteClient c(*cloud::WsAddress::parse(url()), {});
  c.setToken(tokenFor("ops", true));
  nlohmann::json first =
      c.call({{"op", "push"}, {"path", "chat"}, {"value", {{"m", "hi"}}}}, std::chrono::seconds(5));
  nlohmann::json second = c.call({{"op", "push"}, {"path", "chat"}, {"value", {{"m", "again"}}}},
                                 std::chrono::seconds(5));
  ASSERT_EQ(first["ok"], true) << first.dump();
  ASSERT_EQ(second["ok"], true) << second.dump();
  EXPECT_EQ(cut.cuts, 1);
  // The answer after the reconnect names the entry the first copy made, and there is no other.
  std::string key = first["key"];
  EXPECT_EQ(stored("chat"), nlohmann::json({{key, {{"m", "hi"}}},
                                            {second["key"].get<std::string>(), {{"m", "again"}}}}));
}

// A coin payment through the game's transaction runner: its commit lands, the answer is lost,
// and the payment must not be taken a second time from the value it left behind.
TEST_F(ServerTest, ATransactionWhoseAcknowledgementIsLostRunsOnce) {
  CutOnce cut{"cas"};
  cut.install(*ctx);
  auto a = player("A");
  bool created = false;
  a->getReference("user_data/A/-kA").setValue({{"id", "A"}, {"key", "-kA"}, {"coins", 100}}, [&] {
    created = true;
  });
  ASSERT_TRUE(frameUntil([&] { return created; }));
  int runs = 0;
  std::optional<bool> committed;
  a->getReference("user_data/A/-kA/coins")
      .runTransaction(
          [&](cloud::MutableData& d) {
            ++runs;
            auto coins = d.value();
            d.setValue(coins.is_number() ? coins.get<double>() - 30 : 0.0);
            return cloud::TransactionResult::success(d);
          },
          [&](bool ok, const cloud::DataSnapshot&) { committed = ok; },
          [](const std::string& m) { ADD_FAILURE() << m; });
  ASSERT_TRUE(frameUntil([&] { return committed.has_value(); }));
  EXPECT_TRUE(*committed);
  EXPECT_EQ(cut.cuts, 1);
  EXPECT_EQ(stored("user_data/A/-kA/coins"), 70);
  EXPECT_EQ(runs, 1);
}

// Clients cannot read or write the server's records, whatever their token; a root read leaves
// them out; a bad client id is refused at sign-in.
TEST_F(ServerTest, TheReplayRecordsAreTheServersOwn) {
  // An operator listening at the root hears the pushes but not the records they make.
  std::mutex mutex;
  std::vector<std::string> heard;
  cloud::RemoteClient::Handlers h;
  h.onData = [&](std::uint64_t, const nlohmann::json& msg) {
    std::lock_guard lock(mutex);
    heard.push_back(msg.dump());
  };
  cloud::RemoteClient watcher(*cloud::WsAddress::parse(url()), h);
  watcher.setToken(tokenFor("ops", true));
  watcher.listen("", nullptr);
  ASSERT_TRUE(watcher.sync(std::chrono::seconds(5)));
  cloud::RemoteClient tracked(*cloud::WsAddress::parse(url()), {});
  tracked.setToken(tokenFor("ops", true));
  auto pushed =
      tracked.call({{"op", "push"}, {"path", "x"}, {"value", 1}}, std::chrono::seconds(5));
  ASSERT_EQ(pushed["ok"], true);
  ASSERT_TRUE(watcher.sync(std::chrono::seconds(5)));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(heard.size(), 2u) << ::testing::PrintToString(heard);  // the first data, the push
    for (const auto& frame : heard)
      EXPECT_EQ(frame.find("_glimora_db"), std::string::npos) << frame;
  }
  RawClient admin(url()), user(url());
  ASSERT_EQ(admin.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  ASSERT_EQ(user.call({{"op", "auth"}, {"token", tokenFor("A")}})["ok"], true);
  struct Case {
    RawClient* who;
    nlohmann::json request;
  } refused[] = {
      {&user, {{"op", "get"}, {"path", "_glimora_db"}}},
      {&user, {{"op", "listen"}, {"id", 1}, {"path", "_glimora_db/replay"}}},
      {&admin, {{"op", "set"}, {"path", "_glimora_db/replay"}, {"value", nullptr}}},
      {&admin, {{"op", "remove"}, {"path", "_glimora_db"}}},
      {&admin, {{"op", "push"}, {"path", "_glimora_db"}, {"value", 1}}},
      {&admin, {{"op", "update"}, {"path", ""}, {"values", {{"_glimora_db/replay", 1}}}}},
      {&admin, {{"op", "cas"}, {"path", "_glimora_db"}, {"expected", nullptr}, {"value", 1}}},
  };
  for (auto& c : refused) {
    auto reply = c.who->call(c.request);
    EXPECT_EQ(reply["code"], "permission_denied") << c.request.dump() << " " << reply.dump();
  }
  auto records = admin.call({{"op", "get"}, {"path", "_glimora_db/replay/ops"}});
  ASSERT_TRUE(records["value"].contains(tracked.clientId())) << records.dump();
  auto root = admin.call({{"op", "get"}, {"path", ""}});
  EXPECT_EQ(root["value"], nlohmann::json({{"x", {{pushed["key"].get<std::string>(), 1}}}}));
  // An operator replacing the whole tree keeps the records.
  ASSERT_EQ(admin.call({{"op", "set"}, {"path", ""}, {"value", {{"y", 2}}}})["ok"], true);
  EXPECT_EQ(admin.call({{"op", "get"}, {"path", "_glimora_db/replay/ops"}})["value"],
            records["value"]);

  for (const char* bad : {"short", "has space in it!!", "0123456789abcdef/"}) {
    RawClient c(url());
    auto reply = c.call({{"op", "auth"}, {"token", tokenFor("A")}, {"client", bad}});
    EXPECT_EQ(reply["code"], "invalid_request") << bad;
  }
}

// The store on its own, with a clock of the test's: what a record keeps, and when it goes.
TEST(ReplayRecords, KeepOnlyUnansweredRequestsAndExpire) {
  std::int64_t now = 1'000'000;
  rtdb::Options o;
  o.clock = [&now] { return now; };
  auto engine = rtdb::Database::open(std::move(o));
  ASSERT_TRUE(engine.isOk());
  ReplayOptions replay;
  replay.ttlMs = 60'000;
  replay.maxAnswers = 3;
  replay.answersPerBucket = 1;
  auto store = engineStore(*engine, replay);
  auto write = [&](const std::string& client, std::uint64_t r, std::uint64_t answered,
                   const std::string& path) {
    WriteOrigin from{"u", client, r, answered, {}};
    WriteOutcome seen;
    rtdb::Status s =
        store->set(*rtdb::Path::parse(path), rtdb::Node::makeNumber(double(r)), {}, from,
                   [&](const rtdb::Status&, const WriteOutcome& w) { seen = w; });
    EXPECT_TRUE(s.isOk()) << s.message();
    return seen.replayed;
  };
  auto answers = [&](const std::string& client) {
    auto node = (*engine)->get(*rtdb::Path::parse("_glimora_db/replay/u/" + client));
    if (!node) return nlohmann::json();
    nlohmann::json record = rtdb::toJson(node);
    nlohmann::json all = nlohmann::json::object();
    for (auto& [bucket, answers] : record["a"].items())
      all.update(answers);
    return all;
  };
  const std::string a = "clientAAAAAAAAAAAAAA", b = "clientBBBBBBBBBBBBBB";
  EXPECT_FALSE(write(a, 1, 1, "w/1"));
  EXPECT_FALSE(write(a, 2, 1, "w/2"));
  EXPECT_TRUE(write(a, 1, 1, "w/1"));   // sent again: answered, not applied
  EXPECT_FALSE(write(b, 1, 1, "w/b"));  // another client's number 1 is its own
  EXPECT_EQ(answers(a), nlohmann::json({{"1", true}, {"2", true}}));
  // Answers below "answered" go; beyond the cap the oldest go.
  EXPECT_FALSE(write(a, 3, 2, "w/3"));
  EXPECT_EQ(answers(a), nlohmann::json({{"2", true}, {"3", true}}));
  EXPECT_FALSE(write(a, 4, 2, "w/4"));
  EXPECT_FALSE(write(a, 5, 2, "w/5"));
  EXPECT_EQ(answers(a), nlohmann::json({{"3", true}, {"4", true}, {"5", true}}));
  // A client silent for longer than the time to live is forgotten at a later write.
  now += 61'000;
  EXPECT_FALSE(write(b, 2, 2, "w/b"));
  EXPECT_TRUE(answers(a).is_null());
  EXPECT_EQ(answers(b), nlohmann::json({{"2", true}}));
  // An untracked write (an older client) is applied every time.
  WriteOrigin untracked;
  int done = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(store
                    ->set(*rtdb::Path::parse("old"), rtdb::Node::makeNumber(i), {}, untracked,
                          [&](const rtdb::Status&, const WriteOutcome& w) {
                            EXPECT_FALSE(w.replayed);
                            ++done;
                          })
                    .isOk());
  }
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace glimora::server
