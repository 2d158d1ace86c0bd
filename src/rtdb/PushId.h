// Push keys: 20 characters from the 64-character key alphabet, ordered as the children they
// name were created. The first 8 characters encode the creation time in milliseconds, the
// other 12 are random; within one millisecond (or if the clock steps back) the random part
// is incremented, so keys from one generator strictly increase.
//
// Thread safety: `next` may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>

namespace glimora::rtdb {

inline constexpr char PUSH_CHARS[] =
    "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

class PushIdGenerator {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds since the Unix epoch

  // `clock` defaults to the system clock; `seed` to a random device.
  explicit PushIdGenerator(Clock clock = {}, std::uint64_t seed = 0);

  std::string next();

  // The generator every database of this process shares, so keys increase process-wide.
  static PushIdGenerator& shared();

  // The milliseconds a push key encodes.
  static std::int64_t timeOf(const std::string& key);

 private:
  Clock clock_;
  std::mutex mutex_;
  std::mt19937_64 rng_;
  std::int64_t lastTime_ = -1;
  int lastRandom_[12] = {};
};

std::int64_t systemMillis();

}  // namespace glimora::rtdb
