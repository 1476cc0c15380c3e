/*
 * Drives the start-up auto-mode pulses: Start calls the pulse function at once and arms both
 * one-shot timers, each timeout calls Fire, which stops that timer and pulses again, and Stop
 * disarms both at shutdown.
 */
#include "app/qt/auto_start_pulses.h"

#include <utility>

namespace vnt {

AutoStartPulses::AutoStartPulses(std::function<void()> pulse, QObject* parent)
    : QObject(parent), pulse_(std::move(pulse)) {
  const std::pair<QTimer*, int> timers[] = {{&first_, kFirstTimerId}, {&second_, kSecondTimerId}};
  for (const auto& [timer, id] : timers) {
    timer->setObjectName(QStringLiteral("timer%1").arg(id));
    timer->setSingleShot(true);
    // The timer is captured by pointer so that Fire knows which of the two to stop.
    connect(timer, &QTimer::timeout, this, [this, timer = timer] { Fire(*timer); });
  }
  first_.setInterval(kFirstDelayMs);
  second_.setInterval(kSecondDelayMs);
}

void AutoStartPulses::Start() {
  pulse_();
  first_.start();
  second_.start();
}

void AutoStartPulses::Stop() {
  first_.stop();
  second_.stop();
}

void AutoStartPulses::Fire(QTimer& timer) {
  timer.stop();
  pulse_();
}

}  // namespace vnt
