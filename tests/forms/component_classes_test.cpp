// The table component's entry for the form reader, registered by its unit's start-up.
#include "components/ui/component_classes.h"

#include <gtest/gtest.h>

#include <memory>

#include "components/uvrfds.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form_reader.h"

namespace vorel {
namespace {

TEST(ComponentClassesTest, TheFormReaderKnowsTheTableComponent) {
  EngineScope engine;
  // The test registers nothing itself, so the lookup by class name succeeds only if the
  // component's unit has already added its entry.
  const vcl::ComponentClass* type = vcl::FindComponentClass("TVrDbf");
  ASSERT_NE(type, nullptr);
  // The names cover plain properties, string lists under dotted names, an event and the design
  // position. Each missing one is reported by name without stopping the loop.
  for (const char* property :
       {"Active", "DbfFields.Strings", "DbfFileName", "HideDeletedRecs", "TableLanguage",
        "ReadOnly", "CreateIndex", "Exclusive", "CreateIfNotFound", "AutoFixRecCount",
        "ShowProgress", "IndexList.Strings", "AfterScroll", "Left", "Top"})
    EXPECT_NE(type->FindProperty(property), nullptr) << property;
  // The component is created with a null owner, so no owner will delete it and the unique_ptr
  // does.
  std::unique_ptr<vcl::TComponent> made(type->create(nullptr));
  EXPECT_NE(dynamic_cast<TVrDbf*>(made.get()), nullptr);
}

// A form whose table component names methods of the index, lock and error event types.
class TEventForm : public vcl::TForm {
 public:
  TVrDbf* VrDbf1 = nullptr;
  std::vector<std::string> calls;

  // Fields and methods are published before LoadDescription, because the description refers to
  // them by name while it is being read.
  TEventForm(std::string_view description, bool wrongSignature) : TForm(nullptr) {
    PublishField("VrDbf1", VrDbf1);
    // Wrapping the lambda in its event type gives the published method a signature that can be
    // matched with the event property naming it.
    PublishEventMethod("BeforeMake", TBeforeMakeIndexEvent([this](const std::string& n, bool& can) {
                         calls.push_back("before " + n);
                         can = false;
                       }));
    PublishEventMethod("AfterMake", TAfterMakeIndexEvent([this](const std::string& n) {
                         calls.push_back("after " + n);
                       }));
    PublishEventMethod("LockFailed", TVrLockFailedEvent([this](vcl::TComponent&, bool& retry) {
                         calls.push_back("lock");
                         retry = true;
                       }));
    // Both branches publish the name PostError, so the same description serves both tests. Only
    // the second has the signature OnPostError takes; the first is a plain method with just a
    // sender.
    if (wrongSignature)
      PublishMethod("PostError", [this](vcl::TObject&) { calls.push_back("wrong"); });
    else
      PublishEventMethod(
          "PostError", vcl::TDataSetErrorEvent(
                           [this](vcl::TDataSet&, vcl::EDatabaseError&, vcl::TDataAction& action) {
                             calls.push_back("post error");
                             action = vcl::daAbort;
                           }));
    LoadDescription(description);
  }
};

// Four lock events name the one method LockFailed, so raising each of them once must add four
// "lock" entries to calls.
constexpr std::string_view EventFormText = R"(object EventForm: TEventForm
  object VrDbf1: TVrDbf
    OnPostError = PostError
    OnBeforeMakeIndex = BeforeMake
    OnAfterMakeIndex = AfterMake
    OnALockFailedOnInsert = LockFailed
    OnRLockFailedOnDelete = LockFailed
    OnRLockFailedOnPost = LockFailed
    OnRLockFailedOnRestore = LockFailed
  end
end
)";

TEST(ComponentClassesTest, IndexLockAndErrorEventsAreStoredWithTheForm) {
  EngineScope engine;
  vcl::TApplication application;
  TEventForm form(EventFormText, false);
  ASSERT_NE(form.VrDbf1, nullptr);
  TVrDbf& dbf = *form.VrDbf1;
  // The starting values are the opposite of what the handlers write: canMake goes from true to
  // false, retry from false to true, and action below from daFail to daAbort. A handler that was
  // not connected, or that got a copy, would leave them unchanged.
  bool canMake = true, retry = false;
  dbf.OnBeforeMakeIndex("x.MDX", canMake);
  dbf.OnAfterMakeIndex("x.MDX");
  for (auto* event : {&dbf.OnALockFailedOnInsert, &dbf.OnRLockFailedOnDelete,
                      &dbf.OnRLockFailedOnPost, &dbf.OnRLockFailedOnRestore})
    (*event)(dbf, retry);
  vcl::EDatabaseError error("refused");
  vcl::TDataAction action = vcl::daFail;
  dbf.OnPostError(dbf, error, action);
  EXPECT_FALSE(canMake);
  EXPECT_TRUE(retry);
  EXPECT_EQ(action, vcl::daAbort);
  // The list also fixes the order and the arguments: each entry matches one event raised above,
  // with the index name passed through.
  EXPECT_EQ(form.calls, (std::vector<std::string>{"before x.MDX", "after x.MDX", "lock", "lock",
                                                  "lock", "lock", "post error"}));
}

TEST(ComponentClassesTest, AMethodOfAnotherSignatureIsRefused) {
  EngineScope engine;
  vcl::TApplication application;
  // The error leaves the form's constructor during LoadDescription, so the mismatch is found while
  // reading and not when the event is first raised.
  EXPECT_THROW(TEventForm(EventFormText, true), vcl::EFormReadError);
}

}  // namespace
}  // namespace vorel
