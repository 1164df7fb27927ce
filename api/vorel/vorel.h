#pragma once
// The C++ table API of the Vorel engine: explicit table handles, records as values, errors as
// values. It sits on the engine's command set and work areas and never exits the process or
// throws; programs written in dBASE's vocabulary use the command set (tables/dbf4.h) instead.
//
//   auto table = vorel::Table::open("movie.dbf");
//   if (!table) std::cerr << table.error().message;
//   for (const vorel::Record& r : table->scan("YEAR > 1970").orderBy("TITLE"))
//     std::cout << r.get<std::string>("TITLE").value_or("") << "\n";
#include <vorel/record.h>
#include <vorel/result.h>
#include <vorel/table.h>
#include <vorel/value.h>
