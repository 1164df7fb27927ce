// Data sources and links: disabled controls, auto-edit, enabling, and lifetimes.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using Rows = std::vector<std::string>;
using namespace vcl;

// Disabling nests: two DisableControls calls need two EnableControls calls, so the log is still
// empty after the first. The move, edit, post and jump made in between then reach the link as one
// "changed". With ten rows and a window of three, Last leaves P08 to P10 showing.
TEST_F(DataSetTest, DisabledControlsHearOneChangeWhenEnabled) {
  FillPeople(10);
  OpenWithLink(3);
  int dataChanges = 0;
  source->OnDataChange = [&](TObject&, TField*) { ++dataChanges; };

  data->DisableControls();
  data->DisableControls();
  data->MoveBy(5);
  data->Edit();
  data->FieldByName("age").SetAsInteger(1);
  data->Post();
  data->Last();
  data->EnableControls();
  EXPECT_TRUE(link.log.empty());
  data->EnableControls();
  EXPECT_EQ(link.log, (Rows{"changed"}));
  EXPECT_EQ(dataChanges, 1);
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P08", "P09", "P10"}));

  // In the second round the dataset is still in edit when the controls come back, so the link
  // hears of the state first and then of the layout, with no separate "changed". In the first
  // round Post had already returned the state to browse, which left no state change to report.
  link.log.clear();
  data->DisableControls();
  data->Edit();                                       // the state changes while disabled
  data->FieldByName("name").SetDisplayLabel("Name");  // and the layout
  data->EnableControls();
  EXPECT_EQ(link.log, (Rows{"editing", "layout"}));
  EXPECT_EQ(source->State(), dsEdit);
}

TEST_F(DataSetTest, LinksEditThroughTheirSource) {
  FillPeople(2);
  OpenWithLink(2);
  // Each of the two settings refuses the edit on its own: first the source without auto-edit, then
  // the read-only link under a source that allows it. Edit succeeds once neither stands in the
  // way.
  source->SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(data->State(), dsBrowse);
  source->SetAutoEdit(true);
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  link.SetReadOnly(false);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(data->State(), dsEdit);
  EXPECT_TRUE(link.Editing());
  link.pendingEdit = [&] { data->FieldByName("name").SetAsString("Typed"); };
  link.UpdateRecord();
  EXPECT_EQ(link.log, (Rows{"editing", "record", "update data"}))
      << "the link does not hear back about its own edit";
  link.log.clear();
  data->Post();  // asks every control for its pending edit first
  EXPECT_EQ(link.log, (Rows{"update data", "not editing", "changed"}));
  EXPECT_EQ(Names(), "Typed,P02");
}

TEST_F(DataSetTest, DisabledSourceOrClosedDatasetLeavesLinksInactive) {
  FillPeople(2);
  OpenWithLink(2);
  // The dataset stays open here. Disabling the source alone makes the link inactive with a record
  // count of 0, and enabling it brings the link back without a new Open.
  source->SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.RecordCount(), 0);
  source->SetEnabled(true);
  EXPECT_TRUE(link.Active());
  data->Close();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.log, (Rows{"inactive", "active", "inactive"}));
}

TEST_F(DataSetTest, EitherSideMayBeDestroyedFirst) {
  FillPeople(2);
  OpenWithLink(2);
  // Two links share the source, so its destruction has to detach more than one.
  RecordingLink second;
  second.SetDataSource(source.get());
  source.reset();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.DataSource(), nullptr);
  data->Next();  // the dataset no longer knows the source

  source = std::make_unique<TDataSource>();
  source->SetDataSet(data.get());
  link.SetDataSource(source.get());
  EXPECT_TRUE(link.Active());
  // Now the dataset goes first: the source survives with a null DataSet, and its link turns
  // inactive.
  data.reset();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source->DataSet(), nullptr);
}

TEST_F(DataSetTest, OwnedDatasetAndSourceGoWithTheirOwner) {
  auto form = std::make_unique<TComponent>();
  // Both objects are created with a plain new because the form takes them over, so the test must
  // not delete them. The link lives on the stack and outlasts them, which is why it must have let
  // go of its source after form.reset().
  auto* owned = new TMemDataSet(form.get(), &table);
  auto* ownedSource = new TDataSource(form.get());
  ownedSource->SetDataSet(owned);
  RecordingLink grid;
  grid.SetDataSource(ownedSource);
  FillPeople(1);
  owned->Open();
  EXPECT_TRUE(grid.Active());
  form.reset();
  EXPECT_FALSE(grid.Active());
  EXPECT_EQ(grid.DataSource(), nullptr);
}

}  // namespace
}  // namespace vorel::test
