// Field-information commands of a work area.
#include "runtime/error_codes.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// The field entry for n, or nullptr after reporting 220. command is the name with its
// parentheses, "FieldType()".
const FieldInfo* FieldEntryIn(const WorkArea& wa, int n, std::string_view command) {
  // Starts from 0, so that after a good lookup LastError reads 0 and after a bad one it holds the
  // reported code; PutFieldStoredTextIn returns it on that basis.
  LastError = 0;
  const FieldInfo* field = FieldEntry(wa, n);
  if (!field) {
    // Drops the "()" so the number can go between the parentheses: "FieldType()" with n = 12
    // reports "[FieldType(12)]". A command passed without its parentheses would lose two letters
    // of its name.
    command.remove_suffix(2);
    SetError(ErrorCode::InvalidParameter,
             "Invalid field number. [" + std::string(command) + "(" + std::to_string(n) + ")]");
  }
  return field;
}

}  // namespace

char FieldTypeIn(const WorkArea& wa, int n) {
  const FieldInfo* field = FieldEntryIn(wa, n, "FieldType()");
  return field ? field->type : ' ';
}

char FieldType(int n) {
  const WorkArea* wa = CommandArea("FieldType()");
  return wa ? FieldTypeIn(*wa, n) : ' ';
}

uint16_t FieldLenIn(const WorkArea& wa, int n) {
  const FieldInfo* field = FieldEntryIn(wa, n, "FieldLen()");
  if (!field) return 0;
  if (field->type == 'D') return CenturyOn ? 10 : 8;
  return field->length;
}

uint16_t FieldLen(int n) {
  const WorkArea* wa = CommandArea("FieldLen()");
  return wa ? FieldLenIn(*wa, n) : 0;
}

uint8_t FieldDecIn(const WorkArea& wa, int n) {
  const FieldInfo* field = FieldEntryIn(wa, n, "FieldDec()");
  return field ? field->decimals : 0;
}

uint8_t FieldDec(int n) {
  const WorkArea* wa = CommandArea("FieldDec()");
  return wa ? FieldDecIn(*wa, n) : 0;
}

// Field 0 stands for the whole typed record, and that answer comes before the virtual-table test.
// For a field of a virtual table the result is nullptr with LastError still 0.
void* FieldAddressIn(WorkArea& wa, int n) {
  LastError = 0;
  if (n == 0) return wa.typedRecord;
  if (n < 0 || n > static_cast<int>(wa.file.fields.size())) {
    // Called for its error report alone; the pointer it returns is not used.
    FieldEntryIn(wa, n, "FieldAddress()");
    return nullptr;
  }
  if (wa.file.virt.isVirtual) return nullptr;
  // Field numbers count from 1, the layout from 0.
  return wa.typedRecord + wa.typedLayout[n - 1].typedOffset;
}

void* FieldAddress(int n) {
  WorkArea* wa = CommandArea("FieldAddress()");
  return wa ? FieldAddressIn(*wa, n) : nullptr;
}

std::string FieldIn(const WorkArea& wa, int n) {
  const FieldInfo* field = FieldEntryIn(wa, n, "Field()");
  return field ? field->name : std::string();
}

std::string Field(int n) {
  const WorkArea* wa = CommandArea("Field()");
  return wa ? FieldIn(*wa, n) : std::string();
}

int FieldNoIn(const WorkArea& wa, std::string_view name) {
  LastError = 0;
  const std::string wanted = TrimEnd(name.substr(0, MaxFieldNameLength));
  const auto& fields = wa.file.fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (SameFieldName(fields[i].name, wanted)) return static_cast<int>(i + 1);
  return 0;
}

int FieldNo(std::string_view name) {
  const WorkArea* wa = CommandArea("FieldNo()");
  return wa ? FieldNoIn(*wa, name) : 0;
}

std::string FieldStoredTextIn(const WorkArea& wa, int n) {
  const FieldInfo* field = FieldEntryIn(wa, n, "FieldStoredText()");
  if (!field) return {};
  if (wa.file.virt.isVirtual || !wa.file.recordBuffer) return {};
  const size_t index = static_cast<size_t>(n - 1);
  const TypedMember& member = wa.typedLayout[index];
  // While the typed member and the record buffer agree, the raw bytes are returned exactly as
  // stored. Once they differ, the typed member wins and its value is formatted afresh.
  if (TypedMatchesRaw(wa, index))
    return std::string(wa.file.recordBuffer + member.rawOffset, member.length);
  return MemberText(member, wa.typedRecord + member.typedOffset);
}

std::string FieldStoredText(int n) {
  const WorkArea* wa = CommandArea("FieldStoredText()");
  return wa ? FieldStoredTextIn(*wa, n) : std::string();
}

uint16_t PutFieldStoredTextIn(WorkArea& wa, int n, std::string_view text) {
  const FieldInfo* field = FieldEntryIn(wa, n, "PutFieldStoredText()");
  if (!field) return LastError;
  if (wa.file.virt.isVirtual || !wa.file.recordBuffer) {
    SetError(ErrorCode::InvalidOperation,
             "Virtual table " + wa.alias + " [PutFieldStoredText(" + std::to_string(n) + ")]");
    return LastError;
  }
  const size_t index = static_cast<size_t>(n - 1);
  const TypedMember& member = wa.typedLayout[index];
  if (!PutFieldBytes(member, text, wa.file.recordBuffer + member.rawOffset)) {
    SetError(ErrorCode::RangeCheck, "Value " + std::string(text) + " does not fit field " +
                                        field->name + " [PutFieldStoredText]");
    return LastError;
  }
  // Brings the typed member in line with the bytes just written. Without this FieldStoredTextIn
  // would see the two differ and return text made from the old typed value.
  FieldToTypedIn(wa, index);
  return 0;
}

void PutFieldStoredText(int n, std::string_view text) {
  if (WorkArea* wa = CommandArea("PutFieldStoredText()")) PutFieldStoredTextIn(*wa, n, text);
}

int FieldCount() {
  const WorkArea* wa = CommandArea("FieldCount()");
  return wa ? static_cast<int>(wa->file.fields.size()) : 0;
}

}  // namespace vorel
