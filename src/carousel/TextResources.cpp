/*
 * Holds fixed text tables keyed by firework family, each a function-local static, so returned
 * references stay valid while the program runs.
 */
#include "carousel/TextResources.h"

namespace glimora {

const TextResources::Texts& TextResources::CatalogTitle() {
  static const Texts texts{
      {FireworkType::SingleShotSkyRocket, "Single Shot Fireworks"},
      {FireworkType::MultiShotSkyRocket, "Multishot Fireworks"},
      {FireworkType::UsSkyRocket, "USA Fireworks"},
  };
  return texts;
}

const TextResources::Texts& TextResources::CatalogSubText() {
  static const Texts texts{
      {FireworkType::SingleShotSkyRocket, "Simple yet amazing! Go wild and shatter the darkness."},
      {FireworkType::MultiShotSkyRocket, "Vibrant and colorful multishot fireworks with sound."},
      {FireworkType::UsSkyRocket, "Theme-based fireworks, celebrating USA in all its glory."},
  };
  return texts;
}

// Other families have no entry, so look up with find; at() would throw for them.
const TextResources::Texts& TextResources::PurchasedText() {
  static const Texts texts{
      {FireworkType::SingleShotSkyRocket, "This is a free bundle pre-added to your cracker box"},
  };
  return texts;
}

}  // namespace glimora
