/*
 * Puts a dataset, a source and a recording link into a known starting state and turns what they do
 * into strings a test can compare. A test fills the table first and then opens through the link,
 * which empties the link's log. Event handlers and row texts show the dataset's side, while Names
 * reads the table directly, so a test can tell a shown value from a stored one.
 */
#include "tests/vcl/db_fixture.h"

namespace vorel::test {

std::vector<std::string> RecordingLink::RowTexts(const std::string& fieldName) {
  std::vector<std::string> texts;
  // Field values follow the link's active row, so the loop moves it through the window and then
  // puts it back.
  int saved = ActiveRecord();
  for (int row = 0; row < RecordCount(); ++row) {
    SetActiveRecord(row);
    texts.push_back(DataSet()->FieldByName(fieldName).AsString());
  }
  SetActiveRecord(saved);
  return texts;
}

void LogDataSetEvents(vcl::TDataSet& d, std::vector<std::string>& log) {
  // Builds one handler per event. The name is copied into it, while the log is held by reference,
  // so all of them append to the caller's vector in firing order.
  auto note = [&log](const char* name) {
    return [&log, name](vcl::TDataSet&) { log.push_back(name); };
  };
  d.BeforeOpen = note("BeforeOpen");
  d.AfterOpen = note("AfterOpen");
  d.BeforeClose = note("BeforeClose");
  d.AfterClose = note("AfterClose");
  d.BeforeInsert = note("BeforeInsert");
  d.AfterInsert = note("AfterInsert");
  d.BeforeEdit = note("BeforeEdit");
  d.AfterEdit = note("AfterEdit");
  d.BeforePost = note("BeforePost");
  d.AfterPost = note("AfterPost");
  d.BeforeCancel = note("BeforeCancel");
  d.AfterCancel = note("AfterCancel");
  d.BeforeDelete = note("BeforeDelete");
  d.AfterDelete = note("AfterDelete");
  d.BeforeScroll = note("BeforeScroll");
  d.AfterScroll = note("AfterScroll");
  d.OnNewRecord = note("OnNewRecord");
}

DataSetTest::DataSetTest() {
  data->SetName("People");
  source->SetDataSet(data.get());
}

void DataSetTest::FillPeople(int count) {
  for (int i = 1; i <= count; ++i) {
    // Pads to two digits: 9 gives "P09" and 10 gives "P10".
    std::string name = (i < 10 ? "P0" : "P") + std::to_string(i);
    table.AddRow({name, 20 + i});
  }
}

void DataSetTest::OpenWithLink(int bufferCount) {
  link.SetBufferCount(bufferCount);
  link.SetDataSource(source.get());
  data->Open();
  // Drops what the link heard during the open, so a test's log starts with its own first action.
  link.log.clear();
}

std::string DataSetTest::Names() {
  std::string names;
  for (size_t i = 0; i < table.rows.size(); ++i) names += (i ? "," : "") + table.Text(i, "name");
  return names;
}

}  // namespace vorel::test
