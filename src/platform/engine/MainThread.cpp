/*
 * Keeps posted functions in one mutex-guarded queue, which runPending empties a batch at a time.
 */
#include "platform/engine/MainThread.h"

#include <mutex>
#include <vector>

namespace glimora::engine {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

void MainThread::post(std::function<void()> fn) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.items.push_back(std::move(fn));
}

std::size_t MainThread::runPending() {
  std::vector<std::function<void()>> batch;
  {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    // The swap leaves the shared queue empty and frees the lock before anything runs, so a
    // function in the batch can call post() without deadlock.
    batch.swap(q.items);
  }
  for (auto& fn : batch)
    fn();
  return batch.size();
}

std::size_t MainThread::pendingCount() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  return q.items.size();
}

void MainThread::clear() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.items.clear();
}

}  // namespace glimora::engine
