#pragma once
// Shared pieces of the dataset-component tests: a fresh directory and engine per test, engine
// errors raised as exceptions, message boxes recorded instead of shown, the demo's table
// component, and a byte-level reader of DBF records that does not go through the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/uvrfds.h"
#include "platform/ui.h"
#include "runtime/units.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "vcl/db/datasource.h"

namespace vorel::test {

// The demo's field definition lines.
extern const std::vector<std::string> MovieFields;

// One record of a DBF file as stored: deletion flag, then the fields' bytes.
struct StoredRecord {
  char flag = ' ';
  std::vector<std::string> fields;  // raw texts, blanks kept
};

// Reads a DBF file's header and records byte by byte.
struct StoredTable {
  uint32_t count = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  struct Field {
    std::string name;
    char type;
    uint16_t length;
    uint8_t decimals;
  };
  std::vector<Field> fields;
  std::vector<StoredRecord> records;
};
StoredTable ReadStoredTable(const std::string& path);

// A data link with a window of rows, as a grid holds one.
class WindowLink : public vcl::TDataLink {
 public:
  explicit WindowLink(vcl::TDataSource& source, int rows) {
    SetDataSource(&source);
    SetBufferCount(rows);
  }
  int changes = 0;

 protected:
  void DataSetChanged() override { ++changes; }
};

// The range of an integer, 64-bit integer or float field (false for another kind), and setting
// it; 0 to 0 is none.
bool RangeOf(vcl::TField& field, double& min, double& max);
void SetRange(vcl::TField& field, double min, double max);
inline void ClearRange(vcl::TField& field) {
  SetRange(field, 0, 0);
}

class ComponentTest : public ::testing::Test {
 protected:
  ComponentTest();
  ~ComponentTest() override;

  // A TVrDbf named VrDbf1 over movie.DBF with the demo's fields, not yet open.
  std::unique_ptr<TVrDbf> MovieDbf(const std::string& file = "movie.DBF");
  // Creates movie.DBF with the given (title, year, premiere as MM/DD/YYYY) records.
  void CreateMovies(const std::vector<std::tuple<std::string, int, std::string>>& movies);
  // Texts of the message boxes shown so far, and forgets them.
  std::vector<std::string> TakeMessages();

  TempDir dir_;
  EngineScope engine_;
  std::vector<std::string> messages_;
  int terminateCalls_ = 0;

 private:
  platform::UiHooks savedUi_;
};

}  // namespace vorel::test
