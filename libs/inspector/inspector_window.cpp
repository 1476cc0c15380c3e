/*
 * Builds the inspector widget: a hidden toolbar on top, the property grid above a description pane
 * in a vertical splitter, and a Save/Cancel row below. The widget is either a window of its own or
 * a plain child inside the owner. Each press of Save, Cancel or a toolbar action goes out through
 * on_button with its id and label, and any close goes out through on_close; the widget itself acts
 * on neither. The description pane follows the grid's current row. Controls are named "id" plus
 * their id, so they can be found by name.
 */
#include "libs/inspector/inspector_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "libs/inspector/inspector.h"
#include "libs/inspector/property_model.h"
#include "libs/inspector/property_view.h"
#include "libs/inspector/toolbar_images.h"

namespace vnt::inspector {

// Counts only the non-separator entries. Example: button, separator, button gives 2.
int ToolbarSpec::ButtonCount() const {
  int n = 0;
  for (const ToolbarEntry& entry : entries) n += entry.separator ? 0 : 1;
  return n;
}

// When embedded, the widget is a plain child inside the owner; otherwise it is a separate window,
// still parented to the owner. The model is not owned here.
InspectorWindow::InspectorWindow(QWidget* owner, bool embedded, PropertyModel* model, int flags)
    : QWidget(owner, embedded ? Qt::Widget : Qt::Window),
      owner_(owner),
      embedded_(embedded),
      model_(model) {
  setObjectName(QStringLiteral("inspectorWindow"));

  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("inspectorToolbar"));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setFloatable(false);
  toolbar_->setMovable(false);
  // Stays hidden until ApplyToolbar shows it according to spec.shown.
  toolbar_->hide();

  grid_ = new PropertyView;
  grid_->setObjectName(QStringLiteral("inspectorGrid"));
  grid_->setModel(model_);
  // Saved before any look is applied, so each ApplyLook starts again from the grid's own colours.
  grid_palette_ = grid_->palette();

  description_ = new QLabel;
  description_->setObjectName(QStringLiteral("inspectorDescription"));
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  description_->setTextFormat(Qt::RichText);
  description_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  description_->setMargin(4);
  // Three lines plus 10 px for the margin and frame. Example: a line spacing of 16 gives a minimum
  // of 58 px.
  description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * 3 + 10);

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(grid_);
  splitter->addWidget(description_);
  // Extra height goes to the grid; the description keeps its size, and neither pane can be
  // collapsed to nothing.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setChildrenCollapsible(false);

  save_ = new QPushButton(QStringLiteral("Save"));
  save_->setObjectName(QStringLiteral("id%1").arg(PROPINS_ID_SAVE));
  save_->setAutoDefault(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("id%1").arg(PROPINS_ID_CANCEL));
  cancel_->setAutoDefault(false);
  button_row_ = new QWidget;
  auto* buttons = new QHBoxLayout(button_row_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  // No top margin, so the toolbar sits against the top edge.
  layout->setContentsMargins(6, 0, 6, 6);
  layout->setSpacing(6);
  layout->addWidget(toolbar_);
  layout->addWidget(splitter, 1);
  layout->addWidget(button_row_);
  if (!embedded) setContentsMargins(0, 0, 0, 0);

  setTabOrder(grid_, save_);
  setTabOrder(save_, cancel_);

  connect(save_, &QPushButton::clicked, this, [this] {
    if (on_button) on_button(PROPINS_ID_SAVE, save_->text());
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (on_button) on_button(PROPINS_ID_CANCEL, cancel_->text());
  });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { ShowDescriptionOf(current); });
  // A reset or a data change can alter the current row's name or text, so the description is read
  // again.
  connect(model_, &QAbstractItemModel::modelReset, this,
          [this] { ShowDescriptionOf(grid_->currentIndex()); });
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this] { ShowDescriptionOf(grid_->currentIndex()); });

  // Flags are applied here for a new window and through ApplyFlags again for a reused one.
  ApplyFlags(flags);
  grid_->setFocus();
}

void InspectorWindow::ApplyFlags(int flags) {
  // Flags without these bits show both parts again, so a hidden part comes back on reuse.
  description_->setVisible(!(flags & PROPINS_SHOW_NO_DESCRIPTION));
  button_row_->setVisible(!(flags & PROPINS_SHOW_NO_BUTTONS));
}

void InspectorWindow::ShowDescriptionOf(const QModelIndex& index) {
  if (!index.isValid()) {
    description_->clear();
    return;
  }
  // The name comes from column 0 of the same row and the text from the given cell. Both are
  // escaped because the label renders rich text. Example: "Width" and "a < b" give
  // "<b>Width</b><br>a &lt; b".
  const QString name = model_->data(index.siblingAtColumn(0), Qt::DisplayRole).toString();
  const QString text = model_->data(index, Qt::AccessibleDescriptionRole).toString();
  description_->setText(
      QStringLiteral("<b>%1</b><br>%2").arg(name.toHtmlEscaped(), text.toHtmlEscaped()));
}

void InspectorWindow::ApplyToolbar(const ToolbarSpec& spec) {
  // The actions are deleted at once: a press only posts its event (the callback runs
  // later from the event loop), so no action is in use here.
  const QList<QAction*> old = toolbar_->actions();
  for (QAction* action : old) {
    // The toolbar deletes an action's button later; until then it must not be found by id.
    if (QWidget* button = toolbar_->widgetForAction(action)) button->setObjectName(QString());
  }
  // clear() only removes the actions, so the old action objects are deleted explicitly; the bar is
  // then rebuilt from scratch.
  toolbar_->clear();
  qDeleteAll(old);
  for (const ToolbarEntry& entry : spec.entries) {
    if (entry.separator) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* action = toolbar_->addAction(ToolbarImage(entry.image, style()), entry.text);
    action->setIconText(entry.text);  // the label as given, "..." included
    action->setEnabled(entry.enabled);
    // The action and its button both get the name, so a lookup finds either one. Example: id 3000
    // gives "id3000".
    action->setObjectName(QStringLiteral("id%1").arg(entry.id));
    if (QWidget* button = toolbar_->widgetForAction(action))
      button->setObjectName(QStringLiteral("id%1").arg(entry.id));
    const int id = entry.id;
    connect(action, &QAction::triggered, this, [this, id, action] {
      // The label is read from the action at press time.
      if (on_button) on_button(id, action->text());
    });
  }
  // A spec with shown set but no entries gives an empty bar.
  toolbar_->setVisible(spec.shown);
}

void InspectorWindow::ApplyLook(const GridLook& look, int font_points) {
  QFont font = look.font.value_or(QFont());
  // A font from the look wins. Otherwise the default font takes font_points only within 6 to 72.
  // Example: 10 sets 10 pt, while 0 or 100 keeps the default size.
  if (!look.font && font_points >= 6 && font_points <= 72) font.setPointSize(font_points);
  grid_->setFont(font);
  QPalette palette = grid_palette_;
  // Setting both the Active and Inactive groups keeps the selection colour unchanged when the
  // window loses focus. Invalid colours leave the grid's own colours in place.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    if (look.highlight.isValid()) palette.setColor(group, QPalette::Highlight, look.highlight);
    if (look.highlight_text.isValid())
      palette.setColor(group, QPalette::HighlightedText, look.highlight_text);
  }
  grid_->setPalette(palette);
  // Repaints the cells so the new colours show at once.
  grid_->viewport()->update();
}

void InspectorWindow::closeEvent(QCloseEvent* event) {
  // The close is always accepted; on_close runs first and cannot refuse it.
  if (on_close) on_close();
  event->accept();
}

}  // namespace vnt::inspector
