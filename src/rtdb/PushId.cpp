/*
 * Builds push keys from a clock reading and twelve base-64 digits, and reads the time back out of
 * a key. The last time and digits carry over from call to call under the mutex, which lets next()
 * keep its keys increasing.
 */
#include "rtdb/PushId.h"

#include <chrono>

namespace glimora::rtdb {

std::int64_t systemMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

PushIdGenerator::PushIdGenerator(Clock clock, std::uint64_t seed)
    : clock_(clock ? std::move(clock) : Clock(systemMillis)),
      rng_(seed ? seed : (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}()) {}

std::string PushIdGenerator::next() {
  std::lock_guard lock(mutex_);
  std::int64_t now = clock_();
  if (now <= lastTime_) {
    // Same millisecond (or the clock went back): count up from the last key.
    now = lastTime_;
    // Adds one with carry, the last digit being the lowest: an ending of 5, 63 becomes 6, 0.
    int i = 11;
    while (i >= 0 && lastRandom_[i] == 63) {
      lastRandom_[i] = 0;
      --i;
    }
    if (i >= 0) {
      ++lastRandom_[i];
    } else {
      ++now;  // all 64^12 keys of this millisecond used: borrow the next one
    }
  } else {
    for (int& r : lastRandom_)
      r = static_cast<int>(rng_() & 63);
  }
  lastTime_ = now;
  std::string key(20, '-');
  std::int64_t t = now;
  // Fills from the right, lowest six bits first: 65 is 1 * 64 + 1 and gives "------00".
  for (int i = 7; i >= 0; --i) {
    key[i] = PUSH_CHARS[t & 63];
    t >>= 6;
  }
  for (int i = 0; i < 12; ++i)
    key[8 + i] = PUSH_CHARS[lastRandom_[i]];
  return key;
}

PushIdGenerator& PushIdGenerator::shared() {
  static PushIdGenerator generator;
  return generator;
}

std::int64_t PushIdGenerator::timeOf(const std::string& key) {
  std::int64_t t = 0;
  for (std::size_t i = 0; i < 8 && i < key.size(); ++i) {
    const char* pos = std::char_traits<char>::find(PUSH_CHARS, 64, key[i]);
    t = (t << 6) | (pos ? pos - PUSH_CHARS : 0);
  }
  return t;
}

}  // namespace glimora::rtdb
