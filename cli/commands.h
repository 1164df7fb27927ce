#pragma once
// The tool's commands that rewrite a table's files, for the dot prompt to run as well: each
// opens the table itself (exclusively where it writes) in work area 1, after closing the others.
#include <string>

#include "cli/plugins.h"
#include "cli/tool.h"

namespace vorel::cli {

struct CopyOptions {
  TableOptions source;
  std::string destination;
  std::string fields;
  std::string forExpression;
  int version = 0;
};

struct IndexOptions {
  TableOptions table;
  IndexTag tag;
};

// vorel copy: a new table of the chosen fields and records.
int RunCopy(const CopyOptions& copy);
// vorel append: the source's records appended to the destination.
int RunAppend(const CopyOptions& append);
// vorel pack and zap (zap asks on a terminal unless yes).
int RunPack(const TableOptions& options);
int RunZap(const TableOptions& options, bool yes);
// vorel index: a tag added to (or replaced in) the production index.
int RunIndex(const IndexOptions& options);

}  // namespace vorel::cli
