/*
 * Builds queries and references and runs their reads, listeners, writes and transactions against
 * an embedded engine or a network database. Builder steps return changed copies and store the
 * first mistake in the copy; failIfInvalid reports it when an operation starts. After that check
 * an operation takes the engine or remote from its weak pointer, failing as closed if it is gone.
 * Engine results reach user callbacks through postToMainThread, in a later frame. Listeners on a
 * network database first take a lease and attach to the local cache when it is ready.
 */
#include "platform/cloud/DatabaseReference.h"

#include <atomic>
#include <vector>

#include "platform/cloud/Database.h"
#include "platform/cloud/DatabaseDelivery.h"

namespace glimora::cloud {
namespace {

// Counts handler runs, the first one included.
constexpr int MAX_TRANSACTION_ATTEMPTS = 25;

// Raw JSON text, bounded by the database's value limit while it is parsed.
rtdb::Result<rtdb::NodePtr> parseRaw(std::string_view json, const rtdb::Path& at,
                                     const rtdb::Database* engine) {
  // The engine is null once the database is closed. Parsing then uses time 0 and the default
  // limit, which does no harm to stored data because `write` finds the database closed and reports
  // that.
  return rtdb::parseJson(json, at, engine ? engine->nowMs() : 0,
                         engine ? engine->options().maxValueBytes : rtdb::DEFAULT_MAX_VALUE_BYTES);
}

// Posts the message instead of calling back at once, so a caller does not get its failure callback
// while still inside the call that failed.
void postFailure(const FailureCallback& onFailure, std::string message) {
  postToMainThread([onFailure, message = std::move(message)] {
    if (onFailure) onFailure(message);
  });
}

// Wraps the user's callbacks for the engine. The status is copied into the posted function because
// the reference the engine passes need not outlive this call.
rtdb::Completion completion(SuccessCallback onSuccess, FailureCallback onFailure) {
  return
      [onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](const rtdb::Status& s) {
        postToMainThread([onSuccess, onFailure, s] {
          if (s.isOk()) {
            if (onSuccess) onSuccess();
          } else if (onFailure) {
            onFailure(s.message());
          }
        });
      };
}

// A network database's completion: already on the main thread, in a later frame.
RemoteDatabase::Done remoteCompletion(SuccessCallback onSuccess, FailureCallback onFailure) {
  return
      [onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](const rtdb::Status& s) {
        if (s.isOk()) {
          if (onSuccess) onSuccess();
        } else if (onFailure) {
          onFailure(s.message());
        }
      };
}

// ".info/…": the client's own state, kept in the cache of a network database only.
bool localOnly(const rtdb::Path& path) {
  // The root test comes first, as the root has no first key to look at.
  return !path.isRoot() && path[0] == ".info";
}

std::string closedMessage(const std::shared_ptr<Database>& db) {
  return "database " + (db ? db->address() : std::string("(none)")) + " is closed";
}

// The state of one running transaction. The queued functions and pending completions share it, and
// it goes away with the last of them.
struct Transaction {
  std::shared_ptr<Database> db;
  rtdb::Path path;
  TransactionHandler handler;
  TransactionCompletion onComplete;
  FailureCallback onFailure;
  // The value the handler is run on, and the one that must still be in place for the write to go
  // through; null means nothing there.
  rtdb::NodePtr expected;
  int attempts = 0;
};

// One attempt: runs the handler on `expected`, then asks for its result to be stored if the place
// still holds `expected`. On a mismatch it takes the newer value and posts itself again. The
// handler can therefore run several times and should have no side effects that must happen once.
void attemptTransaction(const std::shared_ptr<Transaction>& t) {
  // For a network database this is the local cache; it supplies the time and, after an abort, the
  // value to report.
  auto engine = t->db->engine();
  if (!engine) {
    if (t->onFailure) t->onFailure(closedMessage(t->db));
    return;
  }
  ++t->attempts;
  MutableData data(t->path, t->expected, engine->nowMs());
  // Without a handler the transaction counts as aborted and nothing is written.
  TransactionResult result = t->handler ? t->handler(data) : TransactionResult::abort();
  if (!result.isSuccess()) {
    if (t->onComplete) {
      // An abort is not a failure: onComplete gets false and the value read now, which may be
      // newer than the one the handler saw.
      t->onComplete(false,
                    DataSnapshot(t->db, t->path,
                                 {std::string(t->path.back()), engine->get(t->path), nullptr}));
    }
    return;
  }
  const MutableData& out = result.data();
  // A mistake the handler made on the data is kept in the MutableData; it ends the transaction
  // here, before anything is written, and is not retried.
  if (!out.error().empty()) {
    if (t->onFailure) t->onFailure(out.error());
    return;
  }
  rtdb::NodePtr value = out.root();
  if (t->db->isRemote()) {
    auto remote = t->db->remote();
    if (!remote) {
      if (t->onFailure) t->onFailure(closedMessage(t->db));
      return;
    }
    // Three outcomes: an error ends the transaction, true means the value was stored, and false
    // means the place held something else, passed as `current`.
    remote->compareAndSet(
        t->path, t->expected, value,
        [t, value](rtdb::Result<bool> committed, const rtdb::NodePtr& current) {
          if (!committed) {
            if (t->onFailure) t->onFailure(committed.message());
            return;
          }
          if (*committed) {
            traceWrite("transaction", t->db->address(), t->path, rtdb::toJson(value));
            if (t->onComplete) {
              t->onComplete(true, DataSnapshot(t->db, t->path,
                                               {std::string(t->path.back()), value, nullptr}));
            }
            return;
          }
          // `attempts` was raised before the handler ran, so a mismatch on attempt 24 still leads
          // to another run and one on attempt 25 gives up.
          if (t->attempts >= MAX_TRANSACTION_ATTEMPTS) {
            if (t->onFailure) {
              t->onFailure("transaction at \"" + t->path.toString() + "\" gave up after " +
                           std::to_string(MAX_TRANSACTION_ATTEMPTS) +
                           " attempts: the value kept changing");
            }
            return;
          }
          // The server holds another value: run the handler again on it.
          t->expected = current;
          // Goes through the queue, so retries do not nest inside this callback and the handler
          // runs in a later frame.
          postToMainThread([t] { attemptTransaction(t); });
        });
    return;
  }
  // Success is reported to the user from here, when the engine completes the write, and not from
  // the immediate answer of compareAndSet below.
  auto onDone = [t, value](const rtdb::Status& s) {
    postToMainThread([t, value, s] {
      if (!s.isOk()) {
        if (t->onFailure) t->onFailure(s.message());
      } else if (t->onComplete) {
        t->onComplete(true,
                      DataSnapshot(t->db, t->path, {std::string(t->path.back()), value, nullptr}));
      }
    });
  };
  // The immediate answer tells whether the comparison matched: an error ends the transaction, true
  // leaves the rest to `onDone`, false leads to a retry.
  auto written = engine->compareAndSet(t->path, t->expected, value, onDone);
  if (!written) {
    if (t->onFailure) t->onFailure(written.message());
    return;
  }
  if (*written) {
    traceWrite("transaction", t->db->address(), t->path, rtdb::toJson(value));
    return;
  }
  // Someone wrote here since the handler's value was read: run it again on the new value.
  if (t->attempts >= MAX_TRANSACTION_ATTEMPTS) {
    if (t->onFailure) {
      t->onFailure("transaction at \"" + t->path.toString() + "\" gave up after " +
                   std::to_string(MAX_TRANSACTION_ATTEMPTS) + " attempts: the value kept changing");
    }
    return;
  }
  // Should the place change again before the next attempt, that attempt's comparison misses too
  // and this step repeats, up to the limit.
  t->expected = engine->get(t->path);
  postToMainThread([t] { attemptTransaction(t); });
}

}  // namespace

// --- Query

Query Query::withError(std::string message) const {
  // Keeps the first message: later steps in a chain may fail just because of the earlier mistake,
  // and the user should see the cause.
  Query q = *this;
  if (q.error_.empty()) q.error_ = std::move(message);
  return q;
}

// `ordered_` records that an order was chosen, so a second orderBy is refused even if it names the
// same order.
Query Query::withOrder(rtdb::OrderBy by, rtdb::Path child) const {
  if (ordered_) return withError("a query takes one orderBy…, and this one has two");
  Query q = *this;
  q.ordered_ = true;
  q.params_.orderBy = by;
  q.params_.childPath = std::move(child);
  return q;
}

Query Query::orderByChild(std::string_view path) const {
  auto p = rtdb::Path::parse(path);
  if (!p) return withError("orderByChild: " + p.message());
  // A path that parses to the root would name the child itself rather than something below it.
  if (p->isRoot()) return withError("orderByChild needs a child path");
  return withOrder(rtdb::OrderBy::Child, std::move(*p));
}

Query Query::orderByKey() const {
  return withOrder(rtdb::OrderBy::Key);
}
Query Query::orderByValue() const {
  return withOrder(rtdb::OrderBy::Value);
}
Query Query::orderByPriority() const {
  return withOrder(rtdb::OrderBy::Priority);
}

// Shared by startAt and endAt; `start` picks the slot. A bound may be given once per side, and its
// optional key must be a valid child key.
Query Query::withBound(bool start, const nlohmann::json& value,
                       std::optional<std::string> key) const {
  const char* name = start ? "startAt" : "endAt";
  // This refers to the current query's own bound and serves for the check; the new bound is stored
  // in the copy `q`, leaving this query unchanged.
  auto& slot = start ? params_.start : params_.end;
  if (slot) return withError(std::string(name) + " given twice");
  auto v = rtdb::OrderValue::fromJson(value);
  if (!v) return withError(std::string(name) + ": " + v.message());
  if (key) {
    if (rtdb::Status s = rtdb::validateKey(*key); !s)
      return withError(std::string(name) + ": " + s.message());
  }
  Query q = *this;
  (start ? q.params_.start : q.params_.end) = rtdb::Bound{std::move(*v), std::move(key)};
  return q;
}

Query Query::startAt(const nlohmann::json& value, std::optional<std::string> key) const {
  return withBound(true, value, std::move(key));
}

Query Query::endAt(const nlohmann::json& value, std::optional<std::string> key) const {
  return withBound(false, value, std::move(key));
}

// First and last share one slot, so limitToFirst(10).limitToLast(5) is an error rather than a
// combination.
Query Query::withLimit(rtdb::QueryParams::Limit kind, std::size_t n) const {
  if (params_.limitKind != rtdb::QueryParams::Limit::None)
    return withError("a query takes one limit");
  if (n == 0) return withError("a query limit must be at least 1");
  Query q = *this;
  q.params_.limitKind = kind;
  q.params_.limit = n;
  return q;
}

Query Query::limitToFirst(std::size_t n) const {
  return withLimit(rtdb::QueryParams::Limit::First, n);
}
Query Query::limitToLast(std::size_t n) const {
  return withLimit(rtdb::QueryParams::Limit::Last, n);
}

// Returns true when the operation must stop, having already posted the reason. Callers rely on a
// false result to mean that `db_` is not null, and dereference it without another check.
bool Query::failIfInvalid(const FailureCallback& onFailure) const {
  std::string message = error_;
  if (message.empty() && !db_) message = "no database behind this reference";
  if (message.empty()) {
    // Builder steps check their own argument; order, bounds and limit are checked together here,
    // when the query is complete.
    if (rtdb::Status s = params_.validate(); !s) message = s.message();
  }
  if (message.empty()) return false;
  postFailure(onFailure, std::move(message));
  return true;
}

// Drops the order, bounds and limit but keeps a stored error, so a reference taken from a broken
// query still fails when used.
DatabaseReference Query::reference() const {
  return DatabaseReference(db_, path_, error_);
}

// Reads once. A network database asks its server; an embedded one, or a path under ".info", is
// read from the engine in this process.
void Query::getValue(ValueCallback onSuccess, FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  if (db_->isRemote() && !localOnly(path_)) {
    auto remote = db_->remote();
    if (!remote) return postFailure(onFailure, closedMessage(db_));
    remote->get(path_, params_,
                [db = db_, path = path_, onSuccess, onFailure](rtdb::Result<rtdb::Snapshot> snap) {
                  if (!snap) {
                    if (onFailure) onFailure(snap.message());
                    return;
                  }
                  if (onSuccess) onSuccess(DataSnapshot(db, path, *snap));
                });
    return;
  }
  auto engine = db_->engine();
  if (!engine) return postFailure(onFailure, closedMessage(db_));
  // Taken during the call though delivered later, so a write made between the two does not show in
  // the result.
  auto snap = engine->snapshot(path_, params_);
  if (!snap) return postFailure(onFailure, snap.message());
  postToMainThread([db = db_, path = path_, snap = std::move(*snap), onSuccess] {
    if (onSuccess) onSuccess(DataSnapshot(db, path, snap));
  });
}

// Attaches a sink that forwards value events to the main thread. Failures come through
// `onCancelled`, and the returned registration is then empty.
ListenerRegistration Query::addValueListener(ValueCallback onValue,
                                             FailureCallback onCancelled) const {
  if (failIfInvalid(onCancelled)) return {};
  auto engine = db_->engine();
  if (!engine) {
    postFailure(onCancelled, closedMessage(db_));
    return {};
  }
  // Shared by the sink, the queued deliveries and the registration. Deliveries test it when they
  // run, so events already in the queue can still be dropped after the listener ends.
  auto alive = std::make_shared<std::atomic<bool>>(true);
  auto path = std::make_shared<const rtdb::Path>(path_);
  rtdb::EventSink sink = [alive, db = db_, path, onValue](std::vector<rtdb::Event>&& events) {
    postToMainThread([alive, db, path, onValue, events = std::move(events)] {
      for (const auto& e : events) {
        // Tested before each event, since a callback may end the listener in the middle of a
        // batch.
        if (!*alive) return;
        if (e.type == rtdb::EventType::Value && onValue)
          onValue(DataSnapshot(db, path, e.snapshot, DataSnapshot::Place::At));
      }
    });
  };
  if (db_->isRemote() && !localOnly(path_)) {
    return attachRemote(rtdb::VALUE_EVENTS, std::move(sink), alive, onCancelled);
  }
  auto id = engine->listen(path_, params_, rtdb::VALUE_EVENTS, std::move(sink));
  if (!id) {
    postFailure(onCancelled, id.message());
    return {};
  }
  return ListenerRegistration(engine, *id, alive);
}

// Like addValueListener, but for child events, with an optional onReady that runs after the
// initial children have been delivered.
ListenerRegistration Query::addChildListener(ChildListener listener) const {
  if (failIfInvalid(listener.onCancelled)) return {};
  auto engine = db_->engine();
  if (!engine) {
    postFailure(listener.onCancelled, closedMessage(db_));
    return {};
  }
  // Asks just for events that have a callback. The sink below depends on this: it calls onAdded
  // and the others without testing them, and an empty std::function would throw.
  rtdb::EventMask mask = 0;
  if (listener.onAdded) mask |= rtdb::CHILD_ADDED_EVENTS;
  if (listener.onChanged) mask |= rtdb::CHILD_CHANGED_EVENTS;
  if (listener.onMoved) mask |= rtdb::CHILD_MOVED_EVENTS;
  if (listener.onRemoved) mask |= rtdb::CHILD_REMOVED_EVENTS;
  auto alive = std::make_shared<std::atomic<bool>>(true);
  // `listener` is moved from here on; use `shared` instead.
  auto shared = std::make_shared<ChildListener>(std::move(listener));
  // Every child this listener reports shares the one path.
  auto parent = std::make_shared<const rtdb::Path>(path_);
  rtdb::EventSink sink = [alive, db = db_, parent, shared](std::vector<rtdb::Event>&& events) {
    // Mutable so that the snapshots can be moved out of the batch instead of copied; each event is
    // visited once.
    postToMainThread([alive, db, parent, shared, events = std::move(events)]() mutable {
      for (auto& e : events) {
        if (!*alive) return;
        DataSnapshot child(db, parent, std::move(e.snapshot), DataSnapshot::Place::Child);
        switch (e.type) {
          case rtdb::EventType::ChildAdded:
            shared->onAdded(child, e.previousKey);
            break;
          case rtdb::EventType::ChildChanged:
            shared->onChanged(child, e.previousKey);
            break;
          case rtdb::EventType::ChildMoved:
            shared->onMoved(child, e.previousKey);
            break;
          case rtdb::EventType::ChildRemoved:
            shared->onRemoved(child);
            break;
          // Not part of the mask built above; the case is there to complete the switch.
          case rtdb::EventType::Value:
            break;
        }
      }
    });
  };
  if (db_->isRemote() && !localOnly(path_)) {
    std::function<void()> ready;
    // Left empty without an onReady, which attachRemote takes as nothing to call. Posting it after
    // the initial events is also done there.
    if (shared->onReady) ready = [shared] { shared->onReady(); };
    return attachRemote(mask, std::move(sink), alive, shared->onCancelled, std::move(ready));
  }
  auto id = engine->listen(path_, params_, mask, std::move(sink));
  if (!id) {
    postFailure(shared->onCancelled, id.message());
    return {};
  }
  // `listen` handed the initial events over before it returned, so this comes after them.
  if (shared->onReady) {
    // The flag is tested again on arrival: the listener may have ended while this waited in the
    // queue, possibly in one of its own initial events.
    postToMainThread([alive, shared] {
      if (*alive) shared->onReady();
    });
  }
  return ListenerRegistration(engine, *id, alive);
}

// Attaches a listener to a network database in two steps: it takes a lease on the path and query,
// and listens on the local cache once the lease reports ready. The registration is returned before
// the listener exists, so it holds the shared deferred state instead of a listener id.
ListenerRegistration Query::attachRemote(rtdb::EventMask mask, rtdb::EventSink sink,
                                         std::shared_ptr<std::atomic<bool>> alive,
                                         FailureCallback onCancelled,
                                         std::function<void()> onReady) const {
  auto remote = db_->remote();
  if (!remote) {
    postFailure(onCancelled, closedMessage(db_));
    return {};
  }
  auto deferred = std::make_shared<DeferredListener>();
  // Set before the lease is requested, because the ready callback looks the engine up here.
  deferred->engine = remote->cache();
  // Weak because the deferred state holds the lease: a callback with a strong pointer would keep
  // both alive for as long as the callback itself is kept, even after the registration is gone.
  std::weak_ptr<DeferredListener> weak = deferred;
  auto ready = [weak, alive, path = path_, params = params_, mask, sink = std::move(sink),
                onCancelled, onReady = std::move(onReady)]() mutable {
    auto d = weak.lock();
    // The registration may have been dropped, or the listener ended, before the data was ready;
    // then no listener is attached.
    if (!d || !*alive) return;
    auto engine = d->engine.lock();
    if (!engine) return;
    // The sink is moved into the engine, hence the mutable lambda; the callback can attach the
    // listener just once.
    auto id = engine->listen(path, params, mask, std::move(sink));
    if (!id) {
      if (onCancelled) onCancelled(id.message());
      return;
    }
    // Stored in the shared state, through which the registration learns of the listener that now
    // exists.
    d->id = *id;
    // `listen` handed the initial events over before it returned, so this comes after them.
    if (onReady) {
      postToMainThread([alive, onReady] {
        if (*alive) onReady();
      });
    }
  };
  // The flag is cleared before the user is told, so events still queued are dropped and a second
  // cancellation does nothing. If the listener had already ended, the user is not called.
  auto cancelled = [alive, onCancelled](const std::string& message) {
    if (!*alive) return;
    *alive = false;
    if (onCancelled) onCancelled(message);
  };
  deferred->lease = remote->lease(path_, params_, std::move(ready), std::move(cancelled));
  return ListenerRegistration(deferred, alive);
}

// --- DatabaseReference

DatabaseReference DatabaseReference::child(std::string_view path) const {
  // An error sticks to what is derived from a reference, so a long chain reports its first mistake
  // when it is finally used.
  if (!error_.empty()) return *this;
  auto p = path_.child(path);
  // Keeps the parent's path beside the error, as there is no valid path to move to.
  if (!p) return DatabaseReference(db_, path_, p.message());
  return DatabaseReference(db_, std::move(*p));
}

DatabaseReference DatabaseReference::parent() const {
  // The root is its own parent, so going up too far stays at the root.
  return DatabaseReference(db_, path_.isRoot() ? path_ : path_.parent(), error_);
}

DatabaseReference DatabaseReference::root() const {
  return DatabaseReference(db_, rtdb::Path(), error_);
}

// Makes a reference to a new child with a generated key. Nothing is stored until a value is
// written to it.
DatabaseReference DatabaseReference::push() const {
  if (!error_.empty()) return *this;
  // The new key adds one level, so a path already at MAX_DEPTH has no room for it.
  if (path_.size() >= rtdb::MAX_DEPTH) {
    return DatabaseReference(db_, path_, "push at \"" + path_.toString() + "\": too deep");
  }
  return DatabaseReference(db_, path_.child(rtdb::Database::pushKey()));
}

std::string DatabaseReference::toString() const {
  return (db_ ? db_->address() : std::string()) + "/" + path_.toString();
}

// The common end of the single-place writes. `node` may be a conversion error, which is reported
// here, so callers can pass their result on unchecked. They must have passed failIfInvalid, since
// `db_` is used directly. `raw` is the caller's original JSON, if there is one, and is used for
// network databases alone.
void DatabaseReference::write(const char* op, const rtdb::Path& path,
                              rtdb::Result<rtdb::NodePtr> node, SuccessCallback onSuccess,
                              FailureCallback onFailure, const nlohmann::json* raw) const {
  if (!node) return postFailure(onFailure, node.message());
  if (db_->isRemote()) {
    auto remote = db_->remote();
    if (!remote) return postFailure(onFailure, closedMessage(db_));
    // The remote takes a list of absolute paths; a plain write is a list of one with the update
    // flag off.
    remote->write(op, path, {{path, *node}}, false, raw,
                  remoteCompletion(std::move(onSuccess), std::move(onFailure)));
    traceWrite(op, db_->address(), path, rtdb::toJson(*node));
    return;
  }
  auto engine = db_->engine();
  if (!engine) return postFailure(onFailure, closedMessage(db_));
  // `onFailure` is copied here and not moved, because the next line needs it if the engine refuses
  // the write at once.
  rtdb::Status s = engine->set(path, *node, completion(std::move(onSuccess), onFailure));
  if (!s) return postFailure(onFailure, s.message());
  // Reached when the engine has accepted the write; a refused one leaves no trace event.
  // Acceptance comes before the completion is reported.
  traceWrite(op, db_->address(), path, rtdb::toJson(*node));
}

void DatabaseReference::setValue(const nlohmann::json& value, SuccessCallback onSuccess,
                                 FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  auto engine = db_->engine();
  // The conversion is given the engine's time. With the database closed it gets 0, and `write`
  // then reports the closing.
  double now = engine ? engine->nowMs() : 0;
  write("set", path_, rtdb::fromJson(value, path_, now), std::move(onSuccess), std::move(onFailure),
        &value);
}

void DatabaseReference::setValue(const nlohmann::json& value, const nlohmann::json& priority,
                                 SuccessCallback onSuccess, FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  auto p = rtdb::priorityFromJson(priority);
  if (!p) return postFailure(onFailure, p.message() + " at \"" + path_.toString() + "\"");
  auto engine = db_->engine();
  auto node = rtdb::fromJson(value, path_, engine ? engine->nowMs() : 0);
  // Skipped when the conversion failed, so that its error reaches `write` intact. The original
  // JSON is not passed along, since `value` alone lacks the priority.
  if (node) node = rtdb::withPriority(*node, *p);
  write("set", path_, std::move(node), std::move(onSuccess), std::move(onFailure));
}

void DatabaseReference::setRawJsonValue(std::string_view json, SuccessCallback onSuccess,
                                        FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  auto engine = db_->engine();
  // The text is parsed here, under the value limit, and passes through `write` as a node; a syntax
  // error arrives there as a failed result.
  write("set", path_, parseRaw(json, path_, engine.get()), std::move(onSuccess),
        std::move(onFailure));
}

void DatabaseReference::setRawJsonValue(std::string_view json, const nlohmann::json& priority,
                                        SuccessCallback onSuccess,
                                        FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  auto p = rtdb::priorityFromJson(priority);
  if (!p) return postFailure(onFailure, p.message() + " at \"" + path_.toString() + "\"");
  auto engine = db_->engine();
  auto node = parseRaw(json, path_, engine.get());
  if (node) node = rtdb::withPriority(*node, *p);
  write("set", path_, std::move(node), std::move(onSuccess), std::move(onFailure));
}

// Rewrites the value held by the engine with the new priority, so it needs an existing value and
// fails if there is none. For a network database, that is the value in the local cache.
void DatabaseReference::setPriority(const nlohmann::json& priority, SuccessCallback onSuccess,
                                    FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  auto p = rtdb::priorityFromJson(priority);
  if (!p) return postFailure(onFailure, p.message() + " at \"" + path_.toString() + "\"");
  auto engine = db_->engine();
  if (!engine) return postFailure(onFailure, closedMessage(db_));
  rtdb::NodePtr current = engine->get(path_);
  if (!current)
    return postFailure(onFailure, "setPriority: nothing at \"" + path_.toString() + "\"");
  write("set", path_, rtdb::withPriority(current, *p), std::move(onSuccess), std::move(onFailure));
}

// Converts the entries before writing any, so one bad key or value fails the whole update with
// nothing stored.
void DatabaseReference::updateChildren(const nlohmann::json& values, SuccessCallback onSuccess,
                                       FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  if (!values.is_object()) {
    return postFailure(onFailure, "updateChildren at \"" + path_.toString() +
                                      "\" takes an object, not " + rtdb::describeJson(values));
  }
  auto engine = db_->engine();
  if (!engine) return postFailure(onFailure, closedMessage(db_));
  std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> parts;
  for (auto& [key, value] : values.items()) {
    // A key may be a path: at "players/p1", the key "stats/hp" changes just that place and leaves
    // the other stats as they are.
    auto rel = rtdb::Path::parse(key);
    if (!rel)
      return postFailure(onFailure,
                         "updateChildren at \"" + path_.toString() + "\": " + rel.message());
    // A key for the root of the update would replace the very place whose children are being
    // updated.
    if (rel->isRoot()) {
      return postFailure(onFailure, "updateChildren at \"" + path_.toString() + "\": key \"" + key +
                                        "\" names no child");
    }
    auto node = rtdb::fromJson(value, path_.concat(*rel), engine->nowMs());
    if (!node) return postFailure(onFailure, node.message());
    parts.emplace_back(std::move(*rel), std::move(*node));
  }
  if (db_->isRemote()) {
    auto remote = db_->remote();
    if (!remote) return postFailure(onFailure, closedMessage(db_));
    // The engine takes the base path with relative parts, the remote absolute ones: "stats/hp" at
    // "players/p1" becomes "players/p1/stats/hp".
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> absolute;
    for (auto& [rel, node] : parts)
      absolute.emplace_back(path_.concat(rel), node);
    remote->write("update", path_, std::move(absolute), true, &values,
                  remoteCompletion(std::move(onSuccess), std::move(onFailure)));
    traceWrite("update", db_->address(), path_, values);
    return;
  }
  rtdb::Status s =
      engine->update(path_, std::move(parts), completion(std::move(onSuccess), onFailure));
  if (!s) return postFailure(onFailure, s.message());
  traceWrite("update", db_->address(), path_, values);
}

void DatabaseReference::removeValue(SuccessCallback onSuccess, FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  // A null node stands for no value, so a removal goes through the same steps as a write.
  write("remove", path_, rtdb::NodePtr(), std::move(onSuccess), std::move(onFailure));
}

// Sets up the shared state and starts the first attempt, in a later frame or when the server's
// value arrives. Later attempts are started by attemptTransaction itself.
void DatabaseReference::runTransaction(TransactionHandler handler, TransactionCompletion onComplete,
                                       FailureCallback onFailure) const {
  if (failIfInvalid(onFailure)) return;
  auto engine = db_->engine();
  if (!engine) return postFailure(onFailure, closedMessage(db_));
  auto t = std::make_shared<Transaction>();
  t->db = db_;
  t->path = path_;
  t->handler = std::move(handler);
  t->onComplete = std::move(onComplete);
  t->onFailure = std::move(onFailure);
  // The value as this client knows it now; the handler runs on it in a later frame, and a
  // change in between makes the write miss and the handler run again.
  t->expected = engine->get(path_);
  if (db_->isRemote()) {
    auto remote = db_->remote();
    // If the remote is already gone, the code falls through to the posted attempt, which reports
    // the closed database.
    if (remote && !remote->knows(path_)) {
      // Nothing listened to here: the handler's first run starts from the server's value,
      // not from an empty cache.
      remote->get(path_, {}, [t](rtdb::Result<rtdb::Snapshot> snap) {
        if (!snap) {
          if (t->onFailure) t->onFailure(snap.message());
          return;
        }
        // Replaces the cached value read above, so the first comparison is made against what the
        // server just sent.
        t->expected = snap->node;
        attemptTransaction(t);
      });
      return;
    }
  }
  postToMainThread([t] { attemptTransaction(t); });
}

}  // namespace glimora::cloud
