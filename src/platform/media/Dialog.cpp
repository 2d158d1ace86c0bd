/*
 * Keeps message dialogs in a first-in, first-out queue whose front entry is the one showing. A new
 * request joins the back and is presented at once only when it is alone there. A press removes the
 * front entry, runs its action and brings up the next one. The host's presenter, when set, draws
 * the front dialog and reports its press through a callback.
 */
#include "platform/media/Dialog.h"

#include <deque>
#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::media {
namespace {

struct Entry {
  DialogRequest request;
  std::function<void()> onButton;
  // Taken from a counter that only goes up, so a press callback kept from an earlier dialog
  // matches no later one.
  std::uint64_t id;
};

struct State {
  std::deque<Entry> queue;
  Dialog::Presenter presenter;
  std::uint64_t nextId = 1;
};

State& state() {
  static State s;
  return s;
}

engine::StaticsReset resetDialogs{"Dialog", [] { Dialog::reset(); }};

void press(std::uint64_t id);

// The front dialog appears: traced, and handed to the host's presenter.
void present() {
  State& s = state();
  if (s.queue.empty()) return;
  const Entry& e = s.queue.front();
  engine::Trace::emit("dialog", {{"op", "show"},
                                 {"title", e.request.title},
                                 {"message", e.request.message},
                                 {"button", e.request.button}});
  if (s.presenter) {
    // Copied out because the host may call back after the entry has left the queue.
    const std::uint64_t id = e.id;
    s.presenter(e.request, [id] { press(id); });
  }
}

void press(std::uint64_t id) {
  State& s = state();
  if (s.queue.empty() || s.queue.front().id != id) return;  // pressed already
  // Moved out before the pop, since the trace and the action still need its contents.
  Entry e = std::move(s.queue.front());
  s.queue.pop_front();
  engine::Trace::emit("dialog", {{"op", "dismiss"},
                                 {"title", e.request.title},
                                 {"message", e.request.message},
                                 {"button", e.request.button}});
  if (e.onButton) e.onButton();
  present();
}

}  // namespace

void Dialog::show(const std::string& title, const std::string& message, const std::string& button,
                  std::function<void()> onButton) {
  if (message.empty()) {
    engine::Log::line("dialog: refused a dialog with no message (title \"" + title + "\")");
    return;
  }
  State& s = state();
  s.queue.push_back({{title, message, button.empty() ? DEFAULT_BUTTON : button},
                     std::move(onButton),
                     s.nextId++});
  // The first request makes the size 1 and shows; a second makes it 2 and waits for a press.
  if (s.queue.size() == 1) present();
}

std::optional<DialogRequest> Dialog::current() {
  State& s = state();
  if (s.queue.empty()) return std::nullopt;
  return s.queue.front().request;
}

std::size_t Dialog::count() {
  return state().queue.size();
}

void Dialog::pressButton() {
  State& s = state();
  if (!s.queue.empty()) press(s.queue.front().id);
}

void Dialog::setPresenter(Presenter presenter) {
  state().presenter = std::move(presenter);
}

void Dialog::reset() {
  State& s = state();
  // The presenter and the id counter stay, so a press callback from before the reset finds no
  // matching id.
  s.queue.clear();
}

}  // namespace glimora::media
