// The grid's widget: painting the visible rows and passing input to TDBGrid.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "vcl/db/dataset.h"
#include "vcl/forms/dbgrid_internal.h"
#include "vcl/forms/qt_internal.h"

namespace vcl {

// The grid creates this widget while its own base class is still being built, so the body only
// stores the pointer and wires up signals; nothing here calls into the grid. Both children take
// this widget as parent, and Qt deletes them with it.
GridWidget::GridWidget(TDBGrid* grid)
    : grid_(grid), scrollBar_(new QScrollBar(Qt::Vertical, this)), editor_(new QLineEdit(this)) {
  setAutoFillBackground(true);
  // A click on the bar must not take the keyboard focus away from the cells.
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  editor_->setFrame(false);
  editor_->hide();
  // The filter lets the grid see a key typed in the editor before the line edit acts on it.
  editor_->installEventFilter(this);
  QObject::connect(scrollBar_, &QScrollBar::actionTriggered,
                   [this](int action) { CallHandler([&] { grid_->ScrollBarAction(action); }); });
  QObject::connect(scrollBar_, &QScrollBar::sliderReleased,
                   [this] { CallHandler([&] { grid_->ScrollBarReleased(); }); });
  // Qt emits textEdited for the user's typing but not for setText(), so refreshing the editor from
  // the record does not mark its text as modified.
  QObject::connect(editor_, &QLineEdit::textEdited, [this] { grid_->editorModified_ = true; });
}

void GridWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int barWidth = scrollBar_->sizeHint().width();
  // The bar gets its size before the grid is called, because DataRight() is computed from the
  // bar's width.
  scrollBar_->setGeometry(width() - Frame - barWidth, Frame, barWidth, height() - 2 * Frame);
  CallHandler([this] {
    // The height decides how many rows fit, so the link's buffer count has to follow it.
    grid_->UpdateBufferCount();
    grid_->PlaceEditor();
  });
}

void GridWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawRect(0, 0, width() - 1, height() - 1);
  // Set after the border is drawn, so that cells cannot paint over the border or the scroll bar.
  // With a width of 320 and a bar of 16, DataRight() is 303 and the clip covers x from 1 to 302.
  painter.setClipRect(Frame, Frame, DataRight() - Frame, height() - 2 * Frame);
  PaintTitles(painter);
  PaintRows(painter);
}

void GridWidget::PaintTitles(QPainter& painter) {
  const int height = grid_->TitleHeight();
  const QColor face = palette().color(QPalette::Button);
  const QColor line = palette().color(QPalette::Dark);
  painter.fillRect(Frame, Frame, grid_->IndicatorWidth, height, face);
  painter.setFont(ToQFont(grid_->titleFont_));
  for (int column = grid_->leftColumn_; column < grid_->ColumnCount(); ++column) {
    int left, top, width, cellHeight;
    grid_->CellRect(column, -1, left, top, width, cellHeight);
    // Columns run left to right, so the first one starting past the edge ends the loop.
    if (left >= DataRight()) break;
    painter.fillRect(left, top, width, cellHeight, face);
    painter.setPen(ToQColor(grid_->titleFont_.Color()));
    // The inset of 2 pixels on either side uses up the 4 that ColumnWidth() adds to the text's
    // width.
    painter.drawText(QRect(left + 2, top, width - 4, cellHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     ToQString(grid_->ColumnTitle(column)));
    painter.setPen(line);
    // CellRect() leaves one pixel between columns, and the separator goes there.
    painter.drawLine(left + width, top, left + width, top + cellHeight);
  }
  painter.setPen(line);
  painter.drawLine(Frame, Frame + height, DataRight(), Frame + height);
}

// Only the rows in the link's window are ever read.
void GridWidget::PaintRows(QPainter& painter) {
  if (!grid_->link_->Active()) return;
  TDataSet* dataSet = grid_->DataSet();
  const int rows = grid_->RowCount();
  const int active = grid_->ActiveRow();
  const QColor line = palette().color(QPalette::Midlight);
  QFont struckOut = font();
  struckOut.setStrikeOut(true);
  for (int row = 0; row < rows; ++row) {
    bool deleted = false;
    try {
      deleted = grid_->RowDeleted(row);
    } catch (...) {
      // A row whose mark cannot be read is painted as a live one; painting must not raise.
    }
    painter.setFont(deleted ? struckOut : font());
    for (int column = grid_->leftColumn_; column < grid_->ColumnCount(); ++column) {
      int left, top, width, height;
      grid_->CellRect(column, row, left, top, width, height);
      if (left >= DataRight()) break;
      const bool current = row == active && column == grid_->selectedIndex_;
      if (current && hasFocus()) {
        painter.fillRect(left, top, width, height, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
      } else if (deleted) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
      } else {
        painter.setPen(ToQColor(grid_->Font().Color()));
      }
      const TField* field = grid_->ColumnField(column);
      const int align = field->Alignment() == taRightJustify ? Qt::AlignRight
                        : field->Alignment() == taCenter     ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
      std::string text;
      try {
        text = grid_->CellText(column, row);
      } catch (...) {
        // A value that cannot be shown leaves its cell empty; painting must not raise.
      }
      painter.drawText(QRect(left + 2, top, width - 4, height), Qt::AlignVCenter | align,
                       ToQString(text));
      painter.setPen(line);
      painter.drawLine(left + width, top, left + width, top + height);
      painter.drawLine(left, top + height, left + width, top + height);
    }
    int left, top, width, height;
    grid_->CellRect(0, row, left, top, width, height);
    PaintIndicator(painter, top, height, row == active ? dataSet->State() : dsInactive, deleted);
  }
}

// The active row shows the dataset's state; another row shows a cross when it is deleted.
void GridWidget::PaintIndicator(QPainter& painter, int top, int height, TDataSetState state,
                                bool deleted) {
  painter.fillRect(Frame, top, grid_->IndicatorWidth, height, palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::ButtonText));
  const int middle = top + height / 2;
  const int left = Frame + 2;
  if (state == dsInactive && deleted) {
    painter.drawLine(left + 1, middle - 3, left + 7, middle + 3);
    painter.drawLine(left + 1, middle + 3, left + 7, middle - 3);
  } else if (state == dsEdit) {
    painter.drawLine(left + 3, middle - 4, left + 3, middle + 4);  // I-beam
    painter.drawLine(left + 1, middle - 4, left + 5, middle - 4);
    painter.drawLine(left + 1, middle + 4, left + 5, middle + 4);
  } else if (state == dsInsert) {
    painter.drawText(QRect(Frame, top, grid_->IndicatorWidth, height), Qt::AlignCenter, "*");
  } else if (state != dsInactive) {
    const QPoint arrow[] = {{left + 1, middle - 4}, {left + 5, middle}, {left + 1, middle + 4}};
    painter.setBrush(palette().color(QPalette::ButtonText));
    painter.drawPolygon(arrow, 3);
    painter.setBrush(Qt::NoBrush);
  }
}

// A key whose handling raised counts as handled: it must not reach another handler.
void GridWidget::keyPressEvent(QKeyEvent* event) {
  bool handled = true;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  CallHandler(
      [&] { handled = grid_->KeyPressed(event->key(), control, shift, TypedText(event->text())); });
  if (!handled) QWidget::keyPressEvent(event);
}

// Returning true swallows the key, and false lets the line edit process it. Since handled starts
// as true, a key whose handler raised does not reach the editor either.
bool GridWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  bool handled = true;
  const bool control = key->modifiers() & Qt::ControlModifier;
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  CallHandler([&] { handled = grid_->EditorKeyPressed(key->key(), control, shift); });
  return handled;
}

void GridWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  CallHandler([&] { grid_->MousePressed(at.x(), at.y(), false); });
}

// Qt delivers an ordinary press before the double click, so the grid has already handled the first
// click at this position.
void GridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  CallHandler([&] { grid_->MousePressed(at.x(), at.y(), true); });
}

void GridWidget::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch of a common wheel, positive when turned away from the user:
  // 240 gives 2 and -120 gives -1.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) CallHandler([&] { grid_->WheelTurned(notches); });
  // Accepted even when nothing moved, so that the wheel does not scroll a parent instead.
  event->accept();
}

}  // namespace vcl
