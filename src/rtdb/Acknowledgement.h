// Waiting on the caller's thread for one write to be acknowledged (a Completion's status).
//
// A commit is mostly the journal's sync, a few hundred microseconds. A caller that sleeps
// through it pays a thread wake-up when the writer finishes, which on a virtual machine costs
// a sizeable part of the commit again. So `wait` first polls, yielding, for a few commits'
// time, and only then sleeps: the writer thread does the same for its next batch.
//
//   rtdb::Acknowledgement ack;
//   db.set(path, value, ack.completion());
//   rtdb::Status s = ack.wait();
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "rtdb/Database.h"

namespace glimora::rtdb {

class Acknowledgement {
 public:
  // How long `wait` polls before it sleeps.
  static constexpr auto POLL = std::chrono::milliseconds(2);

  Acknowledgement() : shared_(std::make_shared<Shared>()) {}

  // The completion to pass with the write; call it at most once. It may outlive this object.
  Completion completion() const;
  // The write's status once its completion has run.
  Status wait() const;

 private:
  struct Shared {
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::condition_variable cv;
    Status status = Status::ok();
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace glimora::rtdb
