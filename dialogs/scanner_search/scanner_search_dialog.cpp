#include "dialogs/scanner_search/scanner_search_dialog.h"

#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/scanner_search/scanner_search_view.h"
#include "resources/message_catalogue.h"
#include "scanner/scanner_search.h"

namespace vnt {
namespace {

QString Id(int id) {
  return QStringLiteral("id%1").arg(id);
}

}  // namespace

ScannerSearchDialog::ScannerSearchDialog(ScannerSearch& search, ScannerSearchView& view,
                                         QWidget* parent)
    : QDialog(parent), search_(search), view_(view) {
  setObjectName(Id(111));
  setWindowTitle(QStringLiteral("Scanner search tool ..."));
  setModal(true);

  auto* top = new QVBoxLayout(this);
  auto* port_row = new QHBoxLayout;
  auto* port_label = new QLabel(QStringLiteral("COM Port: "));
  port_row->addWidget(port_label);
  ports_ = new QComboBox;
  ports_->setObjectName(Id(1003));
  // Editable only to show COM17, which the search tries beyond the list; the user picks
  // nothing here.
  ports_->setEditable(true);
  ports_->lineEdit()->setReadOnly(true);
  for (int n = 1; n <= 16; ++n) ports_->addItem(QString::fromStdString(ComPortText(n)));
  ports_->setCurrentIndex(-1);
  ports_->setFocusPolicy(Qt::NoFocus);
  port_label->setBuddy(ports_);
  port_row->addWidget(ports_, 1);
  top->addLayout(port_row);

  progress_ =
      new QLabel(QString::fromStdString(Msg(4476, "Searching for scanner. Please wait ...")));
  progress_->setObjectName(Id(3200));
  progress_->setMinimumWidth(320);
  progress_->setWordWrap(true);
  top->addWidget(progress_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(Id(1000));
  cancel_->setDefault(true);
  buttons->addWidget(cancel_);
  top->addLayout(buttons);

  top->setSizeConstraint(QLayout::SetFixedSize);

  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  hand_over_.setInterval(20);
  connect(&hand_over_, &QTimer::timeout, this, [this] { HandOver(); });
}

ScannerSearchDialog::~ScannerSearchDialog() {
  if (view_.dialog() == this) view_.Attach(nullptr);
}

int ScannerSearchDialog::Run() {
  search_.Prepare();
  view_.Attach(this);
  offered_.start();
  QTimer::singleShot(0, this, [this] { HandOver(); });
  const int result = exec();
  hand_over_.stop();
  view_.Attach(nullptr);
  // After a Cancel the worker still finishes the port in hand and closes it. A Connect
  // clicked meanwhile would open the stored port only to have that closing take it away
  // again, so user input waits (the worker's calls are still served) until the search
  // has ended.
  QElapsedTimer waited;
  waited.start();
  while (search_.Running() && waited.elapsed() < kFinishMs) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return result;
}

void ScannerSearchDialog::HandOver() {
  // A worker that is finishing a command (leaving the polling loop) misses the pulse; the
  // search is offered again until it has started.
  if (search_.Offer()) {
    hand_over_.stop();
    return;
  }
  if (offered_.elapsed() > kHandOverMs) {
    hand_over_.stop();
    ShowProgress(QStringLiteral("The scanner is busy; the search did not start."));
    return;
  }
  if (!hand_over_.isActive()) hand_over_.start();
}

void ScannerSearchDialog::ShowPort(const QString& port) {
  // COM17 is not in the list: the box shows its text over the last entry.
  const int index = ports_->findText(port);
  if (index >= 0) ports_->setCurrentIndex(index);
  ports_->setEditText(port);
}

void ScannerSearchDialog::ShowProgress(const QString& text) {
  progress_->setText(text);
}

void ScannerSearchDialog::Finish() {
  hand_over_.stop();
  view_.Attach(nullptr);
  done(QDialog::Accepted);
}

void ScannerSearchDialog::reject() {
  // Cancel, Esc and the window's close button all stop the search: a search left running
  // without its window would go on opening ports while the main dialog offers Connect.
  search_.Cancel();
  hand_over_.stop();
  view_.Attach(nullptr);
  QDialog::reject();
}

}  // namespace vnt
