/*
 * Implements the base dataset column: its membership in a dataset, its layout and display
 * properties, and access to its value. Structural setters first check that the dataset is closed,
 * while display setters send an open dataset a layout event. Values pass through GetData and
 * SetData to the dataset's hooks, except during Validate, when reads come from the pending buffer.
 * The typed accessors here just raise an error, so a field class overrides those it supports.
 */
#include "vcl/db/field.h"

#include <cstring>
#include <vector>

#include "vcl/core/sysutils.h"
#include "vcl/db/dataset.h"
#include "vcl/db/dbconsts.h"

namespace vcl {

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  Destroying();
  if (dataSet_) {
    // An open dataset cannot lose a column under its buffers.
    if (dataSet_->Active()) dataSet_->Close();
    dataSet_->fields_.Remove(this);
    dataSet_->DataEvent(deFieldListChange);
  }
}

void TField::CheckInactive() const {
  if (dataSet_) dataSet_->CheckInactive();
}

// Both datasets must be closed, and every check comes before the first change, so an error leaves
// the field where it was. Each deFieldListChange goes out after the list has been altered.
void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  CheckInactive();
  if (dataSet) {
    dataSet->CheckInactive();
    // Unnamed fields skip the duplicate check, so several can sit in one dataset until they are
    // named.
    if (!fieldName_.empty() && dataSet->FindField(fieldName_))
      DatabaseErrorFmt(SDuplicateFieldName, {fieldName_}, dataSet);
  }
  if (dataSet_) {
    dataSet_->fields_.Remove(this);
    dataSet_->DataEvent(deFieldListChange);
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->fields_.Add(this);
    dataSet_->DataEvent(deFieldListChange);
  }
}

void TField::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  CheckInactive();
  if (dataSet_) {
    TField* other = dataSet_->FindField(name);
    // Finding this very field is no clash, so a new name that FindField still matches to it is
    // accepted.
    if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {name}, dataSet_);
  }
  fieldName_ = name;
}

void TField::SetSize(int size) {
  CheckInactive();
  // Virtual, and run before the assignment: a size the field class refuses leaves the old one in
  // place.
  CheckTypeSize(size);
  size_ = size;
}

void TField::CheckTypeSize(int size) const {
  if (size != 0) DatabaseError(SInvalidFieldSize);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == fieldKind_) return;
  CheckInactive();
  fieldKind_ = kind;
}

int TField::Index() const {
  return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1;
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (dataSet == lookupDataSet_) return;
  CheckInactive();
  // The lookup dataset is not owned. The registration moves along with the pointer, so that
  // Notification can clear lookupDataSet_ when that dataset goes away.
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = dataSet;
  if (lookupDataSet_) FreeNotification(lookupDataSet_);
}

void TField::SetKeyFields(const std::string& names) {
  CheckInactive();
  keyFields_ = names;
}

void TField::SetLookupKeyFields(const std::string& names) {
  CheckInactive();
  lookupKeyFields_ = names;
}

void TField::SetLookupResultField(const std::string& name) {
  CheckInactive();
  lookupResultField_ = name;
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

void TField::PropertyChanged(bool layoutAffected) {
  if (dataSet_ && dataSet_->Active() && layoutAffected) dataSet_->DataEvent(deLayoutChange);
}

void TField::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  PropertyChanged(true);
}

void TField::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  PropertyChanged(true);
}

std::string TField::DisplayLabel() const {
  return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

void TField::SetDisplayLabel(const std::string& label) {
  // A label equal to the field name is stored as empty, so it follows later renames: label "Name"
  // on field "Name" shows "Title" once the field is renamed to "Title".
  displayLabel_ = label == fieldName_ ? std::string() : label;
  PropertyChanged(true);
}

int TField::DisplayWidth() const {
  return displayWidth_ < 0 ? DefaultDisplayWidth() : displayWidth_;
}

void TField::SetDisplayWidth(int width) {
  // Any negative width becomes -1, which DisplayWidth reads as "use the default"; 0 is kept as a
  // real width.
  displayWidth_ = width < 0 ? -1 : width;
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  PropertyChanged(true);
}

// ---- Values --------------------------------------------------------------------------------

bool TField::GetData(void* buffer) {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // During OnValidate the value comes from valueBuffer_, where nullptr means null, and the dataset
  // is not asked.
  if (validating_) {
    bool hasValue = valueBuffer_ != nullptr;
    if (hasValue && buffer && DataSize() > 0)
      std::memcpy(buffer, valueBuffer_, static_cast<size_t>(DataSize()));
    return hasValue;
  }
  return dataSet_->GetFieldData(this, buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  dataSet_->SetFieldData(this, buffer);
}

bool TField::IsNull() {
  if (validating_) return valueBuffer_ == nullptr;
  // Read into a scratch buffer: a dataset may only know about null once it fetched the value.
  std::vector<char> scratch(static_cast<size_t>(DataSize()));
  // With a DataSize of 0 there is nothing to copy into, so nullptr is passed and only the result
  // of GetData counts.
  return !GetData(scratch.empty() ? nullptr : scratch.data());
}

void TField::Clear() {
  SetData(nullptr);
}

void TField::AccessError(std::string_view typeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

// AccessError never returns, so this and the accessors below need no return value. A field class
// that overrides AsString also gets working Text and DisplayText, since GetText calls it.
std::string TField::AsString() {
  AccessError("String");
}
void TField::SetAsString(const std::string&) {
  AccessError("String");
}
int32_t TField::AsInteger() {
  AccessError("Integer");
}
void TField::SetAsInteger(int32_t) {
  AccessError("Integer");
}
double TField::AsFloat() {
  AccessError("Float");
}
void TField::SetAsFloat(double) {
  AccessError("Float");
}
bool TField::AsBoolean() {
  AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
  AccessError("Boolean");
}
TDateTime TField::AsDateTime() {
  AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError("DateTime");
}
Variant TField::AsVariant() {
  AccessError("Variant");
}
void TField::SetVariantValue(const Variant&) {
  AccessError("Variant");
}

void TField::SetAsVariant(const Variant& value) {
  // Both kinds of missing value end in the virtual Clear, so SetVariantValue overrides get only
  // real values from here.
  if (value.IsNull() || value.IsEmpty())
    Clear();
  else
    SetVariantValue(value);
}

void TField::GetText(std::string& text, bool) {
  text = AsString();
}

void TField::AssignText(const std::string& text) {
  SetAsString(text);
}

std::string TField::Text() {
  std::string text;
  // A handler replaces GetText entirely. It starts with an empty text, and leaving that untouched
  // yields an empty result.
  if (OnGetText)
    OnGetText(*this, text, false);
  else
    GetText(text, false);
  return text;
}

void TField::SetText(const std::string& text) {
  if (OnSetText)
    OnSetText(*this, text);
  else
    AssignText(text);
}

std::string TField::DisplayText() {
  std::string text;
  if (OnGetText)
    OnGetText(*this, text, true);
  else
    GetText(text, true);
  return text;
}

bool TField::CanModify() const {
  // Calculated and lookup fields can't be modified, whatever readOnly_ says. A field without a
  // dataset is judged by these two conditions alone.
  if (readOnly_ || !(fieldKind_ == fkData || fieldKind_ == fkInternalCalc)) return false;
  return !dataSet_ || dataSet_->CanModify();
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The previous state is saved and put back rather than simply cleared, so a Validate nested
  // inside OnValidate returns to the outer pending value. Only the pointer is kept, so buffer must
  // stay valid until the handler is done.
  bool wasValidating = validating_;
  const void* previous = valueBuffer_;
  validating_ = true;
  valueBuffer_ = buffer;
  TryFinally([&] { OnValidate(*this); },
             [&] {
               validating_ = wasValidating;
               valueBuffer_ = previous;
             });
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

}  // namespace vcl
