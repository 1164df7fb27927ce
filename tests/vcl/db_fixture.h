#pragma once
// Shared pieces of the dataset framework tests: a table of people, a dataset over it, a data
// link that records what it hears, and an event log for the dataset's notifications.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/memory_dataset.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {

// Records every notification a control's link receives.
class RecordingLink : public vcl::TDataLink {
 public:
  std::vector<std::string> log;
  // What the control writes into the fields when asked to update the data.
  std::function<void()> pendingEdit;
  // Values of a field in each row of the link's window, read the way a grid paints its rows.
  std::vector<std::string> RowTexts(const std::string& fieldName);

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { log.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    log.push_back("scrolled " + std::to_string(distance));
  }
  void EditingChanged() override { log.push_back(Editing() ? "editing" : "not editing"); }
  void LayoutChanged() override { log.push_back("layout"); }
  void RecordChanged(vcl::TField* field) override {
    log.push_back(field ? "record " + field->FieldName() : "record");
  }
  void UpdateData() override {
    log.push_back("update data");
    if (pendingEdit) pendingEdit();
  }
};

// Names each dataset event as it fires.
void LogDataSetEvents(vcl::TDataSet& dataSet, std::vector<std::string>& log);

class DataSetTest : public ::testing::Test {
 protected:
  DataSetTest();
  // A table of count people: name "P01".."Pnn", age 20 + n.
  void FillPeople(int count);
  void OpenWithLink(int bufferCount);
  std::string Names();  // names of the whole table, in order

  TempDir dir;
  MemTable table{{{"name", vcl::ftString, 10}, {"age", vcl::ftInteger}}};
  std::unique_ptr<TMemDataSet> data = std::make_unique<TMemDataSet>(nullptr, &table);
  std::unique_ptr<vcl::TDataSource> source = std::make_unique<vcl::TDataSource>();
  RecordingLink link;
};

}  // namespace vorel::test
