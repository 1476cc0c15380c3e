#pragma once

#include <string>
#include <string_view>

namespace vnt {

class CoreContext;
class DbLink;

// ODBCCON.TXT in the data directory (DataDirectory()): line 1 the connection string, line 2
// the database sink's statement template, nothing else. Lines end in CR LF on disk; a bare
// LF reads the same, and a UTF-8 byte-order mark before line 1 is skipped.

// The file's path (DataDirectory() + "ODBCCON.TXT").
std::string ConnectionFilePath();

// Fills the layer's connection string and statement template from the file. No file: both
// keep their values. A file that exists but cannot be opened, or is not a regular file (a
// directory, a FIFO, a device: it is never read, so it cannot block), is fatal ("Can't open
// file <path>", status 1, through the context's fatal exit); false then. A line longer than 2047
// characters is not used (its field is left empty) and a status line says so.
bool LoadConnectionFile(CoreContext& context, DbLink& link);

// Replaces the file atomically (temporary file + rename), so a crash leaves either the old
// or the new file. Returns false, with a status line and the file unchanged, when a text is
// longer than 2047 characters or holds a line break (it could not be read back as written).
// A file that cannot be created is fatal as above.
bool SaveConnectionFile(CoreContext& context, std::string_view connection_string,
                        std::string_view statement_template);

}  // namespace vnt
