/*
 * Shows a fixed-size frameless panel drawn entirely in paintEvent and closes it with a single-shot
 * timer. The timer starts in showEvent, so the full duration counts from when the panel appears,
 * not from construction. showEvent also centres it over the owner's window or the primary screen.
 * On timeout, accept ends the modal exec loop that the caller runs.
 */
#include "libs/splash/splash_dialog.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <array>

namespace vnt::splash {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;

// Bar widths (in modules) of the decorative barcode, bars and gaps alternating.
constexpr std::array<int, 45> kBars = {2, 1, 1, 2, 3, 1, 1, 1, 2, 2, 1, 3, 1, 1, 2,
                                       1, 2, 1, 1, 3, 2, 1, 1, 2, 1, 1, 3, 1, 2, 1,
                                       1, 1, 2, 3, 1, 2, 1, 1, 1, 2, 3, 1, 1, 2, 2};

}  // namespace

SplashDialog::SplashDialog(QWidget* owner, const QString& version, int duration_ms)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint), version_(version) {
  setObjectName(QStringLiteral("splash"));
  setWindowTitle(QStringLiteral("VANTREL"));
  setAccessibleName(QStringLiteral("VANTREL %1").arg(version_));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  timer_.setInterval(duration_ms);
  // accept ends exec with Accepted. The timer is a member, so it is stopped and destroyed with the
  // dialog.
  connect(&timer_, &QTimer::timeout, this, &QDialog::accept);
}

void SplashDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the owner's window when it is shown, otherwise on the screen.
  QRect frame(QPoint(), size());
  // The owner's top-level window() frame is used, so an owner that is a child widget still centres
  // the panel on its whole window. With a hidden owner and no primary screen, the default position
  // stays.
  QWidget* owner = parentWidget();
  if (owner && owner->isVisible()) {
    frame.moveCenter(owner->window()->frameGeometry().center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    frame.moveCenter(screen->availableGeometry().center());
  }
  move(frame.topLeft());
  // Each show restarts the countdown from the full interval.
  timer_.start();
}

void SplashDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();

  QLinearGradient background(area.topLeft(), area.bottomRight());
  background.setColorAt(0.0, QColor(0x12, 0x2a, 0x4a));
  background.setColorAt(1.0, QColor(0x06, 0x12, 0x24));
  p.fillRect(area, background);

  // A band of barcode bars across the upper part, with a red scan line over it.
  const qreal module = 3.0;
  // x walks right from 40. Even entries draw a bar and odd entries are gaps that only advance x,
  // so after the loop x is the band's right edge.
  qreal x = 40.0;
  const QRectF bars(40.0, 36.0, 0.0, 70.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe8, 0xee, 0xf6));
  for (size_t i = 0; i < kBars.size(); ++i) {
    const qreal w = kBars[i] * module;
    if (i % 2 == 0) p.drawRect(QRectF(x, bars.top(), w, bars.height()));
    x += w;
  }
  p.setBrush(QColor(0xff, 0x3b, 0x30, 0xc0));
  // Starting at 28 with width x - 16, the line ends at x + 12, so it reaches 12 px past both ends
  // of the band. It is 3 px tall and centred on the band vertically.
  p.drawRect(QRectF(28.0, bars.center().y() - 1.5, x - 16.0, 3.0));

  // Product name and line.
  QFont name_font = font();
  // Pixel sizes keep the text in proportion to the fixed 480 by 270 panel whatever the screen's
  // point scaling.
  name_font.setPixelSize(54);
  name_font.setBold(true);
  name_font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  p.setFont(name_font);
  p.setPen(Qt::white);
  p.drawText(QRectF(36.0, 118.0, area.width() - 72.0, 70.0), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("VANTREL"));

  QFont line_font = font();
  line_font.setPixelSize(15);
  p.setFont(line_font);
  p.setPen(QColor(0xa9, 0xc1, 0xdf));
  p.drawText(QRectF(40.0, 186.0, area.width() - 80.0, 22.0), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Host driver for pocket memory barcode scanners"));

  QFont small_font = font();
  small_font.setPixelSize(13);
  p.setFont(small_font);
  p.setPen(QColor(0xd8, 0xe2, 0xef));
  p.drawText(QRectF(40.0, area.height() - 40.0, 200.0, 20.0), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version %1").arg(version_));
  p.setPen(QColor(0x7f, 0x98, 0xb8));
  p.drawText(QRectF(area.width() - 240.0, area.height() - 40.0, 200.0, 20.0),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Starting..."));

  p.setPen(QPen(QColor(0x3a, 0x5a, 0x82), 1.0));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1 px border on pixel centres. Antialiasing then draws it sharp
  // instead of spread over two pixels and half clipped at the edge.
  p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace vnt::splash
