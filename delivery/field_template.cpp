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
    size_t close = text.find_first_of("{}", open + 1);
    bool replaced = false;
    if (close != std::string::npos && text[close] == '}') {
      std::string_view name(text.data() + open + 1, close - open - 1);
      for (const BraceToken& token : kBraceTokens) {
        if (token.name != name) continue;
        if (token.clock_part >= 0) {
          std::string value = ClockPart(token.clock_part, t);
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
      out += '{';
      p = open + 1;
    }
  }
  return out;
}

}  // namespace

TemplateSegments SubstituteFields(std::string_view template_text, const BarcodeRecord& record) {
  TemplateSegments segments;
  segments.push_back({SegmentKind::kTemplateText, std::string(template_text)});
  const auto values = record.Values();
  for (size_t field = 0; field < kFieldNames.size(); ++field) {
    const std::string_view name = kFieldNames[field];
    TemplateSegments next;
    next.reserve(segments.size() + 2);
    for (TemplateSegment& segment : segments) {
      if (segment.kind != SegmentKind::kTemplateText ||
          segment.text.find(name) == std::string::npos) {
        next.push_back(std::move(segment));
        continue;
      }
      const std::string& text = segment.text;
      size_t p = 0;
      for (size_t hit = text.find(name); hit != std::string::npos; hit = text.find(name, p)) {
        if (hit > p) next.push_back({SegmentKind::kTemplateText, text.substr(p, hit - p)});
        next.push_back({SegmentKind::kValue, std::string(values[field])});
        p = hit + name.size();
      }
      if (p < text.size()) next.push_back({SegmentKind::kTemplateText, text.substr(p)});
    }
    segments = std::move(next);
  }
  return segments;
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
      encode(segment.text, out);
    } else {
      out += segment.text;
    }
  }
  return out;
}

std::string JoinSegments(const TemplateSegments& segments) {
  std::string out;
  for (const TemplateSegment& segment : segments) out += segment.text;
  return out;
}

}  // namespace vnt
