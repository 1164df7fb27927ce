// Scans: records in table or tag order, a condition, and the key range of find.
#include <charconv>
#include <cstring>

#include "api/api_internal.h"
#include "expressions/vrparser.h"
#include "indexes/vrndx.h"
#include "runtime/timedate.h"
#include "tables/plugin.h"

namespace vorel {

namespace detail {

uint16_t TableState::UseOrder(std::string_view tag) {
  if (tag == order) return 0;
  if (tag.empty()) {
    Set_Order_To(0);
  } else {
    if (!hasIndex) {
      SetError(ErrorCode::IndexFileNotOpen, path + " has no production index");
      return LastError;
    }
    if (!SetOrderToTag(tag)) {
      if (LastError == 0)
        SetError(ErrorCode::InvalidParameter,
                 "the production index of " + path + " has no tag " + std::string(tag));
      return LastError;
    }
  }
  if (LastError == 0) order = std::string(tag);
  return LastError;
}

}  // namespace detail

namespace {

// The expressions of one iteration, released with it.
struct Compiled {
  CompiledExpr* condition = nullptr;
  CompiledExpr* key = nullptr;  // the tag's key expression, when seeking
  std::string keyBytes;         // a character key in the table's code page
  double keyNumber = 0;         // a numeric key, or a date's day number
  ~Compiled() {
    FreeExpr(condition);
    FreeExpr(key);
  }
};

Error KeyOfWrongType(std::string_view tag) {
  return detail::MakeError(ErrorCode::InvalidParameter,
                           "the key given does not have the type of tag " + std::string(tag));
}

// What Find is given for the key, and what the range compares with.
Result<std::string> SearchText(const Value& key, char keyType, const detail::TableShape& shape,
                               Compiled& compiled, std::string_view tag) {
  const Value::Variant& value = key.get();
  switch (keyType) {
    case 'N':
    case 'F': {
      if (const auto* integer = std::get_if<int64_t>(&value))
        compiled.keyNumber = static_cast<double>(*integer);
      else if (const auto* number = std::get_if<double>(&value))
        compiled.keyNumber = *number;
      else
        return KeyOfWrongType(tag);
      char digits[64];
      const auto end = std::to_chars(digits, digits + sizeof digits, compiled.keyNumber);
      return std::string(digits, end.ptr);
    }
    case 'D': {
      const auto* date = std::get_if<std::chrono::year_month_day>(&value);
      if (date == nullptr || !date->ok()) return KeyOfWrongType(tag);
      compiled.keyNumber = DayNumberOf(static_cast<int>(date->year()),
                                       static_cast<int>(static_cast<unsigned>(date->month())),
                                       static_cast<int>(static_cast<unsigned>(date->day())));
      CenturyOn = 1;  // the display form of the key keeps its century (CallScope restores it)
      return DayNumberToDisplay(compiled.keyNumber);
    }
    default: {
      const auto* text = std::get_if<std::string>(&value);
      if (text == nullptr) return KeyOfWrongType(tag);
      if (!shape.page->FromUtf8(*text, compiled.keyBytes))
        return detail::MakeError(ErrorCode::RangeCheck, "a character of the key \"" + *text +
                                                            "\" is not in the table's code page");
      return compiled.keyBytes;
    }
  }
}

bool KeyMatches(const Compiled& compiled) {
  const void* result = Evaluate(compiled.key);
  if (result == nullptr) return false;
  if (compiled.key->resultType == 'C') {
    const size_t length = compiled.key->width != 0 ? compiled.key->width
                                                   : std::strlen(static_cast<const char*>(result));
    return compiled.keyBytes.size() <= length &&
           std::memcmp(result, compiled.keyBytes.data(), compiled.keyBytes.size()) == 0;
  }
  double number = 0;
  std::memcpy(&number, result, sizeof number);
  return number == compiled.keyNumber;
}

bool ConditionHolds(CompiledExpr* condition) {
  if (condition == nullptr) return true;
  const void* result = Evaluate(condition);
  int32_t logical = 0;
  if (result != nullptr) std::memcpy(&logical, result, sizeof logical);
  return logical != 0;
}

}  // namespace

const Record& Scan::iterator::operator*() const {
  return scan_->current_;
}

Scan::iterator& Scan::iterator::operator++() {
  if (scan_ != nullptr && !scan_->Step(false)) scan_ = nullptr;
  return *this;
}

Scan& Scan::orderBy(std::string_view tag) & {
  tag_ = std::string(tag);
  return *this;
}
Scan Scan::orderBy(std::string_view tag) && {
  return std::move(orderBy(tag));
}
Scan& Scan::withoutDeleted() & {
  withoutDeleted_ = true;
  return *this;
}
Scan Scan::withoutDeleted() && {
  return std::move(withoutDeleted());
}

Scan::iterator Scan::begin() {
  failed_ = false;
  error_ = {};
  compiled_.reset();
  return Step(true) ? iterator(this) : iterator();
}

Result<std::vector<Record>> Scan::records() {
  std::vector<Record> all;
  for (const Record& record : *this) all.push_back(record);
  if (failed_) return error_;
  return all;
}

// Moves to the next record of the scan (the first when first) and copies it into current_;
// false at the end or after an error. In table order the records are read one after the other
// without the typed record's conversion, which only the command set reads; in a tag's order the
// command set's SKIP steps.
bool Scan::Step(bool first) {
  const bool moved = !table_ || table_->positionedBy != this;
  Result<bool> stepped =
      detail::Guarded<Result<bool>>(table_, [&](detail::TableState& state) -> Result<bool> {
        WorkArea& wa = state.Area();
        const bool orderChanged = state.order != tag_;
        VOREL_RETURN_IF_FAILED(state.UseOrder(tag_));
        const bool tableOrder = tag_.empty();
        int32_t next = 0;  // in table order
        if (first) {
          auto compiled = std::make_shared<Compiled>();
          if (!condition_.empty()) {
            compiled->condition = AssignExpr(condition_);
            if (compiled->condition == nullptr) return detail::LastEngineError();
            if (compiled->condition->resultType != 'L')
              return detail::MakeError(ErrorCode::ConditionNotLogical,
                                       "\"" + condition_ + "\" is not a logical condition");
          }
          compiled_ = compiled;
          if (seeking_) {
            compiled->key = AssignExpr(ControllingKeyText());
            if (compiled->key == nullptr) return detail::LastEngineError();
            Result<std::string> text =
                SearchText(key_, compiled->key->resultType, *state.shape, *compiled, tag_);
            if (!text) return text.error();
            Find(*text);
            VOREL_RETURN_IF_FAILED(LastError);
            if (!IndexFound) return false;
          } else if (tableOrder) {
            RecCountIn(wa);  // what other programs appended meanwhile
            VOREL_RETURN_IF_FAILED(LastError);
            next = 1;
          } else {
            VOREL_RETURN_IF_FAILED(GoTopIn(wa));
          }
        } else if (tableOrder) {
          next = current_.number() + 1;
        } else {
          // Another call moved the work area (or changed its order) since the last step.
          if (moved || orderChanged || wa.file.currentRecord != current_.number()) {
            VOREL_RETURN_IF_FAILED(GOIn(wa, current_.number()));
            // The tag's position follows the record (GO alone may leave it where it was).
            SyncIndex(false);
            VOREL_RETURN_IF_FAILED(LastError);
          }
          VOREL_RETURN_IF_FAILED(SKIPIn(wa, 1));
        }
        const auto& compiled = *static_cast<const Compiled*>(compiled_.get());
        while (true) {
          if (tableOrder && !seeking_) {
            if (next > wa.file.recordCount) return false;
            if (const uint16_t code = LoadRecord(wa.file, next)) {
              ReportGetDbfRecordFailure(wa.file, next, code);
              return detail::LastEngineError();
            }
            ++next;
          } else if (dEOFIn(wa) || (seeking_ && !KeyMatches(compiled))) {
            return false;
          }
          const bool holds = ConditionHolds(compiled.condition);
          VOREL_RETURN_IF_FAILED(LastError);
          if (holds && (!withoutDeleted_ || !IsDeletedRecord(wa))) {
            state.Copy(current_, table_);
            state.positionedBy = this;
            return true;
          }
          if (!tableOrder || seeking_) VOREL_RETURN_IF_FAILED(SKIPIn(wa, 1));
        }
      });
  if (stepped.ok()) return stepped.value();
  failed_ = true;
  error_ = stepped.error();
  return false;
}

Scan Table::scan(std::string_view condition) {
  Scan scan(state_);
  scan.condition_ = std::string(condition);
  return scan;
}

Scan Table::find(std::string_view tag, const Value& key) {
  Scan scan(state_);
  scan.tag_ = std::string(tag);
  scan.seeking_ = true;
  scan.key_ = key;
  return scan;
}

}  // namespace vorel
