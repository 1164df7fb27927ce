// TVrDataSet: the Vri hooks as engine commands on the dataset's work area.
//
// The engine always stands on a real record (or on the blank record of an empty table); the
// before-first and after-last flags tell where the framework believes the cursor is.
#include <algorithm>
#include <cstring>

#include "components/components_internal.h"
#include "components/ucommon.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "vcl/core/datetime.h"

namespace vorel {

namespace {

LocateValue ToLocateValue(const vcl::Variant& value) {
  switch (value.Type()) {
    case vcl::VarType::Boolean:
      return LocateValue(value.AsBoolean());
    case vcl::VarType::Integer:
      return LocateValue(static_cast<int64_t>(value.AsInteger()));
    case vcl::VarType::Float:
      return LocateValue(value.AsFloat());
    case vcl::VarType::Date:
      return LocateValue(vcl::DateToStr(value.AsDateTime()));
    default:
      return LocateValue(value.AsString());
  }
}

// The names of a ";" list, trimmed.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = std::min(names.find(';', start), names.size());
    list.push_back(TrimBoth(names.substr(start, end - start)));
    start = end + 1;
  }
  return list;
}

// A whole-field search compares the field's stored text, which keeps its trailing blanks; the
// framework's key is the value without them, so a text key is padded to the field's length.
void PadTextKeys(const WorkArea& wa, std::string_view keyFields, std::vector<LocateValue>& values) {
  const std::vector<std::string> names = SplitNames(keyFields);
  for (size_t i = 0; i < values.size() && i < names.size(); ++i) {
    if (values[i].kind() != LocateValue::Kind::Text) continue;
    const int field = FieldNoIn(wa, names[i]);
    if (field == 0 || FieldTypeIn(wa, field) != 'C') continue;
    std::string text = values[i].AsText();
    if (text.size() < FieldLenIn(wa, field)) text.resize(FieldLenIn(wa, field), ' ');
    values[i] = LocateValue(text);
  }
}

}  // namespace

std::string TVrDataSet::VriErrorText(int32_t code) {
  std::string text = LastErrorText();
  return text.empty() ? ErrorText(static_cast<uint16_t>(code)) : text;
}

bool TVrDataSet::VriIsEmpty() {
  return designing_ ? false : s_IsEmptyDbf();
}

int32_t TVrDataSet::VriSetToBegin() {
  if (IsLive()) {
    if (WorkArea* wa = DbfCommandArea("VriSetToBegin", "GoTopInScope")) GoTopInScopeIn(*wa);
    beforeFirst_ = true;
    afterLast_ = false;
  }
  return VriOk;
}

int32_t TVrDataSet::VriSetToEnd() {
  if (IsLive()) {
    if (WorkArea* wa = DbfCommandArea("VriSetToEnd", "GoBottomInScope")) GoBottomInScopeIn(*wa);
    afterLast_ = true;
    beforeFirst_ = false;
  }
  return VriOk;
}

int32_t TVrDataSet::VriOpen() {
  if (dbfFileName_.empty()) return VriNoFileName;
  if (OpenWorkArea(dbfFileName_)) return VriOk;
  return LastError != 0 ? LastError : VriOpenFailed;
}

void TVrDataSet::VriClose() {
  CloseWorkArea();
}

int32_t TVrDataSet::VriGetRecordCount() {
  if (!IsLive()) return 1;
  WorkArea* wa = DbfCommandArea("VriGetRecordCount", "RecCount");
  return wa ? RecCountIn(*wa) : 0;
}

int32_t TVrDataSet::VriForceReread() {
  if (WorkArea* wa = DbfCommandArea("VriForceReread", "SKIP()")) SKIPIn(*wa, 0);
  return VriOk;
}

int32_t TVrDataSet::VriAppendRecord(char* buffer) {
  buffer[0] = 0;
  if (const int32_t code = StorePendingMemos(buffer)) return code;
  if (!WriteEngineRecord(buffer, -1)) return LastError;  // a value that does not fit
  s_AppendWithLock();
  beforeFirst_ = false;
  afterLast_ = false;
  return VriOk;
}

int32_t TVrDataSet::VriInsertRecord(char* buffer) {
  // New records always go to the end of the table.
  return VriAppendRecord(buffer);
}

int32_t TVrDataSet::VriDeleteRecord() {
  s_DeleteWithLock();
  if (s_IsEmptyDbf()) Resync({});
  return VriOk;
}

int32_t TVrDataSet::VriInitRecord(char*) {
  if (WorkArea* wa = DbfCommandArea("VriInitRecord", "ClearRecord")) ClearRecordIn(*wa);
  return VriOk;
}

int32_t TVrDataSet::VriPostRecord(char* buffer, uint8_t) {
  if (beforeFirst_) return VriBof;
  if (afterLast_) return VriEof;
  if (const int32_t code = StorePendingMemos(buffer)) return code;
  if (!WriteEngineRecord(buffer, -1)) return LastError;  // a value that does not fit
  s_ReplaceWithLock();
  return VriOk;
}

uint16_t TVrDataSet::VriGetRecordSize() {
  return ComputeRecordSize();
}

uint8_t TVrDataSet::VriGetCursorKind() {
  return 2;
}

int32_t TVrDataSet::VriGetRecord(char* buffer, int32_t& recordNumber) {
  if (beforeFirst_) return VriBof;
  if (afterLast_) return VriEof;
  WorkArea* wa = DbfCommandArea("VriGetRecord", buffer ? "SKIP()" : "RecNo");
  if (!wa) return VriOk;
  if (buffer) {
    SKIPIn(*wa, 0);
    ReadEngineRecord(buffer);
  }
  recordNumber = RecNoIn(*wa);
  return VriOk;
}

int32_t TVrDataSet::VriGetNextRecord(char* buffer, int32_t& recordNumber) {
  if (afterLast_) return VriEof;
  WorkArea* wa = DbfCommandArea("VriGetNextRecord", beforeFirst_ ? "SKIP()" : "dEOF");
  if (!wa) return VriEof;
  if (beforeFirst_) {
    SKIPIn(*wa, 0);  // the engine already stands on the first record
    beforeFirst_ = false;
  } else if (!dEOFIn(*wa)) {
    SKIPIn(*wa, 1);
  }
  if (!dEOFIn(*wa)) {
    if (buffer) ReadEngineRecord(buffer);
    recordNumber = RecNoIn(*wa);
    return VriOk;
  }
  if (!dBOFIn(*wa)) SKIPIn(*wa, -1);  // back onto the last record
  afterLast_ = true;
  return VriEof;
}

int32_t TVrDataSet::VriGetPriorRecord(char* buffer, int32_t& recordNumber) {
  if (beforeFirst_) return VriBof;
  WorkArea* wa = DbfCommandArea("VriGetPriorRecord", afterLast_ ? "SKIP()" : "dBOF");
  if (!wa) return VriBof;
  if (afterLast_) {
    SKIPIn(*wa, 0);
    afterLast_ = false;
  } else if (!dBOFIn(*wa)) {
    SKIPIn(*wa, -1);
  }
  if (!dBOFIn(*wa)) {
    if (buffer) ReadEngineRecord(buffer);
    recordNumber = RecNoIn(*wa);
    return VriOk;
  }
  beforeFirst_ = true;  // the engine already stands on the first record
  return VriBof;
}

int32_t TVrDataSet::VriGetFieldData(vcl::TField* field, char* buffer, uint8_t& isNull,
                                    void* destination) {
  // A memo has no data to copy, but it is null while its record names no block.
  const bool answers = destination || field->IsBlob();
  isNull = answers ? (GetBufferField(field, buffer, destination) ? 0 : 1) : 0;
  return VriOk;
}

int32_t TVrDataSet::VriSetFieldData(vcl::TField* field, char* buffer, const void* source) {
  SetBufferField(field, buffer, source);
  return VriOk;
}

int32_t TVrDataSet::VriSetToRecNo(int32_t recordNumber) {
  return SafeGo(recordNumber);
}

bool TVrDataSet::VriLocateRecord(const std::string& keyFields, const vcl::Variant& keyValues,
                                 bool move, vcl::TLocateOptions options) {
  WorkArea* wa = DbfCommandArea("VriLocateRecord", "Locate/Count/Sum");
  if (!wa) return false;
  std::vector<LocateValue> values;
  if (keyValues.IsArray()) {
    for (const vcl::Variant& value : keyValues.Elements()) values.push_back(ToLocateValue(value));
  } else {
    values.push_back(ToLocateValue(keyValues));
  }
  const bool caseInsensitive = options.Contains(vcl::loCaseInsensitive);
  const bool exact = !options.Contains(vcl::loPartialKey);
  if (exact) PadTextKeys(*wa, keyFields, values);
  if (move) {
    const bool found = LocateIn(*wa, keyFields, values, caseInsensitive, true, exact);
    if (found) beforeFirst_ = afterLast_ = false;
    return found;
  }
  // A lookup: the found record goes into the temporary buffer for the caller to read, and the
  // engine returns to the record it started on, as a search that does not move.
  const int32_t start = RecNoIn(*wa);
  const bool found = LocateIn(*wa, keyFields, values, caseInsensitive, true, exact);
  if (found) {
    if (char* temp = TempBuffer()) ReadEngineRecord(temp);
    GoIfValidIn(*wa, start);
  }
  return found;
}

uint16_t TVrDataSet::VriGetBookmarkSize() {
  return 4;
}

int32_t TVrDataSet::VriGotoBookmark(const char* bookmark) {
  return SafeGo(ds::GetInt32(bookmark));
}

int32_t TVrDataSet::VriSetToBookmark(char* destination) {
  int32_t value = 1;
  if (IsLive()) {
    const WorkArea* wa = DbfCommandArea("VriSetToBookmark", "RecNo");
    value = wa ? RecNoIn(*wa) : 0;
  }
  ds::PutInt32(destination, value);
  return VriOk;
}

void TVrDataSet::VriCompareBookmarks(const char* a, const char* b, int& result) {
  const int32_t first = ds::GetInt32(a), second = ds::GetInt32(b);
  result = first < second ? -1 : first > second ? 1 : 0;
}

}  // namespace vorel
