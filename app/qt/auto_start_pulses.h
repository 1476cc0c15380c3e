#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace vnt {

// The auto-mode signal at start-up. A pulse wakes the scanner worker only when it is waiting
// at that moment, and the worker may still be on its way to its first wait; so the command
// is signalled at once and again from two one-shot timers, 2000 after 1 s and 2100 after
// 2 s. Each timer is stopped as it fires. Nothing here waits: the user-interface thread goes
// on (the splash, the main dialog) while the timers run.
class AutoStartPulses final : public QObject {
 public:
  static constexpr int kFirstTimerId = 2000;
  static constexpr int kSecondTimerId = 2100;
  static constexpr int kFirstDelayMs = 1000;
  static constexpr int kSecondDelayMs = 2000;

  // `pulse` stores the auto-cycle command and pulses the wake event.
  explicit AutoStartPulses(std::function<void()> pulse, QObject* parent = nullptr);

  // Pulses now and starts both timers (again, should they still run).
  void Start();
  // Stops both timers (shutdown).
  void Stop();

  // The timers, named "timer2000" and "timer2100".
  const QTimer& first() const { return first_; }
  const QTimer& second() const { return second_; }

 private:
  void Fire(QTimer& timer);

  std::function<void()> pulse_;
  QTimer first_;
  QTimer second_;
};

}  // namespace vnt
