/*
 * Holds the message texts as constants, which callers pass to DatabaseError when they have no
 * placeholders and to DatabaseErrorFmt when they do. Arguments are given in the order of the
 * placeholders, so rewording a text must keep their number and order or change the callers too.
 */
#pragma once
// The dataset framework's own messages ("%s" and "%d" are filled by FormatText).
namespace vcl {

inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SInvalidBookmark = "Invalid bookmark";
// Takes the field name; raised when a field joins a dataset or is renamed to a name another field
// there has.
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
// Arguments: the field, the expected type, the actual type.
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
// Has no placeholder, so TField::CheckTypeSize passes it straight to DatabaseError.
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
// For a field that is not attached to a dataset and is asked to read or write its value.
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
// The display name comes first, then the type the accessor asked for, such as "Integer".
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
// Here the rejected text comes before the field, unlike in the messages that open with the field.
inline constexpr const char* SInvalidIntegerValue =
    "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue =
    "'%s' is not a valid floating point value for field '%s'";
// The value, the field's display name, the smallest and the largest allowed value.
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SNoDataSet = "Field '%s' has no lookup dataset";

}  // namespace vcl
