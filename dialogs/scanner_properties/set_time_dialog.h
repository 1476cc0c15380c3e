#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ui_port.h"
#include "platform/clock.h"

class QLineEdit;

namespace vnt {

// The six fields of the set-time dialog as typed.
struct ClockFields {
  std::string month, day, year, hour, minute, second;
};

// The fields for a moment: two-digit month, day, hour, minute and second, and the year cut
// to its last two digits.
ClockFields ClockFieldsAt(const LocalTime& t);

// The scanner's clock buffer (seconds, minutes, hours, day, month, year of century) for the
// fields, or nullopt with `problem` naming the field that holds no valid value. A year may
// be given with four digits (2000 to 2099).
std::optional<std::array<unsigned char, 6>> ClockBufferFor(const ClockFields& fields,
                                                           std::string& problem);

// "Set Scanner Time:": date and time fields filled from the PC's clock; OK writes them into
// the scanner's clock and reports the result in a box, Cancel leaves it. Controls are named
// "id" and their number: fields 460 month, 461 day, 462 year, 463 hour, 464 minute,
// 465 second; OK 1, Cancel 2.
class SetTimeDialog final : public QDialog {
 public:
  // `set_time` sends the clock buffer to the scanner and returns the library's status;
  // boxes go to `ui`.
  SetTimeDialog(std::function<int32_t(unsigned char*)> set_time, UiPort& ui,
                QWidget* parent = nullptr);

  void accept() override;

 private:
  QLineEdit* AddField(int id, const std::string& text);

  std::function<int32_t(unsigned char*)> set_time_;
  UiPort& ui_;
  std::array<QLineEdit*, 6> fields_{};  // month, day, year, hour, minute, second
};

}  // namespace vnt
