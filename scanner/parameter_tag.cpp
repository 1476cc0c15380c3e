#include "scanner/parameter_tag.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "resources/ascii_text.h"
#include "resources/number_format.h"

namespace vnt {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A whole text as a finite decimal number; nullopt when anything but blanks is left over.
std::optional<double> ParseDecimal(std::string_view text) {
  const std::string trimmed(TrimAscii(text));
  if (trimmed.empty()) return std::nullopt;
  // Only plain decimal notation: strtod would also take hexadecimal, "inf" and "nan".
  for (char c : trimmed) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') {
      return std::nullopt;
    }
  }
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The number before an entry's first '=' and the label after it; nullopt for an entry
// without '=' or without a number in front.
struct Entry {
  double value;
  std::string_view label;
};
std::optional<Entry> SplitEntry(std::string_view entry) {
  const size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::optional<double> value = ParseDecimal(entry.substr(0, equals));
  if (!value) return std::nullopt;
  return Entry{*value, entry.substr(equals + 1)};
}

}  // namespace

std::string_view TagEntry(std::string_view tag, int k) {
  if (k < 1 || tag.find('|') == std::string_view::npos) return {};
  size_t start = 0;
  for (int i = 1; i < k; ++i) {
    const size_t bar = tag.find('|', start);
    if (bar == std::string_view::npos) return {};
    start = bar + 1;
  }
  const size_t bar = tag.find('|', start);
  return tag.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
}

bool IsNumberTag(std::string_view tag) {
  return tag.starts_with("NR:") || tag == "--";
}

std::vector<std::string> TagLabels(std::string_view tag) {
  std::vector<std::string> labels;
  const std::string_view trimmed = TrimAscii(tag);
  if (trimmed.empty()) return TagLabels(kEnableDisableTag);
  if (IsNumberTag(trimmed)) return labels;
  for (int k = 1;; ++k) {
    const std::string_view entry = TagEntry(trimmed, k);
    if (entry.empty()) break;
    if (std::optional<Entry> e = SplitEntry(entry)) labels.emplace_back(e->label);
  }
  return labels;
}

std::string DecodeParameter(uint8_t value, std::string_view tag) {
  const std::string_view trimmed = TrimAscii(tag);
  if (trimmed.empty() || IsNumberTag(trimmed)) return std::string(TrimAscii(FormatNumber(value)));
  for (int k = 1;; ++k) {
    const std::string_view entry = TagEntry(trimmed, k);
    if (entry.empty()) break;
    std::optional<Entry> e = SplitEntry(entry);
    if (e && e->value == value) return std::string(e->label);
  }
  return "***err*** = " + FormatNumber(value) + " tag: " + std::string(tag);
}

std::optional<uint8_t> ParseParameterByte(std::string_view text) {
  std::optional<double> value = ParseDecimal(text);
  if (!value) return std::nullopt;
  const double whole = std::trunc(*value);
  if (whole < 0 || whole > 255) return std::nullopt;
  return static_cast<uint8_t>(whole);
}

std::optional<uint8_t> EncodeParameter(std::string_view shown, std::string_view tag) {
  const std::string_view trimmed = TrimAscii(tag);
  if (trimmed.empty()) return std::nullopt;
  if (IsNumberTag(trimmed)) return ParseParameterByte(shown);
  const std::string wanted = Lower(TrimAscii(shown));
  for (int k = 1;; ++k) {
    const std::string_view entry = TagEntry(trimmed, k);
    if (entry.empty()) break;
    std::optional<Entry> e = SplitEntry(entry);
    if (!e || Lower(e->label) != wanted) continue;
    const double whole = std::trunc(e->value);
    // An entry whose value is no byte cannot be sent; a later entry may still match.
    if (whole >= 0 && whole <= 255) return static_cast<uint8_t>(whole);
  }
  return std::nullopt;
}

int ReadProgress(int row, int count) {
  // One row (or none): no steps to spread, the only value shown is 99.
  if (count <= 1) return 99;
  const float step = 100.0f / static_cast<float>(count - 1);
  const float p = std::round(static_cast<float>(row + 1) * step);
  if (p > 99.0f || p < 1.0f) return 99;
  return static_cast<int>(p);
}

}  // namespace vnt
