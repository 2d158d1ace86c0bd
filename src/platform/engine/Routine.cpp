#include "platform/engine/Routine.h"

#include "platform/engine/Time.h"

namespace glimora::engine {

bool Routine::NestedAwaiter::await_suspend(Handle parent) {
  if (owning) {
    if (parent.promise().ownedChild) parent.promise().ownedChild.destroy();
    parent.promise().ownedChild = child;
  }
  child.promise().parent = parent;
  parent.promise().child = child;
  parent.promise().waitKind = WaitKind::None;
  child.resume();  // the nested routine's first step runs at once
  if (child.done()) {
    parent.promise().child = {};
    return false;  // finished in its first step: the parent carries straight on
  }
  return true;
}

void Routine::NestedAwaiter::await_resume() const {
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.waitKind = Routine::WaitKind::Seconds;
  p.resumeAt = Time::time() + seconds;
  p.resumeFrame = Time::frameCount() + 1;  // even a zero wait resumes in a later frame
}

void WaitNextFrame::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.waitKind = Routine::WaitKind::NextFrame;
  p.resumeFrame = Time::frameCount() + 1;
}

void WaitUntil::await_suspend(Routine::Handle h) {
  auto& p = h.promise();
  p.waitKind = Routine::WaitKind::Until;
  p.until = std::move(condition);
  p.resumeFrame = Time::frameCount() + 1;
}

}  // namespace glimora::engine
