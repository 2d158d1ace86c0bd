// The main-thread dispatcher: work handed over from other threads or from asynchronous
// operations runs here, at the start of a frame.
//
// Guarantee: a function posted during frame N runs at the start of frame N+1 or later, never
// inside the call that posted it. Functions posted while the queue is being run (a completion
// that posts another) wait for the following frame. Order of posting is kept.
//
// Thread safety: `post` may be called from any thread; `runPending` only from the main thread.
#pragma once

#include <cstddef>
#include <functional>

namespace glimora::engine {

class MainThread {
 public:
  static void post(std::function<void()> fn);

  // Runs what was posted before this call began; returns how many ran. Called by the frame.
  static std::size_t runPending();

  // Functions waiting to run.
  static std::size_t pendingCount();

  // Drops everything queued (a clean slate for tests and restarts).
  static void clear();
};

}  // namespace glimora::engine
