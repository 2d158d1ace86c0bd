// The microphone: the current audio input device, its rate and channels, and a callback per
// buffer of interleaved float samples.
//
// `Microphone::current()` is the device the host installed: SDL2's capture device on desktop,
// and in the headless host a simulated microphone that hears the game's own mixed sound, as a
// phone's microphone hears its speaker (so a recorded show has its bangs). Permission to use
// it is the host's "microphone" permission; the device itself does not check it.
//
// Threads: `start` and `stop` are called from the main thread. The callback runs on the
// device's thread (the main thread for the simulated microphone, during the frame's audio
// mixing) and must only hand the samples on. After `stop` returns the callback is not called
// again.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glimora::media {

class AudioInputDevice {
 public:
  using Callback = std::function<void(std::span<const float> samples)>;
  virtual ~AudioInputDevice() = default;
  virtual std::string name() const = 0;
  virtual int sampleRate() const = 0;
  virtual int channelCount() const = 0;
  // Starts delivering buffers to `callback`. Empty when started, else the reason (also when it
  // is already running).
  virtual std::string start(Callback callback) = 0;
  virtual void stop() = 0;
  virtual bool running() const = 0;
};

// Hears the audio system's mixed output (stereo at its output rate), scaled by `gain`.
class SimulatedMicrophone : public AudioInputDevice {
 public:
  explicit SimulatedMicrophone(float gain = 1.0f) : gain_(gain) {}
  ~SimulatedMicrophone() override { stop(); }
  std::string name() const override { return "simulated microphone"; }
  int sampleRate() const override;
  int channelCount() const override;
  std::string start(Callback callback) override;
  void stop() override;
  bool running() const override { return tap_ != 0; }

 private:
  float gain_;
  int tap_ = 0;
  std::vector<float> scratch_;
};

class Microphone {
 public:
  // The device in use; a simulated microphone unless the host installed another.
  static std::shared_ptr<AudioInputDevice> current();
  static void setCurrent(std::shared_ptr<AudioInputDevice> device);
  // Stops the current device and goes back to the simulated one (engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::media
