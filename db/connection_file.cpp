#include "db/connection_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/core_context.h"
#include "db/db_link.h"
#include "platform/dynlib.h"

namespace vnt {
namespace {

constexpr const char* kFileName = "ODBCCON.TXT";

// Reads one line (without its LF, and without the CR before it) of at most `limit`
// characters; a longer line is consumed to its end and flagged. False at end of file.
bool ReadBoundedLine(FILE* file, size_t limit, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  int c = std::fgetc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() <= limit) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
    c = std::fgetc(file);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > limit) too_long = true;
  if (too_long) line.clear();
  return true;
}

void ReportLongLine(UiPort& ui, int number) {
  ui.StatusLog(std::string(kFileName) + " line " + std::to_string(number) +
               " is longer than 2047 characters and was not used.");
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ConnectionFilePath() {
  return DataDirectory() + kFileName;
}

bool LoadConnectionFile(CoreContext& context, DbLink& link) {
  const std::string path = ConnectionFilePath();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return true;
  link.SetStatementTemplate("");
  // Opened without blocking and checked before anything is read: a FIFO or a device in the
  // file's place would otherwise hold the start-up for good.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    context.fatal_exit.Request(CantOpenFile(path));
    return false;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    context.fatal_exit.Request(CantOpenFile(path));
    return false;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    context.fatal_exit.Request(CantOpenFile(path));
    return false;
  }
  // A UTF-8 byte-order mark (an editor's) is not part of the connection string.
  char bom[3];
  if (std::fread(bom, 1, 3, file) != 3 || std::string_view(bom, 3) != "\xEF\xBB\xBF") {
    std::rewind(file);
  }
  std::string line;
  bool too_long = false;
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    if (!ReadBoundedLine(file, DbLink::kMaxTextLength, line, too_long)) break;
    if (too_long) ReportLongLine(context.Ui(), i + 1);
    texts[i] = line;
  }
  std::fclose(file);
  link.SetConnectionString(texts[0]);
  link.SetStatementTemplate(texts[1]);
  return true;
}

bool SaveConnectionFile(CoreContext& context, std::string_view connection_string,
                        std::string_view statement_template) {
  const std::string_view texts[2] = {connection_string, statement_template};
  for (int i = 0; i < 2; ++i) {
    if (texts[i].size() > DbLink::kMaxTextLength) {
      context.Ui().StatusLog(std::string(kFileName) + " not written: line " +
                             std::to_string(i + 1) + " is longer than 2047 characters.");
      return false;
    }
    if (texts[i].find_first_of("\r\n") != std::string_view::npos) {
      context.Ui().StatusLog(std::string(kFileName) + " not written: line " +
                             std::to_string(i + 1) + " holds a line break.");
      return false;
    }
  }
  const std::string path = ConnectionFilePath();
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    context.fatal_exit.Request(CantOpenFile(path));
    return false;
  }
  // The file may hold a password: a new file is private to the user; an existing one keeps
  // the permissions its owner gave it.
  struct stat info;
  ::fchmod(fd, ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600);
  std::string content;
  content.append(connection_string).append("\r\n");
  content.append(statement_template).append("\r\n");
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    context.fatal_exit.Request(CantOpenFile(path));
    return false;
  }
  return true;
}

}  // namespace vnt
