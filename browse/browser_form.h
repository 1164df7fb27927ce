#pragma once
// The table browser's main window: a table opened through TVrDbf in a data grid, the order
// chosen from the production index's tags, key search, a memo pane bound to the current record,
// building the production index from an IndexList, and a status line with the record number.
// Errors are shown in message boxes (the application's handler); the browser goes on.
#include <memory>
#include <string>
#include <vector>

#include "components/uvrfds.h"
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

  // Opens the table at path in place of the current one; false after showing why it failed.
  bool OpenTable(const std::string& path);
  // Asks for a table with the file dialog and opens it.
  void ChooseTable();
  // Orders by tag n of the production index (0: natural order).
  void ChooseOrder(int n);
  // Searches the controlling order for key; false when no key matched.
  bool FindKey(const std::string& key, bool exact);
  // Writes the memo pane into the current record's memo field and posts the record.
  void SaveMemo();
  // Builds the production index from IndexList lines (with the progress window) and reopens.
  void BuildIndex(const std::vector<std::string>& indexList);
  // Shows the dialog in which an IndexList is typed.
  void ShowIndexDialog();

  vorel::TVrDbf* Table() const { return table_.get(); }
  // The memo field the pane shows (nullptr when the table has none).
  vcl::TBlobField* MemoField() const;
  std::string StatusText() const { return status_->Caption(); }

  vcl::TButton* OpenButton = nullptr;
  vcl::TComboBox* OrderBox = nullptr;
  vcl::TEdit* FindEdit = nullptr;
  vcl::TButton* FindButton = nullptr;
  vcl::TButton* FindExactButton = nullptr;
  vcl::TButton* IndexButton = nullptr;
  vcl::TDBGrid* Grid = nullptr;
  vcl::TMemo* MemoPane = nullptr;
  vcl::TButton* SaveMemoButton = nullptr;
  TIndexDialog* IndexDialog = nullptr;

 private:
  class RecordLink;
  // Runs an action of the user; an exception goes to the application's handler.
  template <class Action>
  void Guarded(Action&& action);
  void BuildToolbar();
  void FillOrders();
  void RecordMoved();
  void CloseTable();

  std::unique_ptr<vorel::TVrDbf> table_;
  std::unique_ptr<vcl::TDataSource> source_;
  std::unique_ptr<RecordLink> link_;
  vcl::TPanel* toolbar_ = nullptr;
  vcl::TPanel* memoPanel_ = nullptr;
  vcl::TPanel* status_ = nullptr;
  std::string lastFind_;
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
