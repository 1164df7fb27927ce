#pragma once
// movie.DBF as Debian's independent DBF modules see it: python3-dbfread reads what the demo
// wrote, python3-dbf writes tables for the demo to open.
#include <string>
#include <vector>

namespace vorel::test {

struct ForeignField {
  std::string name;
  std::string type;
  int length = 0;
  int decimals = 0;
};

// One record as Python prints it: the title stripped of trailing blanks, the year as an integer
// ("None" when blank), the premiere as YYYY-MM-DD ("" when blank).
struct ForeignRecord {
  std::string title, year, premiere;
};

struct ForeignTable {
  bool ok = false;
  std::string output;  // what Python printed, for failure messages
  std::vector<ForeignField> fields;
  std::vector<ForeignRecord> records;
};

// Reads a movie table with dbfread (decoding the text strictly as code page 437).
ForeignTable ReadWithDbfread(const std::string& path);

// The layout of movie.DBF in python3-dbf's words.
inline constexpr const char* MovieLayout = "title C(20); year N(4,0); premiere D";

// Writes a dBASE III table of title, year and premiere (YYYY-MM-DD) with python3-dbf. False when
// Python failed; output holds what it printed.
bool WriteWithPythonDbf(const std::string& path, const std::vector<ForeignRecord>& rows,
                        std::string& output, const std::string& layout = MovieLayout);

}  // namespace vorel::test
