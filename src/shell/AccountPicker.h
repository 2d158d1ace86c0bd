// The account picker of the Google sign-in on a computer: an in-game panel that lists the
// accounts kept on this machine, lets the player add one (name and e-mail typed into two text
// fields) and choose it, or cancel.
//
// When it is created, and the sign-in's account provider is the local one, it becomes that
// provider's chooser; the provider then opens it on every Google sign-in and hears the
// player's answer from it. With another provider (a scenario's scripted outcomes) it stays
// closed. A new account is saved to the accounts file before it is chosen; a refusal (the
// address is not one, too long a field, a file that cannot be read or written) is shown on the
// form in plain words and nothing is chosen.
//
// In the form, Enter in the name field moves to the e-mail field and Enter there adds the
// account. The back key closes the form, then the picker (the home screen hands it over while
// the picker is open).
//
// The scene lays it out: the references below, and `makeRow`, which builds the button of one
// account. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/AccountProvider.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

namespace glimora {

class AccountPicker : public engine::Component {
 public:
  using Answer = std::function<void(std::optional<std::size_t>)>;
  // Builds the button of account `index` under `parent` (the list's content), at the row's
  // place; the picker wires its click.
  using RowBuilder = std::function<ui::Button&(
      engine::SceneObject& parent, const cloud::AccountProfile& account, std::size_t index)>;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<engine::SceneObject> panel;     // everything; shown while choosing
  engine::Handle<engine::SceneObject> listView;  // the list with its buttons
  engine::Handle<ui::RectTransform> listContent;
  engine::Handle<engine::SceneObject> emptyNote;  // shown when no account is on file
  engine::Handle<engine::SceneObject> formView;   // the new account's form
  engine::Handle<ui::TextField> nameField;
  engine::Handle<ui::TextField> emailField;
  engine::Handle<ui::Text> formMessage;  // why an account was refused
  RowBuilder makeRow;
  float rowHeight = 150.0f;

  bool isOpen() const;
  bool formShown() const;
  // Opens on the list of `accounts`; `answer` gets the player's choice once. Opening while
  // open cancels the earlier question.
  void open(const std::vector<cloud::AccountProfile>& accounts, Answer answer);
  void choose(std::size_t index);
  void cancel();
  void showForm();
  void showList();
  // Adds the account typed into the form and chooses it.
  void submitForm();
  // The back key: the form goes back to the list, the list cancels.
  void back();

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  void close(std::optional<std::size_t> choice);
  void fillList();
  void setFormMessage(const std::string& text);

  std::vector<cloud::AccountProfile> accounts_;
  Answer answer_;
  cloud::LocalAccountProvider* provider_ = nullptr;
};

}  // namespace glimora
