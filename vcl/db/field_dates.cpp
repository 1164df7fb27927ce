// Date and date-time fields over the time-stamp forms of their buffers.
#include <cmath>
#include <cstring>

#include "vcl/core/sysutils.h"
#include "vcl/db/dbconsts.h"
#include "vcl/db/fieldtypes.h"

namespace vcl {

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

// Reads the native form that matches the data type, in a variable as wide as DataSize reports: 8
// bytes for ftDateTime, 4 for the others. Returns false for null, with value left at 0.
bool TDateTimeField::GetValue(TDateTime& value) {
  value = 0;
  if (DataType() == ftDateTime) {
    double msecs = 0;
    if (!GetData(&msecs)) return false;
    value = TimeStampToDateTime(MSecsToTimeStamp(msecs));
    return true;
  }
  int32_t number = 0;
  if (!GetData(&number)) return false;
  // A bare time is paired with DateDelta, the day number of TDateTime zero, so only the fraction
  // remains: 21600000 milliseconds give 0.25, six o'clock. A bare date is paired with time 0,
  // midnight.
  value = DataType() == ftTime ? TimeStampToDateTime(TTimeStamp{number, DateDelta})
                               : TimeStampToDateTime(TTimeStamp{0, number});
  return true;
}

TDateTime TDateTimeField::AsDateTime() {
  TDateTime value = 0;
  GetValue(value);
  return value;
}

// Mirrors GetValue and must stay in step with it. ftDate stores only the day number and ftTime
// only the milliseconds, so the other half of the value is dropped.
void TDateTimeField::SetAsDateTime(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  if (DataType() == ftDateTime) {
    double msecs = TimeStampToMSecs(stamp);
    SetData(&msecs);
  } else {
    int32_t number = DataType() == ftTime ? stamp.Time : stamp.Date;
    SetData(&number);
  }
}

// Goes through GetText, so the edit text and the display text of these fields are the same.
std::string TDateTimeField::AsString() {
  std::string text;
  GetText(text, false);
  return text;
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  SetAsDateTime(DataType() == ftDate ? StrToDate(value) : StrToDateTime(value));
}

// Tests the result of GetValue, since the 0 that AsDateTime gives for null is also a valid date.
Variant TDateTimeField::AsVariant() {
  TDateTime value = 0;
  return GetValue(value) ? Variant::FromDate(value) : Variant::Null();
}

void TDateTimeField::SetVariantValue(const Variant& value) {
  SetAsDateTime(value.AsDateTime());
}

void TDateTimeField::GetText(std::string& text, bool) {
  TDateTime value = 0;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  switch (DataType()) {
    case ftDate:
      text = DateToStr(value);
      break;
    case ftTime:
      text = TimeToStr(value);
      break;
    default:
      text = DateTimeToStr(value);
      break;
  }
}

}  // namespace vcl
