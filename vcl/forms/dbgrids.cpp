#include "vcl/forms/dbgrids.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "vcl/db/dataset.h"
#include "vcl/forms/dbgrid_internal.h"
#include "vcl/forms/qt_internal.h"

namespace vcl {

TDBGrid::TDBGrid(TComponent* owner)
    : TWinControl(owner, new GridWidget(this)), link_(std::make_unique<GridDataLink>(this)) {
  // Copied before OnChange is installed; otherwise this first assignment would count as the user's
  // own choice and the title font would stop following Font.
  titleFont_.Assign(Font());
  titleFont_.OnChange = [this] {
    if (!settingTitleFont_) titleFontFollows_ = false;
    Invalidate();
  };
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 320, 120);
}

TDBGrid::~TDBGrid() {
  // Destruction is announced before the link goes, so that events raised while it is released meet
  // the csDestroying checks and leave the half-destroyed grid alone.
  Destroying();
  link_.reset();
}

GridWidget* TDBGrid::View() const {
  // The cast holds because the constructor passes a GridWidget to the base class.
  return static_cast<GridWidget*>(Widget());
}

TDataSource* TDBGrid::DataSource() const {
  return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  // Rebuilds the columns at once instead of relying on the link to report the change.
  LinkActiveChanged();
}

TDataSet* TDBGrid::DataSet() const {
  return link_->DataSet();
}

void TDBGrid::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  link_->SetReadOnly(readOnly);
}

// Null for an index out of range, which ColumnTitle() turns into an empty string and ColumnWidth()
// into 0.
TField* TDBGrid::ColumnField(int column) const {
  if (column < 0 || column >= ColumnCount()) return nullptr;
  return columns_[static_cast<size_t>(column)];
}

std::string TDBGrid::ColumnTitle(int column) const {
  TField* field = ColumnField(column);
  return field ? field->DisplayLabel() : std::string();
}

int TDBGrid::ColumnWidth(int column) const {
  TField* field = ColumnField(column);
  if (!field) return 0;
  const QFontMetrics cells(ToQFont(Font())), titles(ToQFont(titleFont_));
  // The wider of data and title wins. With a DisplayWidth of 10 and a zero 7 pixels wide the data
  // needs 74; a label of 90 pixels raises the result to 94.
  const int width = field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0')) + 4;
  return std::max(width, titles.horizontalAdvance(ToQString(field->DisplayLabel())) + 4);
}

void TDBGrid::SetSelectedIndex(int column) {
  // The inner max keeps the upper bound from falling below 0 when there are no columns, as
  // std::clamp requires; the index is then 0.
  column = std::clamp(column, 0, std::max(ColumnCount() - 1, 0));
  if (column == selectedIndex_) return;
  if (EditorMode()) {
    // The text is written while selectedIndex_ still names the edited column. If the write raises,
    // the selection stays where it was.
    WriteEditorText();
    CloseEditor();
  }
  selectedIndex_ = column;
  EnsureColumnVisible();
  Invalidate();
}

TField* TDBGrid::SelectedField() const {
  return ColumnField(selectedIndex_);
}

int TDBGrid::TitleHeight() const {
  return QFontMetrics(ToQFont(titleFont_)).height() + 4;
}

int TDBGrid::DefaultRowHeight() const {
  return QFontMetrics(ToQFont(Font())).height() + 3;
}

int TDBGrid::VisibleRowCount() const {
  // Subtracts the frame, the titles and the line under them. A height of 120 with titles of 20
  // leaves 97, which holds 5 rows of 18. The result is at least 1, however small the grid is.
  const int rowsHeight = Height() - 2 * GridWidget::Frame - TitleHeight() - 1;
  return std::max(rowsHeight / DefaultRowHeight(), 1);
}

int TDBGrid::RowCount() const {
  return link_->RecordCount();
}

int TDBGrid::ActiveRow() const {
  return link_->ActiveRecord();
}

// Points the link's active record at the row while read runs, then puts it back.
template <class Read>
auto TDBGrid::ReadRow(int row, Read&& read) const {
  const int active = link_->ActiveRecord();
  try {
    link_->SetActiveRecord(row);
    auto value = read();
    link_->SetActiveRecord(active);
    return value;
  } catch (...) {
    link_->SetActiveRecord(active);
    throw;
  }
}

std::string TDBGrid::CellText(int column, int row) const {
  TField* field = ColumnField(column);
  if (!field || row < 0 || row >= RowCount()) return std::string();
  return ReadRow(row, [field] { return field->DisplayText(); });
}

bool TDBGrid::RowDeleted(int row) const {
  if (!OnRowDeleted || row < 0 || row >= RowCount()) return false;
  return ReadRow(row, [this] { return OnRowDeleted(); });
}

// Horizontal positions count from leftColumn_, each column taking its width plus one pixel for the
// line. With leftColumn_ 0 and widths 50 and 30, column 2 starts at 13 + 51 + 31 = 95. With titles
// of 20 and rows of 18, row 2 has its top at 58 and a height of 17. A column before leftColumn_
// gets the left edge of the first visible one, so callers that draw start at leftColumn_.
void TDBGrid::CellRect(int column, int row, int& left, int& top, int& width, int& height) const {
  left = GridWidget::Frame + IndicatorWidth + 1;
  for (int c = leftColumn_; c < column && c < ColumnCount(); ++c) left += ColumnWidth(c) + 1;
  width = ColumnWidth(column);
  if (row < 0) {
    top = GridWidget::Frame;
    height = TitleHeight();
  } else {
    top = GridWidget::Frame + TitleHeight() + 1 + row * DefaultRowHeight();
    height = DefaultRowHeight() - 1;
  }
}

// Uses the same steps as CellRect(), and counts the separator pixel as part of the column to its
// left. Gives -1 over the indicator and past the last column.
int TDBGrid::ColumnAt(int x) const {
  int left = GridWidget::Frame + IndicatorWidth + 1;
  for (int c = leftColumn_; c < ColumnCount(); ++c) {
    const int width = ColumnWidth(c) + 1;
    if (x >= left && x < left + width) return c;
    left += width;
  }
  return -1;
}

void TDBGrid::EnsureColumnVisible() {
  if (selectedIndex_ < leftColumn_) leftColumn_ = selectedIndex_;
  GridWidget* view = View();
  if (!view) return;
  for (;;) {
    int left, top, width, height;
    CellRect(selectedIndex_, 0, left, top, width, height);
    // Scrolls one column at a time until the right edge fits. The second test ends the loop for a
    // column wider than the view, which is then shown from its left edge.
    if (left + width <= view->DataRight() || leftColumn_ >= selectedIndex_) break;
    ++leftColumn_;
  }
}

bool TDBGrid::EditorMode() const {
  GridWidget* view = View();
  return view && view->Editor()->isVisible();
}

void TDBGrid::SetEditorMode(bool on) {
  if (on == EditorMode()) return;
  if (on) {
    StartEditing(nullptr);
  } else {
    WriteEditorText();
    CloseEditor();
  }
}

std::string TDBGrid::EditorText() const {
  GridWidget* view = View();
  return view ? TypedText(view->Editor()->text()) : std::string();
}

void TDBGrid::FontChanged() {
  TWinControl::FontChanged();
  if (titleFontFollows_) {
    // The flag tells the OnChange handler that this change comes from Font, so the titles go on
    // following it.
    settingTitleFont_ = true;
    titleFont_.Assign(Font());
    settingTitleFont_ = false;
  }
  // A new font changes the row height and with it the number of records the link must buffer.
  UpdateBufferCount();
}

void TDBGrid::ColorChanged() {
  TWinControl::ColorChanged();
  if (GridWidget* view = View()) {
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, ToQColor(Color()));
    view->setPalette(palette);
  }
}

void TDBGrid::Loaded() {
  TWinControl::Loaded();
  LinkActiveChanged();
}

// ---- Data link events ----------------------------------------------------------------------

void TDBGrid::LinkActiveChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  // The editor belongs to a cell of the old layout, so it closes before the columns are replaced.
  CloseEditor();
  BuildColumns();
  UpdateBufferCount();
  LinkDataChanged();
}

void TDBGrid::LinkDataChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  UpdateScrollBar();
  PlaceEditor();
  Invalidate();
}

void TDBGrid::LinkEditingChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  if (!link_->Editing()) CloseEditor();
  Invalidate();
}

void TDBGrid::LinkRecordChanged(TField* field) {
  if (ComponentState().Contains(csDestroying)) return;
  GridWidget* view = View();
  // A change to the selected field replaces the editor's text even if the user has typed. A null
  // field does so only while the text is unmodified, so that typing is not lost.
  if (view && EditorMode() && !syncingEditor_ && SelectedField() &&
      (field == SelectedField() || (!field && !editorModified_))) {
    view->Editor()->setText(ToQString(SelectedField()->Text()));
    editorModified_ = false;
  }
  Invalidate();
}

void TDBGrid::LinkUpdateData() {
  WriteEditorText();
}

void TDBGrid::BuildColumns() {
  // The pointers belong to the dataset, so the list is dropped first and stays empty while the
  // link is inactive.
  columns_.clear();
  if (link_->Active())
    for (TField* field : DataSet()->Fields())
      if (field->Visible()) columns_.push_back(field);
  selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(ColumnCount() - 1, 0));
  // Keeps leftColumn_ at or before the selected column, which EnsureColumnVisible() also
  // maintains.
  leftColumn_ = std::min(leftColumn_, selectedIndex_);
}

void TDBGrid::UpdateBufferCount() {
  // The link is null once the destructor has released it.
  if (link_ && !ComponentState().Contains(csDestroying)) link_->SetBufferCount(VisibleRowCount());
}

// A sequenced dataset maps the thumb to the record number; any other to its estimate of the
// position, over as many steps as it has records; without an estimate it has three positions:
// first record, somewhere between, last record.
void TDBGrid::UpdateScrollBar() {
  GridWidget* view = View();
  if (!view) return;
  QScrollBar* bar = view->ScrollBar();
  if (!link_->Active()) {
    bar->setRange(0, 0);
    return;
  }
  TDataSet* dataSet = DataSet();
  if (dataSet->IsSequenced()) {
    const int count = std::max(dataSet->RecordCount(), 1);
    bar->setRange(1, count);
    bar->setPageStep(VisibleRowCount());
    // A record being inserted has no number yet: the thumb stays where it was.
    const TDataSetState state = dataSet->State();
    if (state == dsBrowse || state == dsEdit) bar->setValue(std::clamp(dataSet->RecNo(), 1, count));
    return;
  }
  // While a record is edited or inserted the thumb stays where it was.
  if (dataSet->State() != dsBrowse) return;
  double position = dataSet->ApproximatePosition();
  if (position >= 0) {
    position = dataSet->Bof() ? 0 : dataSet->Eof() ? 1 : position;
    const int last = std::max(dataSet->RecordCount() - 1, 1);
    bar->setRange(0, last);
    bar->setPageStep(VisibleRowCount());
    bar->setValue(static_cast<int>(std::lround(std::clamp(position, 0.0, 1.0) * last)));
  } else {
    bar->setRange(0, 4);
    bar->setPageStep(1);
    bar->setValue(dataSet->Bof() ? 0 : dataSet->Eof() ? 4 : 2);
  }
}

void TDBGrid::ScrollBarAction(int action) {
  if (!link_->Active()) return;
  TDataSet* dataSet = DataSet();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      MoveRows(1);
      break;
    case QAbstractSlider::SliderSingleStepSub:
      MoveRows(-1);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      MoveRows(VisibleRowCount());
      break;
    case QAbstractSlider::SliderPageStepSub:
      MoveRows(-VisibleRowCount());
      break;
    case QAbstractSlider::SliderToMinimum:
      dataSet->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      dataSet->Last();
      break;
    default:
      return;  // dragging: the dataset moves when the thumb is let go
  }
  // Qt applies the slider position after this signal: make it the dataset's.
  UpdateScrollBar();
  // Without this, Qt would go on to apply the position it had worked out itself, which differs
  // from the record reached when, for instance, the move stopped at the last row.
  if (GridWidget* view = View()) view->ScrollBar()->setSliderPosition(view->ScrollBar()->value());
}

void TDBGrid::ScrollBarReleased() {
  GridWidget* view = View();
  if (!view || !link_->Active()) return;
  TDataSet* dataSet = DataSet();
  const int position = view->ScrollBar()->sliderPosition();
  if (dataSet->IsSequenced()) {
    dataSet->SetRecNo(position);
  } else if (position <= view->ScrollBar()->minimum()) {
    dataSet->First();
  } else if (position >= view->ScrollBar()->maximum()) {
    dataSet->Last();
  } else if (dataSet->ApproximatePosition() >= 0) {
    const QScrollBar* bar = view->ScrollBar();
    dataSet->SetApproximatePosition(static_cast<double>(position - bar->minimum()) /
                                    (bar->maximum() - bar->minimum()));
  }
  UpdateScrollBar();
}

}  // namespace vcl
