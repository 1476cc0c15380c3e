#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_keys.h"
#include "delivery/barcode_record.h"
#include "platform/clock.h"

namespace vnt {

// How a sink turns its template and a barcode record into output.
//
// A template ("BARCODE,CODTYPE{TAB}SYSTIME", an INSERT statement, a keystroke text) is the
// user's text with field names in it. Expanding it yields segments, each marked as either
// template text or an inserted value:
//
//   TemplateSegments segments = SubstituteFields(template_text, record);
//   ExpandBraceTokens(segments);                      // log and database sinks only
//   std::string out = JoinSegments(segments, Encode); // sink-specific value encoder
//
// Scanned data is data. Only template-text segments are ever searched again: later field
// names, brace tokens and upper-casing apply to the template's own text, never to an
// inserted value, and a value keeps its bytes and letter case. A value is also a barrier:
// no field name or token is recognised across it, even when the value is empty, so the
// result never depends on what a barcode happens to contain.
//
// Each sink chooses how a value enters its output through the encoder passed to
// JoinSegments: the log sink writes values as they are, the database sink doubles quotes
// inside values, the keystroke sink braces the characters its key language treats as
// syntax. A sink with a template language of its own (keystrokes) interprets the
// template-text segments itself instead of calling ExpandBraceTokens.

// The field names in substitution order; index i names BarcodeRecord::Values()[i].
inline constexpr std::array<std::string_view, 5> kFieldNames = {"BARCODE", "CODTYPE", "TIMESTAMP",
                                                                "SYSTIME", "SCANNERID"};

// Default field lists of the log and keystroke sinks (LOG_FIELDS and KEYFIELDS).
inline constexpr std::string_view kDefaultLogFields = keys::kLogFields.fallback;
inline constexpr std::string_view kDefaultKeyFields = keys::kKeyFields.fallback;

enum class SegmentKind : uint8_t { kTemplateText, kValue };

struct TemplateSegment {
  SegmentKind kind = SegmentKind::kTemplateText;
  std::string text;
  bool operator==(const TemplateSegment&) const = default;
};

using TemplateSegments = std::vector<TemplateSegment>;

// Replaces every occurrence of each field name (exact, case-sensitive) in the template's
// text by that field's value, names taken in kFieldNames order. An empty value removes the
// name.
TemplateSegments SubstituteFields(std::string_view template_text, const BarcodeRecord& record);

// A template with its field names located once. Because values are never searched, where
// the names are depends on the template alone; a sink that renders one template for many
// records compiles it when its settings change and fills in each record's values.
class FieldTemplate {
 public:
  // One piece of the template: its own text (field < 0) or the place of a field
  // (an index into kFieldNames and BarcodeRecord::Values()).
  struct Part {
    int field = -1;
    std::string text;
  };

  FieldTemplate() = default;
  explicit FieldTemplate(std::string_view template_text);

  // The same segments as SubstituteFields(template_text, record).
  TemplateSegments Substitute(const BarcodeRecord& record) const;
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};

// In every template-text segment: upper-cases the letters a-z, then replaces the tokens
// {DAY} {MONTH} {YEAR} {HOUR} {MINUTE} {SECOND} {AM_PM} {WEEKDAY} {YEARDAY} {DAYNAME}
// {WEEK} by clock parts (upper-cased, so the day name reads MONDAY) and {TAB} {CR} {LF} by
// the characters 9, 13 and 10. Tokens are found in any letter case; other braces stay.
// All date and time values come from one reading of the clock.
void ExpandBraceTokens(TemplateSegments& segments, const LocalTime& t);
void ExpandBraceTokens(TemplateSegments& segments);

// The same for a text that is entirely template text.
std::string ExpandBraceTokens(std::string_view text, const LocalTime& t);
std::string ExpandBraceTokens(std::string_view text);

// Writes the encoded value of a value segment to the end of out.
using ValueEncoder = std::function<void(std::string_view value, std::string& out)>;

// Concatenates the segments: template text as it stands, values through the encoder.
std::string JoinSegments(const TemplateSegments& segments, const ValueEncoder& encode);
// Values as they are.
std::string JoinSegments(const TemplateSegments& segments);

}  // namespace vnt
