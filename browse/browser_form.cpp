#include "browse/browser_form.h"

#include <exception>
#include <filesystem>

#include "browse/field_texts.h"
#include "components/ui/component_classes.h"
#include "platform/codepage.h"
#include "platform/codepage_text.h"
#include "platform/errors.h"
#include "runtime/vrcommon.h"
#include "vcl/db/field.h"
#include "vcl/forms/application.h"
#include "vcl/forms/dialogs.h"

namespace browse {

namespace {

constexpr const char* WindowCaption = "Vorel table browser";
constexpr int ToolbarHeight = 33;
constexpr int MemoPaneHeight = 120;
constexpr int StatusHeight = 22;
constexpr int ToolbarBorder = 3;

template <class Control>
Control* MakeControl(vcl::TWinControl& parent, vcl::TAlign align, int width) {
  auto* control = new Control(&parent);
  control->SetParent(&parent);
  control->SetWidth(width);
  control->SetAlign(align);
  return control;
}

vcl::TButton* MakeButton(vcl::TWinControl& parent, const std::string& caption, vcl::TAlign align,
                         int width) {
  auto* button = MakeControl<vcl::TButton>(parent, align, width);
  button->SetCaption(caption);
  return button;
}

vcl::TPanel* MakeBar(vcl::TWinControl& parent) {
  auto* bar = new vcl::TPanel(&parent);
  bar->SetParent(&parent);
  bar->SetAlign(vcl::TAlign::alTop);
  bar->SetHeight(ToolbarHeight);
  bar->SetBorderWidth(ToolbarBorder);
  return bar;
}

// A caption beside a box.
void MakeLabel(vcl::TWinControl& parent, const std::string& caption, vcl::TAlign align, int width) {
  auto* label = MakeControl<vcl::TPanel>(parent, align, width);
  label->SetBevelOuter(vcl::TBevelCut::bvNone);
  label->SetCaption(caption);
}

// A table without a language-driver byte is taken as the components take it by default: its
// text is in the OEM page.
constexpr vorel::TVrTableLanguage FallbackLanguage = vorel::tlOem;

// Deleted flag of the engine's current record.
bool EngineRecordDeleted() {
  const vorel::WorkArea* area = vorel::CurrentWorkArea();
  return area && area->file.recordBuffer && area->file.recordBuffer[0] == '*';
}

// The line break a memo's text uses, by its first break: CR LF, a bare LF or a lone CR; CR LF
// when it has none, as dBASE writes memos.
std::string LineBreakOf(std::string_view text) {
  const size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\r\n";
  if (text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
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
  void EditingChanged() override { form_.RecordMoved(); }
  void RecordChanged(vcl::TField* field) override {
    if (!field || field == form_.MemoField()) form_.RecordMoved();
  }

 private:
  TBrowserForm& form_;
};

TBrowserForm::TBrowserForm(vcl::TComponent* owner) : TForm(owner) {
  // Engine errors become exceptions, which the application shows; the browser goes on.
  vorel::RaiseOnError = true;
  localePages_ = {vorel::platform::AnsiCodePage(), vorel::platform::OemCodePage()};
  SetCaption(WindowCaption);
  SetBounds(100, 100, 860, 560);
  source_ = std::make_unique<vcl::TDataSource>();
  BuildToolbar();
  BuildFilterBar();

  status_ = new vcl::TPanel(this);
  status_->SetParent(this);
  status_->SetAlign(vcl::TAlign::alBottom);
  status_->SetHeight(StatusHeight);
  status_->SetAlignment(vcl::taLeftJustify);
  status_->SetCaption("No table");

  memoPanel_ = new vcl::TPanel(this);
  memoPanel_->SetParent(this);
  memoPanel_->SetAlign(vcl::TAlign::alBottom);
  memoPanel_->SetHeight(MemoPaneHeight);
  SaveMemoButton = MakeButton(*memoPanel_, "Save memo", vcl::TAlign::alRight, 90);
  SaveMemoButton->OnClick = [this](vcl::TObject&) { SaveMemo(); };
  MemoPane = MakeControl<vcl::TMemo>(*memoPanel_, vcl::TAlign::alClient, 100);
  memoPanel_->Hide();

  Grid = MakeControl<vcl::TDBGrid>(*this, vcl::TAlign::alClient, 100);
  Grid->SetDataSource(source_.get());
  Grid->OnRowDeleted = [this] {
    return table_ && table_->Active() && table_->ActiveRecordDeleted();
  };
  link_ = std::make_unique<RecordLink>(*source_, *this);
}

// The link goes first, so closing the table no longer calls back into the form. CloseTable still
// uses OrderBox, MemoPane and status_, so it has to run while they exist.
TBrowserForm::~TBrowserForm() {
  link_.reset();
  Grid->SetDataSource(nullptr);
  CloseTable();
}

// Buttons keep their width at the ends of the bar; the key box takes what is left.
void TBrowserForm::BuildToolbar() {
  toolbar_ = MakeBar(*this);
  OpenButton = MakeButton(*toolbar_, "Open...", vcl::TAlign::alLeft, 70);
  OpenButton->OnClick = [this](vcl::TObject&) { ChooseTable(); };
  OrderBox = MakeControl<vcl::TComboBox>(*toolbar_, vcl::TAlign::alLeft, 150);
  OrderBox->OnChange = [this](vcl::TObject&) { ChooseOrder(OrderBox->ItemIndex()); };
  IndexButton = MakeButton(*toolbar_, "Build index...", vcl::TAlign::alRight, 100);
  IndexButton->OnClick = [this](vcl::TObject&) { ShowIndexDialog(); };
  RecallButton = MakeButton(*toolbar_, "Recall", vcl::TAlign::alRight, 60);
  RecallButton->OnClick = [this](vcl::TObject&) { RecallRecord(); };
  DeleteButton = MakeButton(*toolbar_, "Delete", vcl::TAlign::alRight, 60);
  DeleteButton->OnClick = [this](vcl::TObject&) { DeleteRecord(); };
  FindExactButton = MakeButton(*toolbar_, "Find exact", vcl::TAlign::alRight, 80);
  FindExactButton->OnClick = [this](vcl::TObject&) { FindKey(FindEdit->Text(), true); };
  FindButton = MakeButton(*toolbar_, "Find", vcl::TAlign::alRight, 60);
  FindButton->OnClick = [this](vcl::TObject&) { FindKey(FindEdit->Text(), false); };
  MakeLabel(*toolbar_, "Key:", vcl::TAlign::alLeft, 36);
  FindEdit = MakeControl<vcl::TEdit>(*toolbar_, vcl::TAlign::alClient, 160);
  FindEdit->OnReturn = [this](vcl::TObject&) { FindKey(FindEdit->Text(), false); };
}

void TBrowserForm::BuildFilterBar() {
  filterBar_ = MakeBar(*this);
  MakeLabel(*filterBar_, "Filter:", vcl::TAlign::alLeft, 50);
  SearchEdit = MakeControl<vcl::TEdit>(*filterBar_, vcl::TAlign::alRight, 200);
  SearchEdit->OnReturn = [this](vcl::TObject&) { SearchText(SearchEdit->Text()); };
  MakeLabel(*filterBar_, "Search:", vcl::TAlign::alRight, 56);
  FilterEdit = MakeControl<vcl::TEdit>(*filterBar_, vcl::TAlign::alClient, 200);
  FilterEdit->OnReturn = [this](vcl::TObject&) { SetFilter(FilterEdit->Text()); };
}

void TBrowserForm::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    if (vcl::Application) vcl::Application->HandleException(error);
  }
}

bool TBrowserForm::OpenTable(const std::string& path) {
  CloseTable();
  ShowPathsInMessages(path);
  bool opened = false;
  Guarded([&] {
    auto table = std::make_unique<vorel::TVrDbf>();
    table->SetDbfFileName(path);
    table->SetCreateIfNotFound(false);
    table->SetCreateIndex(vorel::ciNever);
    // Records keep the file's bytes: the table's code page turns them into characters.
    table->SetTableLanguage(vorel::tlAnsi);
    table->SetReadOnly(readOnlyOpen_);
    // Delete, Recall and the deleted mark act on the engine's record: keep it the grid's.
    table->SetSyncEngineRecord(true);
    table->AfterScroll = [this](vcl::TDataSet&) { UpdateStatus(); };
    source_->SetDataSet(table.get());
    table_ = std::move(table);
    OpenDataset();
    // The path keeps its own bytes (UTF-8), not the table's code page.
    SetCaption(std::string(WindowCaption) + " - ");
    SetTitleFileName(path);
    opened = true;
  });
  if (!opened) {
    CloseTable();
    return false;
  }
  Guarded([this] { FillOrders(); });
  RecordMoved();
  return true;
}

// Messages name the table, its index and memo files and their folder by the path as given:
// those bytes are UTF-8, whatever page the table's text is in.
void TBrowserForm::ShowPathsInMessages(const std::string& path) {
  if (!vcl::Application) return;
  if (path.empty()) return vcl::Application->SetMessageFileNames({});
  // The components name the files by their absolute paths, the engine as they were given.
  std::vector<std::string> names;
  std::error_code ignored;
  for (const std::filesystem::path& file :
       {std::filesystem::path(path), std::filesystem::absolute(path, ignored)}) {
    names.push_back(std::filesystem::path(file).replace_extension().string());
    names.push_back(file.parent_path().string());
  }
  vcl::Application->SetMessageFileNames(std::move(names));
}

// A table the user may not write opens read-only instead of failing.
void TBrowserForm::OpenDataset() {
  try {
    table_->Open();
  } catch (const vorel::EVorelError&) {
    if (table_->ReadOnly() || vorel::LastError != vorel::platform::DosError::AccessDenied) throw;
    table_->SetReadOnly(true);
    table_->Open();
  }
  SelectTableCodePage();
  InstallFieldTexts(*table_);
  memoPanel_->SetVisible(MemoField() != nullptr);
}

// One page is in force at a time: the "ANSI" page of the code-page tables becomes the table's,
// so the grid, the memo pane and every box show and take the table's own bytes.
void TBrowserForm::SelectTableCodePage() {
  table_->SelectDbf("SelectTableCodePage");
  const uint16_t page =
      TableCodePage(*vorel::CurrentWorkArea(), FallbackLanguage, localePages_, fallbackPage_);
  // The grid converts one byte at a time: a double-byte or UTF-8 table would show (and take)
  // halves of characters.
  const bool singleByte =
      page != vorel::platform::Utf8CodePage && !vorel::platform::IsMultiByteCodePage(page);
  vorel::platform::SelectCodePages(singleByte ? page : localePages_.ansi, localePages_.oem);
  codePage_ = vorel::platform::AnsiCodePage();
  if (codePage_ == page) return;
  // Text in a page this system cannot convert may be looked at but not changed.
  table_->Close();
  table_->SetReadOnly(true);
  table_->Open();
  vorel::platform::ShowMessageBox("Code page " + std::to_string(page) +
                                      " is not known here: the table is shown in code page " +
                                      std::to_string(codePage_) + " and opened read-only",
                                  "Code page", vorel::platform::MessageIcon::Warning);
}

void TBrowserForm::CloseTable() {
  if (!table_) return;
  Guarded([this] { table_->Close(); });
  source_->SetDataSet(nullptr);
  table_.reset();
  tags_.clear();
  OrderBox->SetItems({});
  ShowMemo("");
  memoPanel_->Hide();
  status_->SetCaption("No table");
  SetCaption(WindowCaption);
  SetTitleFileName("");
  ShowPathsInMessages("");
  vorel::platform::SelectCodePages(localePages_.ansi, localePages_.oem);
  codePage_ = 0;
}

// The dialog starts in the folder of the table shown.
void TBrowserForm::ChooseTable() {
  std::string path = table_ ? table_->DbfFileName() : std::string();
  if (vcl::PromptForFileName(path, "dBASE tables (*.dbf *.DBF);;All files (*)", "Open table"))
    OpenTable(path);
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
  Guarded([&] {
    // A memo the user did not change keeps its bytes, whatever breaks and bytes it holds.
    std::string text = MemoPane->Modified() ? MemoPane->Text() : memoShown_;
    if (memoShownText_ && text == *memoShownText_) text = memoShown_;
    if (!vcl::IsEditMode(table_->State())) table_->Edit();
    memo->SetAsString(text);
    table_->Post();
  });
}

void TBrowserForm::DeleteRecord() {
  MarkCurrentRecord(true);
}

void TBrowserForm::RecallRecord() {
  MarkCurrentRecord(false);
}

// Deleted records stay in view, marked, until the table is packed.
void TBrowserForm::MarkCurrentRecord(bool deleted) {
  if (!table_ || !table_->Active()) return;
  Guarded([&] {
    if (table_->IsEmpty()) return;
    table_->CheckBrowseMode();
    if (deleted) {
      table_->Delete();
    } else {
      table_->s_RestoreWithLock();
      table_->Refresh();
    }
  });
  Grid->Invalidate();
  RecordMoved();
}

// The memo pane shows the current record's memo; a new record's pane starts empty, and text
// typed into the pane stays while the record is edited.
void TBrowserForm::RecordMoved() {
  if (!table_ || !table_->Active()) return;
  if (vcl::TBlobField* memo = MemoField()) {
    const vcl::TDataSetState state = table_->State();
    if (state == vcl::dsInsert && !MemoPane->Modified()) {
      ShowMemo("");
    } else if (!vcl::IsEditMode(state)) {
      std::string text;
      Guarded([&] { text = memo->AsString(); });
      ShowMemo(text);
    }
  }
  UpdateStatus();
}

// The pane shows the memo with Qt's line breaks and gives its text back with the memo's own.
void TBrowserForm::ShowMemo(const std::string& stored) {
  MemoPane->SetLineBreak(LineBreakOf(stored));
  MemoPane->SetText(stored);
  memoShown_ = stored;
  try {
    memoShownText_ = MemoPane->Text();
  } catch (const std::exception&) {
    memoShownText_.reset();  // bytes the page does not hold: only an edit tells a change
  }
}

bool TBrowserForm::CurrentRecordDeleted() {
  table_->SelectDbf("CurrentRecordDeleted");
  return EngineRecordDeleted();
}

void TBrowserForm::UpdateStatus() {
  std::string status = table_->RecordCount() == 0
                           ? "No records"
                           : "Record " + std::to_string(table_->RecNo()) + " of " +
                                 std::to_string(table_->RecordCount());
  if (table_->RecordCount() != 0 && CurrentRecordDeleted()) status += " (deleted)";
  status += "  -  code page " + std::to_string(codePage_);
  if (table_->ReadOnly()) status += "  -  read-only";
  if (!filter_.empty()) status += "  -  filter: " + filter_;
  if (!lastFind_.empty()) status += "  -  " + lastFind_;
  status_->SetCaption(status);
}

}  // namespace browse
