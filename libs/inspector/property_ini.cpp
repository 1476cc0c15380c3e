/*
 * Reads and writes property lists as one INI section with a Count key and numbered keys Name,
 * Value, Desc, Tag, Param, ReadOnly, Kind and Items. Reading checks that the file is a regular,
 * bounded text without NUL bytes, parses the section with IniSection, and fills rows only when
 * every row is valid, so any failure leaves rows empty. A row's kind and list items come from
 * explicit Kind and Items keys, or else from its tag. Writing builds the full entry list and
 * passes it to ProfileWriteEntries in one call, and returns the row count on success.
 */
#include "libs/inspector/property_ini.h"

#include <QStringList>

#include <sys/stat.h>
#include <charconv>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "libs/inspector/ini_section.h"
#include "libs/inspector/inspector.h"
#include "platform/profile.h"

namespace vnt::inspector {
namespace {

// A property list is a hand-written text file of a few hundred lines; anything far larger
// is not one.
constexpr off_t kMaxFileSize = 4 * 1024 * 1024;

QString FromFile(const std::string& text) {
  // Files written on other systems may be in an 8-bit code page rather than UTF-8.
  if (QUtf8StringView(text).isValidUtf8()) return QString::fromUtf8(text);
  // Latin-1 maps each byte to the code point of the same value, so this fallback cannot fail.
  return QString::fromLatin1(text);
}

std::optional<int32_t> ParseInt(const std::string& text) {
  std::string_view s = text;
  // from_chars takes a '-' but not a '+', so a leading '+' is stripped first. Example: "+7" gives
  // 7, while "", "7x", " 7" and values outside int32 give nullopt.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string Key(const char* name, int n) {
  // Example: ("Name", 3) gives "Name3".
  return name + std::to_string(n);
}

// A value the profile reader would change (surrounding blanks, or a surrounding pair of
// quotes) is written inside quotes, which the reader removes again.
std::string Quoted(const QString& value) {
  // Example: "  a" and "'x'" are written wrapped in double quotes, while "a b" and an empty value
  // stay as they are.
  std::string text = value.toStdString();
  if (text.empty()) return text;
  const char first = text.front();
  const char last = text.back();
  const bool blank_edge = first == ' ' || first == '\t' || last == ' ' || last == '\t';
  const bool quote_pair = text.size() >= 2 && (first == '"' || first == '\'') && last == first;
  if (blank_edge || quote_pair) return '"' + text + '"';
  return text;
}

int ReadFileText(const std::string& path, std::string& content) {
  struct stat st;
  // A missing path or one that is not a regular file is a file error. Oversize is caught from stat
  // before anything is read.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return PROPINS_E_FILE;
  if (st.st_size > kMaxFileSize) return PROPINS_E_FORMAT;
  std::ifstream in(path, std::ios::binary);
  if (!in) return PROPINS_E_FILE;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return PROPINS_E_FILE;
  content = buffer.str();
  // Checked again after reading, because the file can grow between stat and the read.
  if (content.size() > static_cast<size_t>(kMaxFileSize)) return PROPINS_E_FORMAT;
  // A NUL byte means a binary file, not a text the reader could cut into lines.
  if (content.find('\0') != std::string::npos) return PROPINS_E_FORMAT;
  return PROPINS_OK;
}

}  // namespace

// Examples: a blank tag gives a list "Enable|Disable". "NR:x", "--" or "abc" give text.
// "1=Red|2=Green" gives the list "Red|Green", and "1=Red||2=Green" stops at the empty field,
// giving "Red". "1=|2=Blue" skips the empty label and gives "Blue". "a|b" has no labels, so it is
// text.
PropertyKind KindFromTag(const QString& tag, QString& items) {
  items.clear();
  const QString trimmed = tag.trimmed();
  if (trimmed.isEmpty()) {
    items = QStringLiteral("Enable|Disable");
    return PropertyKind::kList;
  }
  if (trimmed.startsWith(QLatin1String("NR:")) || trimmed == QLatin1String("--"))
    return PropertyKind::kText;
  // Fields "value=label" separated by "|"; a tag without "|" has none, and the list ends
  // at the first empty field.
  if (!trimmed.contains(QLatin1Char('|'))) return PropertyKind::kText;
  QStringList labels;
  for (const QString& field : trimmed.split(QLatin1Char('|'))) {
    if (field.isEmpty()) break;
    const qsizetype eq = field.indexOf(QLatin1Char('='));
    if (eq >= 0 && eq + 1 < field.size()) labels << field.mid(eq + 1);
  }
  if (labels.isEmpty()) return PropertyKind::kText;
  items = labels.join(QLatin1Char('|'));
  return PropertyKind::kList;
}

int ReadPropertyIni(const std::string& path, const std::string& section,
                    std::vector<PropertyRow>& rows) {
  rows.clear();
  std::string content;
  if (int status = ReadFileText(path, content); status != PROPINS_OK) return status;
  std::optional<IniSection> keys = IniSection::Parse(content, section);
  if (!keys) return PROPINS_E_FORMAT;

  int count = 0;
  // An explicit Count must be within 0 to PROPINS_MAX_ROWS. Without one, consecutive NameN keys
  // are counted from 1 up to the first gap. Example: Name1, Name2 and Name4 give 2.
  if (std::optional<std::string> text = keys->Get("Count")) {
    std::optional<int32_t> n = ParseInt(*text);
    if (!n || *n < 0 || *n > PROPINS_MAX_ROWS) return PROPINS_E_FORMAT;
    count = *n;
  } else {
    while (count <= PROPINS_MAX_ROWS && keys->Has(Key("Name", count + 1))) ++count;
    if (count > PROPINS_MAX_ROWS) return PROPINS_E_FORMAT;
  }

  std::vector<PropertyRow> read;
  read.reserve(static_cast<size_t>(count));
  // Every row up to the count needs a Name. With Count=3 and no Name2, the whole read fails.
  for (int n = 1; n <= count; ++n) {
    PropertyRow row;
    std::optional<std::string> name = keys->Get(Key("Name", n));
    if (!name) return PROPINS_E_FORMAT;
    row.name = FromFile(*name);
    row.value = FromFile(keys->Get(Key("Value", n)).value_or(""));
    row.description = FromFile(keys->Get(Key("Desc", n)).value_or(""));
    row.tag = FromFile(keys->Get(Key("Tag", n)).value_or(""));
    if (std::optional<std::string> text = keys->Get(Key("Param", n))) {
      std::optional<int32_t> param = ParseInt(*text);
      if (!param) return PROPINS_E_FORMAT;
      row.user_data = *param;
    }
    if (std::optional<std::string> text = keys->Get(Key("ReadOnly", n))) {
      std::optional<int32_t> flag = ParseInt(*text);
      // Only 0 or 1 are accepted; "2" fails the read.
      if (!flag || (*flag != 0 && *flag != 1)) return PROPINS_E_FORMAT;
      row.read_only = *flag == 1;
    }
    QString tag_items;
    PropertyKind kind = KindFromTag(row.tag, tag_items);
    // An explicit Kind overrides the kind taken from the tag, if ValidKind accepts the number.
    if (std::optional<std::string> text = keys->Get(Key("Kind", n))) {
      std::optional<int32_t> number = ParseInt(*text);
      if (!number || !ValidKind(*number)) return PROPINS_E_FORMAT;
      kind = static_cast<PropertyKind>(*number);
    }
    row.kind = kind;
    // An Items key wins. Otherwise the tag's labels are used only for a list; a Kind forcing a
    // list on a text tag leaves items empty.
    if (std::optional<std::string> text = keys->Get(Key("Items", n))) {
      row.items = FromFile(*text);
    } else if (kind == PropertyKind::kList) {
      row.items = tag_items;
    }
    read.push_back(std::move(row));
  }
  // Rows change only after every row has been read.
  rows = std::move(read);
  return PROPINS_OK;
}

int WritePropertyIni(const std::string& path, const std::string& section,
                     const std::vector<PropertyRow>& rows) {
  // An empty section name, or one containing ']', CR or LF, could not form a single header line.
  if (section.empty() || section.find_first_of("]\r\n") != std::string::npos) return PROPINS_E_ARG;
  // Keys and values stay in place here (a deque never moves them) while entries point in.
  std::deque<std::string> texts;
  std::vector<ProfileEntry> entries;
  // Each key and value is stored in the deque, and the entry holds views into those stored
  // strings.
  auto add = [&](std::string key, std::string value) {
    texts.push_back(std::move(key));
    std::string_view k = texts.back();
    texts.push_back(std::move(value));
    entries.push_back({k, texts.back()});
  };
  // Count comes first, then eight keys per row numbered from 1. Example: two rows give 17 entries.
  add("Count", std::to_string(rows.size()));
  int n = 0;
  for (const PropertyRow& row : rows) {
    ++n;
    add(Key("Name", n), Quoted(row.name));
    add(Key("Param", n), std::to_string(row.user_data));
    add(Key("Tag", n), Quoted(row.tag));
    add(Key("Desc", n), Quoted(row.description));
    add(Key("Value", n), Quoted(row.value));
    add(Key("Kind", n), std::to_string(static_cast<int32_t>(row.kind)));
    add(Key("Items", n), Quoted(row.items));
    // Numbers and the 0/1 flag are written in the forms ReadPropertyIni accepts.
    add(Key("ReadOnly", n), row.read_only ? "1" : "0");
  }
  // Success returns the number of rows written; a failed write returns PROPINS_E_FILE.
  if (!ProfileWriteEntries(path, section, entries, NewFileLineEnd::kLf)) return PROPINS_E_FILE;
  return static_cast<int>(rows.size());
}

}  // namespace vnt::inspector
