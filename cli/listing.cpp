// Record rows and structure listings.
#include "cli/listing.h"

namespace vorel::cli {
namespace {

size_t ShownWidth(const FieldInfo& field) {
  if (field.length == 0) return 0;  // an expression of unknown width
  switch (field.type) {
    case 'D':
      return 10;
    case 'L':
      return 1;
    case 'M':
      return 10;
    default:
      return field.length;
  }
}

std::vector<Column> RecordColumns(const std::vector<SelectedColumn>& selected, bool deletedColumn) {
  std::vector<Column> columns{{"#", std::to_string(RecCount()).size(), true}};
  if (deletedColumn) columns.push_back({"DEL", 0, false});
  for (const SelectedColumn& column : selected)
    columns.push_back({column.name, ShownWidth(column.shape),
                       column.shape.type == 'N' || column.shape.type == 'F'});
  return columns;
}

}  // namespace

RecordRows::RecordRows(const TableView& table, std::vector<SelectedColumn> columns,
                       bool deletedColumn, Output& out)
    : table_(table),
      columns_(std::move(columns)),
      deletedColumn_(deletedColumn),
      rows_(out, RecordColumns(columns_, deletedColumn), out.IsTerminal()) {}

void RecordRows::Add() {
  values_.clear();
  values_.push_back(std::to_string(RecNo()));
  if (deletedColumn_) values_.push_back(table_.Deleted() ? "*" : "");
  for (const SelectedColumn& column : columns_)
    values_.push_back(ShownText(ColumnValue(table_, column)));
  rows_.Row(values_);
}

void WriteStructure(const TableView& table, Output& out) {
  RowWriter rows(out,
                 {{"#", 3, true},
                  {"Name", 10, false},
                  {"Type", 0, false},
                  {"Length", 0, true},
                  {"Decimals", 0, true},
                  {"Offset", 0, true}},
                 true);
  int n = 0;
  for (const FieldInfo& field : table.Fields())
    rows.Row({std::to_string(++n), DecodeText(field.name), std::string(1, field.type),
              std::to_string(field.length), std::to_string(field.decimals),
              std::to_string(field.offset)});
}

}  // namespace vorel::cli
