// The cloud side of the Dussehra chat: the template cache, posting to the cell's chat and the
// subscription that hands messages to the chat screen.
#include <gtest/gtest.h>

#include "dussehra/DussehraRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/engine/Prefs.h"

namespace glimora {
namespace {

using nlohmann::json;

class DussehraRepoTest : public testing::AccountTest {
 protected:
  // Results of the reads and the subscription are looked at only after drain(), so binding and
  // draining go together here.
  void bind() {
    DussehraRepo::Assign_DussehraRepo("embedded:default");
    drain();
  }
  std::vector<Dussehra_Chat_Message> shown;
  bool receiving = false;
  void openChatScreen() {
    // The repository asks this function whether the screen is receiving, so a test can switch it
    // by setting the flag. Both functions hold the fixture's address and must not be called once
    // the test is over.
    DussehraRepo::chatScreen.receiving = [this] { return receiving; };
    DussehraRepo::chatScreen.addNewUserMessage = [this](const Dussehra_Chat_Message& m) {
      shown.push_back(m);
    };
  }
};

TEST(DussehraRecordsTest, FieldOrderAndRefusals) {
  // Comparing the exact text fixes the order of the fields as well as their values.
  EXPECT_EQ((Dussehra_Message_Template{"Happy Dussehra!", 5}).toJson(),
            R"({"message":"Happy Dussehra!","coinValue":5})");
  EXPECT_EQ(
      (Dussehra_Chat_Message{"https://p/1.png", "Asha", "Hi"}).toJson(),
      R"({"user_profile_pic":"https://p/1.png","user_display_name":"Asha","user_message":"Hi"})");
  // In turn: not an object, a message that is a number, a missing coinValue, and a coinValue given
  // as text. Each must be refused with a reason.
  for (const char* bad : {"[]", R"({"message":5,"coinValue":1})", R"({"message":"x"})",
                          R"({"message":"x","coinValue":"5"})"}) {
    std::string why;
    EXPECT_FALSE(Dussehra_Message_Template::fromJson(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  // A chat field of the wrong type is refused, but a missing one is accepted and becomes empty
  // text, unlike the templates, where coinValue is required.
  EXPECT_FALSE(Dussehra_Chat_Message::fromJson(R"({"user_message":3})"));
  EXPECT_EQ(Dussehra_Chat_Message::fromJson(R"({"user_display_name":"A"})"),
            (Dussehra_Chat_Message{"", "A", ""}));
}

TEST_F(DussehraRepoTest, TemplatesAreCachedInTheOrderRead) {
  // The third entry has a number for its message and no coinValue. It must be skipped by itself,
  // without losing the two good ones before it.
  write("dussehra_message", json{{"-K1", {{"message", "Happy Dussehra!"}, {"coinValue", 5}}},
                                 {"-K2", {{"message", "Jai Shri Ram"}, {"coinValue", 10}}},
                                 {"-K3", {{"message", 7}}}});
  bind();
  // The cache is one text under a single key, with the list wrapped in a "data" field.
  EXPECT_EQ(engine::Prefs::getString("pp_dussehra_message"),
            R"({"data":[{"message":"Happy Dussehra!","coinValue":5},)"
            R"({"message":"Jai Shri Ram","coinValue":10}]})");
  EXPECT_TRUE(logged("dussehra_message/-K3 is skipped"));
  // Readers get each text in its JSON form, quotes kept.
  EXPECT_EQ(DussehraRepo::getMessageFromPP(),
            (std::vector<Dussehra_Message_Template>{{"\"Happy Dussehra!\"", 5},
                                                    {"\"Jai Shri Ram\"", 10}}));

  // An empty list in the cloud, or a failed read, keeps what was cached.
  const std::string cached = engine::Prefs::getString("pp_dussehra_message");
  // Writing null leaves no templates in the cloud. The read that follows must not replace the
  // cached list with an empty one.
  write("dussehra_message", nullptr);
  DussehraRepo::getMessagesFromDB();
  drain();
  EXPECT_EQ(engine::Prefs::getString("pp_dussehra_message"), cached);
  DussehraRepo::reset();  // unbound: the read fails
  DussehraRepo::getMessagesFromDB();
  drain();
  EXPECT_EQ(engine::Prefs::getString("pp_dussehra_message"), cached);

  // Valid JSON, but "data" is not a list: the reader logs it and returns nothing.
  engine::Prefs::setString("pp_dussehra_message", "{\"data\": 5}");
  EXPECT_TRUE(DussehraRepo::getMessageFromPP().empty());
  EXPECT_TRUE(logged("cached message templates"));
}

TEST_F(DussehraRepoTest, MessagesGoToTheCellAndOnlyLiveOnesReachTheScreen) {
  // The cell has to be set before binding, because it decides which chat is written to and
  // listened to.
  engine::Prefs::setString("user_geohash", "ttnf");
  write("dussehra_chat_message/ttnf/-Kold",
        json{{"user_display_name", "Ravi"}, {"user_message", "old"}});
  openChatScreen();
  bind();
  // The old message is dropped, not held back: it does not turn up later when the screen starts to
  // receive.
  EXPECT_TRUE(shown.empty()) << "the backlog arrives before the screen receives";

  receiving = true;
  DussehraRepo::Send_Chat_Message_To_DB({"https://p/a.png", "Asha", "Happy Dussehra!"});
  // A name made only of spaces counts as blank.
  write("dussehra_chat_message/ttnf/-Kz1",
        json{{"user_display_name", "  "}, {"user_message", "x"}});
  write("dussehra_chat_message/ttnf/-Kz2",
        json{{"user_display_name", "Mina"}, {"user_message", 4}});
  write("dussehra_chat_message/abcd/-Kz3", json{{"user_display_name", "Elsewhere"}});
  drain();
  ASSERT_EQ(shown.size(), 1u) << "blank names, unreadable messages and other cells are not shown";
  EXPECT_EQ(shown[0], (Dussehra_Chat_Message{"https://p/a.png", "Asha", "Happy Dussehra!"}));
  json cell = read("dussehra_chat_message/ttnf");
  // The old message, the one sent, -Kz1 and -Kz2. Messages that are not shown still stay in the
  // store, and -Kz3 lies under another cell.
  EXPECT_EQ(cell.size(), 4u);
  EXPECT_TRUE(logged("is skipped: chat message: \"user_message\" must be text"));

  // Binding again (sign-in after the region was found) does not show messages twice.
  DussehraRepo::Assign_DussehraRepo("embedded:default");
  drain();
  // Emptied after the drain so that only the next message counts. If the first subscription were
  // still active beside the second, that message would arrive twice.
  shown.clear();
  write("dussehra_chat_message/ttnf/-Kz4",
        json{{"user_display_name", "Ravi"}, {"user_message", "hi"}});
  drain();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(DussehraRepoTest, AnUnusableCellOrAddressLeavesTheStoreUnbound) {
  // The cell is one step of the chat's path, so a slash inside it would point to a different
  // place. The repository refuses it and stays unbound.
  engine::Prefs::setString("user_geohash", "a/b");
  DussehraRepo::Assign_DussehraRepo("embedded:default");
  EXPECT_FALSE(DussehraRepo::dussehra_Chat_Msg_DbReference.database());
  EXPECT_TRUE(logged("cannot use the cell \"a/b\""));
  DussehraRepo::Assign_DussehraRepo("nowhere");
  EXPECT_TRUE(logged("cannot use the database \"nowhere\""));
  // Sending while unbound must leave a log line and not crash.
  DussehraRepo::Send_Chat_Message_To_DB({"", "Asha", "Hi"});
  EXPECT_TRUE(logged("not bound"));
}

}  // namespace
}  // namespace glimora
