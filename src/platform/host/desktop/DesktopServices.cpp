/*
 * Connects the platform's media, location and advert services to SDL2 and the computer underneath.
 * installDesktopServices sets up the dialog for permission requests and either offers SDL's
 * capture device or marks the microphone as missing; installDesktopDevice then adds what a played
 * session needs and has rememberPermissions load and watch the permission file. Recorded sound
 * takes its own path: SDL calls onAudio on its audio thread, which hands the samples straight to
 * the callback given to start.
 */
#include "platform/host/desktop/DesktopServices.h"

#include <SDL2/SDL.h>

#include <map>
#include <span>
#include <string_view>

#include "platform/cloud/CloudFiles.h"
#include "platform/cloud/RewardedAds.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/location/LocationProvider.h"
#include "platform/media/Browser.h"
#include "platform/media/Permissions.h"

namespace glimora::host {

SdlMicrophone::SdlMicrophone() {
  // SDL gives null when it has no such device to name; name_ then keeps its initial text.
  if (const char* name = SDL_GetAudioDeviceName(0, 1)) name_ = name;
}

SdlMicrophone::~SdlMicrophone() {
  // The device must be closed before the members go, because onAudio reads callback_ through the
  // raw pointer handed to SDL.
  stop();
}

std::string SdlMicrophone::start(Callback callback) {
  if (device_ != 0) return "the microphone is already recording";
  if (!callback) return "the microphone needs somewhere to send its sound";
  // Stored before the device opens, so it is in place before the audio thread can first read it.
  callback_ = std::move(callback);
  SDL_AudioSpec want{};
  want.freq = rate_;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels_);
  want.samples = 1024;
  want.callback = &SdlMicrophone::onAudio;
  want.userdata = this;
  SDL_AudioSpec got{};
  // Only rate and channel count may differ from the request. The format may not, so SDL converts
  // if it must and onAudio can rely on floats.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 1, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    callback_ = {};
    return std::string("the microphone cannot be opened: ") + SDL_GetError();
  }
  // Callers must see what the device really delivers: a request for 48000 Hz mono answered with
  // 44100 Hz stereo leaves 44100 and 2 here. A later start asks for these values again.
  rate_ = got.freq;
  channels_ = got.channels;
  device_ = id;
  // SDL opens a device paused; callbacks begin only now, with every member set.
  SDL_PauseAudioDevice(id, 0);
  return {};
}

void SdlMicrophone::stop() {
  if (device_ == 0) return;
  // Closing waits for a callback in progress, so none runs after this returns.
  SDL_CloseAudioDevice(device_);
  // Cleared only after the close, since the audio thread reads callback_ without a lock.
  device_ = 0;
  callback_ = {};
}

void SdlMicrophone::onAudio(void* self, unsigned char* stream, int bytes) {
  auto* mic = static_cast<SdlMicrophone*>(self);
  // The size comes in bytes: 1024 stereo frames are 8192 bytes, so a span of 2048 interleaved
  // floats. The span points into SDL's own buffer and is valid only during the call.
  const auto* samples = reinterpret_cast<const float*>(stream);
  if (mic->callback_ && bytes > 0)
    mic->callback_(
        std::span<const float>(samples, static_cast<std::size_t>(bytes) / sizeof(float)));
}

namespace {

// A two-button dialog: allowing grants the permission, denying leaves it askable.
void askInDialog(const std::string& name, std::function<void(media::PermissionState)> answer) {
  // box.message points into this string, so it has to outlive the dialog call.
  const std::string text = "Glimora would like to use your " + name + ".";
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Deny"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Allow"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = "Permission";
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int chosen = 0;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    engine::Log::line(std::string("the permission dialog cannot be shown: ") + SDL_GetError());
    // A dialog that fails counts as Deny, which leaves the permission askable.
    chosen = 0;
  }
  answer(chosen == 1 ? media::PermissionState::Granted : media::PermissionState::CanAsk);
}

}  // namespace

void installDesktopServices() {
  media::Browser::setLauncher(media::Browser::xdgOpenLauncher);
  media::Permissions::setPresenter(askInDialog);
  const bool audio = SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  // SDL's dummy driver (no sound hardware, or SDL_AUDIODRIVER=dummy) offers a capture device
  // that only ever hears silence: that is no microphone.
  const char* driver = audio ? SDL_GetCurrentAudioDriver() : nullptr;
  // The null test comes first because a string_view cannot be built from a null pointer.
  const bool dummy = driver && std::string_view(driver) == "dummy";
  // The argument 1 asks for capture devices. SDL may answer -1 when it cannot list them, which
  // counts as none here.
  if (audio && !dummy && SDL_GetNumAudioDevices(1) > 0) {
    media::Microphone::setCurrent(std::make_shared<SdlMicrophone>());
  } else {
    // Nothing to ask about: the player is never shown a prompt for a device that is not there.
    media::Permissions::setHardwareMissing(media::Permissions::MICROPHONE);
    engine::Log::line("no microphone found: recordings hear the game's own sound");
  }
}

void installDesktopDevice() {
  location::LocationProvider::setHasSource(false);
  // A player watches the adverts: they open after loading and wait for the player's close.
  cloud::RewardedAds::setPlayerCloses(true);
  // The path is worked out once, here, so the data folder must be chosen before this call.
  rememberPermissions(engine::dataDir() / PERMISSIONS_FILE);
}

void rememberPermissions(const std::filesystem::path& file) {
  // What the file holds, kept here so each change rewrites it whole.
  auto remembered = std::make_shared<std::map<std::string, media::PermissionState>>();
  auto read = cloud::readJsonObjectFile(file);
  if (!read) {
    const auto aside = cloud::setAsideRejected(file);
    engine::Log::line("the remembered permissions cannot be used (" + read.message() + ")" +
                      (aside.empty() ? std::string() : "; kept as " + aside.string()) +
                      ": every permission will be asked again");
  } else if (const auto& json = *read) {
    for (const auto& [name, value] : json->items()) {
      // A value that is not text is treated like an unknown state name: logged and skipped, while
      // the other entries still load.
      auto state = value.is_string() ? media::permissionStateFromString(value.get<std::string>())
                                     : std::nullopt;
      if (!state) {
        engine::Log::line(file.string() + ": the permission \"" + name +
                          "\" has no usable state; it will be asked again");
        continue;
      }
      // Askable is the same as absent, so the map holds only settled answers.
      if (*state == media::PermissionState::CanAsk) continue;
      media::Permissions::setState(name, *state);
      (*remembered)[name] = *state;
    }
  }
  // Installed after the loop, so restoring the states above does not make this listener rewrite
  // the file.
  media::Permissions::setListener([file, remembered](const std::string& name,
                                                     media::PermissionState state) {
    auto it = remembered->find(name);
    const bool known = it != remembered->end();
    // Returns when nothing on disk would change: askable for a name not in the map, or Granted for
    // one already Granted. Denied for good turning into Granted goes on to the write.
    if (state == media::PermissionState::CanAsk ? !known : known && it->second == state) return;
    if (state == media::PermissionState::CanAsk) {
      remembered->erase(name);
    } else {
      (*remembered)[name] = state;
    }
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [n, s] : *remembered)
      out[n] = media::toString(s);
    // The map is already updated, so if this write fails, the next change that is written carries
    // this one too.
    Status written = cloud::writeFileDurably(file, out.dump(2) + "\n", 0600);
    if (!written) {
      engine::Log::line("the " + name +
                        " permission is not remembered for the next start: " + written.message());
    }
  });
}

}  // namespace glimora::host
