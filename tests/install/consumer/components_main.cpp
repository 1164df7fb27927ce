// Opens a table component on a missing table (which it creates from its field lines), appends a
// record through the dataset and counts it, using only the installed library.
#include <cstdio>
#include <string>
#include <vector>

#include "components/uvrfds.h"
#include "runtime/units.h"

int main() {
  vorel::EngineScope engine;
  vorel::SetRaiseOnError(true);
  try {
    vorel::TVrDbf dbf;
    dbf.SetName("Table1");
    dbf.SetDbfFields(std::vector<std::string>{"title, C, 20, 0", "year, N, 4, 0"});
    dbf.SetDbfFileName("components.dbf");
    dbf.Open();
    dbf.Append();
    dbf.FieldByName("TITLE").SetAsString("Metropolis");
    dbf.FieldByName("YEAR").SetAsInteger(1927);
    dbf.Post();
    const int count = dbf.RecordCount();
    dbf.Close();
    if (count != 1) {
      std::fprintf(stderr, "components consumer: %d records\n", count);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "components consumer: %s\n", e.what());
    return 1;
  }
  std::puts("components consumer ok");
  return 0;
}
