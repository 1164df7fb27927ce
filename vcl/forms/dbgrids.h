#pragma once
// TDBGrid: a data-aware grid over a data source. One column per visible field, titled with the
// field's label in the title font, and a row indicator. The grid holds only the rows it shows:
// its data link asks the dataset for that many record buffers, and the grid reads each row's
// fields by pointing the link's active record at it. Navigation, scrolling and editing all go
// through the dataset (MoveBy, First, Last, RecNo, Edit, Post, Cancel, Append, Delete), so a
// table of a million records browses like one of ten.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/db/datasource.h"
#include "vcl/db/field.h"
#include "vcl/forms/controls.h"

class QRect;

namespace vcl {

class GridWidget;
class GridDataLink;

class TDBGrid : public TWinControl {
 public:
  // Width of the row indicator column and the text shown to confirm a deletion.
  static constexpr int IndicatorWidth = 11;
  static constexpr const char* DeleteRecordQuestion = "Delete record?";

  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;

  // The titles' font; it follows Font until it is set itself.
  TFont& TitleFont() { return titleFont_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // Columns: the dataset's visible fields, in field order.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TField* ColumnField(int column) const;
  std::string ColumnTitle(int column) const;
  int ColumnWidth(int column) const;
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int column);
  TField* SelectedField() const;

  // Rows: as many as fit below the titles; the data link's buffer count.
  int VisibleRowCount() const;
  // Rows holding records now (at most VisibleRowCount) and the row of the active record.
  int RowCount() const;
  int ActiveRow() const;
  // The display text of a cell, read from the record buffer of that row as painting reads it.
  std::string CellText(int column, int row) const;
  // Whether a row shows a deleted record: asked through OnRowDeleted with the row's record made
  // the dataset's active one. Such a row is painted grey and struck through, with a cross in
  // its indicator.
  bool RowDeleted(int row) const;
  std::function<bool()> OnRowDeleted;
  int DefaultRowHeight() const;
  int TitleHeight() const;
  // Client rectangle of a data cell (row within the visible window), or of a title (row -1).
  void CellRect(int column, int row, int& left, int& top, int& width, int& height) const;

  // The in-place editor: open while a cell is edited.
  bool EditorMode() const;
  // Opens the editor on the selected cell (starting an edit of the record) or closes it,
  // writing its text into the field.
  void SetEditorMode(bool on);
  std::string EditorText() const;

 protected:
  void FontChanged() override;
  void ColorChanged() override;
  void Loaded() override;

 private:
  friend class GridWidget;
  friend class GridDataLink;

  // Data link events.
  void LinkActiveChanged();
  void LinkDataChanged();
  void LinkEditingChanged();
  void LinkRecordChanged(TField* field);
  void LinkUpdateData();

  void BuildColumns();
  void UpdateBufferCount();
  void UpdateScrollBar();
  void PlaceEditor();
  void ScrollBarAction(int action);
  void ScrollBarReleased();

  // Keyboard and mouse, as the widget reports them; true when handled.
  bool KeyPressed(int key, bool control, bool shift, const std::string& text);
  bool EditorKeyPressed(int key, bool control, bool shift);
  void MousePressed(int x, int y, bool doubleClick);
  void WheelTurned(int notches);

  void MoveRows(int distance);
  // Moves to the record a row of the window shows.
  void MoveToRow(int row);
  TBookmark RowBookmark(int row) const;
  void MoveDown();
  bool NewRecordUntouched() const;
  void MoveUp();
  void AppendRecord();
  void DeleteRecord();
  void PostOrOpenEditor();
  void CancelEditing();
  void StartEditing(const std::string* typed);
  // Writes the editor's text into the field when it changed.
  void WriteEditorText();
  void CloseEditor();
  bool CanEdit() const;
  int ColumnAt(int x) const;
  void EnsureColumnVisible();

  GridWidget* View() const;
  template <class Read>
  auto ReadRow(int row, Read&& read) const;

  std::unique_ptr<GridDataLink> link_;
  std::vector<TField*> columns_;
  int selectedIndex_ = 0;
  int leftColumn_ = 0;  // first column shown (horizontal scrolling by column)
  TFont titleFont_;
  bool titleFontFollows_ = true;
  bool settingTitleFont_ = false;
  bool readOnly_ = false;
  bool editorModified_ = false;
  bool syncingEditor_ = false;
};

}  // namespace vcl
