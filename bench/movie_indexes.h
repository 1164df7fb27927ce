#pragma once
// The production indexes the movie benchmarks build: the three tags of the demo's index, and a new
// table with an index of given tags.
#include <string>
#include <vector>

#include "indexes/vrndx.h"

namespace vorel::bench {

// UPPER(TITLE), YEAR and PREMIERE.
const std::vector<TagDefinition>& ThreeTags();
// An empty movie table at path with a new production index of tags, opened with it (exclusively or
// shared).
void OpenNewIndexedTable(const std::string& path, const std::vector<TagDefinition>& tags,
                         bool exclusive);

}  // namespace vorel::bench
