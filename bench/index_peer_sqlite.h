#pragma once
// The SQLite peer of the index benchmark: the movie table's rows in an SQLite database with an
// index on UPPER(title), built once from the same generated records.
#include <string>

namespace vorel::bench {

// The database's path, built from the DBF table at dbfPath when it is missing.
std::string EnsureSqliteMovies(const std::string& dbfPath);
// Walks every row in index order (title, year and premiere of each read), answering the count.
long SqliteOrderedWalk(const std::string& databasePath);

}  // namespace vorel::bench
