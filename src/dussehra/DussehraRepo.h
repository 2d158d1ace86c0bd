// The cloud side of the Dussehra chat: the greeting templates (read from the regional
// database into a cache in the preferences store) and the chat of the player's geohash cell
// (posting, and the child-added subscription that hands new messages to the chat screen).
//
// Cloud layout, in the regional database:
//   dussehra_message/<push id>                      one Dussehra_Message_Template
//   dussehra_chat_message/<cell>/<push id>          one Dussehra_Chat_Message
// where <cell> is the preference "user_geohash" ("unknown_geohash" when absent) at the time
// the store is bound.
//
// Class-wide state (one chat store per process), reset with engine::Statics. Main thread
// only; cloud completions and chat messages arrive on the main thread in later frames.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dussehra/Dussehra_Chat_Message.h"
#include "dussehra/Dussehra_Message_Template.h"
#include "platform/cloud/DataSnapshot.h"
#include "platform/cloud/DatabaseReference.h"

namespace glimora {

class DussehraRepo {
 public:
  static constexpr const char* DUSSEHRA_MESSAGE = "dussehra_message";
  static constexpr const char* DUSSEHRA_CHAT_MESSAGE = "dussehra_chat_message";
  // Preferences-store keys.
  static constexpr const char* PP_DUSSEHRA_MESSAGE = "pp_dussehra_message";
  static constexpr const char* PP_DUSSEHRA_GUINNESS_COUNTER = "pp_guinness_counter";
  static constexpr int DEFAULT_GUINNESS_COUNTER = 8250;

  // What the store asks of the Dussehra game screen, which sets these when it comes up.
  struct ChatScreen {
    // True while a game screen exists and shows received messages (not in its first
    // seconds); unset reads as false.
    std::function<bool()> receiving;
    // Appends a message to the list.
    std::function<void(const Dussehra_Chat_Message& message)> addNewUserMessage;
  };
  static ChatScreen chatScreen;

  // The store as an object, for callers that want one; every operation is class-wide.
  static DussehraRepo Instance;

  // Invalid references until bound.
  static cloud::DatabaseReference mainDbReference;
  static cloud::DatabaseReference dussehraMessageDbReference;
  static cloud::DatabaseReference dussehra_Chat_Msg_DbReference;

  // Binds the store to the database at `databaseURL` and the current cell, subscribes to the
  // cell's chat (one subscription: binding again replaces it) and reads the templates. A bad
  // address or cell is logged and leaves the store as it was.
  static void Assign_DussehraRepo(const std::string& databaseURL);

  // Reads every template from the cloud into the cache, in the children's order. A failed
  // read, or one that finds no readable template, keeps the cache as it is.
  static void getMessagesFromDB();
  // The cached templates, each `message` in its JSON form (quotes kept). Empty when nothing
  // is cached; an unreadable cache is logged and reads as empty.
  static std::vector<Dussehra_Message_Template> getMessageFromPP();
  // Replaces the cache: {"data":[<template JSON>,...]}.
  static void saveDussehraMessageToPP(const std::vector<Dussehra_Message_Template>& messages);

  // Pushes a template under dussehra_message (maintenance; a failure is only logged).
  static void SaveDussehraMessageToDB(const Dussehra_Message_Template& message);
  // Pushes a message to the cell's chat (not confirmed; a failure is only logged).
  static void Send_Chat_Message_To_DB(const Dussehra_Chat_Message& message);

  // The child-added handler of the chat subscription, and its error path.
  static void HandleChildAdded(const cloud::DataSnapshot& child);
  static void HandleChildCancelled(const std::string& message);

  // Drops the binding, the subscription and the chat screen (a clean slate).
  static void reset();
};

}  // namespace glimora
