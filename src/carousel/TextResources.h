// The catalogue's texts by firework family: the title, the line under it, and the note on
// the free bundle. Built on first use and never changed.
#pragma once

#include <map>
#include <string>

#include "play/FireworkType.h"

namespace glimora {

class TextResources {
 public:
  using Texts = std::map<glimora::FireworkType, std::string>;
  // Single shot, multi shot and the USA family.
  static const Texts& CatalogTitle();
  static const Texts& CatalogSubText();
  // The single-shot family only.
  static const Texts& PurchasedText();
};

}  // namespace glimora
