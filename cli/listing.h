#pragma once
// The two listings that list, info and the shell share: records under their field names, and a
// table's structure.
#include <vector>

#include "cli/columns.h"
#include "cli/output.h"

namespace vorel::cli {

// Rows of records: record number, the deletion mark when asked for, the columns' values. Aligned
// when the output is a terminal, tab-separated otherwise; the titles are written at once.
class RecordRows {
 public:
  RecordRows(const TableView& table, std::vector<SelectedColumn> columns, bool deletedColumn,
             Output& out);
  // The current record of the table.
  void Add();

 private:
  const TableView& table_;
  std::vector<SelectedColumn> columns_;
  bool deletedColumn_;
  RowWriter rows_;
  std::vector<std::string> values_;
};

// The fields of a table: number, name, type, length, decimals and offset, aligned.
void WriteStructure(const TableView& table, Output& out);

}  // namespace vorel::cli
