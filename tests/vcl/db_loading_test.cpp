// A dataset loaded from a form: Active stored first takes effect after every property is set.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using namespace vcl;

TEST(DataSetLoading, ActiveTakesEffectWhenLoadingEnds) {
  TempDir dir;
  MemTable table{{{"name", ftString, 4}}};
  table.AddRow({"one"});
  TComponent form;
  auto* data = new TMemDataSet(&form);
  std::vector<std::string> events;
  LogDataSetEvents(*data, events);

  form.BeginLoading();
  data->SetActive(true);  // stored first
  EXPECT_FALSE(data->Active());
  data->SetTable(&table);  // a later property the open needs
  form.EndLoading();
  EXPECT_TRUE(data->Active());
  EXPECT_FALSE(data->ComponentState().Contains(csLoading));
  EXPECT_EQ(data->FieldByName("name").AsString(), "one");
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));
}

TEST(DataSetLoading, DesignerReportsAFailedOpenInsteadOfRaising) {
  TempDir dir;
  TComponent form;
  auto* data = new TMemDataSet(&form);  // no table: the open fails
  data->SetName("Broken");
  form.SetDesigning(true);
  form.BeginLoading();
  data->SetActive(true);
  EXPECT_NO_THROW(form.EndLoading());
  EXPECT_FALSE(data->Active());
  EXPECT_EQ(data->handledErrors, (std::vector<std::string>{"Broken: No table"}));

  form.SetDesigning(false);
  form.BeginLoading();
  data->SetActive(true);
  EXPECT_THROW(form.EndLoading(), EDatabaseError);
}

}  // namespace
}  // namespace vorel::test
