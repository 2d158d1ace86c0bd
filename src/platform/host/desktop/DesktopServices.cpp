#include "platform/host/desktop/DesktopServices.h"

#include <SDL2/SDL.h>

#include <span>
#include <string_view>

#include "platform/engine/Log.h"
#include "platform/media/Browser.h"
#include "platform/media/Permissions.h"

namespace glimora::host {

SdlMicrophone::SdlMicrophone() {
  if (const char* name = SDL_GetAudioDeviceName(0, 1)) name_ = name;
}

SdlMicrophone::~SdlMicrophone() {
  stop();
}

std::string SdlMicrophone::start(Callback callback) {
  if (device_ != 0) return "the microphone is already recording";
  if (!callback) return "the microphone needs somewhere to send its sound";
  callback_ = std::move(callback);
  SDL_AudioSpec want{};
  want.freq = rate_;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels_);
  want.samples = 1024;
  want.callback = &SdlMicrophone::onAudio;
  want.userdata = this;
  SDL_AudioSpec got{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 1, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    callback_ = {};
    return std::string("the microphone cannot be opened: ") + SDL_GetError();
  }
  rate_ = got.freq;
  channels_ = got.channels;
  device_ = id;
  SDL_PauseAudioDevice(id, 0);
  return {};
}

void SdlMicrophone::stop() {
  if (device_ == 0) return;
  // Closing waits for a callback in progress, so none runs after this returns.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  callback_ = {};
}

void SdlMicrophone::onAudio(void* self, unsigned char* stream, int bytes) {
  auto* mic = static_cast<SdlMicrophone*>(self);
  const auto* samples = reinterpret_cast<const float*>(stream);
  if (mic->callback_ && bytes > 0)
    mic->callback_(
        std::span<const float>(samples, static_cast<std::size_t>(bytes) / sizeof(float)));
}

namespace {

// A two-button dialog: allowing grants the permission, denying leaves it askable.
void askInDialog(const std::string& name, std::function<void(media::PermissionState)> answer) {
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
    chosen = 0;
  }
  answer(chosen == 1 ? media::PermissionState::Granted : media::PermissionState::CanAsk);
}

}  // namespace

void installDesktopServices() {
  media::Browser::setLauncher(media::Browser::xdgOpenLauncher);
  media::Permissions::setPresenter(askInDialog);
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  // SDL's dummy driver (no sound hardware, or SDL_AUDIODRIVER=dummy) offers a capture device
  // that only ever hears silence: that is no microphone.
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool dummy = driver && std::string_view(driver) == "dummy";
  if (!dummy && SDL_GetNumAudioDevices(1) > 0) {
    media::Microphone::setCurrent(std::make_shared<SdlMicrophone>());
  } else {
    engine::Log::line("no microphone found: recordings hear the game's own sound");
  }
}

}  // namespace glimora::host
