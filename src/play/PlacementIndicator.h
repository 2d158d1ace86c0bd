// The marker that shows where a floor decoration will be laid: one hidden decoration preview
// per DecorType under it.
#pragma once

#include <vector>

#include "crackers/DecorItem.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "play/DecorType.h"

namespace glimora {

class PlacementIndicator : public engine::Component {
 public:
  std::vector<engine::Handle<DecorItem>> decorItems;

  void ResetDecorVisible();
  // Shows or hides the first preview of `decorType`; null (nothing shown) when there is none.
  DecorItem* SetDecorIndicator(DecorType decorType, bool isOn);

 protected:
  void onCreated() override;
};

}  // namespace glimora
