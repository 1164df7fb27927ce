// Field-information commands of the current work area.
#include "runtime/error_codes.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// The field entry for n, or nullptr after reporting 220 (or 215 when nothing is open). command
// is the name with its parentheses, "FieldType()".
const FieldInfo* FieldEntry(int n, std::string_view command) {
  LastError = 0;
  if (CheckInUse(command)) return nullptr;
  const WorkArea& wa = *CurrentWorkArea();
  if (n < 1 || n > static_cast<int>(wa.file.fields.size())) {
    command.remove_suffix(2);
    SetError(220,
             "Invalid field number. [" + std::string(command) + "(" + std::to_string(n) + ")]");
    return nullptr;
  }
  return &wa.file.fields[n - 1];
}

}  // namespace

char FieldType(int n) {
  const FieldInfo* field = FieldEntry(n, "FieldType()");
  return field ? field->type : ' ';
}

uint8_t FieldLen(int n) {
  const FieldInfo* field = FieldEntry(n, "FieldLen()");
  if (!field) return 0;
  if (field->type == 'D') return CenturyOn ? 10 : 8;
  return field->length;
}

uint8_t FieldDec(int n) {
  const FieldInfo* field = FieldEntry(n, "FieldDec()");
  return field ? field->decimals : 0;
}

void* FieldAddress(int n) {
  LastError = 0;
  if (CheckInUse("FieldAddress()")) return nullptr;
  WorkArea& wa = *CurrentWorkArea();
  if (n == 0) return wa.typedRecord;
  if (n < 0 || n > static_cast<int>(wa.file.fields.size())) {
    FieldEntry(n, "FieldAddress()");
    return nullptr;
  }
  if (wa.file.virt.isVirtual) return nullptr;
  return wa.typedRecord + wa.typedLayout[n - 1].typedOffset;
}

std::string Field(int n) {
  const FieldInfo* field = FieldEntry(n, "Field()");
  return field ? field->name : std::string();
}

int FieldNo(std::string_view name) {
  LastError = 0;
  if (CheckInUse("FieldNo()")) return 0;
  const std::string wanted = AnsiUpper(TrimEnd(name.substr(0, MaxFieldNameLength)));
  const auto& fields = CurrentWorkArea()->file.fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == wanted) return static_cast<int>(i + 1);
  return 0;
}

std::string FieldStoredText(int n) {
  const FieldInfo* field = FieldEntry(n, "FieldStoredText()");
  if (!field) return {};
  WorkArea& wa = *CurrentWorkArea();
  if (wa.file.virt.isVirtual || !wa.file.recordBuffer) return {};
  const size_t index = static_cast<size_t>(n - 1);
  const TypedMember& member = wa.typedLayout[index];
  if (TypedMatchesRaw(wa, index))
    return std::string(wa.file.recordBuffer + member.rawOffset, member.length);
  return MemberText(member, wa.typedRecord + member.typedOffset);
}

void PutFieldStoredText(int n, std::string_view text) {
  const FieldInfo* field = FieldEntry(n, "PutFieldStoredText()");
  if (!field) return;
  WorkArea& wa = *CurrentWorkArea();
  if (wa.file.virt.isVirtual || !wa.file.recordBuffer) {
    SetError(ErrorCode::InvalidOperation,
             "Virtual table " + wa.alias + " [PutFieldStoredText(" + std::to_string(n) + ")]");
    return;
  }
  const size_t index = static_cast<size_t>(n - 1);
  const TypedMember& member = wa.typedLayout[index];
  if (!PutFieldBytes(member, text, wa.file.recordBuffer + member.rawOffset)) {
    SetError(ErrorCode::RangeCheck, "Value " + std::string(text) + " does not fit field " +
                                        field->name + " [PutFieldStoredText]");
    return;
  }
  FieldToTypedIn(wa, index);
}

int FieldCount() {
  LastError = 0;
  if (CheckInUse("FieldCount()")) return 0;
  return static_cast<int>(CurrentWorkArea()->file.fields.size());
}

}  // namespace vorel
