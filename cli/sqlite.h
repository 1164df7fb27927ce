#pragma once
// Tables as SQLite sees them: a CREATE TABLE statement from the fields, and the records written
// into an SQLite database. Names from the table are quoted as identifiers; values are bound
// parameters, never SQL text.
#include <string>
#include <string_view>

#include "cli/columns.h"

namespace vorel::cli {

// An SQL identifier: the name in double quotes, quotes inside doubled.
std::string SqlIdentifier(std::string_view name);

// CREATE TABLE "name" (...) for the columns (and a _deleted column when asked).
std::string CreateTableStatement(const std::vector<SelectedColumn>& columns,
                                 const std::string& name, bool deletedColumn);

// vorel info --sql: the statement for every field, the table named after the file.
int PrintCreateTable(const TableOptions& options);

// vorel export --sqlite: the selected records into table `name` (default: the file's base name)
// of the database, created when missing, in one transaction; an SQL index for each tag whose key
// is a field or UPPER(field), the other tags named on standard error.
int ExportToSqlite(const TableOptions& options, const Selection& selection,
                   const std::string& database, const std::string& name);

// vorel import --sqlite: a new table FILE from an SQLite table, all rows checked before it is
// created.
int ImportFromSqlite(const TableOptions& options, const std::string& database,
                     const std::string& tableName);

}  // namespace vorel::cli
