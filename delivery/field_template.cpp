/*
 * Cuts a template into literal pieces and field places, fills the places from a record's five
 * values, and expands brace tokens into clock parts or control characters. The FieldTemplate
 * constructor splits the text once for each name in kFieldNames. Substitute turns the parts into
 * segments, ExpandBraceTokens rewrites only template-text segments, and JoinSegments concatenates
 * them, sending values through an encoder when one is given. Values are never upper-cased or
 * token-expanded.
 */
#include "delivery/field_template.h"

#include <utility>

#include "delivery/clock_part.h"

namespace vnt {
namespace {

struct BraceToken {
  std::string_view name;  // between the braces, upper case
  int clock_part;         // -1: a fixed character
  char character;
};

// Names are compared exactly against text that is already upper-cased, so "{day}" in a template
// still matches "DAY".
constexpr BraceToken kBraceTokens[] = {
    {"DAY", 7, 0},    {"MONTH", 6, 0},   {"YEAR", 5, 0},    {"HOUR", 1, 0},     {"MINUTE", 2, 0},
    {"SECOND", 3, 0}, {"AM_PM", 4, 0},   {"WEEKDAY", 9, 0}, {"YEARDAY", 10, 0}, {"DAYNAME", 8, 0},
    {"WEEK", 11, 0},  {"TAB", -1, '\t'}, {"CR", -1, '\r'},  {"LF", -1, '\n'},
};

void UpperCaseAscii(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// Upper-cases one piece of template text and replaces its tokens. A token is a brace pair
// with a known name and no other brace inside, so tokens never overlap and one left-to-right
// scan finds every one.
std::string ExpandTokensIn(std::string text, const LocalTime& t) {
  // Upper-casing runs before the search for tokens and changes only a-z; bytes 0x80-0xFF are left
  // unchanged.
  UpperCaseAscii(text);
  if (text.find('{') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  size_t p = 0;
  while (p < text.size()) {
    size_t open = text.find('{', p);
    if (open == std::string::npos) {
      out.append(text, p, std::string::npos);
      break;
    }
    out.append(text, p, open - p);
    // Stopping at the next brace of either kind keeps tokens from nesting. For example, "{X{DAY}"
    // keeps "{X" as literal text and still expands "{DAY}".
    size_t close = text.find_first_of("{}", open + 1);
    bool replaced = false;
    if (close != std::string::npos && text[close] == '}') {
      std::string_view name(text.data() + open + 1, close - open - 1);
      for (const BraceToken& token : kBraceTokens) {
        if (token.name != name) continue;
        if (token.clock_part >= 0) {
          std::string value = ClockPart(token.clock_part, t);
          // Day names become upper case here, for example "Sunday" becomes "SUNDAY".
          UpperCaseAscii(value);
          out += value;
        } else {
          out += token.character;
        }
        replaced = true;
        break;
      }
    }
    if (replaced) {
      p = close + 1;
    } else {
      // An unknown or unclosed brace is copied as it stands, and the scan resumes right after it,
      // so a later brace can still open a token.
      out += '{';
      p = open + 1;
    }
  }
  return out;
}

}  // namespace

FieldTemplate::FieldTemplate(std::string_view template_text) {
  parts_.push_back({-1, std::string(template_text)});
  // Each name searches only the text pieces still left, so a name that occurs inside text already
  // claimed by an earlier name is never seen. The order of kFieldNames therefore decides overlaps.
  for (size_t field = 0; field < kFieldNames.size(); ++field) {
    const std::string_view name = kFieldNames[field];
    std::vector<Part> next;
    next.reserve(parts_.size() + 2);
    for (Part& part : parts_) {
      if (part.field >= 0 || part.text.find(name) == std::string::npos) {
        next.push_back(std::move(part));
        continue;
      }
      // Left to right over this piece of text, continuing after each match.
      const std::string& text = part.text;
      size_t p = 0;
      for (size_t hit = text.find(name); hit != std::string::npos; hit = text.find(name, p)) {
        if (hit > p) next.push_back({-1, text.substr(p, hit - p)});
        next.push_back({static_cast<int>(field), std::string()});
        // Matches do not overlap, because the next search starts after the end of this one.
        p = hit + name.size();
      }
      if (p < text.size()) next.push_back({-1, text.substr(p)});
    }
    parts_ = std::move(next);
  }
  // An empty template yields no parts at all rather than a single empty text part.
  if (parts_.size() == 1 && parts_[0].field < 0 && parts_[0].text.empty()) parts_.clear();
}

TemplateSegments FieldTemplate::Substitute(const BarcodeRecord& record) const {
  const auto values = record.Values();
  TemplateSegments segments;
  segments.reserve(parts_.size());
  for (const Part& part : parts_) {
    if (part.field < 0) {
      segments.push_back({SegmentKind::kTemplateText, part.text});
    } else {
      segments.push_back({SegmentKind::kValue, std::string(values[part.field])});
    }
  }
  return segments;
}

TemplateSegments SubstituteFields(std::string_view template_text, const BarcodeRecord& record) {
  return FieldTemplate(template_text).Substitute(record);
}

void ExpandBraceTokens(TemplateSegments& segments, const LocalTime& t) {
  for (TemplateSegment& segment : segments) {
    if (segment.kind == SegmentKind::kTemplateText) {
      segment.text = ExpandTokensIn(std::move(segment.text), t);
    }
  }
}

namespace {

bool HasBrace(const TemplateSegments& segments) {
  for (const TemplateSegment& segment : segments) {
    if (segment.kind == SegmentKind::kTemplateText && segment.text.find('{') != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

void ExpandBraceTokens(TemplateSegments& segments) {
  // The clock is read only when a token can be present; upper-casing needs no time.
  ExpandBraceTokens(segments, HasBrace(segments) ? Now() : LocalTime{});
}

std::string ExpandBraceTokens(std::string_view text, const LocalTime& t) {
  return ExpandTokensIn(std::string(text), t);
}

std::string ExpandBraceTokens(std::string_view text) {
  return ExpandBraceTokens(text, text.find('{') != std::string_view::npos ? Now() : LocalTime{});
}

std::string JoinSegments(const TemplateSegments& segments, const ValueEncoder& encode) {
  std::string out;
  for (const TemplateSegment& segment : segments) {
    if (segment.kind == SegmentKind::kValue) {
      // The encoder appends straight into out, so it decides every byte a value contributes.
      encode(segment.text, out);
    } else {
      out += segment.text;
    }
  }
  return out;
}

std::string JoinSegments(const TemplateSegments& segments) {
  std::string out;
  // Without an encoder, values are joined exactly as they came from the record.
  for (const TemplateSegment& segment : segments) out += segment.text;
  return out;
}

}  // namespace vnt
