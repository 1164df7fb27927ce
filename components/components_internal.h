#pragma once
// Helpers shared by the dataset components: the values kept in record buffers (through the
// byte-coding helpers) and small engine queries.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/byte_coding.h"

namespace vorel {
class TDTField;
struct WorkArea;
}  // namespace vorel

namespace vorel::ds {

inline int32_t GetInt32(const char* p) {
  return GetInt32LE(p);
}
inline void PutInt32(char* p, int32_t value) {
  PutInt32LE(p, value);
}
inline int64_t GetInt64(const char* p) {
  return static_cast<int64_t>(GetLE64(p));
}
inline void PutInt64(char* p, int64_t value) {
  PutLE64(p, static_cast<uint64_t>(value));
}
inline double GetDouble(const char* p) {
  return GetDoubleLE(p);
}
inline void PutDouble(char* p, double value) {
  PutDoubleLE(p, value);
}

// ---- Values kept in the stored text (numbers with decimals, wide integers, dates) ----------
// The typed record holds them only as a 6-byte real, a 32-bit integer and a date text whose
// century follows CenturyOn; these read and write the stored text of the current record of a
// work area instead.

// Whether a field's value lives in the stored text rather than the typed record.
bool ReadsStoredText(const TDTField& field);
// The data-area value of field from its stored text.
void ReadStoredValue(const TDTField& field, std::string_view text, char* target);
// Writes a changed data-area value of field n of wa as stored text; an unchanged one is left, so
// its bytes stay. False after the engine refused the value.
bool WriteStoredValue(WorkArea& wa, const TDTField& field, int n, const char* source);

// Caption of the dataset layer's message boxes.
inline constexpr std::string_view WarningCaption = "Warning";

}  // namespace vorel::ds
