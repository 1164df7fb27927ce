// The range of values a number field of the table can store, handed to its field object so that
// a value that does not fit is refused when it is set (the engine refuses it too, as a last
// guard, when the record is written).
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "components/ucommon.h"
#include "vcl/db/fieldtypes.h"

namespace vorel {

namespace {

// The number whose text is `digits` nines, then `decimals` nines after a point.
double AllNines(int digits, int decimals) {
  const std::string text = std::string(static_cast<size_t>(digits), '9') + "." +
                           std::string(static_cast<size_t>(decimals), '9');
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// 10^digits - 1, or the largest 64-bit integer when that is beyond it.
int64_t IntegerNines(int digits) {
  if (digits >= std::numeric_limits<int64_t>::digits10 + 1) return INT64_MAX;
  int64_t value = 1;
  for (int i = 0; i < digits; ++i) value *= 10;
  return value - 1;
}

// A range the application gave the field stays; one that this dataset gave it at an earlier
// open (persistent fields outlive the table) gives way to the range of the table open now.
// min = max = 0 takes such a range off again.
template <typename NumberField, typename Value>
void GiveRange(NumberField& field, Value min, Value max, std::pair<double, double>& given) {
  const std::pair<double, double> current{static_cast<double>(field.MinValue()),
                                          static_cast<double>(field.MaxValue())};
  if (current != std::pair<double, double>{0, 0} && current != given) return;
  field.SetMinValue(min);
  field.SetMaxValue(max);
  given = {static_cast<double>(min), static_cast<double>(max)};
}

}  // namespace

bool TDTField::IntegerRange(int64_t& min, int64_t& max) const {
  if (Category() != DbfCategory::Number || decimals > 0 || length < 1) return false;
  max = IntegerNines(length);
  // Twenty places hold every negative 64-bit integer, the smallest included.
  min = IntegerNines(length - 1) == INT64_MAX ? INT64_MIN : -IntegerNines(length - 1);
  return true;
}

bool TDTField::FloatRange(double& min, double& max) const {
  if (Category() != DbfCategory::Number || decimals == 0) return false;
  const int digits = length - decimals - 1;
  if (digits < 1) return false;  // not even "0.<decimals>" fits
  max = AllNines(digits, decimals);
  min = digits > 1 ? -AllNines(digits - 1, decimals) : 0;
  return true;
}

void TVrDataSet::InternalOpen() {
  TVrPrimDataset::InternalOpen();
  SetFieldRanges();
}

void TVrDataSet::SetFieldRanges() {
  if (!catalogue_) return;
  for (vcl::TField* field : Fields()) {
    const int n = field->FieldNo();
    if (field->FieldKind() != vcl::fkData || n < 1 || n > catalogue_->Count()) continue;
    const TDTField& definition = catalogue_->Item(n);
    std::pair<double, double>& given = givenRanges_[field->FieldName()];
    int64_t min = 0, max = 0;  // stay 0 to 0 when the table field has no range
    double floatMin = 0, floatMax = 0;
    if (auto* integer = dynamic_cast<vcl::TIntegerField*>(field)) {
      definition.IntegerRange(min, max);
      GiveRange(*integer, static_cast<int32_t>(std::max<int64_t>(min, INT32_MIN)),
                static_cast<int32_t>(std::min<int64_t>(max, INT32_MAX)), given);
    } else if (auto* large = dynamic_cast<vcl::TLargeintField*>(field)) {
      definition.IntegerRange(min, max);
      GiveRange(*large, min, max, given);
    } else if (auto* number = dynamic_cast<vcl::TFloatField*>(field)) {
      definition.FloatRange(floatMin, floatMax);
      GiveRange(*number, floatMin, floatMax, given);
    }
  }
}

}  // namespace vorel
