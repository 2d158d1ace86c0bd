/*
 * Decides who answers a permission request and keeps what that decision needs. Grants are read
 * from engine::Device, while denied-for-good marks, scripted answers, the waiting request and the
 * callbacks sit in one State shared by the functions here. A request tries missing hardware, an
 * already settled state, a scripted answer and the presenter in that order, and otherwise waits
 * for `scriptAnswer`. Answers that settle a state go through `answer`, which stores it before
 * telling the requester.
 */
#include "platform/media/Permissions.h"

#include <map>
#include <set>

#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::media {
namespace {

struct Waiting {
  std::string name;
  Permissions::Done done;
};

struct State {
  std::set<std::string> deniedForGood;
  std::map<std::string, std::deque<PermissionState>> scripted;
  std::optional<Waiting> waiting;
  Permissions::Presenter presenter;
  Permissions::Listener listener;
  std::set<std::string> missing;
};

State& st() {
  static State s;
  return s;
}

engine::StaticsReset resetPermissions{"Permissions", [] { Permissions::reset(); }};

// The state is stored first, so the device and the listener already know the result when `done`
// runs. Both kinds of denial reach `done` as false.
void answer(const std::string& name, PermissionState result, const Permissions::Done& done) {
  Permissions::setState(name, result);
  engine::Trace::emit("permission",
                      {{"op", "answer"}, {"name", name}, {"result", toString(result)}});
  if (done) done(result == PermissionState::Granted);
}

}  // namespace

const char* toString(PermissionState state) {
  switch (state) {
    case PermissionState::Granted:
      return "granted";
    case PermissionState::CanAsk:
      return "denied";
    case PermissionState::DeniedForGood:
      return "denied_for_good";
  }
  return "denied";
}

// Accepts what `toString` writes, so a state survives the round trip (CanAsk is written "denied"
// and read back as CanAsk), plus the short forms "grant" and "deny". Matching is exact; other text
// gives nullopt.
std::optional<PermissionState> permissionStateFromString(const std::string& text) {
  if (text == "granted" || text == "grant") return PermissionState::Granted;
  if (text == "denied" || text == "deny") return PermissionState::CanAsk;
  if (text == "denied_for_good") return PermissionState::DeniedForGood;
  return std::nullopt;
}

PermissionState Permissions::state(const std::string& name) {
  // Checked before the denied-for-good mark, so a marked name reads as granted while its hardware
  // is missing, and the mark counts again once the hardware is back.
  if (engine::Device::hasPermission(name) || st().missing.count(name))
    return PermissionState::Granted;
  if (st().deniedForGood.count(name)) return PermissionState::DeniedForGood;
  return PermissionState::CanAsk;
}

bool Permissions::isGranted(const std::string& name) {
  return state(name) == PermissionState::Granted;
}

bool Permissions::isDeniedForGood(const std::string& name) {
  return state(name) == PermissionState::DeniedForGood;
}

void Permissions::setState(const std::string& name, PermissionState s) {
  engine::Device::setPermission(name, s == PermissionState::Granted);
  if (s == PermissionState::DeniedForGood) {
    st().deniedForGood.insert(name);
  } else {
    // Erasing the mark for CanAsk as well as Granted is what lets a permission once denied for
    // good be asked for again.
    st().deniedForGood.erase(name);
  }
  // Runs after both stores are updated, and also when the new state equals the old one.
  if (st().listener) st().listener(name, s);
}

void Permissions::setHardwareMissing(const std::string& name, bool missing) {
  if (missing) {
    st().missing.insert(name);
  } else {
    st().missing.erase(name);
  }
}

bool Permissions::hardwareMissing(const std::string& name) {
  return st().missing.count(name) > 0;
}

void Permissions::setListener(Listener listener) {
  st().listener = std::move(listener);
}

void Permissions::request(const std::string& name, Done done) {
  engine::Trace::emit("permission", {{"op", "request"}, {"name", name}});
  if (hardwareMissing(name)) {
    // Nothing to guard: no prompt, and nothing the device must remember.
    engine::Trace::emit("permission", {{"op", "answer"},
                                       {"name", name},
                                       {"result", toString(PermissionState::Granted)},
                                       {"device", "missing"}});
    if (done) done(true);
    return;
  }
  const PermissionState now = state(name);
  if (now != PermissionState::CanAsk) {
    // The system does not ask again: granted stays granted, denied for good stays denied.
    return answer(name, now, done);
  }
  auto& s = st();
  if (auto it = s.scripted.find(name); it != s.scripted.end() && !it->second.empty()) {
    PermissionState scripted = it->second.front();
    // Taken off the queue before answering, because `done` may make another request and must not
    // meet the same answer twice.
    it->second.pop_front();
    return answer(name, scripted, done);
  }
  if (s.waiting) {
    // The system shows one request at a time; a second one while it shows is refused.
    engine::Log::line("the " + name + " permission request was refused: the " + s.waiting->name +
                      " request is still showing");
    if (done) done(false);
    return;
  }
  if (s.presenter) {
    // Captures copies of the name and `done`, since the presenter may answer after this call has
    // returned.
    s.presenter(name, [name, done](PermissionState result) { answer(name, result, done); });
    return;
  }
  s.waiting = Waiting{name, std::move(done)};
}

bool Permissions::requestPending() {
  return st().waiting.has_value();
}

void Permissions::scriptAnswer(const std::string& name, PermissionState a) {
  auto& s = st();
  if (s.waiting && s.waiting->name == name) {
    // Moved out and cleared before answering, so that a request made inside `done` finds the
    // waiting place free instead of being refused.
    Waiting w = std::move(*s.waiting);
    s.waiting.reset();
    return answer(name, a, w.done);
  }
  s.scripted[name].push_back(a);
}

void Permissions::setPresenter(Presenter presenter) {
  st().presenter = std::move(presenter);
}

void Permissions::openAppSettings() {
  engine::Log::line("Opening the app's system settings page");
  engine::Trace::emit("permission", {{"op", "open_settings"}});
}

void Permissions::reset() {
  auto& s = st();
  s.deniedForGood.clear();
  s.scripted.clear();
  s.waiting.reset();
  s.presenter = {};
  s.listener = {};
  s.missing.clear();
}

}  // namespace glimora::media
