// One feature-unlock bonus: the kind it unlocks, how its popup looks, the coins it gives
// (claimed, or raised by watching an advert) and the preference that says whether it is still
// to be claimed.
//
// A plain record; every field also has a read/write property of its name capitalised.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Sprite.h"
#include "play/ARFireworksType.h"

namespace glimora {

struct BonusPopupData {
  ARFireworksType type = ARFireworksType::Anar;
  engine::ObjectTemplate popupPrefab;
  std::shared_ptr<engine::Sprite> icon;
  std::string title;        // rich text; may be empty
  std::string description;  // rich text
  std::string prize;        // a whole number of coins, as text
  std::string raise;        // extra coins for watching an advert, as text
  std::string note;         // rich text: the next unlock date
  // Preference key: 1 while the bonus is still to be claimed, 0 once claimed.
  std::string showPopupString;
  int popupHeight = 0;  // canvas units

  BonusPopupData() = default;
  BonusPopupData(ARFireworksType type, engine::ObjectTemplate popupPrefab,
                 std::shared_ptr<engine::Sprite> icon, std::string title, std::string description,
                 std::string prize, std::string raise, std::string note,
                 std::string showPopupString, int popupHeight)
      : type(type),
        popupPrefab(std::move(popupPrefab)),
        icon(std::move(icon)),
        title(std::move(title)),
        description(std::move(description)),
        prize(std::move(prize)),
        raise(std::move(raise)),
        note(std::move(note)),
        showPopupString(std::move(showPopupString)),
        popupHeight(popupHeight) {}

  ARFireworksType Type() const { return type; }
  void Type(ARFireworksType v) { type = v; }
  const engine::ObjectTemplate& PopupPrefab() const { return popupPrefab; }
  void PopupPrefab(engine::ObjectTemplate v) { popupPrefab = std::move(v); }
  const std::shared_ptr<engine::Sprite>& Icon() const { return icon; }
  void Icon(std::shared_ptr<engine::Sprite> v) { icon = std::move(v); }
  const std::string& Title() const { return title; }
  void Title(std::string v) { title = std::move(v); }
  const std::string& Description() const { return description; }
  void Description(std::string v) { description = std::move(v); }
  const std::string& Prize() const { return prize; }
  void Prize(std::string v) { prize = std::move(v); }
  const std::string& Raise() const { return raise; }
  void Raise(std::string v) { raise = std::move(v); }
  const std::string& Note() const { return note; }
  void Note(std::string v) { note = std::move(v); }
  const std::string& ShowPopupString() const { return showPopupString; }
  void ShowPopupString(std::string v) { showPopupString = std::move(v); }
  int PopupHeight() const { return popupHeight; }
  void PopupHeight(int v) { popupHeight = v; }
};

}  // namespace glimora
