// Timed routines: C++20 coroutines owned by a component.
//
//   Routine Bomb::burnFuse() {
//     fuse->play();
//     co_await wait(3.9);            // scene seconds
//     explode();
//     co_await nextFrame();
//     auto finished = waitUntil([this] { return done; });  // named: see below
//     co_await finished;
//     co_await otherRoutine();        // runs a nested routine to its end
//   }
//   startRoutine("burnFuse", burnFuse());
//
// Guarantees (pinned by tests):
//  - starting a routine runs its first step at once, inside the start call;
//  - a wait of N seconds started at scene time t resumes in the first frame whose time is at
//    or after t + N; `nextFrame` resumes in the next frame; `waitUntil` checks its condition
//    once a frame from the next frame on and resumes in the first frame where it holds;
//  - a stopped routine never resumes; its frame (and its locals) are destroyed;
//  - routines stop by themselves when their component's object is destroyed or deactivated.
// A lambda's captures live in the lambda object, not in the coroutine frame: a lambda used
// as a routine must outlive it (prefer member functions, or pass state as parameters, which
// are copied into the frame). Main thread only.
//
// Temporaries in a `co_await` operand: GCC 12 can destroy them while the routine is still
// suspended on them. So nothing a routine waits on may live only in such a temporary:
//  - `waitUntil` holds its condition, so it must be named first; awaiting it as a temporary
//    does not compile:
//        auto ready = waitUntil([this] { return done; });
//        co_await ready;
//  - a nested routine awaited as a temporary (`co_await otherRoutine()`) hands its frame to
//    the awaiting routine, which keeps it until it waits again or ends;
//  - `wait` and `nextFrame` hold plain numbers and are safe either way.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace glimora::engine {

class Routine {
 public:
  enum class WaitKind { None, Seconds, NextFrame, Until };

  struct promise_type {
    WaitKind waitKind = WaitKind::None;
    double resumeAt = 0.0;                       // Seconds: scene time to resume at
    std::int64_t resumeFrame = 0;                // NextFrame: first frame to resume in
    std::function<bool()> until;                 // Until: the condition
    std::coroutine_handle<promise_type> child;   // a nested routine being awaited
    std::coroutine_handle<promise_type> parent;  // the routine awaiting this one
    // A nested routine this one awaited as a temporary: its frame, owned here.
    std::coroutine_handle<promise_type> ownedChild;
    std::exception_ptr error;

    promise_type() = default;
    promise_type(const promise_type&) = delete;
    promise_type& operator=(const promise_type&) = delete;
    ~promise_type() {
      if (ownedChild) ownedChild.destroy();
    }

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a routine runs it as a nested routine: its first step runs at once, and the
  // awaiting routine continues when the nested one ends.
  struct NestedAwaiter {
    Handle child;
    bool owning = false;  // the awaiting routine takes the child's frame over
    bool await_ready() const noexcept { return !child || child.done(); }
    bool await_suspend(Handle parent);
    void await_resume() const;
  };
  NestedAwaiter operator co_await() & noexcept { return {handle_, false}; }
  NestedAwaiter operator co_await() && noexcept { return {release(), true}; }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// The awaitables a routine may use.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> condition;
  // Named only (see the note at the top): `co_await waitUntil(...)` is refused here.
  WaitUntil& operator co_await() & noexcept { return *this; }
  WaitUntil& operator co_await() && = delete;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) {
  return {seconds};
}
inline WaitNextFrame nextFrame() {
  return {};
}
inline WaitUntil waitUntil(std::function<bool()> condition) {
  return {std::move(condition)};
}

// Identifies a started routine; stopping a finished or stopped one does nothing.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace glimora::engine
