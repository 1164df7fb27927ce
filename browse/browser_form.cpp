/*
 * Runs the browser window around one open table. The grid and RecordLink both hang on source_, so
 * moving in the dataset reaches RecordMoved, which refreshes the memo pane and the status line.
 * User actions go through Guarded, which hands exceptions to the application and returns normally,
 * so the code after it checks flags or the table's state. Engine calls such as Set_Order_To act on
 * the current work area, so SelectDbf comes before them. The index dialog passes its lines back to
 * BuildIndex.
 */
#include "browse/browser_form.h"

#include <exception>

#include "components/ui/component_classes.h"
#include "indexes/vrndx.h"
#include "runtime/vrcommon.h"
#include "vcl/forms/application.h"
#include "vcl/forms/dialogs.h"

namespace browse {

namespace {

constexpr int ToolbarHeight = 33;
constexpr int MemoPaneHeight = 120;
constexpr int StatusHeight = 22;
// Takes item 0 of OrderBox, so an item's index equals the order number given to Set_Order_To.
const std::string NaturalOrder = "(natural order)";

// Top 4 and height 25 leave 4 pixels free below the button in the 33-pixel toolbar.
vcl::TButton* MakeButton(vcl::TWinControl& parent, const std::string& caption, int left,
                         int width) {
  auto* button = new vcl::TButton(&parent);
  button->SetParent(&parent);
  button->SetCaption(caption);
  button->SetBounds(left, 4, width, 25);
  return button;
}

}  // namespace

// Follows the dataset: the memo pane and the status line show the current record.
class TBrowserForm::RecordLink : public vcl::TDataLink {
 public:
  RecordLink(vcl::TDataSource& source, TBrowserForm& form) : form_(form) { SetDataSource(&source); }

 protected:
  void ActiveChanged() override { form_.RecordMoved(); }
  void DataSetChanged() override { form_.RecordMoved(); }
  void DataSetScrolled(int) override { form_.RecordMoved(); }
  // A null field stands for the whole record. Changes to fields other than the memo don't concern
  // the pane, so they are passed over.
  void RecordChanged(vcl::TField* field) override {
    if (!field || field == form_.MemoField()) form_.RecordMoved();
  }

 private:
  TBrowserForm& form_;
};

TBrowserForm::TBrowserForm(vcl::TComponent* owner) : TForm(owner) {
  // Engine errors become exceptions, which the application shows; the browser goes on.
  vorel::RaiseOnError = true;
  SetCaption("Vorel table browser");
  SetBounds(100, 100, 760, 520);
  source_ = std::make_unique<vcl::TDataSource>();
  BuildToolbar();

  status_ = new vcl::TPanel(this);
  status_->SetParent(this);
  status_->SetAlign(vcl::TAlign::alBottom);
  status_->SetHeight(StatusHeight);
  status_->SetCaption("No table");

  memoPanel_ = new vcl::TPanel(this);
  memoPanel_->SetParent(this);
  memoPanel_->SetAlign(vcl::TAlign::alBottom);
  memoPanel_->SetHeight(MemoPaneHeight);
  SaveMemoButton = new vcl::TButton(memoPanel_);
  SaveMemoButton->SetParent(memoPanel_);
  SaveMemoButton->SetCaption("Save memo");
  SaveMemoButton->SetAlign(vcl::TAlign::alRight);
  SaveMemoButton->SetWidth(90);
  SaveMemoButton->OnClick = [this](vcl::TObject&) { SaveMemo(); };
  MemoPane = new vcl::TMemo(memoPanel_);
  MemoPane->SetParent(memoPanel_);
  MemoPane->SetAlign(vcl::TAlign::alClient);

  Grid = new vcl::TDBGrid(this);
  Grid->SetParent(this);
  Grid->SetAlign(vcl::TAlign::alClient);
  Grid->SetDataSource(source_.get());
  // Made last, because its callbacks reach MemoPane and status_.
  link_ = std::make_unique<RecordLink>(*source_, *this);
}

// The link goes first, so closing the table no longer calls back into the form. CloseTable still
// uses OrderBox, MemoPane and status_, so it has to run while they exist.
TBrowserForm::~TBrowserForm() {
  link_.reset();
  Grid->SetDataSource(nullptr);
  CloseTable();
}

void TBrowserForm::BuildToolbar() {
  toolbar_ = new vcl::TPanel(this);
  toolbar_->SetParent(this);
  toolbar_->SetAlign(vcl::TAlign::alTop);
  toolbar_->SetHeight(ToolbarHeight);
  OpenButton = MakeButton(*toolbar_, "Open...", 4, 70);
  OpenButton->OnClick = [this](vcl::TObject&) { ChooseTable(); };
  OrderBox = new vcl::TComboBox(toolbar_);
  OrderBox->SetParent(toolbar_);
  OrderBox->SetBounds(80, 6, 150, 21);
  OrderBox->OnChange = [this](vcl::TObject&) { ChooseOrder(OrderBox->ItemIndex()); };
  FindEdit = new vcl::TEdit(toolbar_);
  FindEdit->SetParent(toolbar_);
  FindEdit->SetBounds(236, 6, 160, 21);
  FindButton = MakeButton(*toolbar_, "Find", 400, 60);
  FindButton->OnClick = [this](vcl::TObject&) { FindKey(FindEdit->Text(), false); };
  FindExactButton = MakeButton(*toolbar_, "Find exact", 464, 80);
  FindExactButton->OnClick = [this](vcl::TObject&) { FindKey(FindEdit->Text(), true); };
  IndexButton = MakeButton(*toolbar_, "Build index...", 548, 100);
  IndexButton->OnClick = [this](vcl::TObject&) { ShowIndexDialog(); };
}

template <class Action>
void TBrowserForm::Guarded(Action&& action) {
  // The exception goes no further than this, so a caller that must know whether the action
  // finished sets a flag as its last step, as OpenTable does.
  try {
    action();
  } catch (const std::exception& error) {
    if (vcl::Application) vcl::Application->HandleException(error);
  }
}

bool TBrowserForm::OpenTable(const std::string& path) {
  CloseTable();
  bool opened = false;
  Guarded([&] {
    auto table = std::make_unique<vorel::TVrDbf>();
    table->SetDbfFileName(path);
    table->SetCreateIfNotFound(false);
    table->SetCreateIndex(vorel::ciNever);
    // The source and table_ are both set before Open, so notifications sent while opening find the
    // table through table_. If Open throws, CloseTable below undoes both.
    source_->SetDataSet(table.get());
    table_ = std::move(table);
    table_->Open();
    SetCaption("Vorel table browser - " + path);
    opened = true;
  });
  if (!opened) {
    CloseTable();
    return false;
  }
  // Guarded apart from the opening: if the tags can't be read, the error is shown and the table
  // stays open.
  Guarded([this] { FillOrders(); });
  RecordMoved();
  return true;
}

// An error while closing is shown, but the table is released all the same. The source is detached
// before the table is destroyed, or it would keep a dangling pointer.
void TBrowserForm::CloseTable() {
  if (!table_) return;
  Guarded([this] { table_->Close(); });
  source_->SetDataSet(nullptr);
  table_.reset();
  OrderBox->SetItems({});
  MemoPane->SetText("");
  status_->SetCaption("No table");
}

void TBrowserForm::ChooseTable() {
  std::string path;
  if (vcl::PromptForFileName(path, "dBASE tables (*.dbf *.DBF);;All files (*)", "Open table"))
    OpenTable(path);
}

void TBrowserForm::FillOrders() {
  std::vector<std::string> names{NaturalOrder};
  // CurrentOrder below reads the current work area, so this table's area is selected first. The
  // tags come from the MDX file named after the table.
  table_->SelectDbf("FillOrders");
  for (const vorel::TagDefinition& tag :
       vorel::ReadTagDefinitions(vorel::ForceExtension(table_->DbfFileName(), "MDX")))
    names.push_back(tag.name);
  OrderBox->SetItems(names);
  OrderBox->SetItemIndex(vorel::CurrentOrder());
}

void TBrowserForm::ChooseOrder(int n) {
  // A negative index means nothing is selected in the box.
  if (!table_ || n < 0) return;
  Guarded([&] {
    table_->CheckBrowseMode();
    table_->SelectDbf("ChooseOrder");
    vorel::Set_Order_To(n);
    table_->First();
  });
  // Runs after success and failure alike, so the box shows the order really in force and not the
  // one asked for. The comma expression selects the area before asking for its order.
  OrderBox->SetItemIndex(table_ ? (table_->SelectDbf("ChooseOrder"), vorel::CurrentOrder()) : -1);
}

bool TBrowserForm::FindKey(const std::string& key, bool exact) {
  if (!table_) return false;
  bool found = false;
  Guarded([&] {
    table_->CheckBrowseMode();  // a pending edit is posted, not dropped by the search
    found = exact ? table_->FindExact(key) : table_->Find(key);
  });
  // The message stays in the status line until the next search. A search that threw also counts as
  // not found.
  lastFind_ = found ? std::string() : "Not found: " + key;
  RecordMoved();
  return found;
}

// Takes the first memo field in field order, so a table with several shows that one. A closed
// table gives nullptr.
vcl::TBlobField* TBrowserForm::MemoField() const {
  if (!table_ || !table_->Active()) return nullptr;
  for (int i = 0; i < table_->FieldCount(); ++i)
    if (auto* memo = dynamic_cast<vcl::TMemoField*>(table_->Fields()[i])) return memo;
  return nullptr;
}

void TBrowserForm::SaveMemo() {
  vcl::TBlobField* memo = MemoField();
  if (!memo) return;
  // Copied out before the edit starts, since RecordMoved may rewrite the pane when the dataset
  // sends notifications.
  const std::string text = MemoPane->Text();
  Guarded([&] {
    // If the grid is already editing this record, the memo joins that edit and Post writes both.
    if (!vcl::IsEditMode(table_->State())) table_->Edit();
    memo->SetAsString(text);
    table_->Post();
  });
}

void TBrowserForm::BuildIndex(const std::vector<std::string>& indexList) {
  if (!table_) return;
  Guarded([&] {
    table_->CheckBrowseMode();
    // The list and the create mode are set while the table is closed, and the Open below does the
    // build.
    table_->Close();
    for (const std::string& line : indexList) table_->IndexList().Add(line);
    table_->SetCreateIndex(vorel::ciAlways);
    table_->SetShowProgress(true);
    table_->Open();
  });
  // Guarded hides whether the build threw, so the table's state decides.
  if (!table_->Active()) {
    // The build failed (and was shown): open once more refusing the build, which leaves the
    // table without index and its header naming none.
    table_->OnBeforeMakeIndex = [](const std::string&, bool& canMake) { canMake = false; };
    Guarded([this] { table_->Open(); });
    table_->OnBeforeMakeIndex = nullptr;
  }
  // Later opens take the index the header names.
  table_->IndexList().Clear();
  table_->SetCreateIndex(vorel::ciNever);
  // Even the open without a build failed, so the form goes back to having no table.
  if (!table_->Active()) {
    CloseTable();
    return;
  }
  Guarded([this] { FillOrders(); });
  RecordMoved();
}

void TBrowserForm::ShowIndexDialog() {
  // Created on first use and then kept, so the lines typed earlier are still there the next time.
  if (!IndexDialog) IndexDialog = new TIndexDialog(this, *this);
  IndexDialog->Show();
}

void TBrowserForm::RecordMoved() {
  if (!table_ || !table_->Active()) return;
  // During an edit the pane is left alone, so text typed but not yet saved isn't overwritten.
  if (vcl::TBlobField* memo = MemoField(); memo && !vcl::IsEditMode(table_->State())) {
    std::string text;
    // A memo that can't be read is reported and shown as empty, and the exception doesn't escape
    // into the dataset's notification.
    Guarded([&] { text = memo->AsString(); });
    MemoPane->SetText(text);
  }
  std::string status = table_->RecordCount() == 0
                           ? "No records"
                           : "Record " + std::to_string(table_->RecNo()) + " of " +
                                 std::to_string(table_->RecordCount());
  // After a failed search the line reads, for example, "Record 3 of 120  -  Not found: SMITH".
  if (!lastFind_.empty()) status += "  -  " + lastFind_;
  status_->SetCaption(status);
}

// ---- The IndexList dialog --------------------------------------------------------------------

TIndexDialog::TIndexDialog(vcl::TComponent* owner, TBrowserForm& browser)
    : TForm(owner), browser_(browser) {
  SetCaption("Build production index");
  SetBounds(160, 160, 420, 240);
  BuildButton = new vcl::TButton(this);
  BuildButton->SetParent(this);
  BuildButton->SetCaption("Build");
  BuildButton->SetAlign(vcl::TAlign::alBottom);
  BuildButton->OnClick = [this](vcl::TObject&) {
    // Hidden before the build starts, so the dialog isn't in the way of the progress window.
    Hide();
    browser_.BuildIndex(Lines->Lines());
  };
  Lines = new vcl::TMemo(this);
  Lines->SetParent(this);
  Lines->SetAlign(vcl::TAlign::alClient);
  // A pattern to edit: a tag takes two lines, and the second is left empty here.
  Lines->SetText("NAME,F,F,UPPER(field)\r\n\r\n");
}

}  // namespace browse
