// The SQLite peer: rows copied from the DBF table through the engine, an expression index on
// UPPER(title), and an ordered walk that reads each row's columns, as the engine's walk does.
#include "bench/index_peer_sqlite.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "bench/movie_table.h"
#include "tables/dbf4.h"

namespace vorel::bench {

namespace {

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : "sqlite3_exec failed";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void CopyRows(sqlite3* db, const std::string& dbfPath) {
  Execute(db, "CREATE TABLE movies(title TEXT, year INTEGER, premiere TEXT)");
  Execute(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?, ?, ?)", -1, &insert, nullptr);
  Use(dbfPath + " EXCLUSIVE");
  for (GoTop(); !dEOF(); SKIP(1)) {
    const int32_t r = RecNo();
    const std::string title = Trimmed(FieldText(1, r)), premiere = FieldText(3, r);
    sqlite3_bind_text(insert, 1, title.c_str(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, std::stoi(FieldText(2, r)));
    sqlite3_bind_text(insert, 3, premiere.c_str(), static_cast<int>(premiere.size()),
                      SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  CloseArea();
  sqlite3_finalize(insert);
  Execute(db, "COMMIT");
  Execute(db, "CREATE INDEX movies_title ON movies(UPPER(title))");
}

}  // namespace

std::string EnsureSqliteMovies(const std::string& dbfPath) {
  const std::string path = BenchDir() + "movies1m.sqlite";
  if (std::filesystem::exists(path)) return path;
  const std::string building = path + ".building";
  std::filesystem::remove(building);
  sqlite3* db = nullptr;
  sqlite3_open(building.c_str(), &db);
  try {
    CopyRows(db, dbfPath);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  std::filesystem::rename(building, path);
  return path;
}

long SqliteOrderedWalk(const std::string& databasePath) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(db, "SELECT title, year, premiere FROM movies ORDER BY UPPER(title)", -1,
                     &walk, nullptr);
  long rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    bytes += static_cast<size_t>(sqlite3_column_bytes(walk, 0)) +
             static_cast<size_t>(sqlite3_column_int(walk, 1) > 0) +
             static_cast<size_t>(sqlite3_column_bytes(walk, 2));
    ++rows;
  }
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return bytes > 0 ? rows : 0;
}

}  // namespace vorel::bench
