// What the table component writes is read back by an independent DBF library, text in the
// table's code page included.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

class InteropTest : public ComponentTest {};

TEST_F(InteropTest, DbfreadReadsWhatTheComponentWrote) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}, {"Caf\xE9", 2001, "02/29/2000"}});
  auto dbf = MovieDbf();
  dbf->Open();
  dbf->Edit();
  dbf->FieldByName("year").SetAsInteger(1980);
  dbf->Post();
  dbf->Close();
  // OEM on disk: the ANSI e-acute (0xE9) is code page 437's 0x82.
  EXPECT_EQ(ReadStoredTable("movie.DBF").records[1].fields[0][3], '\x82');
  const std::string script =
      "import dbfread\n"
      "for r in dbfread.DBF('movie.DBF', encoding='cp437'):\n"
      "    print(r['TITLE'], r['YEAR'], r['PREMIERE'].isoformat())\n";
  const std::string output = RunCommand("/usr/bin/python3 -c \"" + script + "\" 2>&1");
  EXPECT_EQ(output, "Alien 1980 1979-05-25\nCaf\xC3\xA9 2001 2000-02-29\n");
}

TEST_F(InteropTest, AnAnsiTableKeepsItsBytes) {
  auto dbf = MovieDbf();
  dbf->SetTableLanguage(tlAnsi);
  dbf->Open();
  dbf->Append();
  dbf->FieldByName("title").SetAsString("Caf\xE9");
  dbf->Post();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Caf\xE9");
  dbf->Close();
  EXPECT_EQ(ReadStoredTable("movie.DBF").records[0].fields[0].substr(0, 4), "Caf\xE9");
}

}  // namespace
}  // namespace vorel::test
