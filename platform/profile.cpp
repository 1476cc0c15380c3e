/*
 * Reads and writes INI-style profile files without caching: every call rereads the file.
 * ReadWholeFile loads the whole text, refusing non-regular or oversized files. ForEachLine splits
 * it into lines that ClassifyLine marks as header, key or other, and lookups walk those lines
 * matching section and key names case-insensitively. A write takes a process-wide mutex, loads the
 * current text and splices each entry in with ApplyEntry, keeping the file's line ending and each
 * existing key's spelling. ReplaceFile then swaps the result in through a temporary file and a
 * rename.
 */
#include "platform/profile.h"
#include "resources/ascii_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vnt {
namespace {

// A settings file larger than this is not a settings file; it is treated as unreadable.
constexpr off_t kMaxFileSize = kProfileMaxFileSize;

// kMissing lets a writer start from empty text. kError makes it refuse to rewrite, since that
// would lose content it could not read.
enum class ReadResult { kOk, kMissing, kError };

// Opens a profile file for reading without ever blocking: a FIFO, a device or a directory
// in its place is opened without waiting (O_NONBLOCK) and refused after fstat, so that no
// read can hold the program.
int OpenForReading(const std::string& path, struct stat& st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // errno is saved across close so the caller still sees why fstat failed.
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

ReadResult ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  struct stat st;
  int fd = OpenForReading(path, st);
  // ENOTDIR also counts as missing: a path component that is a plain file cannot contain the file.
  if (fd < 0)
    return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::kMissing : ReadResult::kError;
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    close(fd);
    return ReadResult::kError;
  }
  // The buffer is sized from fstat, and reading continues until read returns 0. A file that shrank
  // is cut to the bytes read; one that grew is extended in 4 KiB steps up to kMaxFileSize, beyond
  // which the rest is dropped. An empty file still gets one 4096-byte step so that its end is
  // seen.
  out.resize(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (out.size() >= static_cast<size_t>(kMaxFileSize)) break;
      out.resize(out.size() + 4096);  // the file grew since fstat
    }
    ssize_t n = read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      out.clear();
      return ReadResult::kError;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(filled);
  return ReadResult::kOk;
}

std::string_view TrimBlanks(std::string_view s) {
  return TrimAscii(s, kBlanksAndTabs);
}

// Compares byte by byte after LowerAscii, so "[Main]" matches "main".
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

enum class LineKind { kOther, kSection, kKey };

// The offsets index the whole content, so ApplyEntry can replace or insert at them. name and value
// are views into that content and are valid only until it changes.
struct Line {
  size_t begin = 0;        // first byte of the line
  size_t content_end = 0;  // end of the text, before "\r\n" or "\n"
  size_t end = 0;          // after the line break (== content_end on a last line without one)
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name
  std::string_view value;  // key value, trimmed and unquoted
};

// The kind stays kOther for blank lines, ';' comments, and lines with no '=' or an empty key. A
// header without ']' still counts, so "[Main" names section Main. Quotes are stripped only as a
// matching pair: 'abc' gives abc, while 'abc" stays as it is.
void ClassifyLine(std::string_view text, Line& line) {
  std::string_view s = TrimBlanks(text);
  if (s.empty() || s.front() == ';') return;
  if (s.front() == '[') {
    s.remove_prefix(1);
    size_t close_at = s.find(']');
    if (close_at != std::string_view::npos) s = s.substr(0, close_at);
    line.kind = LineKind::kSection;
    line.name = TrimBlanks(s);
    return;
  }
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = TrimBlanks(s.substr(0, eq));
  if (key.empty()) return;
  std::string_view value = TrimBlanks(s.substr(eq + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  line.kind = LineKind::kKey;
  line.name = key;
  line.value = value;
}

// Calls visit(const Line&) for every line; stops early when visit returns false.
template <typename Visit>
void ForEachLine(std::string_view content, Visit&& visit) {
  size_t pos = 0;
  // A UTF-8 byte-order mark at the start is skipped so that the first header is still recognised.
  if (content.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < content.size()) {
    Line line;
    line.begin = pos;
    size_t nl = content.find('\n', pos);
    if (nl == std::string_view::npos) {
      line.content_end = line.end = content.size();
    } else {
      line.end = nl + 1;
      // A '\r' just before the '\n' is left out of the content, so CRLF files classify exactly
      // like LF files.
      line.content_end = (nl > pos && content[nl - 1] == '\r') ? nl - 1 : nl;
    }
    ClassifyLine(content.substr(line.begin, line.content_end - line.begin), line);
    if (!visit(line)) return;
    pos = line.end;
  }
}

// Every occurrence of the section is searched, and the first matching key wins, even if it sits in
// a later repeat of the section.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key) {
  std::optional<std::string> found;
  bool in_section = false;
  ForEachLine(content, [&](const Line& line) {
    if (line.kind == LineKind::kSection) {
      in_section = SameName(line.name, section);
    } else if (in_section && line.kind == LineKind::kKey && SameName(line.name, key)) {
      std::string_view value = line.value;
      // A value is text: anything after an embedded NUL is not part of it.
      value = value.substr(0, value.find('\0'));
      found.emplace(value);
      return false;
    }
    return true;
  });
  return found;
}

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// A ']' or a line break would be read back differently from what was written; for example, "a]b"
// would come back as section a.
bool ValidSection(std::string_view section) {
  return !section.empty() && !HasAny(section, std::string_view("]\r\n\0", 4));
}

// A key starting with '[' or ';' would read back as a header or a comment, and an '=' would split
// it, so such keys are refused.
bool ValidKey(std::string_view key) {
  return !key.empty() && key.front() != '[' && key.front() != ';' &&
         !HasAny(key, std::string_view("=\r\n\0", 4));
}

// The value is cut at its first NUL, and CR and LF become spaces so the entry stays on one line:
// value "a\nb" writes k=a b.
std::string LineText(std::string_view key, std::string_view value) {
  value = value.substr(0, value.find('\0'));
  std::string text;
  text.reserve(key.size() + 1 + value.size());
  text.append(key);
  text.push_back('=');
  for (char c : value) text.push_back((c == '\r' || c == '\n') ? ' ' : c);
  return text;
}

// Follows the file's first line break. Only a file with no line break at all (new or a single
// line) uses the caller's style.
std::string_view LineEndOf(std::string_view content, NewFileLineEnd style) {
  size_t nl = content.find('\n');
  if (nl == std::string_view::npos) return style == NewFileLineEnd::kCrlf ? "\r\n" : "\n";
  return (nl > 0 && content[nl - 1] == '\r') ? "\r\n" : "\n";
}

// An existing key in any occurrence of the section has its line content replaced, keeping its line
// break. A new key goes right after the last key line of the first occurrence, or after its header
// when it has no keys, so blank and comment lines below stay below. For example, "[A]\nx=1\n\n[B]"
// with z=3 becomes "[A]\nx=1\nz=3\n\n[B]".
void ApplyEntry(std::string& content, std::string_view section, std::string_view key,
                std::string_view value, std::string_view eol) {
  bool in_section = false;
  bool section_seen = false;      // the first occurrence of the section has been opened
  bool in_first_section = false;  // we are inside that first occurrence
  size_t insert_after = 0;        // end of the header or of the last key line there
  bool insert_has_eol = true;
  std::optional<Line> existing;
  ForEachLine(content, [&](const Line& line) {
    if (line.kind == LineKind::kSection) {
      in_section = SameName(line.name, section);
      in_first_section = in_section && !section_seen;
      if (in_first_section) {
        section_seen = true;
        insert_after = line.end;
        insert_has_eol = line.end != line.content_end;
      }
    } else if (line.kind == LineKind::kKey && in_section) {
      if (SameName(line.name, key)) {
        existing = line;
        return false;
      }
      if (in_first_section) {
        insert_after = line.end;
        insert_has_eol = line.end != line.content_end;
      }
    }
    return true;
  });
  if (existing) {
    // The key keeps the spelling it has in the file.
    const std::string text = LineText(existing->name, value);
    content.replace(existing->begin, existing->content_end - existing->begin, text);
    return;
  }
  const std::string text = LineText(key, value);
  if (section_seen) {
    std::string insert;
    // When the anchor line is the file's last and has no break, the break goes before the new text
    // instead of after it.
    if (!insert_has_eol) insert.append(eol);
    insert.append(text);
    if (insert_has_eol) insert.append(eol);
    content.insert(insert_after, insert);
    return;
  }
  // The section does not exist yet, so it is appended at the end, after a line break if the last
  // line lacks one.
  if (!content.empty() && content.back() != '\n') content.append(eol);
  content.append("[").append(section).append("]").append(eol);
  content.append(text).append(eol);
}

// A single function-local mutex serializes the read-modify-write in ProfileWriteEntries across
// this process's threads, so two threads writing one file do not lose each other's entries.
std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

// Loops over short writes and retries after EINTR. Any other error gives false.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes content to a temporary file beside target and renames it over target, so that the
// file on disk is always either the old or the new whole file.
bool ReplaceFile(const std::string& target, std::string_view content, mode_t mode) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary file sits beside the target, so the rename stays within one file system.
  // "cfg/vnt.ini" gives "cfg/.vnt.ini.XXXXXX", and "vnt.ini" gives ".vnt.ini.XXXXXX".
  std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fchmod gives the new file the old mode, replacing the owner-only mode mkostemp creates it
  // with. fsync puts the data on disk before the rename makes the file visible.
  bool ok = WriteAll(fd, content) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // The close result is checked as well, because a write error can first be reported there.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Syncing the directory makes the rename itself durable. A failure here is ignored, since the
  // file has already been replaced.
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}

}  // namespace

// An empty path or a missing file gives nullopt. Otherwise the result is a short phrase meant to
// follow the path in a message, such as "is a directory". The file is opened twice: once so fstat
// can classify it, then read whole to look for binary content.
std::optional<std::string> ProfileFileProblem(const std::string& path, std::string_view section) {
  if (path.empty()) return std::nullopt;
  struct stat st;
  int fd = OpenForReading(path, st);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  std::optional<std::string> problem;
  if (S_ISDIR(st.st_mode)) {
    problem = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    problem = S_ISFIFO(st.st_mode)   ? "is a FIFO, not a regular file"
              : S_ISSOCK(st.st_mode) ? "is a socket, not a regular file"
                                     : "is a device, not a regular file";
  } else if (st.st_size > kMaxFileSize) {
    problem = "is larger than " + std::to_string(kMaxFileSize / 1024) + " KiB";
  }
  close(fd);
  if (problem) return problem;
  std::string content;
  if (ReadWholeFile(path, content) == ReadResult::kError) {
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  // Binary data that holds no section of settings (a file that holds both is read as far
  // as it goes, as any profile file is).
  if (content.find('\0') != std::string::npos) {
    bool has_section = false;
    ForEachLine(content, [&](const Line& line) {
      // The section is trimmed as lookups trim it, and the walk stops at the first matching
      // header.
      has_section = line.kind == LineKind::kSection && SameName(line.name, TrimBlanks(section));
      return !has_section;
    });
    if (!has_section) return "holds binary data, not settings";
  }
  return std::nullopt;
}

std::optional<std::string> ProfileLookup(const std::string& path, std::string_view section,
                                         std::string_view key) {
  std::string content;
  if (path.empty() || ReadWholeFile(path, content) != ReadResult::kOk) return std::nullopt;
  // Both names are trimmed. A missing or unreadable file gives nullopt, the same as a missing key.
  return FindValue(content, TrimBlanks(section), TrimBlanks(key));
}

// Keys are lower-cased. For duplicates, including across repeats of the section, emplace keeps the
// first value. nullopt means no header matched; a header with no keys gives an empty map.
std::optional<std::map<std::string, std::string>> ProfileReadSection(const std::string& path,
                                                                     std::string_view section) {
  std::string content;
  if (path.empty() || ReadWholeFile(path, content) != ReadResult::kOk) return std::nullopt;
  const std::string_view wanted = TrimBlanks(section);
  std::map<std::string, std::string> keys;
  bool found = false;
  bool in_section = false;
  ForEachLine(content, [&](const Line& line) {
    if (line.kind == LineKind::kSection) {
      in_section = SameName(line.name, wanted);
      found = found || in_section;
    } else if (in_section && line.kind == LineKind::kKey) {
      std::string key(line.name);
      for (char& c : key) c = LowerAscii(c);
      std::string_view value = line.value;
      keys.emplace(std::move(key), std::string(value.substr(0, value.find('\0'))));
    }
    return true;
  });
  if (!found) return std::nullopt;
  return keys;
}

// Reads an optional sign, then digits up to the first other character: "12abc" gives 12, while
// "abc" or "-" gives 0, not the default. The magnitude saturates at INT_MAX+1, so "-99999999999"
// gives INT_MIN and "99999999999" gives INT_MAX. Only a missing or empty value returns
// default_value.
int ProfileReadInt(const std::string& path, std::string_view section, std::string_view key,
                   int default_value) {
  std::optional<std::string> value = ProfileLookup(path, section, key);
  if (!value || value->empty()) return default_value;
  std::string_view s = *value;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-n);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Trailing spaces are trimmed only from the default; a found value was already trimmed by
// ClassifyLine. The result holds at most capacity-1 bytes: capacity 5 with "abcdefg" gives "abcd",
// and capacity 0 gives "" before capacity-1 is computed.
std::string ProfileReadString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t capacity) {
  std::optional<std::string> value = ProfileLookup(path, section, key);
  std::string result;
  if (value) {
    result = std::move(*value);
  } else {
    while (!default_value.empty() && default_value.back() == ' ') default_value.remove_suffix(1);
    result = default_value;
  }
  if (capacity == 0) return {};
  if (result.size() > capacity - 1) result.resize(capacity - 1);
  return result;
}

bool ProfileWriteString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, NewFileLineEnd style) {
  const ProfileEntry entry{key, value};
  // Passes the single entry to ProfileWriteEntries as a one-element span.
  return ProfileWriteEntries(path, section, std::span<const ProfileEntry>(&entry, 1), style);
}

bool ProfileWriteEntries(const std::string& path, std::string_view section,
                         std::span<const ProfileEntry> entries, NewFileLineEnd style) {
  section = TrimBlanks(section);
  // Every name is checked before anything is read, so one bad key means nothing is written.
  if (path.empty() || !ValidSection(section)) return false;
  for (const ProfileEntry& entry : entries) {
    if (!ValidKey(TrimBlanks(entry.key))) return false;
  }

  std::lock_guard lock(WriteMutex());
  // Write through a symbolic link to the file it names instead of replacing the link.
  std::string target = path;
  // realpath fails for a file that does not exist yet; path itself is then the target.
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    free(real);
  }
  std::string content;
  ReadResult read = ReadWholeFile(target, content);
  if (read == ReadResult::kError) return false;  // rewriting would lose what we cannot read
  // A new file gets exactly 0644, because fchmod is not affected by the umask.
  mode_t mode = 0644;
  if (read == ReadResult::kOk) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return false;
    // A read-only file stays unchanged, as the platform's own writer would leave it; a file
    // without any write permission counts as read-only even for a privileged user.
    if (access(target.c_str(), W_OK) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    // An existing file keeps all its permission bits, including setuid, setgid and sticky.
    mode = st.st_mode & 07777;
  }

  const std::string original = content;
  const std::string eol(LineEndOf(content, style));
  for (const ProfileEntry& entry : entries) {
    ApplyEntry(content, section, TrimBlanks(entry.key), entry.value, eol);
  }
  // Unchanged text is not rewritten, so the file and its time stamps stay as they were. A missing
  // file is written even when entries is empty.
  if (read == ReadResult::kOk && content == original) return true;
  return ReplaceFile(target, content, mode);
}

}  // namespace vnt
