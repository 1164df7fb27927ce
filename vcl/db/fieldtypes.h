#pragma once
// The field classes and the native buffer form each reads and writes through the dataset's
// field-data hooks:
//   TStringField   ftString    Size + 1 bytes: the characters, zero-terminated
//   TIntegerField  ftInteger   4 bytes: signed 32-bit integer
//   TFloatField    ftFloat     8 bytes: double
//   TLargeintField ftLargeint  8 bytes: signed 64-bit integer
//   TBooleanField  ftBoolean   2 bytes: first byte 0 false, non-zero true; second byte unused
//   TDateField     ftDate      4 bytes: time-stamp day number (days since 1 January of year 1,
//                              plus one)
//   TDateTimeField ftDateTime  8 bytes: double, milliseconds of the time stamp
//                  ftTime      4 bytes: milliseconds since midnight
//   TBlobField     ftBlob      no buffer: the value goes through the dataset's BLOB stream
//   TMemoField     ftMemo      as TBlobField, holding text
#include "vcl/core/stream.h"
#include "vcl/db/field.h"

namespace vcl {

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner = nullptr);
  int DataSize() const override { return Size() + 1; }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() override;
  void SetAsInteger(int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  bool AsBoolean() override;
  void SetAsBoolean(bool value) override;
  TDateTime AsDateTime() override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() override;

  static constexpr int MaxSize = 8192;

 protected:
  void CheckTypeSize(int size) const override;
  int DefaultDisplayWidth() const override { return Size(); }
  void SetVariantValue(const Variant& value) override;

 private:
  bool GetValue(std::string& value);
};

// Numbers are right-aligned. The integer and float fields carry a range, MinValue to MaxValue;
// both 0 (the default) means none. Setting a value outside it raises EDatabaseError
// "<value> is not a valid value for field '<name>'. The allowed range is <min> to <max>" and
// leaves the field as it was.
class TNumericField : public TField {
 public:
  explicit TNumericField(TComponent* owner = nullptr);

 protected:
  // Raise the range error for a value outside min..max unless both are 0; NaN is outside
  // every range.
  void CheckIntegerRange(int64_t value, int64_t min, int64_t max) const;
  void CheckFloatRange(double value, double min, double max) const;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() override;
  void SetAsInteger(int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  Variant AsVariant() override;
  int32_t MinValue() const { return minValue_; }
  void SetMinValue(int32_t value) { minValue_ = value; }
  int32_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int32_t value) { maxValue_ = value; }

 protected:
  int DefaultDisplayWidth() const override { return 11; }
  void SetVariantValue(const Variant& value) override;

 private:
  bool GetValue(int32_t& value);
  int32_t minValue_ = 0, maxValue_ = 0;
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() override;
  void SetAsInteger(int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  Variant AsVariant() override;
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }

 protected:
  void SetVariantValue(const Variant& value) override;

 private:
  bool GetValue(double& value);
  double minValue_ = 0, maxValue_ = 0;
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  int64_t AsLargeInt();
  void SetAsLargeInt(int64_t value);
  // Values outside 32 bits raise EDatabaseError (invalid integer value).
  int32_t AsInteger() override;
  void SetAsInteger(int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  Variant AsVariant() override;
  int64_t MinValue() const { return minValue_; }
  void SetMinValue(int64_t value) { minValue_ = value; }
  int64_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int64_t value) { maxValue_ = value; }

 protected:
  int DefaultDisplayWidth() const override { return 20; }
  void SetVariantValue(const Variant& value) override;

 private:
  bool GetValue(int64_t& value);
  int64_t minValue_ = 0, maxValue_ = 0;
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }
  std::string AsString() override;
  // Accepts the start of the true or the false text, ignoring case; "" clears.
  void SetAsString(const std::string& value) override;
  bool AsBoolean() override;
  void SetAsBoolean(bool value) override;
  Variant AsVariant() override;
  // "True;False" by default: the texts for true and false.
  std::string DisplayValues() const { return trueText_ + ";" + falseText_; }
  void SetDisplayValues(const std::string& values);

 protected:
  int DefaultDisplayWidth() const override { return 5; }
  void SetVariantValue(const Variant& value) override;

 private:
  bool GetValue(bool& value);
  std::string trueText_ = "True", falseText_ = "False";
};

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  int DataSize() const override { return DataType() == ftDateTime ? 8 : 4; }
  std::string AsString() override;
  // "" clears; otherwise a date (and for ftDateTime an optional time) in the format settings.
  void SetAsString(const std::string& value) override;
  double AsFloat() override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  // 0 when the field is null.
  TDateTime AsDateTime() override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() override;

 protected:
  TDateTimeField(TComponent* owner, TFieldType type);
  int DefaultDisplayWidth() const override { return DataType() == ftDateTime ? 18 : 10; }
  void GetText(std::string& text, bool displayText) override;
  void SetVariantValue(const Variant& value) override;

 private:
  bool GetValue(TDateTime& value);
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner = nullptr);
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner = nullptr);
  bool IsBlob() const override { return true; }
  // Reads or writes the whole value through the dataset's BLOB stream.
  std::string AsString() override;
  void SetAsString(const std::string& value) override;
  Variant AsVariant() override;
  // Opening a write stream and closing it unwritten empties the value.
  void Clear() override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  int64_t BlobSize();

 protected:
  TBlobField(TComponent* owner, TFieldType type);
  void CheckTypeSize(int size) const override;
  // The display text names the kind: "(Blob)" when null, "(BLOB)" otherwise.
  void GetText(std::string& text, bool displayText) override;
  void SetVariantValue(const Variant& value) override;
  virtual std::string KindName() const { return "Blob"; }
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner = nullptr);

 protected:
  std::string KindName() const override { return "Memo"; }
};

}  // namespace vcl
