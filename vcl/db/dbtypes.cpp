/*
 * Raises the framework's database errors and gives field types their readable names.
 * DatabaseErrorFmt fills in the text and hands it to DatabaseError, which is where the exception
 * is thrown.
 */
#include "vcl/db/dbtypes.h"

#include "vcl/core/sysutils.h"

namespace vcl {

void DatabaseError(std::string_view message, const TComponent* component) {
  // A component named "Orders" turns "Record not found" into "Orders: Record not found"; an
  // unnamed one adds no prefix.
  if (component && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + std::string(message));
  throw EDatabaseError(std::string(message));
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string_view> args,
                      const TComponent* component) {
  DatabaseError(FormatText(format, args), component);
}

std::string FieldTypeName(TFieldType type) {
  switch (type) {
    case ftUnknown:
      return "Unknown";
    case ftString:
      return "String";
    case ftInteger:
      return "Integer";
    case ftBoolean:
      return "Boolean";
    case ftFloat:
      return "Float";
    case ftDate:
      return "Date";
    case ftTime:
      return "Time";
    case ftDateTime:
      return "DateTime";
    case ftBlob:
      return "Blob";
    case ftMemo:
      return "Memo";
    case ftLargeint:
      return "Largeint";
  }
  // Reached only by a value outside the enumerators.
  return "Unknown";
}

}  // namespace vcl
