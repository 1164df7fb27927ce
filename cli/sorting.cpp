// Sorting records by an expression: each visited record's key is evaluated once and kept with
// its record number; a stable sort of those pairs gives the order.
#include "cli/sorting.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cli/columns.h"
#include "tables/dbf4.h"

namespace vorel::cli {
namespace {

// The key of a value Evaluate left: the bytes of a text, or the number behind a number, a date
// (its day number) or a logical (0 or 1).
std::string TextKey(const void* result) {
  return result == nullptr ? std::string() : std::string(static_cast<const char*>(result));
}

double NumberKey(const void* result, char type) {
  if (result == nullptr) return 0;
  if (type == 'L') {
    int32_t logical = 0;
    std::memcpy(&logical, result, sizeof logical);
    return logical != 0 ? 1 : 0;
  }
  double number = 0;
  std::memcpy(&number, result, sizeof number);
  return number;
}

template <typename Key, typename MakeKey>
std::vector<int32_t> SortBy(MakeKey makeKey, bool descending, Progress& progress) {
  std::vector<std::pair<Key, int32_t>> keyed;
  for (GoTop(); !dEOF(); SKIP(1)) {
    keyed.emplace_back(makeKey(), RecNo());
    progress.Update(static_cast<int64_t>(keyed.size()));
  }
  const auto less = [descending](const auto& a, const auto& b) {
    return descending ? b.first < a.first : a.first < b.first;
  };
  std::stable_sort(keyed.begin(), keyed.end(), less);
  std::vector<int32_t> records;
  records.reserve(keyed.size());
  for (const auto& entry : keyed) records.push_back(entry.second);
  return records;
}

}  // namespace

std::vector<int32_t> SortedRecords(const std::string& expression, bool descending,
                                   Progress& progress) {
  const Expression key(expression, "--sort");
  const char type = key.Type();
  if (type == 'M') throw ToolError("--sort: \"" + expression + "\" is a memo, which does not sort");
  if (type == 'C')
    return SortBy<std::string>([&key] { return TextKey(key.Evaluate()); }, descending, progress);
  return SortBy<double>([&key, type] { return NumberKey(key.Evaluate(), type); }, descending,
                        progress);
}

}  // namespace vorel::cli
