#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vnt {

// INI files with the classic profile semantics:
// - a "[name]" line opens a section; "key=value" lines belong to the last section opened;
//   lines starting with ';' are comments; lines without '=' hold no key;
// - section and key names compare without regard to ASCII case;
// - blanks and tabs around keys and values are dropped on reading, and one pair of matching
//   surrounding quotes (" or ') is removed from a value;
// - when a key occurs more than once, or a section is repeated, the first occurrence in the
//   file wins, for reading and for writing alike;
// - CRLF and LF files both read; a UTF-8 byte-order mark is ignored.
// Every read opens, scans and closes the file, so a value is always the one on disk.

// Files are opened without blocking (a FIFO or a device in a file's place never holds a read)
// and only regular files of at most kProfileMaxFileSize bytes are read; anything else reads
// as unreadable, and is never replaced by a write.
inline constexpr long kProfileMaxFileSize = 1024 * 1024;

// Why a profile file cannot serve for `section`, in words that follow its name ("is a
// directory", "is larger than 1024 KiB", "holds binary data, not settings" (NUL bytes and
// no such section), "cannot be read (...)"); nullopt when it can, or when it does not exist
// (it is created by the first write).
std::optional<std::string> ProfileFileProblem(const std::string& path, std::string_view section);

// Line-end style of a file that a write has to create; an existing file keeps its own.
enum class NewFileLineEnd { kCrlf, kLf };

struct ProfileEntry {
  std::string_view key;
  std::string_view value;
};

// The value of a key, not cut to any capacity; nullopt when the file, the section or the
// key is missing (or the file cannot be read).
std::optional<std::string> ProfileLookup(const std::string& path, std::string_view section,
                                         std::string_view key);

// Every key of a section in one read of the file, keyed by the key name in lower case
// (first occurrence wins, as for ProfileLookup); nullopt when the file cannot be read or has
// no such section.
std::optional<std::map<std::string, std::string>> ProfileReadSection(const std::string& path,
                                                                     std::string_view section);

// Integer semantics: the leading decimal digits of the value (an optional sign before them),
// 0 when it has none, saturated to the int range; the default when the key is absent or its
// value is empty.
int ProfileReadInt(const std::string& path, std::string_view section, std::string_view key,
                   int default_value);

// The value, or the default (without its trailing blanks) when the key is absent; the result
// is cut to capacity - 1 bytes, as a buffer of that capacity with its terminating NUL holds.
std::string ProfileReadString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t capacity);

// Sets keys in a section. The file and the section are created when missing; a key that
// exists has its line replaced, a new key goes after the last key line of the section. Every
// other line (comments, other sections, unknown keys, blank lines) is kept byte for byte.
// Line breaks inside a value are written as blanks, so a value can never add lines of its
// own. The file is replaced atomically (temporary file in the same directory, fsync,
// rename), and writes within the process are serialised. Returns false, leaving the file as
// it was, when the file cannot be read or replaced or a name is not a valid key or section.
bool ProfileWriteString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, NewFileLineEnd style = NewFileLineEnd::kCrlf);
bool ProfileWriteEntries(const std::string& path, std::string_view section,
                         std::span<const ProfileEntry> entries,
                         NewFileLineEnd style = NewFileLineEnd::kCrlf);

}  // namespace vnt
