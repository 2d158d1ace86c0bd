/*
 * Puts one account question at a time to the player and passes back one choice. open() stores the
 * provider's callback in answer_, and choose, submitForm or cancel ends the question through
 * close(). A newer open() or the destruction of the component answers the old question with no
 * choice. choose, cancel, showForm and submitForm do nothing unless isOpen(), which needs both an
 * active panel and a stored callback.
 */
#include "shell/AccountPicker.h"

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace glimora {

void AccountPicker::onCreated() {
  auto* local = dynamic_cast<cloud::LocalAccountProvider*>(&cloud::AccountProvider::current());
  if (!local) return;
  provider_ = local;
  auto self = handleAs<AccountPicker>();
  local->setChooser([self](const std::vector<cloud::AccountProfile>& accounts,
                           std::function<void(std::optional<std::size_t>)> answer) {
    if (AccountPicker* p = self.get()) {
      p->open(accounts, std::move(answer));
    } else {
      answer(std::nullopt);  // the picker's scene is gone: nobody can choose
    }
  });
}

void AccountPicker::onDestroyed() {
  // std::exchange empties answer_ before the call, so a callback that comes back into the picker
  // finds no pending question and cannot be answered twice.
  if (answer_) std::exchange(answer_, {})(std::nullopt);
  // Only the provider still in use is ours to clear; a replaced one is already gone.
  if (provider_ && provider_ == &cloud::AccountProvider::current()) provider_->setChooser({});
  provider_ = nullptr;
}

bool AccountPicker::isOpen() const {
  engine::SceneObject* p = panel.get();
  return p && p->activeSelf() && answer_;
}

bool AccountPicker::formShown() const {
  engine::SceneObject* f = formView.get();
  return isOpen() && f && f->activeSelf();
}

void AccountPicker::open(const std::vector<cloud::AccountProfile>& accounts, Answer answer) {
  if (answer_) std::exchange(answer_, {})(std::nullopt);
  accounts_ = accounts;
  answer_ = std::move(answer);
  if (engine::SceneObject* p = panel.get()) p->setActive(true);
  fillList();
  showList();
}

void AccountPicker::fillList() {
  ui::RectTransform* content = listContent.get();
  if (!content) return;
  for (engine::Transform* child : content->transform().children()) {
    child->object().setActive(false);  // hidden at once; gone at the end of the frame
    scene().destroy(child->object());
  }
  // The height follows the count, so three accounts at the default 150 give 450, and y returns to
  // 0 so that an earlier scroll offset does not carry over.
  content->setSizeDelta({content->sizeDelta().x, rowHeight * static_cast<float>(accounts_.size())});
  content->setAnchoredPosition({content->anchoredPosition().x, 0.0f});
  if (engine::SceneObject* note = emptyNote.get()) note->setActive(accounts_.empty());
  if (!makeRow) return;
  auto self = handleAs<AccountPicker>();
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    ui::Button& row = makeRow(content->object(), accounts_[i], i);
    // The row keeps an index into accounts_, not a copy of the account; choose() checks it again
    // before use.
    row.addListener([self, i] {
      if (AccountPicker* p = self.get()) p->choose(i);
    });
  }
}

void AccountPicker::showList() {
  if (ui::TextField* f = nameField.get()) f->blur();
  if (ui::TextField* f = emailField.get()) f->blur();
  if (engine::SceneObject* f = formView.get()) f->setActive(false);
  if (engine::SceneObject* l = listView.get()) l->setActive(true);
}

void AccountPicker::showForm() {
  if (!isOpen()) return;
  if (engine::SceneObject* l = listView.get()) l->setActive(false);
  if (engine::SceneObject* f = formView.get()) f->setActive(true);
  if (ui::TextField* f = nameField.get()) f->setText("");
  if (ui::TextField* f = emailField.get()) f->setText("");
  setFormMessage("");
  if (ui::TextField* f = nameField.get()) f->focus();
}

void AccountPicker::setFormMessage(const std::string& text) {
  if (ui::Text* m = formMessage.get()) m->setText(text);
}

void AccountPicker::submitForm() {
  if (!formShown()) return;
  cloud::AccountProfile profile;
  if (ui::TextField* f = nameField.get()) profile.displayName = f->text();
  if (ui::TextField* f = emailField.get()) profile.email = f->text();
  // A refusal returns with the question still pending and both fields untouched, so the player can
  // correct the text and submit again.
  if (std::string why = cloud::LocalAccountProvider::checkNewAccount(profile); !why.empty()) {
    setFormMessage(why);
    return;
  }
  auto added = cloud::LocalAccountProvider::addAccount(profile);
  if (!added) {
    engine::Log::line("the new account was not added: " + added.message());
    setFormMessage(added.message());
    return;
  }
  engine::Log::line("account added to " + cloud::LocalAccountProvider::filePath().string());
  // accounts_ does not yet hold the new account: with two listed, an index of 2 would fail the
  // range check in choose(), so the result goes straight to close().
  close(*added);
}

void AccountPicker::choose(std::size_t index) {
  if (!isOpen() || index >= accounts_.size()) return;
  close(index);
}

void AccountPicker::cancel() {
  if (!isOpen()) return;
  close(std::nullopt);
}

void AccountPicker::back() {
  if (formShown()) return showList();
  cancel();
}

// The panel is hidden before the answer is given. In the other order, a callback that opens the
// picker again would have its new panel switched off at once.
void AccountPicker::close(std::optional<std::size_t> choice) {
  showList();
  if (engine::SceneObject* p = panel.get()) p->setActive(false);
  if (answer_) std::exchange(answer_, {})(choice);
}

}  // namespace glimora
