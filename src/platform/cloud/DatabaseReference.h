// Query and DatabaseReference: a place in a database (and, for a query, an order, a range and
// a limit over its children), and everything the game does there.
//
// Completion and event callbacks run on the main thread, always in a later frame than the call
// that caused them. A write's success callback runs once the write is durable; a refused write
// (invalid path, key or JSON, non-finite number, value over the size limit) runs its failure
// callback with a message saying what was wrong, and writes nothing. Listeners deliver the
// current data once after they attach (value; child added per child), then every change.
//
// References are values: cheap to copy, comparable by path. An invalid path or query does not
// throw; it is remembered, and every operation on it fails with the message.
// Main thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/DataSnapshot.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/cloud/MutableData.h"
#include "rtdb/Database.h"
#include "rtdb/Ordering.h"
#include "rtdb/Path.h"

namespace glimora::cloud {

class Database;
class DatabaseReference;

using SuccessCallback = std::function<void()>;
using FailureCallback = std::function<void(const std::string& message)>;
using ValueCallback = std::function<void(const DataSnapshot& snapshot)>;
// previousKey: the key of the child ordered just before this one, if any.
using ChildCallback =
    std::function<void(const DataSnapshot& child, const std::optional<std::string>& previousKey)>;

// The callbacks of a child listener; leave out the ones not wanted.
struct ChildListener {
  ChildCallback onAdded = {};
  ChildCallback onChanged = {};
  ChildCallback onMoved = {};
  std::function<void(const DataSnapshot& oldChild)> onRemoved = {};
  FailureCallback onCancelled = {};  // the listener could not be attached
  // Once, after the child-added events of the data there when the listener attached (right
  // after attaching when there are none), before any event of a later change. What a caller
  // that only needs to know "the first data is in" uses instead of a second, value listener.
  std::function<void()> onReady = {};
};

using TransactionHandler = std::function<TransactionResult(MutableData& data)>;
// committed: false when the handler aborted. snapshot: the data as it ended up.
using TransactionCompletion = std::function<void(bool committed, const DataSnapshot& snapshot)>;

class Query {
 public:
  Query() = default;

  Query orderByChild(std::string_view path) const;
  Query orderByKey() const;
  Query orderByValue() const;
  Query orderByPriority() const;
  // Inclusive bounds: null, a boolean, a number or a string (a string key for orderByKey);
  // `key` narrows children whose value equals the bound.
  Query startAt(const nlohmann::json& value, std::optional<std::string> key = std::nullopt) const;
  Query endAt(const nlohmann::json& value, std::optional<std::string> key = std::nullopt) const;
  Query equalTo(const nlohmann::json& value) const { return startAt(value).endAt(value); }
  Query limitToFirst(std::size_t n) const;
  Query limitToLast(std::size_t n) const;

  // One-time read of the data as it is now.
  void getValue(ValueCallback onSuccess, FailureCallback onFailure = {}) const;
  ListenerRegistration addValueListener(ValueCallback onValue,
                                        FailureCallback onCancelled = {}) const;
  ListenerRegistration addChildListener(ChildListener listener) const;

  DatabaseReference reference() const;
  const rtdb::Path& path() const { return path_; }
  const rtdb::QueryParams& params() const { return params_; }
  // Why this reference or query is unusable; empty when it is fine.
  const std::string& error() const { return error_; }

 protected:
  Query(std::shared_ptr<Database> db, rtdb::Path path, std::string error)
      : db_(std::move(db)), path_(std::move(path)), error_(std::move(error)) {}
  Query withError(std::string message) const;
  Query withOrder(rtdb::OrderBy by, rtdb::Path child = {}) const;
  Query withBound(bool start, const nlohmann::json& value, std::optional<std::string> key) const;
  Query withLimit(rtdb::QueryParams::Limit kind, std::size_t n) const;
  // Posts `onFailure(message)` for a later frame; returns true when this query is unusable.
  bool failIfInvalid(const FailureCallback& onFailure) const;
  // A listener on a network database: attached to its cache once the server's data is there.
  ListenerRegistration attachRemote(rtdb::EventMask mask, rtdb::EventSink sink,
                                    std::shared_ptr<std::atomic<bool>> alive,
                                    FailureCallback onCancelled,
                                    std::function<void()> onReady = {}) const;

  std::shared_ptr<Database> db_;
  rtdb::Path path_;
  rtdb::QueryParams params_;
  std::string error_;
  bool ordered_ = false;
};

class DatabaseReference : public Query {
 public:
  DatabaseReference() = default;
  DatabaseReference(std::shared_ptr<Database> db, rtdb::Path path, std::string error = {})
      : Query(std::move(db), std::move(path), std::move(error)) {}

  // The last key of the path; "" for the root.
  std::string key() const { return std::string(path_.back()); }
  DatabaseReference child(std::string_view path) const;
  // The parent; the root is its own parent.
  DatabaseReference parent() const;
  DatabaseReference root() const;
  // A new child with a fresh push key (nothing is written yet).
  DatabaseReference push() const;

  void setValue(const nlohmann::json& value, SuccessCallback onSuccess = {},
                FailureCallback onFailure = {}) const;
  void setValue(const nlohmann::json& value, const nlohmann::json& priority,
                SuccessCallback onSuccess = {}, FailureCallback onFailure = {}) const;
  // Parses `json` (text) and sets it; "invalid JSON: …" otherwise.
  void setRawJsonValue(std::string_view json, SuccessCallback onSuccess = {},
                       FailureCallback onFailure = {}) const;
  void setRawJsonValue(std::string_view json, const nlohmann::json& priority,
                       SuccessCallback onSuccess = {}, FailureCallback onFailure = {}) const;
  void setPriority(const nlohmann::json& priority, SuccessCallback onSuccess = {},
                   FailureCallback onFailure = {}) const;
  // `values` is an object whose keys are paths relative to this reference; all of them are
  // written, atomically, or none.
  void updateChildren(const nlohmann::json& values, SuccessCallback onSuccess = {},
                      FailureCallback onFailure = {}) const;
  void removeValue(SuccessCallback onSuccess = {}, FailureCallback onFailure = {}) const;

  // Runs `handler` (in a later frame) on the value found here and writes its result if the
  // value did not change meanwhile; otherwise runs it again, next frame, on the new value, up
  // to 25 times.
  void runTransaction(TransactionHandler handler, TransactionCompletion onComplete = {},
                      FailureCallback onFailure = {}) const;

  // "embedded:default/a/b".
  std::string toString() const;
  bool operator==(const DatabaseReference& other) const {
    return db_ == other.db_ && path_ == other.path_;
  }
  const std::shared_ptr<Database>& database() const { return db_; }

 private:
  // `raw`: the value as given, for a network database to resolve server timestamps itself.
  void write(const char* op, const rtdb::Path& path, rtdb::Result<rtdb::NodePtr> node,
             SuccessCallback onSuccess, FailureCallback onFailure,
             const nlohmann::json* raw = nullptr) const;
};

}  // namespace glimora::cloud
