// Creates a table, writes two records, reads them back and reports an engine error as an
// exception, using nothing but the installed headers and libraries.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace {

// A character field of the typed record is a length byte followed by the characters.
void SetText(int field, const std::string& text) {
  auto* member = static_cast<unsigned char*>(vorel::FieldAddress(field));
  member[0] = static_cast<unsigned char>(text.size());
  std::memcpy(member + 1, text.data(), text.size());
}

std::string Text(int field) {
  const auto* member = static_cast<const unsigned char*>(vorel::FieldAddress(field));
  return std::string(reinterpret_cast<const char*>(member + 1), member[0]);
}

int Fail(const char* what) {
  std::fprintf(stderr, "consumer: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  vorel::EngineScope engine;
  vorel::SetRaiseOnError(true);
  try {
    vorel::DbfFile work;
    const vorel::FieldInfo fields[] = {{"NAME", 'C', 12, 0, 0}, {"QTY", 'N', 5, 0, 0}};
    vorel::CreateDbf(work, "consumer.dbf", fields);
    vorel::Use("consumer.dbf EXCLUSIVE");
    for (const char* name : {"first", "second"}) {
      vorel::ClearRecord();
      SetText(1, name);
      const int32_t quantity = 7;  // the typed record packs its members: no alignment
      std::memcpy(vorel::FieldAddress(2), &quantity, sizeof quantity);
      vorel::Append();
    }
    vorel::CloseArea();

    vorel::Use("consumer.dbf");
    if (vorel::RecCount() != 2) return Fail("record count");
    vorel::GO(2);
    if (Text(1).rfind("second", 0) != 0) return Fail("second record");
    vorel::CloseArea();
  } catch (const vorel::EVorelError& e) {
    std::fprintf(stderr, "unexpected engine error: %s\n", e.Message().c_str());
    return 1;
  }
  try {
    vorel::Use("missing.dbf");
    return Fail("opening a missing table did not raise");
  } catch (const vorel::EVorelError&) {
    if (vorel::LastError != 2) return Fail("missing table: code");
  }
  std::puts("consumer ok");
  return 0;
}
