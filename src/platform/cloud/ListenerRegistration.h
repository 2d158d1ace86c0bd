// A listener attached to the database, for as long as this object lives (or until `remove`).
//
// Owning one as a member is how an object makes sure its callbacks stop when it dies: the
// destructor detaches the listener, and events already queued for the main thread are
// dropped. Move-only. Main thread only.
#pragma once

#include <atomic>
#include <memory>

#include "rtdb/Database.h"

namespace glimora::cloud {

// A listener on a network database's cache, attached once the server's data is there: the
// engine listener (0 until then) and the hold on the server's listen.
struct DeferredListener {
  std::weak_ptr<rtdb::Database> engine;
  rtdb::ListenerId id = 0;
  std::shared_ptr<void> lease;
};

class ListenerRegistration {
 public:
  ListenerRegistration() = default;
  ListenerRegistration(std::weak_ptr<rtdb::Database> engine, rtdb::ListenerId id,
                       std::shared_ptr<std::atomic<bool>> alive);
  ListenerRegistration(std::shared_ptr<DeferredListener> deferred,
                       std::shared_ptr<std::atomic<bool>> alive);
  ListenerRegistration(ListenerRegistration&& other) noexcept;
  ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;
  ~ListenerRegistration();

  // Detaches the listener; no callback runs afterwards. Safe to call more than once, and from
  // inside the listener's own callback.
  void remove();
  // True while attached (false for a listener refused at attach time).
  bool active() const;

 private:
  std::weak_ptr<rtdb::Database> engine_;
  rtdb::ListenerId id_ = 0;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::shared_ptr<DeferredListener> deferred_;
};

}  // namespace glimora::cloud
