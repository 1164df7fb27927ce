/*
 * Holds the definitions of a dataset's columns, turns them into field objects and looks those
 * objects up. A definition asks its dataset for a field class, falling back on the default table
 * when there is no dataset, then creates the field and attaches it. The definition list owns its
 * entries and keeps a flag that tells Update whether they must be read again. The field list holds
 * plain pointers, and taking a field off it does not destroy it.
 */
#include "vcl/db/fielddefs.h"

#include <algorithm>

#include "vcl/core/sysutils.h"
#include "vcl/db/dataset.h"
#include "vcl/db/dbconsts.h"
#include "vcl/db/fieldtypes.h"

namespace vcl {

// Returns a creator function, not an object. A null result is a valid answer that callers must
// test, as CreateField does.
TFieldClass DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString:
      return &CreateFieldOfClass<TStringField>;
    case ftInteger:
      return &CreateFieldOfClass<TIntegerField>;
    case ftBoolean:
      return &CreateFieldOfClass<TBooleanField>;
    case ftFloat:
      return &CreateFieldOfClass<TFloatField>;
    case ftDate:
      return &CreateFieldOfClass<TDateField>;
    case ftDateTime:
      return &CreateFieldOfClass<TDateTimeField>;
    case ftBlob:
      return &CreateFieldOfClass<TBlobField>;
    case ftMemo:
      return &CreateFieldOfClass<TMemoField>;
    case ftLargeint:
      return &CreateFieldOfClass<TLargeintField>;
    case ftTime:
    case ftUnknown:
      break;
  }
  return nullptr;
}

// ---- TFieldDef --------------------------------------------------------------------------------

TFieldDef::TFieldDef(TFieldDefs* owner, std::string name, TFieldType type, int size, bool required,
                     int fieldNo)
    : owner_(owner),
      name_(std::move(name)),
      dataType_(type),
      size_(size),
      required_(required),
      fieldNo_(fieldNo) {}

// The dataset may choose its own class for a type, so the default table applies directly only to
// definitions without a dataset.
TFieldClass TFieldDef::FieldClass() const {
  TDataSet* dataSet = owner_->DataSet();
  return dataSet ? dataSet->GetFieldClass(dataType_) : DefaultFieldClass(dataType_);
}

TField* TFieldDef::CreateField(TComponent* owner) const {
  TFieldClass fieldClass = FieldClass();
  if (!fieldClass) DatabaseErrorFmt(SUnknownFieldType, {name_}, owner_->DataSet());
  TField* field = fieldClass(owner);
  try {
    field->SetSize(size_);
    field->SetRequired(required_);
    field->SetFieldName(name_);
    // The dataset is attached last, once size, required flag and name are set. A setter that
    // raises, such as SetSize on a string field for a size above 8192, leads to the handler below,
    // so no half-built field is left behind.
    field->SetDataSet(owner_->DataSet());
  } catch (...) {
    delete field;  // leaves its owner's list on the way
    throw;
  }
  return field;
}

// ---- TFieldDefs -------------------------------------------------------------------------------

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required,
                           int fieldNo) {
  // The check ignores case, so "Name" and "NAME" clash. It comes before any change, so a duplicate
  // leaves the list as it was.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, dataSet_);
  // Numbers start at 1: the fourth definition added without a number gets 4.
  if (fieldNo < 0) fieldNo = Count() + 1;
  // Each definition has its own allocation, so the reference returned stays valid while the list
  // grows, until Clear destroys it.
  items_.push_back(std::make_unique<TFieldDef>(this, name, type, size, required, fieldNo));
  updated_ = false;
  return *items_.back();
}

void TFieldDefs::Clear() {
  items_.clear();
  updated_ = false;
}

TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || index >= Count())
    throw EListError(FormatText("List index out of bounds (%d)", {IntToStr(index)}));
  return *items_[static_cast<size_t>(index)];
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(items_[static_cast<size_t>(i)]->Name(), name)) return i;
  return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& name) const {
  int index = IndexOf(name);
  if (index < 0) DatabaseErrorFmt(SFieldNotFound, {name}, dataSet_);
  return (*this)[index];
}

void TFieldDefs::Update() {
  if (updated_ || !dataSet_) return;
  dataSet_->InitFieldDefs();
  // Set only after the read, because Add and Clear reset the flag while the definitions are filled
  // in. If InitFieldDefs raises, the flag stays false and the next call tries again.
  updated_ = true;
}

// ---- TFields ------------------------------------------------------------------------------------

TField* TFields::operator[](int index) const {
  if (index < 0 || index >= Count())
    throw EListError(FormatText("List index out of bounds (%d)", {IntToStr(index)}));
  return items_[static_cast<size_t>(index)];
}

// A linear search that returns the first match in list order; FieldByName is the form that raises
// when nothing matches.
TField* TFields::FindField(const std::string& name) const {
  for (TField* f : items_)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField& TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (!field) DatabaseErrorFmt(SFieldNotFound, {name}, dataSet_);
  return *field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  // Definition numbers given by Add start at 1, so zero and negative numbers are never matched
  // against the fields.
  if (fieldNo <= 0) return nullptr;
  for (TField* f : items_)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(items_.begin(), items_.end(), field);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TFields::Add(TField* field) {
  items_.push_back(field);
}

// Closes the gap, so later fields move down one index. A field that is not in the list changes
// nothing.
void TFields::Remove(TField* field) {
  items_.erase(std::remove(items_.begin(), items_.end(), field), items_.end());
}

}  // namespace vcl
