#pragma once
// TField: one column of a dataset. It reads and writes its value through the dataset's field-data
// hooks, in the field class's native buffer form (see fieldtypes.h), and offers typed accessors,
// edit and display texts, validation and change events.
#include <cstdint>
#include <string>

#include "vcl/core/component.h"
#include "vcl/core/datetime.h"
#include "vcl/core/variant.h"
#include "vcl/db/dbtypes.h"

namespace vcl {

class TField : public TComponent {
 public:
  explicit TField(TComponent* owner = nullptr);
  // Leaves the dataset's field list (closing the dataset first when it is open).
  ~TField() override;

  // ---- Identity and layout; changed only while the dataset is closed ---------------------
  TDataSet* DataSet() const { return dataSet_; }
  // Adds the field to the dataset's fields (EDatabaseError for a duplicate name or an open
  // dataset).
  void SetDataSet(TDataSet* dataSet);
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // Number of the field definition it is bound to: positive for data fields, 0 for calculated
  // and lookup fields and while unbound.
  int FieldNo() const { return fieldNo_; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  // Checked by the field class (EDatabaseError "Invalid field size").
  void SetSize(int size);
  // Bytes of the native buffer form of the value.
  virtual int DataSize() const { return 0; }
  // Calculated and lookup fields: offset of the field in the calculated-field area of a record
  // buffer; BLOB fields: their index among the dataset's BLOB fields.
  int Offset() const { return offset_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  virtual bool IsBlob() const { return false; }
  // Position in the dataset's field list.
  int Index() const;

  // ---- Lookup fields: the value of LookupResultField of the LookupDataSet record whose
  // LookupKeyFields equal this dataset's KeyFields ------------------------------------------
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& names);
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& names);
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const std::string& name);

  // ---- Display properties (a change while open is a layout change) -----------------------
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // The label when one is set, else the field name.
  std::string DisplayLabel() const;
  void SetDisplayLabel(const std::string& label);
  std::string DisplayName() const { return DisplayLabel(); }
  // Width in characters; the field class's default until one is set.
  int DisplayWidth() const;
  void SetDisplayWidth(int width);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

  // ---- Values ------------------------------------------------------------------------------
  // Copies the native value into buffer (when given); false when the field is null.
  bool GetData(void* buffer);
  // Stores a native value; nullptr stores null. Goes through the dataset's write hook.
  void SetData(const void* buffer);
  virtual bool IsNull();
  virtual void Clear();
  // An accessor that the field class does not support raises
  // EDatabaseError "Cannot access field '%s' as type %s".
  virtual std::string AsString();
  virtual void SetAsString(const std::string& value);
  virtual int32_t AsInteger();
  virtual void SetAsInteger(int32_t value);
  virtual double AsFloat();
  virtual void SetAsFloat(double value);
  virtual bool AsBoolean();
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime();
  virtual void SetAsDateTime(TDateTime value);
  // Null when the field is null.
  virtual Variant AsVariant();
  // Null and empty clear the field.
  void SetAsVariant(const Variant& value);
  Variant Value() { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }

  // Edit text, its assignment and the display text, through OnGetText/OnSetText when assigned.
  std::string Text();
  void SetText(const std::string& text);
  std::string DisplayText();

  // Not read-only, a data field, and the dataset can be modified.
  bool CanModify() const;
  // Runs OnValidate with the pending value in buffer (nullptr for null): while it runs, the
  // field's accessors read that value.
  void Validate(const void* buffer);

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  // Raises EDatabaseError "Invalid field size" for a size the class cannot hold; the base
  // accepts only 0.
  virtual void CheckTypeSize(int size) const;
  void SetDataType(TFieldType type) { dataType_ = type; }
  virtual int DefaultDisplayWidth() const { return 10; }
  // The step behind Text and DisplayText; the base gives AsString.
  virtual void GetText(std::string& text, bool displayText);
  // The step behind SetText; the base assigns AsString.
  virtual void AssignText(const std::string& text);
  virtual void SetVariantValue(const Variant& value);
  [[noreturn]] void AccessError(std::string_view typeName) const;
  void Notification(TComponent* component, TOperation operation) override;
  // A display property changed: while the dataset is open its controls redo their layout.
  void PropertyChanged(bool layoutAffected);

 private:
  friend class TDataSet;
  friend class TFields;
  void CheckInactive() const;
  void Change();

  TDataSet* dataSet_ = nullptr;
  std::string fieldName_;
  int fieldNo_ = 0;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int offset_ = 0;
  TFieldKind fieldKind_ = fkData;
  bool readOnly_ = false;
  bool required_ = false;
  bool visible_ = true;
  std::string displayLabel_;
  int displayWidth_ = -1;
  TAlignment alignment_ = taLeftJustify;
  TDataSet* lookupDataSet_ = nullptr;
  std::string keyFields_, lookupKeyFields_, lookupResultField_;
  bool validating_ = false;
  const void* valueBuffer_ = nullptr;
};

}  // namespace vcl
