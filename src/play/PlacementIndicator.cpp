/*
 * Switches decoration previews by type: all are hidden on creation, and showing one leaves the
 * others as they are, so ResetDecorVisible has to run before a change of type.
 */
#include "play/PlacementIndicator.h"

namespace glimora {

void PlacementIndicator::onCreated() {
  ResetDecorVisible();
}

void PlacementIndicator::ResetDecorVisible() {
  for (auto& d : decorItems)
    if (DecorItem* item = d.get()) item->SetDecorVisible(false);
}

DecorItem* PlacementIndicator::SetDecorIndicator(DecorType decorType, bool isOn) {
  for (auto& d : decorItems) {
    DecorItem* item = d.get();
    if (item && item->decorType == decorType) {
      item->SetDecorVisible(isOn);
      return item;
    }
  }
  return nullptr;
}

}  // namespace glimora
