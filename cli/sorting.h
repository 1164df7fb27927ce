#pragma once
// The temporary sort behind --sort: the records navigation visits, ordered by an expression's
// value in memory; no index is made or changed.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/progress.h"

namespace vorel::cli {

// The record numbers that navigation visits from the top of the current work area (its filter,
// deleted-record switch and order), ordered by the value of expression (UTF-8). Equal values keep
// the order they were visited in, descending too. Progress is told of each record visited.
std::vector<int32_t> SortedRecords(const std::string& expression, bool descending,
                                   Progress& progress);

}  // namespace vorel::cli
