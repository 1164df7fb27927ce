#pragma once
// The Qt side of TDBGrid and its data link, shared by the grid's two source files.
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include "vcl/forms/dbgrids.h"

namespace vcl {

// Hands the dataset's events to the grid.
class GridDataLink : public TDataLink {
 public:
  explicit GridDataLink(TDBGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_->LinkActiveChanged(); }
  void DataSetChanged() override { grid_->LinkDataChanged(); }
  void DataSetScrolled(int) override { grid_->LinkDataChanged(); }
  void LayoutChanged() override {
    grid_->BuildColumns();
    grid_->LinkDataChanged();
  }
  void EditingChanged() override { grid_->LinkEditingChanged(); }
  void RecordChanged(TField* field) override { grid_->LinkRecordChanged(field); }
  void UpdateData() override { grid_->LinkUpdateData(); }

 private:
  TDBGrid* grid_;
};

// Paints the grid and passes keyboard and mouse input to it. The vertical scroll bar and the
// in-place editor are its children.
class GridWidget : public QWidget {
 public:
  static constexpr int Frame = 1;

  explicit GridWidget(TDBGrid* grid);

  QScrollBar* ScrollBar() const { return scrollBar_; }
  QLineEdit* Editor() const { return editor_; }
  // Width left for the cells, right of the frame and left of the scroll bar.
  int DataRight() const { return width() - Frame - scrollBar_->width(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab moves between columns, not out of the grid.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void PaintTitles(QPainter& painter);
  void PaintRows(QPainter& painter);
  void PaintIndicator(QPainter& painter, int top, int height, TDataSetState state, bool deleted);

  TDBGrid* grid_;
  QScrollBar* scrollBar_;
  QLineEdit* editor_;
};

}  // namespace vcl
