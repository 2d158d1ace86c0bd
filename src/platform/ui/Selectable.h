// The base of interface controls that can be interactable and selected (buttons).
//
// A non-interactable control still covers what is below it (its graphics stay ray-cast
// targets) but does not react. Pressing an interactable control selects it in the
// EventSystem. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/EventSystem.h"

namespace glimora::ui {

class Graphic;

class Selectable : public engine::Component, public PointerDownHandler, public SelectableTag {
 public:
  bool interactable() const { return interactable_; }
  void setInteractable(bool on) { interactable_ = on; }
  // Interactable and enabled on an active object.
  bool isInteractable() const { return interactable_ && isActiveAndEnabled(); }

  // The graphic that shows the control (the one on its object unless set).
  Graphic* targetGraphic() const;
  void setTargetGraphic(Graphic* g);

  void onPointerDown(PointerEventData& event) override;
  bool canBeSelected() const override { return isInteractable(); }

 private:
  bool interactable_ = true;
  engine::Handle<Graphic> targetGraphic_;
};

}  // namespace glimora::ui
