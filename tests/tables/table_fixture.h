#pragma once
// Shared pieces of the table-layer tests: a fresh directory and engine per test, errors left in
// LastError instead of ending the process, and small byte-level builders for DBF files.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HandleErrorsAtOnce = false;
    AnsiData = true;  // most tests compare bytes; OEM translation is tested on its own
  }
  void TearDown() override {
    CloseAll();
    HandleErrorsAtOnce = false;
  }

  TempDir dir_;
  EngineScope engine_;
};

struct FieldSpec {
  std::string name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

// Creates a table through CreateDbf; EXPECTs success.
void CreateTable(const std::string& name, const std::vector<FieldSpec>& fields);
// The demo's shape: TITLE C 20, YEAR N 4, PREMIERE D 8.
void CreateMovieTable(const std::string& name = "movie.dbf");
// Appends records through the engine (exclusive or under ALock) given raw field texts.
void AppendRaw(const std::string& name, const std::vector<std::vector<std::string>>& records);

// Byte-level builder of a dBASE III/IV or dBASE 7 file.
struct DbfBytes {
  uint8_t version = 0x03;
  bool dbase7 = false;
  std::vector<FieldSpec> fields;
  std::vector<std::string> records;  // raw records, deletion flag included
  int32_t countOverride = -1;        // header record count when >= 0
  bool terminator = true;
  bool eofMarker = true;

  uint16_t RecordLength() const;
  std::string Build() const;
};

// A dBASE II file: 8-byte prolog, 32 slots of 16 bytes, 521-byte header.
std::string BuildDbase2(const std::vector<FieldSpec>& fields,
                        const std::vector<std::string>& records);

// One raw record from field texts padded to the field lengths.
std::string RawRecord(const std::vector<FieldSpec>& fields, const std::vector<std::string>& values,
                      bool deleted = false);

// Runs body in a forked program with its own engine that opens its own files (fork before this
// program opens any, or the child shares its descriptors and locks); exits 0 when body answered
// true and left no error. Returns the child's process id.
int SpawnProgram(const std::function<bool()>& body);

// Reads a file found by its name ignoring case.
std::string ReadResolved(const std::string& name);

// Reads the C string member of the typed record of field n.
std::string TypedText(int n);
int32_t TypedInt(int n);
void SetTypedText(int n, const std::string& text);
void SetTypedInt(int n, int32_t value);

}  // namespace vorel::test
