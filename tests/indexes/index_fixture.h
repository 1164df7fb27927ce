#pragma once
// Index tests: a fresh directory and engine per test, a movie-shaped table, and helpers that
// build indexes, walk the controlling order and read an index file's tags from its bytes.
#include <string>
#include <utility>
#include <vector>

#include "indexes/vrndx.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {

class IndexTest : public TableTest {
 protected:
  // Creates the table with fields (name, type, length, decimals) and the given raw records.
  void MakeTable(const std::string& name, const std::vector<FieldSpec>& fields,
                 const std::vector<std::vector<std::string>>& records);
};

// Record numbers of the open table in the current order (GoTop, then SKIP to EOF).
std::vector<int32_t> WalkOrder();
// The same walk backwards (GoBottom, then SKIP(-1) to BOF).
std::vector<int32_t> WalkOrderBackwards();
// Every tag's (key, record) pairs in tree order as Perl's XBase::Index reads them, as
// "TAG:hexkey:record" lines; the tag names first, as "TAGS:" + names.
std::vector<std::string> PerlTagListing(const std::string& dbf, const std::string& mdx);
// The same lines from the checker's walk of the file.
std::vector<std::string> CheckerTagListing(const IndexCheck& check);
std::string Hex(const std::string& bytes);
// The existing file whose name matches path's ignoring case (path itself when none does).
std::string ResolvedName(const std::string& path);
// Puts raw field texts into the current record (deletion flag kept) and converts it to the typed
// record, so that the next Append or Replace writes them.
void SetRecordTexts(const std::vector<std::string>& values);

}  // namespace vorel::test
