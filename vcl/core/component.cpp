/*
 * Manages two kinds of links between components: a tree in which an owner holds its components,
 * and mutual lists of components that want to hear of each other's destruction. The loading,
 * designing and destroying states are passed down the tree. A destructor marks its subtree, tells
 * the listed components, destroys what it owns and finally leaves its own owner. Each step unlinks
 * pointers before calling out, so that a call coming back finds nothing left to undo.
 */
#include "vcl/core/component.h"

#include <algorithm>

#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"

namespace vcl {

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

// By now the derived parts are gone and virtual calls on this object end in the base class. The
// state is marked before anyone is notified, so listeners can see it, and the owned components
// still exist while they are told. The owner is skipped when it is the one destroying this
// component, as it has already cleared owner_.
TComponent::~TComponent() {
  Destroying();
  NotifyRemoval();
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    // The search ignores case and may find this component itself, which lets "edit1" be renamed to
    // "Edit1".
    if (other && other != this)
      throw EComponentError(FormatText("A component named %s already exists", {name}));
  }
  name_ = name;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(FormatText("List index out of bounds (%d)", {IntToStr(index)}));
  return components_[static_cast<size_t>(index)].get();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Unnamed components have an empty name, so without this check a search for "" would return one
  // of them.
  if (name.empty()) return nullptr;
  for (const auto& c : components_)
    if (SameText(c->Name(), name)) return c.get();
  return nullptr;
}

void TComponent::SetDesigning(bool designing) {
  if (designing)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  for (const auto& c : components_) c->SetDesigning(designing);
}

void TComponent::BeginLoading() {
  state_.Include(csLoading);
  for (const auto& c : components_) c->BeginLoading();
}

void TComponent::EndLoading() {
  // Loaded may create or destroy components; walk a snapshot of the current ones.
  std::vector<TComponent*> owned;
  for (const auto& c : components_) owned.push_back(c.get());
  // Owned components finish before their owner. The flag check passes over those that are not
  // loading, and Loaded clears the flag, so a repeated EndLoading does not run it again.
  for (TComponent* c : owned)
    if (c->state_.Contains(csLoading)) c->EndLoading();
  if (state_.Contains(csLoading)) Loaded();
}

// Overrides must call this one, since state_ is private and the loading flag is cleared nowhere
// else.
void TComponent::Loaded() {
  state_.Exclude(csLoading);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (const auto& c : components_) c->Destroying();
}

void TComponent::DestroyComponents() {
  // The component leaves the list and loses its owner before it is destroyed, so its destructor
  // does not come back to RemoveComponent. The list is read afresh each time, as a destructor may
  // remove siblings from it.
  while (!components_.empty()) {
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    last->owner_ = nullptr;
    last.reset();
  }
}

// Registration is mutual. When A registers B, B registers A in turn, and that second call back to
// A finds B already listed and stops. Null, the component itself and duplicates are ignored.
void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end()) {
    freeNotifies_.push_back(other);
    other->FreeNotification(this);  // both sides forget each other on destruction
  }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), other);
  if (it == freeNotifies_.end()) return;
  // Erasing before the call to the other side ends the recursion: its call back finds no entry.
  freeNotifies_.erase(it);
  other->RemoveFreeNotification(this);
}

void TComponent::NotifyRemoval() {
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    // Both entries are gone before the notification runs, so the other component cannot later
    // notify this one, and its handler may change the lists freely.
    freeNotifies_.pop_back();
    auto& theirs = other->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, opRemove);
  }
}

// Takes over a raw pointer during the base constructor of the new component, when its derived
// parts do not exist yet.
void TComponent::InsertComponent(TComponent* component) {
  components_.emplace_back(component);
  component->owner_ = this;
  // What a designer owns is designed too.
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&](const auto& p) { return p.get() == component; });
  if (it != components_.end()) {
    // Without the release, erasing the entry would delete the component a second time.
    it->release();  // the component is being destroyed by someone else
    components_.erase(it);
  }
  component->owner_ = nullptr;
}

}  // namespace vcl
