#include "rtdb/Acknowledgement.h"

#include <thread>
#include <utility>

namespace glimora::rtdb {

Completion Acknowledgement::completion() const {
  return [shared = shared_](const Status& s) {
    {
      std::lock_guard lock(shared->mutex);
      shared->status = s;
      shared->done.store(true, std::memory_order_release);
    }
    // Outside the lock: a waiter woken here does not block on it again at once.
    shared->cv.notify_all();
  };
}

Status Acknowledgement::wait() const {
  const auto until = std::chrono::steady_clock::now() + POLL;
  while (!shared_->done.load(std::memory_order_acquire) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  std::unique_lock lock(shared_->mutex);
  shared_->cv.wait(lock, [&] { return shared_->done.load(std::memory_order_relaxed); });
  return shared_->status;
}

}  // namespace glimora::rtdb
