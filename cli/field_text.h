#pragma once
// Field values between their stored form and text: what list shows, what export writes and
// what import reads. Dates are ISO (YYYY-MM-DD), logicals T/F, numbers as stored without blanks.
#include <cstdint>
#include <string>
#include <string_view>

#include "tables/vrdbflow.h"

namespace vorel::cli {

// Binary: a memo that is not text of the table's code page (an FPT picture or object, bytes
// without a character, control characters other than tab, line ends and form feed).
enum class ValueKind { Null, Text, Number, Logical, Date, Binary };

struct FieldValue {
  ValueKind kind = ValueKind::Null;
  std::string text;       // UTF-8; "T"/"F" for logicals, empty for Null; the bytes for Binary
  uint32_t memoType = 1;  // a memo's block type (FPT: 0 picture, 1 text, 2 object)
};

// The value of a field's stored bytes. A stored form that its type does not allow (a damaged
// number or date) is given as text, unchanged.
FieldValue ValueOf(const FieldInfo& field, std::string_view stored);
// The same into value, keeping its storage: for values read record after record.
void ValueInto(const FieldInfo& field, std::string_view stored, FieldValue& value);

// The stored form (field length bytes) of a text given for the field; ToolError names the field
// and the text when it does not fit or is not a value of the type. Memo fields are not handled.
std::string StoredFormOf(const FieldInfo& field, std::string_view text);

// A memo block number as a record stores it: right-aligned digits, blank for none; ToolError
// when it does not fit the field.
std::string StoredMemoBlock(const FieldInfo& field, int32_t block);

// Checks of the stored forms, shared by import (after conversion) and check. Empty when the
// bytes are a valid form of the field's type, else what is wrong.
std::string StoredFormProblem(const FieldInfo& field, std::string_view stored);

}  // namespace vorel::cli
