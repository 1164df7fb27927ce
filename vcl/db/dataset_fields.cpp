// TDataSet: field objects, their binding to the field definitions, field values and
// calculated and lookup fields.
#include "vcl/core/sysutils.h"
#include "vcl/db/dataset.h"
#include "vcl/db/dbconsts.h"

namespace vcl {

// Connects field objects with the record layout and computes the fields that are not stored.
// CreateFields builds the objects from the definitions, and BindFields then gives each its field
// number or its place in the calculated area. GetCalcFields relies on the sizes BindFields worked
// out: it switches to dsCalcFields, fills lookup fields from their lookup datasets and then fires
// OnCalcFields. Access by name goes through GetFieldList, which raises for an unknown name.
TField& TDataSet::FieldByName(const std::string& name) const {
  return fields_.FieldByName(name);
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
  std::vector<TField*> list;
  size_t start = 0;
  // The test allows start == size, so a trailing ";" gives one more, empty name, which is skipped.
  // "A; B;" yields A and B, in the order written.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string name = Trim(std::string_view(names).substr(start, end - start));
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
  return list;
}

Variant TDataSet::FieldValues(const std::string& names) {
  std::vector<TField*> list = GetFieldList(names);
  // The separator decides the shape of the result, not the number of fields: "A" gives a plain
  // value, "A;" an array of one.
  if (names.find(';') == std::string::npos) {
    if (list.empty()) DatabaseErrorFmt(SFieldNotFound, {names}, this);
    return list.front()->AsVariant();
  }
  std::vector<Variant> values;
  for (TField* field : list) values.push_back(field->AsVariant());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& names, const Variant& values) {
  std::vector<TField*> list = GetFieldList(names);
  if (!values.IsArray()) {
    if (list.size() != 1) DatabaseError("Field values do not match the field names", this);
    list.front()->SetAsVariant(values);
    return;
  }
  // Checked before anything is written, so a wrong count changes no field.
  if (static_cast<size_t>(values.ElementCount()) != list.size())
    DatabaseError("Field values do not match the field names", this);
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(values[static_cast<int>(i)]);
}

bool TDataSet::GetFieldData(TField*, void*) {
  return false;
}

void TDataSet::SetFieldData(TField*, const void*) {}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  return nullptr;
}

TFieldClass TDataSet::GetFieldClass(TFieldType type) {
  return DefaultFieldClass(type);
}

// ---- Creating and binding ---------------------------------------------------------------------

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_[i].CreateField(this);
}

void TDataSet::DestroyFields() {
  while (fields_.Count() > 0) {
    // The field leaves the list and loses its dataset pointer before it is deleted, so its
    // destructor cannot reach this dataset through that pointer.
    TField* field = fields_.items_.back();
    fields_.items_.pop_back();
    field->dataSet_ = nullptr;
    delete field;
  }
  DataEvent(deFieldListChange);
}

// Starts from zero each time, so it can be repeated. Calculated and lookup fields need no
// definition and keep field number 0; the others must match a definition by name and by exact
// type.
void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  blobFieldCount_ = 0;
  internalCalcFields_ = false;
  for (TField* field : fields_) {
    field->fieldNo_ = 0;
    field->offset_ = 0;
    if (!binding) continue;
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
      if (field->FieldKind() == fkLookup &&
          (!field->LookupDataSet() || field->KeyFields().empty() ||
           field->LookupKeyFields().empty() || field->LookupResultField().empty()))
        DatabaseErrorFmt(SLookupInfoError, {field->DisplayName()}, this);
      // One has-value byte, then the value.
      field->offset_ = calcFieldsSize_;
      // Fields of 4 and 8 bytes get offsets 0 and 5, and the area is 14 bytes long.
      calcFieldsSize_ += field->DataSize() + 1;
      continue;
    }
    int index = fieldDefs_.IndexOf(field->FieldName());
    if (index < 0) DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
    const TFieldDef& def = fieldDefs_[index];
    if (def.DataType() != field->DataType())
      DatabaseErrorFmt(
          SFieldTypeMismatch,
          {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def.DataType())},
          this);
    field->fieldNo_ = def.FieldNo();
    if (field->FieldKind() == fkInternalCalc) internalCalcFields_ = true;
    // For a BLOB field the offset is its index among the BLOB fields (0, 1, 2), not a byte
    // position.
    if (field->IsBlob()) field->offset_ = blobFieldCount_++;
  }
}

// ---- Calculated and lookup fields -------------------------------------------------------------

void TDataSet::GetCalcFields(char* buffer) {
  if (calcFieldsSize_ == 0 && !internalCalcFields_) return;
  TDataSetState previous = SetTempState(dsCalcFields);
  // The former state comes back even when a handler throws; otherwise the dataset would stay in
  // dsCalcFields.
  TryFinally([&] { CalculateFields(buffer); }, [&] { RestoreState(previous); });
}

void TDataSet::CalculateFields(char* buffer) {
  calcBuffer_ = buffer;
  // Old values are cleared first, so a field that nothing sets this time does not show those of an
  // earlier calculation. Lookup fields are filled before the event, so its handler can use them.
  ClearCalcFields(buffer);
  for (TField* field : fields_)
    if (field->FieldKind() == fkLookup) CalcLookupValue(*field);
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField& field) {
  TDataSet* lookupSet = field.LookupDataSet();
  if (!lookupSet || !lookupSet->Active()) return;  // a closed lookup table gives no values
  // Several key fields, as in "A;B", give an array, the form Lookup expects for several names.
  Variant keys = FieldValues(field.KeyFields());
  field.SetAsVariant(lookupSet->Lookup(field.LookupKeyFields(), keys, field.LookupResultField()));
}

// Recalculates the active row only, and does nothing when automatic calculation is off or no field
// needs it.
void TDataSet::UpdateCalcFields() {
  if (state_ != dsSetKey && autoCalcFields_ && (calcFieldsSize_ > 0 || internalCalcFields_))
    GetCalcFields(ActiveBuffer());
}

}  // namespace vcl
