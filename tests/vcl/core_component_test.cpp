// Components: ownership, names, free notifications, designing and loading states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vcl/core/component.h"
#include "vcl/core/exception.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Records what happens to components as lines of text in one global list, which the tests compare
// with the exact order they expect. Probe adds a line when it is destroyed, when loading ends and
// when the component it watches goes away. The list outlives each test, so the ComponentTest
// constructor empties it first. Components made with a bare new belong to the owner passed to them
// and are deleted by it.
std::vector<std::string> gEvents;

class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::string tag) : TComponent(owner), tag_(std::move(tag)) {}
  // Runs before the base destructor, which destroys the owned components, so an owner's line comes
  // before those of its children.
  ~Probe() override { gEvents.push_back("destroy " + tag_); }
  TComponent* watched = nullptr;

 protected:
  void Loaded() override {
    TComponent::Loaded();
    gEvents.push_back("loaded " + tag_);
  }
  // Compares addresses without touching c, because the Probe part of a dying component is already
  // gone when this arrives.
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove && c == watched) {
      watched = nullptr;
      gEvents.push_back(tag_ + " heard removal");
    }
  }

 private:
  std::string tag_;
};

class ComponentTest : public ::testing::Test {
 protected:
  ComponentTest() { gEvents.clear(); }
  TempDir dir;
};

TEST_F(ComponentTest, OwnerDestroysWhatItOwnsLastFirst) {
  auto form = std::make_unique<Probe>(nullptr, "form");
  new Probe(form.get(), "a");
  auto* b = new Probe(form.get(), "b");
  new Probe(b, "b1");
  new Probe(form.get(), "c");
  // Counts direct children: b1 belongs to b and is left out.
  EXPECT_EQ(form->ComponentCount(), 3);
  EXPECT_EQ(b->Owner(), form.get());
  form.reset();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroy form", "destroy c", "destroy b",
                                               "destroy b1", "destroy a"}));
}

TEST_F(ComponentTest, AComponentDestroyedEarlyLeavesItsOwner) {
  Probe form(nullptr, "form");
  auto* a = new Probe(&form, "a");
  new Probe(&form, "b");
  // Deleting a child takes it off the owner's list; otherwise form would delete it a second time.
  delete a;
  ASSERT_EQ(form.ComponentCount(), 1);
  EXPECT_THROW(form.Components(1), EListError);
  std::unique_ptr<TComponent> alone = std::make_unique<Probe>(nullptr, "alone");
  EXPECT_EQ(alone->Owner(), nullptr);
}

TEST_F(ComponentTest, NamesAreUniqueWithinTheOwnerIgnoringCase) {
  TComponent form;
  auto* a = new TComponent(&form);
  a->SetName("VrDbf1");
  auto* b = new TComponent(&form);
  try {
    b->SetName("vrdbf1");
    ADD_FAILURE();
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "A component named vrdbf1 already exists");
  }
  // The refused name leaves b usable, and a free one is accepted.
  b->SetName("DataSource1");
  EXPECT_EQ(form.FindComponent("VRDBF1"), a);
  EXPECT_EQ(form.FindComponent("missing"), nullptr);
}

TEST_F(ComponentTest, FreeNotificationTellsTheOtherSide) {
  Probe listener(nullptr, "listener");
  {
    Probe source(nullptr, "source");
    listener.watched = &source;
    listener.FreeNotification(&source);
  }
  EXPECT_EQ(listener.watched, nullptr);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroy source", "listener heard removal"}));

  gEvents.clear();
  auto other = std::make_unique<Probe>(nullptr, "other");
  listener.watched = other.get();
  listener.FreeNotification(other.get());
  // The listener still holds the address in watched, so a notification that came through after all
  // would show up in the log.
  listener.RemoveFreeNotification(other.get());
  other.reset();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroy other"}));
}

TEST_F(ComponentTest, LoadingAndDesigningReachOwnedComponents) {
  Probe form(nullptr, "form");
  auto* a = new Probe(&form, "a");
  new Probe(a, "a1");
  form.SetDesigning(true);
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
  auto* later = new Probe(&form, "later");  // created under a designing owner
  EXPECT_TRUE(later->ComponentState().Contains(csDesigning));
  form.BeginLoading();
  EXPECT_TRUE(a->ComponentState().Contains(csLoading));
  form.EndLoading();
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
  // Owned components finish loading before their owner and in order of creation, the reverse of
  // the order in which they are destroyed.
  EXPECT_EQ(gEvents,
            (std::vector<std::string>{"loaded a1", "loaded a", "loaded later", "loaded form"}));
}

}  // namespace
}  // namespace vorel::test
