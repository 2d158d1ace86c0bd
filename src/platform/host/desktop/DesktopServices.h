// What the desktop gives the platform's services: the system browser for web addresses, a
// dialog for permission requests, and the default capture device as the microphone.
// Main thread only (the microphone's callback runs on SDL's audio thread, as its contract says).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/media/Microphone.h"

namespace glimora::host {

// SDL2's default capture device, delivering interleaved float samples at the rate and channel
// count the device gives.
class SdlMicrophone : public media::AudioInputDevice {
 public:
  SdlMicrophone();
  ~SdlMicrophone() override;
  std::string name() const override { return name_; }
  int sampleRate() const override { return rate_; }
  int channelCount() const override { return channels_; }
  std::string start(Callback callback) override;
  void stop() override;
  bool running() const override { return device_ != 0; }

 private:
  static void onAudio(void* self, unsigned char* stream, int bytes);

  std::string name_ = "default microphone";
  int rate_ = 48000;
  int channels_ = 1;
  unsigned device_ = 0;
  Callback callback_;
};

// Installs the browser launcher, the permission dialog and, where the machine has a capture
// device, the microphone; without one, the microphone permission is answered without asking
// (the recording hears the game's own sound). Call after the host is made (it starts from a
// clean slate).
void installDesktopServices();

// The computer as the device of a game session (not a scenario's simulated phone): a player
// watches its adverts (they wait for the player's close), it has no location source, and
// permissions the player answered are remembered in the data folder's PERMISSIONS_FILE, as a
// phone's system remembers them. Call after installDesktopServices.
inline constexpr const char* PERMISSIONS_FILE = "permissions.json";
void installDesktopDevice();

// Loads the permissions remembered in `file` ({"camera": "granted", "microphone":
// "denied_for_good"}; a permission that may still be asked is not stored) and keeps the file
// up to date with every later answer, replacing it whole and readable by its owner only. A
// file that cannot be used is logged and set aside (renamed "<name>.rejected"), and the session
// starts with nothing remembered; a write that fails is logged, and the state stays in force
// for this session.
void rememberPermissions(const std::filesystem::path& file);

}  // namespace glimora::host
