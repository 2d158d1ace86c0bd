// One preview tile of the catalogue: a looping video of a sky-shot variety on a 256 x 256
// RGB565 render texture that the tile's raw image shows.
//
// `UpdateUi` makes the texture, takes the tile's own video player (on the tile or its
// children), loads the clip from the resources and starts the play routine: 0.2 s later, if
// the tile is still active, the player is prepared (waiting 0.1 s once more when it is not
// ready yet) and played. Enabling the tile runs the routine again; disabling it pauses the
// player. A clip that cannot be loaded or played leaves the tile blank; the player's message
// goes to the log.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/AudioSource.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/RawImage.h"

namespace glimora {

class FireworkVideoScript : public engine::Component {
 public:
  static constexpr int TEXTURE_SIZE = 256;
  static constexpr int TEXTURE_DEPTH = 16;
  static constexpr double START_DELAY = 0.2;
  static constexpr double PREPARE_WAIT = 0.1;

  engine::Handle<ui::RawImage> rawImage;
  engine::Handle<media::VideoPlayer> videoPlayer;
  engine::Handle<fx::AudioSource> audioSource;  // not driven

  // `position` is the tile's index; unused.
  void UpdateUi(const std::string& path, int position);

  const std::shared_ptr<media::RenderTexture>& renderTexture() const { return texture_; }

 protected:
  void onEnabled() override;
  void onDisabled() override;
  void onFirstRun() override;

 private:
  engine::Routine playVideo();
  void startPlayRoutine();
  // The player's errors go to the log from the tile's first run on.
  void watchErrors();

  std::shared_ptr<media::RenderTexture> texture_;
  engine::Connection errors_;
  engine::Handle<media::VideoPlayer> watched_;
  bool updated_ = false;
  bool firstRunDone_ = false;
};

}  // namespace glimora
