/*
 * Moves greeting templates and chat messages between the cloud database, the preferences store and
 * the chat screen. Binding picks the database paths, starts the chat subscription and then
 * requests the templates, whose valid entries replace the cache. New chat messages go through a
 * handler that filters them before calling the screen's callbacks. A generation number shared by
 * the asynchronous callbacks makes those of an earlier binding do nothing.
 */
#include "dussehra/DussehraRepo.h"

#include <algorithm>
#include <cctype>
#include "platform/cloud/Json.h"

#include "backend/DataBaseUtils.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Statics.h"

namespace glimora {

DussehraRepo DussehraRepo::Instance;
DussehraRepo::ChatScreen DussehraRepo::chatScreen;
cloud::DatabaseReference DussehraRepo::mainDbReference;
cloud::DatabaseReference DussehraRepo::dussehraMessageDbReference;
cloud::DatabaseReference DussehraRepo::dussehra_Chat_Msg_DbReference;

namespace {

struct ChatState {
  cloud::ListenerRegistration chatListener;
  // Raised by each successful binding and by each reset. A callback keeps the value it started
  // with and acts only while the two still match.
  std::uint64_t generation = 0;
};

ChatState& state() {
  static ChatState s;
  return s;
}

engine::StaticsReset resetDussehraRepo{"DussehraRepo", [] { DussehraRepo::reset(); }};

void log(const std::string& text) {
  engine::Log::line(text);
}

bool blank(const std::string& text) {
  // Empty text counts as blank too, because all_of is true for an empty range. The unsigned char
  // parameter matters: std::isspace is undefined for negative values, which bytes of UTF-8 text
  // can be where char is signed.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

void push(const cloud::DatabaseReference& under, const std::string& json, const char* what) {
  if (!under.database()) {
    log(std::string("the ") + what + " was not sent: the chat store is not bound to a database");
    return;
  }
  cloud::DatabaseReference child = under.push();
  // The failure callback may run in a later frame, so it holds its own copy of `child`. `what` is
  // kept as a bare pointer and must outlive the request; the callers pass string literals.
  child.setRawJsonValue(json, {}, [child, what](const std::string& message) {
    log(std::string("the ") + what + " " + child.toString() + " was not stored: " + message);
  });
}

}  // namespace

void DussehraRepo::Assign_DussehraRepo(const std::string& databaseURL) {
  auto db = cloud::Database::getInstance(databaseURL);
  if (!db) {
    log("the Dussehra chat cannot use the database \"" + databaseURL + "\": " + db.message());
    return;
  }
  const std::string cell =
      engine::Prefs::getString(DataBaseUtils::PREF_USER_GEOHASH, DataBaseUtils::UNKNOWN_GEOHASH);
  // The new references stay in locals until the cell has been checked, so an early return leaves
  // the previous binding and its subscription untouched.
  cloud::DatabaseReference root = (*db)->rootReference();
  cloud::DatabaseReference chat = root.child(DUSSEHRA_CHAT_MESSAGE).child(cell);
  // The last key of the path must equal the whole cell text. A cell such as "ab/cd" is no single
  // key and would put the chat at another depth of the tree.
  if (!chat.error().empty() || chat.key() != cell) {
    log("the Dussehra chat cannot use the cell \"" + cell + "\" (preference \"" +
        DataBaseUtils::PREF_USER_GEOHASH + "\"): it is not a single key");
    return;
  }
  mainDbReference = root;
  dussehraMessageDbReference = root.child(DUSSEHRA_MESSAGE);
  dussehra_Chat_Msg_DbReference = chat;

  auto& s = state();
  // Raised before the listener is built, so events of the old subscription and a template read
  // still under way are ignored from here on.
  const std::uint64_t gen = ++s.generation;
  cloud::ChildListener listener;
  listener.onAdded = [gen](const cloud::DataSnapshot& child, const std::optional<std::string>&) {
    if (gen == state().generation) HandleChildAdded(child);
  };
  listener.onCancelled = [gen](const std::string& message) {
    if (gen == state().generation) HandleChildCancelled(message);
  };
  // One subscription per process: a second one would show every message twice.
  s.chatListener = chat.addChildListener(std::move(listener));
  // Must come after the generation is raised, since the read captures the current value and would
  // otherwise be discarded as stale.
  getMessagesFromDB();
}

void DussehraRepo::getMessagesFromDB() {
  const std::uint64_t gen = state().generation;
  dussehraMessageDbReference.getValue(
      [gen](const cloud::DataSnapshot& snapshot) {
        if (gen != state().generation) return;
        std::vector<Dussehra_Message_Template> templates;
        for (const auto& child : snapshot.children()) {
          std::string why;
          // One unreadable template is logged and left out; the others are still cached.
          if (auto t = Dussehra_Message_Template::fromJson(child.getRawJsonValue(), &why)) {
            templates.push_back(std::move(*t));
          } else {
            log("the message template " + child.reference().toString() + " is skipped: " + why);
          }
        }
        if (!templates.empty()) saveDussehraMessageToPP(templates);
      },
      [gen](const std::string& message) {
        if (gen != state().generation) return;
        log("the Dussehra message templates could not be read: " + message);
      });
}

std::vector<Dussehra_Message_Template> DussehraRepo::getMessageFromPP() {
  std::vector<Dussehra_Message_Template> out;
  const std::string text = engine::Prefs::getString(PP_DUSSEHRA_MESSAGE, "");
  if (text.empty()) return out;
  // With exceptions turned off, malformed text gives a discarded value instead of throwing, and
  // the checks below turn that into an empty result.
  Json cache = Json::parse(text, nullptr, false);
  auto data = cache.is_object() ? cache.find("data") : cache.end();
  if (cache.is_discarded() || !cache.is_object() || data == cache.end() || !data->is_array()) {
    log(std::string("the cached message templates (preference \"") + PP_DUSSEHRA_MESSAGE +
        "\") are unreadable: expected {\"data\": [...]}");
    return out;
  }
  for (const auto& element : *data) {
    auto message = element.is_object() ? element.find("message") : element.end();
    auto coins = element.is_object() ? element.find("coinValue") : element.end();
    if (!element.is_object() || message == element.end() || coins == element.end() ||
        !coins->is_number_integer()) {
      log("a cached message template is skipped: " + element.dump());
      continue;
    }
    // dump() keeps the JSON quotes, so a cached Hello comes back as "Hello" with its quotes.
    // Passing this result to saveDussehraMessageToPP would encode the text a second time.
    out.push_back({message->dump(), coins->get<std::int32_t>()});
  }
  return out;
}

void DussehraRepo::saveDussehraMessageToPP(const std::vector<Dussehra_Message_Template>& messages) {
  // An empty list gives {"data":[]}, which getMessageFromPP reads back as no templates without
  // logging an error.
  std::string text = "{\"data\":[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) text += ",";
    text += messages[i].toJson();
  }
  text += "]}";
  engine::Prefs::setString(PP_DUSSEHRA_MESSAGE, text);
}

void DussehraRepo::SaveDussehraMessageToDB(const Dussehra_Message_Template& message) {
  push(dussehraMessageDbReference, message.toJson(), "message template");
}

void DussehraRepo::Send_Chat_Message_To_DB(const Dussehra_Chat_Message& message) {
  push(dussehra_Chat_Msg_DbReference, message.toJson(), "chat message");
}

void DussehraRepo::HandleChildAdded(const cloud::DataSnapshot& child) {
  // The backlog delivered when the subscription starts, and whatever arrives while no chat
  // screen is showing messages, is not shown.
  if (!chatScreen.receiving || !chatScreen.receiving()) return;
  std::string why;
  auto message = Dussehra_Chat_Message::fromJson(child.getRawJsonValue(), &why);
  if (!message) {
    log("the chat message " + child.reference().toString() + " is skipped: " + why);
    return;
  }
  // fromJson reads an absent name as empty text, so a message without a sender's name also ends
  // here, without a log line.
  if (blank(message->user_display_name)) return;
  if (chatScreen.addNewUserMessage) chatScreen.addNewUserMessage(*message);
}

void DussehraRepo::HandleChildCancelled(const std::string& message) {
  log("the Dussehra chat subscription failed: " + message);
}

void DussehraRepo::reset() {
  auto& s = state();
  s.chatListener.remove();
  // Removing the listener does not stop a template read already under way; raising the generation
  // keeps its late result from writing to the cache.
  ++s.generation;
  chatScreen = {};
  mainDbReference = {};
  dussehraMessageDbReference = {};
  dussehra_Chat_Msg_DbReference = {};
}

}  // namespace glimora
