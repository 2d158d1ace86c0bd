/*
 * Prepares a tile's texture, player and clip, then plays the clip from a delayed routine. UpdateUi
 * and onEnabled both lead to startPlayRoutine, which does nothing until the tile has been set up
 * and is active, so the two may come in either order. Error logging likewise waits for both a
 * player and the first run.
 */
#include "carousel/FireworkVideoScript.h"

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace glimora {

void FireworkVideoScript::UpdateUi(const std::string& path, int /*position*/) {
  texture_ = std::make_shared<media::RenderTexture>(TEXTURE_SIZE, TEXTURE_SIZE, TEXTURE_DEPTH,
                                                    media::RenderTextureFormat::RGB565);
  if (!videoPlayer) {
    if (auto* own = getComponentInChildren<media::VideoPlayer>(true))
      videoPlayer = own->handleAs<media::VideoPlayer>();
  }
  media::VideoPlayer* player = videoPlayer.get();
  if (ui::RawImage* raw = rawImage.get()) raw->setTexture(texture_->texture());
  // Returning here leaves `updated_` as it was, so on a fresh tile a later enable starts nothing.
  if (!player) {
    engine::Log::line("FireworkVideoScript: the tile " + object().name() + " has no video player");
    return;
  }
  player->targetTexture = texture_;
  player->clip = engine::Resources::load<media::VideoClip>(path);
  if (!player->clip) {
    // Unknown path: the player reports it when it is asked to play, like any bad clip.
    player->clip = std::make_shared<media::VideoClip>(media::VideoClip{path, path});
  }
  updated_ = true;
  watchErrors();
  startPlayRoutine();
}

void FireworkVideoScript::startPlayRoutine() {
  if (!updated_ || !isActiveAndEnabled()) return;
  // Stopping the pending run first keeps two delayed starts from overlapping when UpdateUi and
  // onEnabled come close together.
  stopRoutine("playVideo");
  startRoutine("playVideo", playVideo());
}

engine::Routine FireworkVideoScript::playVideo() {
  co_await engine::wait(START_DELAY);
  if (!isActiveAndEnabled()) co_return;
  media::VideoPlayer* player = videoPlayer.get();
  if (!player) co_return;
  if (!player->isPrepared()) player->Prepare();
  if (!player->isPrepared()) {
    co_await engine::wait(PREPARE_WAIT);
    // The player may have gone during the wait, so the handle is read again.
    player = videoPlayer.get();
    if (!player) co_return;
  }
  player->Play();
}

void FireworkVideoScript::onEnabled() {
  startPlayRoutine();
}

void FireworkVideoScript::onDisabled() {
  if (media::VideoPlayer* player = videoPlayer.get()) player->Pause();
}

void FireworkVideoScript::onFirstRun() {
  firstRunDone_ = true;
  watchErrors();
}

void FireworkVideoScript::watchErrors() {
  media::VideoPlayer* player = videoPlayer.get();
  // Called from UpdateUi and onFirstRun; comparing with `watched_` avoids subscribing twice to the
  // same player.
  if (!firstRunDone_ || !player || watched_.get() == player) return;
  watched_ = videoPlayer;
  errors_ = player->errorReceived.connect([](media::VideoPlayer&, const std::string& message) {
    engine::Log::line("FireworkVideoScript: " + message);
  });
}

}  // namespace glimora
