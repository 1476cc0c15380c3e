/*
 * Provides the grid's value editors and chooses one by the row kind read from kKindRole: a
 * drop-down for list rows, a plain line for text rows, and otherwise a line with a trailing choose
 * action. Editors load the EditRole text and write the text back through setData. The choose
 * action commits and closes the editor, then queues Browse on the view for that row, so the dialog
 * runs only after the editor is gone.
 */
#include "libs/inspector/property_delegate.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>

#include "libs/inspector/property_model.h"
#include "libs/inspector/property_row.h"
#include "libs/inspector/property_view.h"

namespace vnt::inspector {
namespace {

// A line editor whose trailing "choose" button also answers F4.
class ChooserLineEdit : public QLineEdit {
 public:
  explicit ChooserLineEdit(QWidget* parent) : QLineEdit(parent) {}
  QAction* chooser = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // F4 fires the chooser instead of reaching the line edit; every other key passes through.
    if (event->key() == Qt::Key_F4 && chooser) {
      chooser->trigger();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

// A colour row whose value parses as a colour shows a swatch with a black border; anything else
// shows three dots. Example, size 20: the swatch is a 15x15 square at (2, 2), and the dots have
// radius 2 at x 5, 10 and 15, y 12.
QIcon ChooserIcon(const QString& value, PropertyKind kind, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Trimmed, so a value with surrounding blanks still parses as a colour.
  const QColor color(value.trimmed());
  if (kind == PropertyKind::kColor && color.isValid()) {
    painter.setPen(Qt::black);
    painter.setBrush(color);
    painter.drawRect(2, 2, size - 5, size - 5);
  } else {
    // Three dots: "choose...".
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    const qreal r = size / 10.0;
    for (int i = 0; i < 3; ++i)
      painter.drawEllipse(QPointF(size * (0.25 + 0.25 * i), size * 0.6), r, r);
  }
  return QIcon(pixmap);
}

PropertyKind KindOf(const QModelIndex& index) {
  // The kind is stored in the model as an int.
  return static_cast<PropertyKind>(index.data(PropertyModel::kKindRole).toInt());
}

}  // namespace

PropertyDelegate::PropertyDelegate(PropertyView* view) : QStyledItemDelegate(view), view_(view) {}

QWidget* PropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  const PropertyKind kind = KindOf(index);
  if (kind == PropertyKind::kList) {
    auto* combo = new QComboBox(parent);
    combo->setFrame(false);
    // The row's items text is split into the drop-down's choices.
    combo->addItems(SplitItems(index.data(PropertyModel::kItemsRole).toString()));
    return combo;
  }
  if (kind == PropertyKind::kText) {
    auto* line = new QLineEdit(parent);
    line->setFrame(false);
    return line;
  }
  auto* line = new ChooserLineEdit(parent);
  line->setFrame(false);
  // Row height minus 6, but at least 12. Example: a 24 px row gives 18, and a 14 px row gives 12.
  const int icon_size = std::max(12, option.rect.height() - 6);
  line->chooser = line->addAction(ChooserIcon(index.data(Qt::EditRole).toString(), kind, icon_size),
                                  QLineEdit::TrailingPosition);
  line->chooser->setToolTip(QStringLiteral("Choose... (F4)"));
  // The dialog opens after the editor has closed, from the event loop, so that nothing
  // the editor owns is in use while the dialog runs.
  auto* self = const_cast<PropertyDelegate*>(this);
  // The persistent index follows the row if rows move, and the QPointer turns null if the view is
  // deleted before the queued call runs.
  QPersistentModelIndex row(index);
  QPointer<PropertyView> view(view_);
  connect(line->chooser, &QAction::triggered, line, [self, line, row, view] {
    // Committing first means text typed into the line reaches the model before the dialog opens.
    emit self->commitData(line);
    emit self->closeEditor(line, QAbstractItemDelegate::NoHint);
    if (!view) return;
    QMetaObject::invokeMethod(
        view.data(),
        [view, row] {
          if (view) view->Browse(row);
        },
        Qt::QueuedConnection);
  });
  return line;
}

void PropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString value = index.data(Qt::EditRole).toString();
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // MatchFixedString compares without regard to case, so "enable" selects "Enable".
    int at = combo->findText(value, Qt::MatchFixedString);
    if (at < 0) {
      // A value outside the choices (set by the program) stays choosable as it is.
      combo->insertItem(0, value);
      at = 0;
    }
    combo->setCurrentIndex(at);
    return;
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(value);
}

void PropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // Writes the list's spelling. For example, a value "enable" matched as "Enable" is stored as
    // "Enable".
    model->setData(index, combo->currentText(), Qt::EditRole);
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    model->setData(index, line->text(), Qt::EditRole);
  }
}

void PropertyDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
  // The editor covers exactly the cell's rectangle.
  editor->setGeometry(option.rect);
}

QSize PropertyDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Room for the editors' frames, so that a row does not jump while it is edited.
  size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
  return size;
}

}  // namespace vnt::inspector
