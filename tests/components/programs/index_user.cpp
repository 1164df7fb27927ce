// A second program on a table with an IndexList: opens books.DBF (in the current directory)
// with CreateIndex ciAlways and prints "built" when it rebuilt the production index, "opened"
// when it opened the existing one, then the record a key search finds. Exits 0 unless an engine
// error occurred.
#include <cstdio>
#include <string>

#include "components/uvrfds.h"
#include "indexes/vrndx.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"

int main() {
  vorel::EngineScope engine;
  vorel::RaiseOnError = true;
  try {
    vorel::TVrDbf dbf;
    dbf.SetDbfFileName("books.DBF");
    dbf.SetCreateIndex(vorel::ciAlways);
    dbf.IndexList().Add("TITLE,F,F,UPPER(title)");
    dbf.IndexList().Add("");
    bool built = false;
    dbf.OnBeforeMakeIndex = [&](const std::string&, bool&) { built = true; };
    dbf.Open();
    std::printf("%s\n", built ? "built" : "opened");
    dbf.SelectDbf("order");
    vorel::Set_Order_To(1);
    const bool found = dbf.Find("VERTIGO");
    std::printf("%s %d\n", found ? "found" : "missing", dbf.RecNo());
    dbf.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "index_user: %s\n", e.what());
    return 1;
  }
  return 0;
}
