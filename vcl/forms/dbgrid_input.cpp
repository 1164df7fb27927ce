// TDBGrid's keyboard, mouse and in-place editing: every move and edit goes through the dataset.
#include <QLineEdit>
#include <algorithm>

#include "platform/ui.h"
#include "vcl/db/dataset.h"
#include "vcl/forms/dbgrid_internal.h"
#include "vcl/forms/dbgrids.h"
#include "vcl/forms/qt_internal.h"

namespace vcl {

// ---- Keyboard and mouse --------------------------------------------------------------------

bool TDBGrid::KeyPressed(int key, bool control, bool shift, const std::string& text) {
  // The cases below use the dataset without a null check, so this test has to come first. A result
  // of true means the key was consumed.
  if (!link_->Active()) return false;
  TDataSet* dataSet = DataSet();
  switch (key) {
    case Qt::Key_Up:
      MoveUp();
      return true;
    case Qt::Key_Down:
      MoveDown();
      return true;
    case Qt::Key_PageUp:
      MoveRows(-VisibleRowCount());
      return true;
    case Qt::Key_PageDown:
      MoveRows(VisibleRowCount());
      return true;
    case Qt::Key_Home:
      if (control)
        dataSet->First();
      else
        SetSelectedIndex(0);
      return true;
    case Qt::Key_End:
      if (control)
        dataSet->Last();
      else
        SetSelectedIndex(ColumnCount() - 1);
      return true;
    case Qt::Key_Left:
      SetSelectedIndex(selectedIndex_ - 1);
      return true;
    case Qt::Key_Right:
      SetSelectedIndex(selectedIndex_ + 1);
      return true;
    // Qt normally reports Shift+Tab as Key_Backtab; the shift test under Key_Tab covers the other
    // form.
    case Qt::Key_Backtab:
      SetSelectedIndex(selectedIndex_ - 1);
      return true;
    case Qt::Key_Tab:
      if (shift)
        SetSelectedIndex(selectedIndex_ - 1);
      else
        SetSelectedIndex(selectedIndex_ + 1);
      return true;
    case Qt::Key_Insert:
      AppendRecord();
      return true;
    case Qt::Key_Delete:
      // Only Ctrl+Delete removes a record; plain Delete is reported as not handled.
      if (!control) return false;
      DeleteRecord();
      return true;
    case Qt::Key_F2:
      StartEditing(nullptr);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      PostOrOpenEditor();
      return true;
    case Qt::Key_Escape:
      CancelEditing();
      return true;
    default:
      break;
  }
  // Control characters lie below 0x20 and are left out, while the unsigned cast lets ANSI bytes
  // above 0x7F through. Typing 5 on a cell showing 120 opens the editor with just 5.
  if (!control && !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20) {
    StartEditing(&text);
    return true;
  }
  return false;
}

// Keys answered with false stay with the line edit, so Left, Right, Home and End move its caret
// instead of the selected column.
bool TDBGrid::EditorKeyPressed(int key, bool control, bool shift) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      WriteEditorText();
      TDataSet* dataSet = DataSet();
      if (dataSet && IsEditMode(dataSet->State())) dataSet->Post();
      // Closing comes last, so an exception from writing or posting leaves the editor open with
      // its text.
      CloseEditor();
      return true;
    }
    case Qt::Key_Escape:
      // Closing first discards the pending text, so nothing is left to write while the dataset
      // cancels.
      CloseEditor();
      CancelEditing();
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Leaving the cell: the pending text reaches the field when the dataset asks for it
      // (posting on leaving the row) or at once when only the column changes.
      return KeyPressed(key, control, shift, std::string());
    default:
      return false;
  }
}

void TDBGrid::MousePressed(int x, int y, bool doubleClick) {
  if (GridWidget* view = View()) view->setFocus(Qt::MouseFocusReason);
  if (!link_->Active() || y < GridWidget::Frame + TitleHeight()) return;
  // With frame and title taking 20 pixels and rows 18 high, y = 57 gives (57 - 20 - 1) / 18 = 2.
  // At y = 20 the division of -1 truncates to row 0.
  const int row = (y - GridWidget::Frame - TitleHeight() - 1) / DefaultRowHeight();
  if (row < 0 || row >= link_->RecordCount()) return;
  int column = ColumnAt(x);
  // A click outside the columns keeps the selected column but can still change the row.
  if (column < 0) column = selectedIndex_;
  if (row != link_->ActiveRecord()) {
    MoveToRow(row);
    SetSelectedIndex(column);
    return;
  }
  if (column != selectedIndex_) {
    SetSelectedIndex(column);
    // A single click on another cell only selects it; a double click goes on to open the editor.
    if (!doubleClick) return;
  }
  if (!EditorMode()) StartEditing(nullptr);
}

// Settling a pending edit first can shift the rows (a dropped new record, a posted record that
// sorts elsewhere), so the record the row showed is found again by its bookmark.
void TDBGrid::MoveToRow(int row) {
  TDataSet* dataSet = DataSet();
  const int distance = row - link_->ActiveRecord();
  if (!IsEditMode(dataSet->State())) return MoveRows(distance);
  // Taken before CheckBrowseMode, because afterwards the same row number may show a different
  // record.
  const TBookmark target = RowBookmark(row);
  dataSet->CheckBrowseMode();
  // Without a bookmark to look for, the distance measured before settling is the best guide left.
  if (target.Empty()) return MoveRows(distance);
  for (int shown = 0; shown < link_->RecordCount(); ++shown)
    if (RowBookmark(shown) == target) return MoveRows(shown - link_->ActiveRecord());
  // The record is no longer among the rows shown, so the dataset is asked to go to it directly.
  dataSet->GotoBookmark(target);
}

TBookmark TDBGrid::RowBookmark(int row) const {
  const int active = link_->ActiveRecord();
  // Points the link at the wanted row just long enough for GetBookmark to read that record, then
  // restores it, so the dataset's position does not move.
  link_->SetActiveRecord(row);
  TBookmark bookmark = DataSet()->GetBookmark();
  link_->SetActiveRecord(active);
  return bookmark;
}

void TDBGrid::WheelTurned(int notches) {
  // Turning up counts as positive, so 2 notches move two records back.
  if (link_->Active()) MoveRows(-notches);
}

void TDBGrid::MoveRows(int distance) {
  if (link_->Active() && distance != 0) DataSet()->MoveBy(distance);
}

// A new record nothing was typed into: neither its fields nor the editor hold a change yet
// (the editor's text reaches the field only when the dataset asks for it).
bool TDBGrid::NewRecordUntouched() const {
  TDataSet* dataSet = DataSet();
  return dataSet->State() == dsInsert && !dataSet->Modified() && !(EditorMode() && editorModified_);
}

// Up from a new record nothing was typed into drops it.
void TDBGrid::MoveUp() {
  if (NewRecordUntouched()) {
    DataSet()->Cancel();
    return;
  }
  MoveRows(-1);
}

// Down on the last record appends one (but not a second blank one).
void TDBGrid::MoveDown() {
  TDataSet* dataSet = DataSet();
  if (NewRecordUntouched()) return;
  // Moving by 0 records with Eof set means there was no next record to go to.
  if (dataSet->MoveBy(1) == 0 && dataSet->Eof()) AppendRecord();
}

void TDBGrid::AppendRecord() {
  TDataSet* dataSet = DataSet();
  if (readOnly_ || !dataSet->CanModify()) return;
  dataSet->Append();
}

void TDBGrid::DeleteRecord() {
  TDataSet* dataSet = DataSet();
  // Checked before the question, so the user is not asked about a deletion that cannot happen.
  if (readOnly_ || dataSet->IsEmpty() || !dataSet->CanModify()) return;
  const auto answer = vorel::platform::ShowMessageBox(DeleteRecordQuestion, "Confirm",
                                                      vorel::platform::MessageIcon::Question,
                                                      vorel::platform::MessageButtons::OkCancel);
  if (answer == vorel::platform::MessageResult::Ok) dataSet->Delete();
}

void TDBGrid::PostOrOpenEditor() {
  TDataSet* dataSet = DataSet();
  if (IsEditMode(dataSet->State())) {
    dataSet->Post();
  } else {
    StartEditing(nullptr);
  }
}

void TDBGrid::CancelEditing() {
  TDataSet* dataSet = DataSet();
  // EditorKeyPressed gets here without testing the link, so the dataset may be null.
  if (dataSet && IsEditMode(dataSet->State())) dataSet->Cancel();
}

bool TDBGrid::CanEdit() const {
  TField* field = SelectedField();
  return link_->Active() && !readOnly_ && field && field->CanModify();
}

void TDBGrid::StartEditing(const std::string* typed) {
  GridWidget* view = View();
  // Edit comes last in the chain because it can put the dataset into edit mode, which should not
  // happen when the cell cannot be edited anyway.
  if (!view || !CanEdit() || !link_->Edit()) return;
  QLineEdit* editor = view->Editor();
  syncingEditor_ = true;
  editor->setText(ToQString(typed ? *typed : SelectedField()->Text()));
  syncingEditor_ = false;
  // Typed text already counts as a change, so WriteEditorText will store it; text copied from the
  // field does not.
  editorModified_ = typed != nullptr;
  editor->setFont(ToQFont(Font()));
  editor->show();
  // Has to follow show, since PlaceEditor ignores a hidden editor.
  PlaceEditor();
  editor->setFocus(Qt::OtherFocusReason);
  // Selected field text is replaced by the next key. Typed text stays unselected so that further
  // keys add to it.
  if (!typed) editor->selectAll();
}

void TDBGrid::PlaceEditor() {
  GridWidget* view = View();
  if (!view || !view->Editor()->isVisible()) return;
  if (!link_->Active()) return CloseEditor();
  int left, top, width, height;
  CellRect(selectedIndex_, link_->ActiveRecord(), left, top, width, height);
  view->Editor()->setGeometry(left, top, width, height);
}

void TDBGrid::WriteEditorText() {
  GridWidget* view = View();
  TField* field = SelectedField();
  if (!view || !view->Editor()->isVisible() || !editorModified_ || !field) return;
  syncingEditor_ = true;
  try {
    field->SetText(TypedText(view->Editor()->text()));
  } catch (...) {
    syncingEditor_ = false;
    throw;
  }
  syncingEditor_ = false;
  editorModified_ = false;
}

void TDBGrid::CloseEditor() {
  GridWidget* view = View();
  // Drops pending text even if the editor is already hidden; callers that want to keep it call
  // WriteEditorText first.
  editorModified_ = false;
  if (!view || !view->Editor()->isVisible()) return;
  // Read before hide, because hiding the editor takes its focus away. The grid takes the focus
  // back only if the editor had it.
  const bool hadFocus = view->Editor()->hasFocus();
  view->Editor()->hide();
  if (hadFocus) view->setFocus(Qt::OtherFocusReason);
}

}  // namespace vcl
