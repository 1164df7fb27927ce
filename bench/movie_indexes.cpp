#include "bench/movie_indexes.h"

#include "bench/movie_table.h"
#include "tables/dbf4.h"

namespace vorel::bench {

const std::vector<TagDefinition>& ThreeTags() {
  static const std::vector<TagDefinition> tags = {{"TITLE", "UPPER(TITLE)", "", false, false},
                                                  {"YEAR", "YEAR", "", false, false},
                                                  {"PREMIERE", "PREMIERE", "", false, false}};
  return tags;
}

void OpenNewIndexedTable(const std::string& path, const std::vector<TagDefinition>& tags,
                         bool exclusive) {
  CreateMovieTable(path);
  Use(path + " EXCLUSIVE");
  MakeIndex(tags, "");
  CloseArea();
  Use(path + (exclusive ? " EXCLUSIVE" : ""));
  SetIndexTo("");
}

}  // namespace vorel::bench
