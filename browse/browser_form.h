#pragma once
// The table browser's main window: a table opened through TVrDbf in a data grid, the order
// chosen from the production index's tags, key search, a filter and a search over the rows, a
// memo pane bound to the current record, deleting and recalling records, building the
// production index from an IndexList, and a status line with the record number. Text is shown
// and typed in the table's own code page. Errors are shown in message boxes (the application's
// handler); the browser goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/table_code_page.h"
#include "components/uvrfds.h"
#include "indexes/vrndx.h"
#include "vcl/db/datasource.h"
#include "vcl/forms/dbgrids.h"
#include "vcl/forms/extctrls.h"
#include "vcl/forms/forms.h"
#include "vcl/forms/stdctrls.h"

namespace browse {

class TIndexDialog;

class TBrowserForm : public vcl::TForm {
 public:
  explicit TBrowserForm(vcl::TComponent* owner);
  ~TBrowserForm() override;

  // Tables opened from now on are opened read-only (a table the user may not write always is).
  void SetReadOnlyOpen(bool readOnly) { readOnlyOpen_ = readOnly; }
  // The page of the tables opened next whose language-driver byte names none (0: the OEM page).
  void SetFallbackCodePage(uint16_t page) { fallbackPage_ = page; }
  // Opens the table at path in place of the current one; false after showing why it failed.
  bool OpenTable(const std::string& path);
  // Asks for a table with the file dialog and opens it.
  void ChooseTable();
  // Orders by tag n of the production index (0: natural order).
  void ChooseOrder(int n);
  // Searches the controlling order for key; false when no key matched. On an UPPER(...) tag the
  // key is upper-cased; on a date tag it may be typed as shown or as YYYY-MM-DD.
  bool FindKey(const std::string& key, bool exact);
  // Shows only the records for which the dBASE condition holds (empty: every record).
  void SetFilter(const std::string& condition);
  // Moves to the next record after the current one (going round once) in which a column's
  // text holds text, letter case aside; false when none does.
  bool SearchText(const std::string& text);
  // Marks the current record deleted, or removes the mark.
  void DeleteRecord();
  void RecallRecord();
  // Writes the memo pane into the current record's memo field and posts the record.
  void SaveMemo();
  // Adds the tags of IndexList lines to the production index (asking before it replaces a tag of
  // the same name; the other tags stay), with the progress window, and reopens the table.
  void BuildIndex(const std::vector<std::string>& indexList);
  // Shows the dialog in which an IndexList is typed.
  void ShowIndexDialog();

  vorel::TVrDbf* Table() const { return table_.get(); }
  // The memo field the pane shows (nullptr when the table has none).
  vcl::TBlobField* MemoField() const;
  std::string StatusText() const { return status_->Caption(); }
  // The code page the open table's text is shown and stored in.
  uint16_t CodePage() const { return codePage_; }
  bool MemoPaneShown() const { return memoPanel_->Visible(); }

  vcl::TButton* OpenButton = nullptr;
  vcl::TComboBox* OrderBox = nullptr;
  vcl::TEdit* FindEdit = nullptr;
  vcl::TButton* FindButton = nullptr;
  vcl::TButton* FindExactButton = nullptr;
  vcl::TButton* IndexButton = nullptr;
  vcl::TButton* DeleteButton = nullptr;
  vcl::TButton* RecallButton = nullptr;
  vcl::TEdit* FilterEdit = nullptr;
  vcl::TEdit* SearchEdit = nullptr;
  vcl::TDBGrid* Grid = nullptr;
  vcl::TMemo* MemoPane = nullptr;
  vcl::TButton* SaveMemoButton = nullptr;
  TIndexDialog* IndexDialog = nullptr;

 private:
  class RecordLink;
  // Runs an action of the user; an exception goes to the application's handler.
  void Guarded(const std::function<void()>& action);
  void BuildToolbar();
  void BuildFilterBar();
  void OpenDataset();
  void SelectTableCodePage();
  void FillOrders();
  void RecordMoved();
  // Shows a memo's stored text in the pane.
  void ShowMemo(const std::string& stored);
  void CloseTable();
  void ShowPathsInMessages(const std::string& path);
  void UpdateStatus();
  void MarkCurrentRecord(bool deleted);
  bool RowHolds(const std::string& upperText);
  // Whether the dataset's current record is marked deleted (the engine is moved onto it).
  bool CurrentRecordDeleted();
  // The key as the controlling tag compares it.
  std::string KeyForTag(const std::string& key);
  // Builds the tags into the index file with the table open exclusively.
  void BuildTagsExclusively(const std::vector<vorel::TagDefinition>& tags,
                            const std::string& indexName);

  std::unique_ptr<vorel::TVrDbf> table_;
  std::unique_ptr<vcl::TDataSource> source_;
  std::unique_ptr<RecordLink> link_;
  vcl::TPanel* toolbar_ = nullptr;
  vcl::TPanel* filterBar_ = nullptr;
  vcl::TPanel* memoPanel_ = nullptr;
  vcl::TPanel* status_ = nullptr;
  // The memo the pane shows as stored, and the pane's text right after it was shown.
  std::string memoShown_;
  std::optional<std::string> memoShownText_;
  std::string lastFind_;
  std::string filter_;
  std::vector<vorel::TagDefinition> tags_;
  CodePagePair localePages_;
  uint16_t codePage_ = 0;
  bool readOnlyOpen_ = false;
  uint16_t fallbackPage_ = 0;
};

// The small window in which the user types an IndexList, two lines per tag.
class TIndexDialog : public vcl::TForm {
 public:
  TIndexDialog(vcl::TComponent* owner, TBrowserForm& browser);
  vcl::TMemo* Lines = nullptr;
  vcl::TButton* BuildButton = nullptr;

 private:
  TBrowserForm& browser_;
};

}  // namespace browse
