#pragma once
// TObject and TComponent: named components that own other components. An owner destroys what it
// owns; a component destroyed earlier leaves its owner's list. Components are created with
// `new T(owner)` (the owner takes it over) or, without an owner, held by the creator in a
// std::unique_ptr.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/core/set.h"

namespace vcl {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject& sender)>;

enum TComponentStateFlag { csLoading, csDestroying, csDesigning };
using TComponentState = Set<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  // Raises EComponentError when the owner already has a component of that name (ignoring case).
  virtual void SetName(const std::string& name);

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(const std::string& name) const;

  TComponentState ComponentState() const { return state_; }
  // Marks this component and everything it owns as being edited in a form designer.
  void SetDesigning(bool designing);

  // Form loading: BeginLoading marks this component and what it owns as loading; after every
  // stored property has been set, EndLoading runs Loaded for the owned components and then for
  // this one, so that properties whose effect depends on the others (Active) take effect last.
  void BeginLoading();
  void EndLoading();

  // Marks this component and what it owns as being destroyed. Destructors of classes that must
  // know it while they clean up call it first; calling it again does nothing.
  void Destroying();
  // Destroys the owned components, the last created first.
  void DestroyComponents();

  // Asks for a Notification(this, opRemove) to `other` when this component is destroyed.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

 protected:
  // Runs once the stored properties have been set; the base clears the loading state.
  virtual void Loaded();
  // Another component this one asked to hear about is being inserted or removed.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void NotifyRemoval();

  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> components_;
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_;
};

}  // namespace vcl
