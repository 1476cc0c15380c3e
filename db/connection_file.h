#pragma once

#include <string>
#include <string_view>

namespace vnt {

class DbLink;

// ODBCCON.TXT in the program directory: line 1 the connection string, line 2 the database
// sink's statement template, nothing else. Lines end in CR LF on disk; a bare LF reads the
// same.

// The file's path (program directory + "ODBCCON.TXT").
std::string ConnectionFilePath();

// Fills the layer's connection string and statement template from the file. No file: both
// keep their values. A file that exists but cannot be opened ends the process ("Can't open
// file <path>", status 1). A line longer than 2047 characters is not used (its field is
// left empty) and a status line says so.
void LoadConnectionFile(DbLink& link);
void LoadConnectionFile();

// Replaces the file atomically (temporary file + rename), so a crash leaves either the old
// or the new file. Returns false, with a status line and the file unchanged, when a text is
// longer than 2047 characters or holds a line break (it could not be read back as written).
// A file that cannot be created ends the process as above.
bool SaveConnectionFile(std::string_view connection_string, std::string_view statement_template);

}  // namespace vnt
