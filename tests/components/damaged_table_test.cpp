// Damaged table files through the table component: whatever bytes a file holds, opening,
// browsing, editing and searching end in a result or in the engine's error, never in a crash or
// another kind of exception. Run it under the sanitizer build to catch out-of-bounds access.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tests/components/component_fixture.h"
#include "vcl/core/exception.h"

namespace vorel::test {
namespace {

class DamagedTableTest : public ComponentTest {};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Everything a form does with a table, field by field.
void BrowseEditAndSearch(TVrDbf& dbf) {
  dbf.Open();
  for (int k = 0; k < 5 && !dbf.Eof(); ++k) {
    for (vcl::TField* field : dbf.Fields()) (void)field->DisplayText();
    dbf.Next();
  }
  dbf.Last();
  dbf.Prior();
  dbf.Edit();
  for (vcl::TField* field : dbf.Fields()) field->SetAsString(field->AsString());
  dbf.Post();
  (void)dbf.Locate("title", vcl::Variant(std::string("Brazil")), {});
  dbf.Close();
}

TEST_F(DamagedTableTest, RandomDamageEndsInTheEnginesErrorNeverACrash) {
  CreateMovies({{"Alien", 1979, "05/25/1979"},
                {"Brazil", 1985, "02/20/1985"},
                {"Cube", 1997, "09/09/1997"}});
  const std::string original = ReadFileBytes("movie.DBF");
  constexpr size_t Prolog = 32;  // counts and lengths; beyond it descriptors and records
  std::mt19937 random(20240607);
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = original;
    const size_t from = round % 2 == 0 ? 0 : Prolog;
    for (unsigned edits = 1 + random() % 4; edits > 0; --edits)
      bytes[from + random() % (bytes.size() - from)] = static_cast<char>(random());
    WriteBytes("movie.DBF", bytes);
    auto dbf = MovieDbf();
    dbf->SetCreateIfNotFound(false);
    try {
      BrowseEditAndSearch(*dbf);
      ++opened;
    } catch (const vcl::Exception&) {
      // the engine's or the framework's report of the damage
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
    }
    LastError = 0;
  }
  EXPECT_GT(opened, 0);  // some damage leaves a table that can still be used
}

}  // namespace
}  // namespace vorel::test
