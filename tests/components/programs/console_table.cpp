// A console program over the table component, linked without Qt: it creates a table from field
// definitions, appends records, reads them back after reopening, and checks that no Qt library
// is loaded into it (it is linked with --no-as-needed, so every library named on its link line
// is loaded). Exits 0 when all of that holds.
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "components/uvrfds.h"
#include "runtime/units.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "console_table: %s\n", what.c_str());
  return 1;
}

bool QtLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "libQt"))
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

const std::vector<std::string> Titles = {"Casablanca", "Psycho", "Vertigo"};

}  // namespace

int main() {
  if (QtLoaded()) return Fail("a Qt library is loaded");
  vorel::EngineScope engine;
  vorel::RaiseOnError = true;
  try {
    {
      vorel::TVrDbf dbf;
      dbf.SetDbfFields({"title, C, 20, 0", "year, N, 4, 0"});
      dbf.SetDbfFileName("console.dbf");
      dbf.Open();
      for (size_t i = 0; i < Titles.size(); ++i) {
        dbf.Append();
        dbf.FieldByName("title").SetAsString(Titles[i]);
        dbf.FieldByName("year").SetAsInteger(static_cast<int>(1942 + i));
        dbf.Post();
      }
      dbf.Close();
    }
    vorel::TVrDbf dbf;
    dbf.SetDbfFileName("console.dbf");
    dbf.Open();
    std::vector<std::string> read;
    for (dbf.First(); !dbf.Eof(); dbf.Next()) {
      const int year = dbf.FieldByName("year").AsInteger();
      read.push_back(dbf.FieldByName("title").AsString() + " " + std::to_string(year));
    }
    if (read != std::vector<std::string>{"Casablanca 1942", "Psycho 1943", "Vertigo 1944"})
      return Fail("the records read back differ");
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return 0;
}
