/*
 * Ties a listener's lifetime to a move-only handle. The handle holds either an engine id or a
 * deferred record whose id stays 0 until it is attached. Both forms carry a shared alive flag,
 * which remove() clears before it detaches anything; destruction and move assignment go through
 * remove().
 */
#include "platform/cloud/ListenerRegistration.h"

namespace glimora::cloud {

ListenerRegistration::ListenerRegistration(std::weak_ptr<rtdb::Database> engine,
                                           rtdb::ListenerId id,
                                           std::shared_ptr<std::atomic<bool>> alive)
    : engine_(std::move(engine)), id_(id), alive_(std::move(alive)) {}

ListenerRegistration::ListenerRegistration(std::shared_ptr<DeferredListener> deferred,
                                           std::shared_ptr<std::atomic<bool>> alive)
    : alive_(std::move(alive)), deferred_(std::move(deferred)) {}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : engine_(std::move(other.engine_)),
      id_(other.id_),
      alive_(std::move(other.alive_)),
      deferred_(std::move(other.deferred_)) {
  // Moving empties the pointers but not a plain integer, so the id is zeroed by hand.
  other.id_ = 0;
}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
  if (this != &other) {
    // Must come before the id is overwritten, or the old listener could no longer be detached.
    remove();
    engine_ = std::move(other.engine_);
    id_ = other.id_;
    alive_ = std::move(other.alive_);
    deferred_ = std::move(other.deferred_);
    other.id_ = 0;
  }
  return *this;
}

ListenerRegistration::~ListenerRegistration() {
  remove();
}

void ListenerRegistration::remove() {
  if (alive_) *alive_ = false;
  if (id_ != 0) {
    if (auto engine = engine_.lock()) engine->unlisten(id_);
    id_ = 0;
  }
  alive_.reset();
  if (deferred_) {
    if (deferred_->id != 0) {
      if (auto engine = deferred_->engine.lock()) engine->unlisten(deferred_->id);
      deferred_->id = 0;
    }
    // The record may have other owners, so the lease is dropped here instead of with the last of
    // them.
    deferred_->lease.reset();
    deferred_.reset();
  }
}

bool ListenerRegistration::active() const {
  return alive_ && *alive_;
}

}  // namespace glimora::cloud
