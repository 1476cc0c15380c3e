/*
 * Converts between the scanner's six-byte clock buffer and the six text fields of the Set Time
 * dialog. ClockFieldsAt fills the fields from a moment, and ClockBufferFor checks the typed text
 * and packs it into the buffer. SetTimeDialog builds the window pre-filled with the PC's current
 * time. On OK it packs the fields, passes the buffer to the set_time callback and reports the
 * returned status in a box. Input that fails the check keeps the dialog open with a warning naming
 * the field; once a command has been sent, the dialog closes whatever the status.
 */
#include "dialogs/scanner_properties/set_time_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "delivery/clock_part.h"
#include "diag/check_point.h"
#include "resources/ascii_text.h"
#include "resources/message_catalogue.h"

namespace vnt {
namespace {

constexpr char kBoxCaption[] = "Set Time ...";

// A field as a whole number; nullopt when it holds anything but digits (blanks around
// them aside).
std::optional<int> FieldNumber(const std::string& text) {
  // Blanks around the digits are dropped first: "  07 " gives 7, while "7a", "-1" and "" give
  // nullopt.
  const std::string_view digits = TrimAscii(text);
  // Capping at four digits keeps the value at or below 9999, so the accumulation below cannot
  // overflow an int.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

ClockFields ClockFieldsAt(const LocalTime& t) {
  std::string year = ClockPart(5, t);
  // Only a text longer than three characters is cut to its last two: "2024" becomes "24", and a
  // two-digit year stays as it is.
  if (year.size() > 3) year = year.substr(year.size() - 2);
  return ClockFields{ClockPart(6, t), ClockPart(7, t), year,
                     ClockPart(1, t), ClockPart(2, t), ClockPart(3, t)};
}

std::optional<std::array<unsigned char, 6>> ClockBufferFor(const ClockFields& fields,
                                                           std::string& problem) {
  struct Field {
    const std::string& text;
    const char* name;
    int low;
    int high;
    size_t byte;
  };
  // The scanner keeps the year of the century; a full year of this century is taken too.
  std::string year = fields.year;
  // "2024" becomes "24" here and then passes the 0 to 99 check; "1999" is left as it is and fails
  // that check.
  if (std::optional<int> full = FieldNumber(year); full && *full >= 2000 && *full <= 2099) {
    year = std::to_string(*full - 2000);
  }
  // Each row gives the field's allowed range and its byte in the buffer (seconds at 0 up to year
  // at 5). The row order decides which field is reported when several are wrong: the month is
  // checked first.
  const Field rows[] = {
      {fields.month, "month", 1, 12, 4},
      {fields.day, "day", 1, 31, 3},
      {year, "year", 0, 99, 5},
      {fields.hour, "hour", 0, 23, 2},
      {fields.minute, "minute", 0, 59, 1},
      {fields.second, "second", 0, 59, 0},
  };
  // Zero-filled; on failure nothing is returned, so a partly filled buffer never leaves the
  // function.
  std::array<unsigned char, 6> clock{};
  for (const Field& f : rows) {
    std::optional<int> value = FieldNumber(f.text);
    // For example, a month of "13" stops here with "The month must be a number from 1 to 12."
    if (!value || *value < f.low || *value > f.high) {
      problem = std::string("The ") + f.name + " must be a number from " + std::to_string(f.low) +
                " to " + std::to_string(f.high) + (f.byte == 5 ? " (or 2000 to 2099)." : ".");
      return std::nullopt;
    }
    clock[f.byte] = static_cast<unsigned char>(*value);
  }
  return clock;
}

SetTimeDialog::SetTimeDialog(std::function<int32_t(unsigned char*)> set_time, UiPort& ui,
                             QWidget* parent)
    : QDialog(parent), set_time_(std::move(set_time)), ui_(ui) {
  VNT_CHECK_POINT();
  setObjectName(QStringLiteral("id107"));
  setWindowTitle(QStringLiteral("Set Scanner Time:"));
  // The fields start from the PC's clock at the moment the dialog is built, not when it is shown.
  const ClockFields now = ClockFieldsAt(Now());
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("DATE:")), 0, 0);
  fields_[0] = AddField(460, now.month);
  fields_[1] = AddField(461, now.day);
  fields_[2] = AddField(462, now.year);
  grid->addWidget(new QLabel(QStringLiteral("TIME:")), 1, 0);
  fields_[3] = AddField(463, now.hour);
  fields_[4] = AddField(464, now.minute);
  fields_[5] = AddField(465, now.second);
  const char* hints[] = {"MM", "DD", "YY", "HH", "MIN", "SS"};
  for (int i = 0; i < 6; ++i) {
    fields_[i]->setToolTip(QString::fromLatin1(hints[i]));
    fields_[i]->setPlaceholderText(QString::fromLatin1(hints[i]));
    // Row 0 holds the date and row 1 the time; fields sit in columns 1, 3 and 5. For example, i =
    // 4 (minute) lands at row 1, column 3, with its ":" at column 4.
    grid->addWidget(fields_[i], i / 3, 1 + (i % 3) * 2);
    // No separator follows the third field of a row.
    if (i % 3 != 2) {
      grid->addWidget(new QLabel(i < 3 ? QStringLiteral("/") : QStringLiteral(":")), i / 3,
                      2 + (i % 3) * 2);
    }
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("id1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("id2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &SetTimeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SetTimeDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

QLineEdit* SetTimeDialog::AddField(int id, const std::string& text) {
  auto* field = new QLineEdit(QString::fromStdString(text), this);
  field->setObjectName(QStringLiteral("id%1").arg(id));
  // Four characters allow a four-digit year and match the limit FieldNumber accepts.
  field->setMaxLength(4);
  // The width fits five zeros plus 12 pixels of margin, enough for the four allowed characters.
  field->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  field->setAlignment(Qt::AlignCenter);
  return field;
}

void SetTimeDialog::accept() {
  VNT_CHECK_POINT();
  ClockFields typed;
  std::string* texts[] = {&typed.month, &typed.day,    &typed.year,
                          &typed.hour,  &typed.minute, &typed.second};
  // The fields are read in the same order as the texts array: month, day, year, hour, minute,
  // second.
  for (int i = 0; i < 6; ++i) *texts[i] = fields_[i]->text().toStdString();
  std::string problem;
  std::optional<std::array<unsigned char, 6>> clock = ClockBufferFor(typed, problem);
  if (!clock) {
    // Nothing is sent: a value the clock cannot hold would set it to a wrong time.
    ui_.MessageBox(problem, kBoxCaption, kMbOk | kMbIconWarning | kMbSetForeground);
    // Returning before QDialog::accept keeps the dialog open so the user can correct the field.
    return;
  }
  // The buffer lives in `clock` for the whole call; a status of 0 counts as success.
  const int32_t status = set_time_(clock->data());
  if (status != 0) {
    ui_.MessageBox(Msg(4524, "Error. Set Time Command Failed!"), kBoxCaption,
                   kMbOk | kMbIconError | kMbSystemModal);
  } else {
    ui_.MessageBox(Msg(4525, "Scanner Time Set Successfully."), "Set Time.",
                   kMbOk | kMbIconInformation | kMbSystemModal);
  }
  // Reached after any sent command, so the dialog closes with Accepted even when the scanner
  // reported a failure.
  QDialog::accept();
}

}  // namespace vnt
