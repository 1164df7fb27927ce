#pragma once
// The table API's tests: a fresh directory and engine per test, and a small movie table.
#include <gtest/gtest.h>
#include <vorel/vorel.h>

#include <chrono>
#include <string>

#include "runtime/units.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {

class ApiTest : public ::testing::Test {
 protected:
  TempDir dir_;
  EngineScope engine_;
};

inline std::chrono::year_month_day Date(int y, unsigned m, unsigned d) {
  return std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(m),
                                     std::chrono::day(d)};
}

// TITLE C 20, YEAR N 4, RATING N 5.2, PREMIERE D, COLOUR L, NOTES M.
inline const std::vector<FieldDef>& MovieFields() {
  static const std::vector<FieldDef> fields = {{"TITLE", 'C', 20},    {"YEAR", 'N', 4},
                                               {"RATING", 'N', 5, 2}, {"PREMIERE", 'D'},
                                               {"COLOUR", 'L'},       {"NOTES", 'M'}};
  return fields;
}

// Creates movie.dbf with three films; the table stays open.
inline Table MovieTable(const OpenOptions& options = {}) {
  Result<Table> created = Table::create("movie.dbf", MovieFields(), options);
  EXPECT_TRUE(created.ok()) << created.error().message;
  Table table = std::move(created).value();
  EXPECT_TRUE(table
                  .append({{"TITLE", "Metropolis"},
                           {"YEAR", 1927},
                           {"RATING", 8.3},
                           {"PREMIERE", Date(1927, 1, 10)},
                           {"COLOUR", false}})
                  .ok());
  EXPECT_TRUE(table
                  .append({{"TITLE", "Alien"},
                           {"YEAR", 1979},
                           {"RATING", 8.5},
                           {"PREMIERE", Date(1979, 5, 25)},
                           {"COLOUR", true},
                           {"NOTES", "Nostromo"}})
                  .ok());
  EXPECT_TRUE(table.append({{"TITLE", "Aliens"}, {"YEAR", 1986}, {"COLOUR", true}}).ok());
  return table;
}

}  // namespace vorel::test
