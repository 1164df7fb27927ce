// TVrDbf's entry for the form reader: its stored (published) properties, in published order.
#include "components/ui/component_classes.h"
#include "components/uvrfds.h"
#include "vcl/forms/form_reader.h"

namespace vorel {

namespace {

using vcl::BooleanProperty;
using vcl::ComponentClass;
using vcl::DfmValue;
using vcl::FormReader;
using vcl::TComponent;

// A dataset notification from a method of the form (the method receives the dataset).
void AddNotifyEvent(ComponentClass& type, const std::string& name,
                    vcl::TDataSetNotifyEvent TVrDbf::*event) {
  // The lambda keeps the member pointer, so one function serves every event of this type. An empty
  // method must give an empty event: wrapping it would make the event look set with nothing behind
  // it to call.
  type.Add(name, vcl::EventProperty<TVrDbf>([event](TVrDbf& d, vcl::TNotifyEvent method) {
             d.*event = method ? vcl::TDataSetNotifyEvent(
                                     [method](vcl::TDataSet& dataSet) { method(dataSet); })
                               : vcl::TDataSetNotifyEvent();
           }));
}

void AddDatasetEvents(ComponentClass& type) {
  // Each published name is paired with the member it sets, so a new notification of this type
  // needs only a new row. Events with other signatures can't join, because the array has a single
  // element type.
  const std::pair<const char*, vcl::TDataSetNotifyEvent TVrDbf::*> events[] = {
      {"BeforeOpen", &TVrDbf::BeforeOpen},     {"AfterOpen", &TVrDbf::AfterOpen},
      {"BeforeClose", &TVrDbf::BeforeClose},   {"AfterClose", &TVrDbf::AfterClose},
      {"BeforeInsert", &TVrDbf::BeforeInsert}, {"AfterInsert", &TVrDbf::AfterInsert},
      {"BeforeEdit", &TVrDbf::BeforeEdit},     {"AfterEdit", &TVrDbf::AfterEdit},
      {"BeforePost", &TVrDbf::BeforePost},     {"AfterPost", &TVrDbf::AfterPost},
      {"BeforeCancel", &TVrDbf::BeforeCancel}, {"AfterCancel", &TVrDbf::AfterCancel},
      {"BeforeDelete", &TVrDbf::BeforeDelete}, {"AfterDelete", &TVrDbf::AfterDelete},
      {"BeforeScroll", &TVrDbf::BeforeScroll}, {"AfterScroll", &TVrDbf::AfterScroll},
      {"OnCalcFields", &TVrDbf::OnCalcFields}, {"OnNewRecord", &TVrDbf::OnNewRecord},
  };
  for (const auto& [name, event] : events) AddNotifyEvent(type, name, event);
}

// An event of another signature from a method of the form published with that signature.
template <class Event, class Owner>
void AddTypedEvent(ComponentClass& type, const std::string& name, Event Owner::*event) {
  // Owner is deduced as the class that declares the event, which may be a base:
  // &TVrDbf::OnBeforeMakeIndex is a pointer to a member of TVrFileDataSet. It still applies to d,
  // since a TVrDbf is one.
  type.Add(name, vcl::TypedEventProperty<TVrDbf, Event>(
                     [event](TVrDbf& d, Event method) { d.*event = std::move(method); }));
}

void AddErrorEvents(ComponentClass& type) {
  // The braced list needs pairs of one identical type, so these events must share both their
  // signature and their declaring class.
  for (const auto& [name, event] : {std::pair{"OnDeleteError", &TVrDbf::OnDeleteError},
                                    std::pair{"OnEditError", &TVrDbf::OnEditError},
                                    std::pair{"OnPostError", &TVrDbf::OnPostError}})
    AddTypedEvent(type, name, event);
}

void AddIndexAndLockEvents(ComponentClass& type) {
  // The two index events are added singly because their signatures differ: the one before the
  // build also receives canMake by reference, the one after it only the name.
  AddTypedEvent(type, "OnBeforeMakeIndex", &TVrDbf::OnBeforeMakeIndex);
  AddTypedEvent(type, "OnAfterMakeIndex", &TVrDbf::OnAfterMakeIndex);
  // All four are TVrLockFailedEvent members of TVrFileDataSet, so one list can hold them.
  for (const auto& [name, event] :
       {std::pair{"OnALockFailedOnInsert", &TVrDbf::OnALockFailedOnInsert},
        std::pair{"OnRLockFailedOnDelete", &TVrDbf::OnRLockFailedOnDelete},
        std::pair{"OnRLockFailedOnPost", &TVrDbf::OnRLockFailedOnPost},
        std::pair{"OnRLockFailedOnRestore", &TVrDbf::OnRLockFailedOnRestore}})
    AddTypedEvent(type, name, event);
}

}  // namespace

void RegisterVrDbfClass() {
  // Taken by reference, so the Add calls below extend the registered entry itself and not a copy.
  ComponentClass& type = vcl::RegisterComponentClass(
      "TVrDbf", nullptr, [](TComponent* owner) { return new TVrDbf(owner); });
  // Published by the published dataset.
  type.Add("Active", BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetActive(v); }));
  type.Add("AutoCalcFields",
           BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetAutoCalcFields(v); }));
  AddDatasetEvents(type);
  AddErrorEvents(type);
  // Form files store a string list under the property's name followed by ".Strings", so the suffix
  // is part of the key. IndexList below follows the same form.
  type.Add("DbfFields.Strings",
           vcl::StringListProperty<TVrDbf>(
               [](TVrDbf& d, const std::vector<std::string>& v) { d.SetDbfFields(v); }));
  type.Add("DbfFileName", vcl::StringProperty<TVrDbf>(
                              [](TVrDbf& d, const std::string& v) { d.SetDbfFileName(v); }));
  type.Add("HideDeletedRecs",
           BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetHideDeletedRecs(v); }));
  type.Add("ShowProgress",
           BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetShowProgress(v); }));
  type.Add("TableLanguage",
           vcl::EnumProperty<TVrDbf, TVrTableLanguage>(
               {"tlOem", "tlAnsi"}, [](TVrDbf& d, TVrTableLanguage v) { d.SetTableLanguage(v); }));
  // These have the plain notification type but are added here, outside the table in
  // AddDatasetEvents, to keep the published order.
  AddNotifyEvent(type, "BeforeRestore", &TVrDbf::BeforeRestore);
  AddNotifyEvent(type, "AfterRestore", &TVrDbf::AfterRestore);
  // Published by the table component.
  type.Add("ReadOnly", BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetReadOnly(v); }));
  // Stored only as an option here; OpenTable copies it into the open request, so a change affects
  // the next open and not a table already open.
  type.Add("AutoFixRecCount",
           BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetAutoFixRecCount(v); }));
  // Only the names are given, so their position carries the value: ciNotFound is 0 and ciNever is
  // 3. Keep the list in step with TCreateIndexType when either changes.
  type.Add("CreateIndex", vcl::EnumProperty<TVrDbf, TCreateIndexType>(
                              {"ciNotFound", "ciAlways", "ciVerifyHeader", "ciNever"},
                              [](TVrDbf& d, TCreateIndexType v) { d.SetCreateIndex(v); }));
  // The dataset's constructor sets this to true, so a form that stores no value keeps creation of
  // a missing table switched on.
  type.Add("CreateIfNotFound",
           BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetCreateIfNotFound(v); }));
  // Unlike the plain option setters, SetExclusive closes and reopens a dataset that is already
  // active when the value really changes. An equal value returns at once.
  type.Add("Exclusive", BooleanProperty<TVrDbf>([](TVrDbf& d, bool v) { d.SetExclusive(v); }));
  type.Add("IndexList.Strings",
           vcl::StringListProperty<TVrDbf>([](TVrDbf& d, const std::vector<std::string>& v) {
             // IndexList() returns the dataset's own list, which is edited in place. Clearing
             // first makes the stored lines replace the old ones; without it a second load would
             // append duplicates.
             d.IndexList().Clear();
             for (const std::string& line : v) d.IndexList().Add(line);
           }));
  AddIndexAndLockEvents(type);
  // Left and Top: the component's place in the form designer.
  vcl::AddDesignPosition(type);
}

}  // namespace vorel
