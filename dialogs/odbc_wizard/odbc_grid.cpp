/*
 * A two-column name/value grid built on QListWidget. The list supplies only one empty item per
 * row, for selection and scrolling; the row data lives in rows_, and the delegate paints each row
 * as a name cell and a value cell split at splitter_x_. One QLineEdit and one "..." button, both
 * children of the viewport, are moved over the current row's value cell whenever the current row,
 * the scroll position or the size changes. Both write back through TakeValue, which calls
 * on_value_changed. The mouse handlers let the user drag the column border: an inverted line
 * follows the mouse, and the border moves only on release.
 */
#include "dialogs/odbc_wizard/odbc_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace vnt {

// Draws a row as two cells split at the grid's column border.
class OdbcGridDelegate : public QStyledItemDelegate {
 public:
  explicit OdbcGridDelegate(OdbcGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  // A width of 0 leaves the width to the view; every row gets the same fixed height, matching
  // SetRows and setUniformItemSizes.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, OdbcGrid::kRowHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(grid_->rows_.size())) return;
    const GridRow& row_data = grid_->rows_[row];
    const QRect rect = option.rect;
    // The border is set lazily to half the first painted row's width, because the width is only
    // known once the view is laid out: a 400-pixel row puts it at 200. The delegate writes this
    // through grid_, which is why it is a friend.
    if (grid_->splitter_x_ == 0) grid_->splitter_x_ = rect.width() / 2;
    const int split = grid_->splitter_x_;
    // While the border is being dragged, the selected row is drawn like any other row.
    const bool selected = (option.state & QStyle::State_Selected) && !grid_->dragging_;
    const QPalette& palette = option.palette;
    const QColor back =
        selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    const QColor fore =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QRect name_cell(rect.left(), rect.top(), split - rect.left(), rect.height());
    // rect.right() is the last pixel inside the row, hence the +1 so the value cell reaches the
    // row's edge.
    const QRect value_cell(split, rect.top(), rect.right() - split + 1, rect.height());

    painter->save();
    painter->fillRect(rect, back);
    painter->setPen(fore);
    // The name is clipped at the border so a long name does not run into the value cell.
    painter->setClipRect(name_cell);
    painter->drawText(name_cell.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      QString::fromStdString(row_data.name));
    painter->setClipping(false);
    QString value = QString::fromStdString(row_data.value);
    // A non-empty password is always drawn as eight mask characters, so its length does not show;
    // an empty one stays blank.
    if (IsPasswordName(row_data.name) && !row_data.value.empty()) value = QString(8, QChar(0x25CF));
    painter->drawText(value_cell.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, value);
    // A sunken edge on the right and bottom of the name cell and under the value cell.
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawLine(name_cell.topRight(), name_cell.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(palette.color(QPalette::Light));
    painter->drawLine(name_cell.topRight() + QPoint(1, 0), name_cell.bottomRight() + QPoint(1, 0));
    painter->restore();
  }

 private:
  OdbcGrid* grid_;
};

OdbcGrid::OdbcGrid(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("id1013"));
  setItemDelegate(new OdbcGridDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);

  // Both editors are created once and hidden, as viewport children, so their geometry uses the
  // same coordinates as visualItemRect.
  button_ = new QPushButton(QStringLiteral("..."), viewport());
  button_->setObjectName(QStringLiteral("id1050"));
  button_->hide();
  edit_ = new QLineEdit(viewport());
  edit_->setObjectName(QStringLiteral("id1052"));
  edit_->setFrame(false);
  edit_->hide();

  connect(this, &QListWidget::currentRowChanged, this, [this](int) { PlaceEditors(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { PlaceEditors(); });
  // textEdited fires only for the user's typing, not for setText, so PlaceEditors filling the box
  // reports no change.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int row = currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const std::string value = text.toStdString();
    // toStdString gives UTF-8, so the limit counts bytes, not characters.
    if (value.size() > kMaxPairValueLength) {
      // Put the last accepted value back rather than cut the new one.
      edit_->setText(QString::fromStdString(rows_[row].value));
      if (on_refused) {
        on_refused("A value may hold at most " + std::to_string(kMaxPairValueLength) +
                   " characters.");
      }
      return;
    }
    TakeValue(row, value);
  });
  connect(button_, &QPushButton::clicked, this, [this] {
    const int row = currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !pick_file) return;
    const std::string path = pick_file();
    // An empty path means the user cancelled; the row keeps its value.
    if (path.empty()) return;
    if (path.size() > kMaxPairValueLength) {
      if (on_refused) {
        on_refused("The file's path is longer than " + std::to_string(kMaxPairValueLength) +
                   " characters.");
      }
      return;
    }
    TakeValue(row, path);
    viewport()->update();
  });
}

void OdbcGrid::SetRows(std::vector<GridRow> rows) {
  // The editors are hidden first so none stays over a row being removed. Each row then gets
  // exactly one item, which keeps item indexes equal to row indexes.
  HideEditors();
  clear();
  rows_ = std::move(rows);
  for (size_t i = 0; i < rows_.size(); ++i) {
    auto* item = new QListWidgetItem(this);
    item->setSizeHint(QSize(0, kRowHeight));
  }
}

void OdbcGrid::TakeValue(int row, const std::string& value) {
  rows_[row].value = value;
  // Only the changed row is repainted, and this happens before the callback runs.
  viewport()->update(visualItemRect(item(row)));
  if (on_value_changed) on_value_changed(row, value);
}

void OdbcGrid::HideEditors() {
  if (edit_) edit_->hide();
  if (button_) button_->hide();
}

void OdbcGrid::PlaceEditors() {
  HideEditors();
  const int row = currentRow();
  // Every call first hides both editors, so at most one shows. There is none without a current
  // row, while the grid is hidden, or during a drag.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !isVisible() || dragging_) return;
  const QRect rect = visualItemRect(item(row));
  if (rect.isEmpty()) return;
  if (splitter_x_ == 0) splitter_x_ = rect.width() / 2;
  const GridRow& row_data = rows_[row];
  if (row_data.file) {
    // The button takes 26 pixels at the right of the value cell, or the whole cell when that is 25
    // pixels or narrower: a 20-pixel cell gives a 20-pixel button.
    const int cell = rect.right() - splitter_x_ + 1;
    const int width = cell > 25 ? 26 : cell;
    button_->setGeometry(rect.right() - width + 1, rect.top() + 1, width, rect.height() - 3);
    button_->show();
    button_->setFocus();
  } else {
    // The echo mode is set on every placement, because one edit box serves both password rows and
    // plain rows.
    edit_->setEchoMode(IsPasswordName(row_data.name) ? QLineEdit::Password : QLineEdit::Normal);
    edit_->setGeometry(splitter_x_, rect.top() + 1, rect.right() - splitter_x_ + 1,
                       rect.height() - 2);
    edit_->setText(QString::fromStdString(row_data.value));
    edit_->show();
    edit_->setFocus();
  }
}

bool OdbcGrid::NearSplitter(int x) const {
  // Within 5 pixels either side of the border. This is never true before the border has been set.
  return splitter_x_ > 0 && std::abs(x - splitter_x_) <= 5;
}

int OdbcGrid::ClampDrag(int x) const {
  // Keeps the border at least 10 pixels from the left and 20 from the right: a 300-pixel viewport
  // allows 10 to 280. Below 30 pixels the range collapses to 10.
  return std::clamp(x, 10, std::max(10, viewport()->width() - 20));
}

void OdbcGrid::mousePressEvent(QMouseEvent* event) {
  // Any press hides the editors first; a left press near the border then starts a drag instead of
  // selecting a row.
  HideEditors();
  const int x = static_cast<int>(event->position().x());
  if (event->button() == Qt::LeftButton && NearSplitter(x)) {
    dragging_ = true;
    drag_x_ = ClampDrag(x);
    viewport()->update();
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
  // A press on the row that is already selected changes nothing; its editor comes back.
  PlaceEditors();
}

void OdbcGrid::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  if (dragging_) {
    drag_x_ = ClampDrag(x);
    viewport()->update();
    event->accept();
    return;
  }
  // With no drag in progress, the cursor changes near the border to show that it can be dragged.
  viewport()->setCursor(NearSplitter(x) ? Qt::SplitHCursor : Qt::ArrowCursor);
  QListWidget::mouseMoveEvent(event);
}

void OdbcGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release ends a drag, and it keeps the border where the mouse let go.
  if (dragging_ && event->button() == Qt::LeftButton) {
    drag_x_ = ClampDrag(static_cast<int>(event->position().x()));
    EndDrag(true);
    event->accept();
    return;
  }
  QListWidget::mouseReleaseEvent(event);
}

void OdbcGrid::EndDrag(bool keep_position) {
  dragging_ = false;
  if (keep_position) {
    // Once the border has moved, the selection is cleared. Clearing the current row hides the
    // editors through currentRowChanged, so none reappears at the old geometry.
    splitter_x_ = drag_x_;
    clearSelection();
    setCurrentRow(-1);
  }
  viewport()->update();
}

bool OdbcGrid::event(QEvent* event) {
  // Losing the mouse to another window ends a drag where the border was.
  if (dragging_ && (event->type() == QEvent::WindowDeactivate ||
                    event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)) {
    EndDrag(false);
  }
  return QListWidget::event(event);
}

void OdbcGrid::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The editor geometry depends on the row width, so the editors are re-placed after the list has
  // resized.
  PlaceEditors();
}

void OdbcGrid::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!dragging_) return;
  QPainter painter(viewport());
  // NotDestination inverts the pixels under the line, so it shows on any background. It is drawn
  // after the list's own painting, so it lies on top, and it disappears on the first repaint after
  // the drag.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(drag_x_, 0, drag_x_, viewport()->height());
}

}  // namespace vnt
