// Reading the fields of a record value: stored bytes to C++ values.
#include <charconv>
#include <cmath>
#include <cstring>

#include "api/api_internal.h"
#include "memos/memo.h"

namespace vorel {

namespace detail {

bool TableShape::Pack(std::string_view name, PackedName& packed) {
  packed = {};
  if (name.size() > sizeof packed) return false;
  std::memcpy(packed.data(), name.data(), name.size());
  return true;
}

void TableShape::PackNames() {
  names.clear();
  for (const FieldInfo& field : fields)
    names.push_back(page ? page->ToUtf8(field.name) : field.name);
  packedNames.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) Pack(names[i], packedNames[i]);
}

int TableShape::FieldIndex(std::string_view name) const {
  // Most callers spell a name as it is stored: one compare of two words each.
  PackedName packed;
  if (Pack(name, packed))
    for (size_t i = 0; i < packedNames.size(); ++i)
      if (packedNames[i][0] == packed[0] && packedNames[i][1] == packed[1])
        return static_cast<int>(i);
  for (size_t i = 0; i < names.size(); ++i)
    if (SameFieldName(names[i], name)) return static_cast<int>(i);
  return -1;
}

void TableState::Copy(Record& into, const std::shared_ptr<TableState>& self) const {
  const WorkArea& wa = Area();
  into.bytes_.assign(wa.file.recordBuffer, wa.file.recordLength);
  into.number_ = wa.file.currentRecord;
  if (into.shape_ != shape) into.shape_ = shape;
  if (into.table_ != self) into.table_ = self;
}

}  // namespace detail

namespace {

std::string_view TrimmedBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

Error NoSuchField(std::string_view name) {
  return detail::MakeError(ErrorCode::InvalidParameter,
                           "the table has no field " + std::string(name));
}

// Messages name a field as callers do (UTF-8) and show its bytes decoded from the table's page.
Error NotOfType(const detail::TableShape& shape, const FieldInfo& field, const char* asked) {
  return detail::MakeError(
      ErrorCode::InvalidParameter,
      "field " + shape.NameOf(field) + " (" + field.type + ") is not read as " + asked);
}

Error Damaged(const detail::TableShape& shape, const FieldInfo& field, std::string_view stored) {
  return detail::MakeError(ErrorCode::InvalidNumericFormat,
                           "field " + shape.NameOf(field) + " holds \"" +
                               (shape.page ? shape.page->ToUtf8(stored) : std::string(stored)) +
                               "\"");
}

// The number a stored N or F field holds; blank is 0.
std::optional<double> StoredNumber(std::string_view stored) {
  std::string_view text = TrimmedBlanks(stored);
  if (text.empty()) return 0.0;
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The field named (any case) in shape, or nullptr.
const FieldInfo* FieldNamed(const std::shared_ptr<const detail::TableShape>& shape,
                            std::string_view name) {
  const int index = shape ? shape->FieldIndex(name) : -1;
  return index < 0 ? nullptr : &shape->fields[static_cast<size_t>(index)];
}

std::string_view StoredBytes(const std::string& record, const FieldInfo& field) {
  return std::string_view(record).substr(field.offset, field.length);
}

}  // namespace

template <>
Result<std::string> Record::get<std::string>(std::string_view name, Blanks blanks) const {
  const FieldInfo* found = FieldNamed(shape_, name);
  if (found == nullptr) return NoSuchField(name);
  const FieldInfo& field = *found;
  const std::string_view stored = StoredBytes(bytes_, field);
  if (field.type == 'M') {
    Result<std::vector<std::byte>> bytes = get<std::vector<std::byte>>(name);
    if (!bytes) return bytes.error();
    return shape_->page->ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  if (field.type == 'C') {
    if (blanks == Blanks::Kept) return shape_->page->ToUtf8(stored);
    const size_t last = stored.find_last_not_of(' ');
    return shape_->page->ToUtf8(stored.substr(0, last == std::string_view::npos ? 0 : last + 1));
  }
  return shape_->page->ToUtf8(blanks == Blanks::Kept ? stored : TrimmedBlanks(stored));
}

template <>
Result<double> Record::get<double>(std::string_view name, Blanks) const {
  const FieldInfo* found = FieldNamed(shape_, name);
  if (found == nullptr) return NoSuchField(name);
  const FieldInfo& field = *found;
  const std::string_view stored = StoredBytes(bytes_, field);
  if (field.type != 'N' && field.type != 'F') return NotOfType(*shape_, field, "a number");
  const std::optional<double> number = StoredNumber(stored);
  if (!number) return Damaged(*shape_, field, stored);
  return *number;
}

template <>
Result<int64_t> Record::get<int64_t>(std::string_view name, Blanks) const {
  const FieldInfo* found = FieldNamed(shape_, name);
  if (found == nullptr) return NoSuchField(name);
  const FieldInfo& field = *found;
  const std::string_view stored = StoredBytes(bytes_, field);
  if (field.type != 'N' && field.type != 'F') return NotOfType(*shape_, field, "a number");
  std::string_view text = TrimmedBlanks(stored);
  if (text.empty()) return int64_t{0};
  if (text[0] == '+') text.remove_prefix(1);
  int64_t integer = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
  if (error == std::errc() && end == text.data() + text.size()) return integer;
  // 12.00 or 1.5E+003: a whole number within range, in another form.
  const std::optional<double> number = StoredNumber(stored);
  if (!number) return Damaged(*shape_, field, stored);
  if (std::trunc(*number) != *number || std::fabs(*number) >= 9.2e18)
    return detail::MakeError(ErrorCode::RangeCheck, "field " + shape_->NameOf(field) + " holds " +
                                                        std::string(text) +
                                                        ", which is not a whole number");
  return static_cast<int64_t>(*number);
}

template <>
Result<bool> Record::get<bool>(std::string_view name, Blanks) const {
  const FieldInfo* found = FieldNamed(shape_, name);
  if (found == nullptr) return NoSuchField(name);
  const FieldInfo& field = *found;
  const std::string_view stored = StoredBytes(bytes_, field);
  if (field.type != 'L') return NotOfType(*shape_, field, "a logical");
  const char c = stored.empty() ? ' ' : stored[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

template <>
Result<std::optional<std::chrono::year_month_day>>
Record::get<std::optional<std::chrono::year_month_day>>(std::string_view name, Blanks) const {
  const FieldInfo* found = FieldNamed(shape_, name);
  if (found == nullptr) return NoSuchField(name);
  const FieldInfo& field = *found;
  const std::string_view stored = StoredBytes(bytes_, field);
  if (field.type != 'D') return NotOfType(*shape_, field, "a date");
  // YYYYMMDD; blanks or zeros are the blank date.
  if (stored.size() < 8) return Damaged(*shape_, field, stored);
  unsigned digits[8];
  bool blank = true, zero = true;
  for (size_t i = 0; i < 8; ++i) {
    blank = blank && stored[i] == ' ';
    digits[i] = static_cast<unsigned>(stored[i] - '0');
    zero = zero && digits[i] == 0;
  }
  if (blank || zero) return std::optional<std::chrono::year_month_day>();
  for (unsigned digit : digits)
    if (digit > 9) return Damaged(*shape_, field, stored);
  const int year =
      static_cast<int>(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3]);
  const unsigned month = digits[4] * 10 + digits[5], day = digits[6] * 10 + digits[7];
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  if (month < 1 || month > 12 || day < 1 || (day > 28 && !date.ok()))
    return Damaged(*shape_, field, stored);
  return std::optional(date);
}

template <>
Result<std::optional<std::chrono::year_month_day>> Record::get<std::chrono::year_month_day>(
    std::string_view name, Blanks blanks) const {
  return get<std::optional<std::chrono::year_month_day>>(name, blanks);
}

template <>
Result<std::vector<std::byte>> Record::get<std::vector<std::byte>>(std::string_view name,
                                                                   Blanks) const {
  const FieldInfo* found = FieldNamed(shape_, name);
  if (found == nullptr) return NoSuchField(name);
  const FieldInfo& field = *found;
  const std::string_view stored = StoredBytes(bytes_, field);
  if (field.type != 'M') return NotOfType(*shape_, field, "a memo");
  const std::string_view text = TrimmedBlanks(stored);
  int32_t block = 0;
  if (!text.empty()) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), block);
    if (error != std::errc() || end != text.data() + text.size())
      return Damaged(*shape_, field, stored);
  }
  if (block == 0) return std::vector<std::byte>();
  return detail::Guarded<Result<std::vector<std::byte>>>(
      table_, [&](detail::TableState&) -> Result<std::vector<std::byte>> {
        const std::string data = MemoText(block);
        if (LastError != 0) return detail::LastEngineError();
        const auto* first = reinterpret_cast<const std::byte*>(data.data());
        return std::vector<std::byte>(first, first + data.size());
      });
}

std::vector<std::string> Record::fields() const {
  return shape_ ? shape_->names : std::vector<std::string>{};
}

}  // namespace vorel
