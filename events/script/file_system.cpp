/*
 * Gives scripts a FileSystemObject, with File, Folder and Files/Folders collection objects,
 * working on the host file system through std::filesystem. Script paths go through the runtime's
 * MapPath before any disk access, while the name-only members (GetFileName, GetParentFolderName
 * and the like) work on the script's text and accept both separators. Each object turns a
 * lowercase member name into a number in FindMember, and Invoke switches on that number.
 * Filesystem failures arrive as std::error_code and become script errors, either through FailFor
 * or directly through ThrowError. File and Folder objects keep only a path string, so each member
 * call queries the disk again.
 */
#include "events/script/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "events/script/date_time.h"
#include "events/script/interpreter.h"
#include "events/script/script_error.h"
#include "events/script/text_stream.h"

namespace vnt::script {
namespace {

namespace fs = std::filesystem;

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Path texts as the script writes them: both separators count.
std::string StripTrailingSeps(const std::string& p) {
  // Drops trailing separators but keeps a lone root and a drive root (three characters with a
  // colon second): "a/b//" becomes "a/b", while "/" and "C:\" stay as they are.
  std::string s = p;
  while (s.size() > 1 && IsSep(s.back()) && !(s.size() == 3 && s[1] == ':')) s.pop_back();
  return s;
}
// The last component after either separator; empty for a root such as "/" (still ending in a
// separator after stripping) and for a bare drive "C:". Example: "C:\dir\a.txt\" gives "a.txt".
std::string FileNameOf(const std::string& path) {
  std::string s = StripTrailingSeps(path);
  if (s.size() >= 1 && IsSep(s.back())) return "";
  size_t p = s.find_last_of("\\/");
  std::string name = p == std::string::npos ? s : s.substr(p + 1);
  if (name.size() == 2 && name[1] == ':') return "";
  return name;
}
// Everything before the last separator, keeping the root: "/a" gives "/", "C:\a" gives "C:\",
// "a/b" gives "a", and a name without any separator gives "".
std::string ParentOf(const std::string& path) {
  std::string s = StripTrailingSeps(path);
  size_t p = s.find_last_of("\\/");
  if (p == std::string::npos) return "";
  if (p == 0) return s.substr(0, 1);
  if (p == 2 && s[1] == ':') return s.substr(0, 3);
  return s.substr(0, p);
}
// Splits at the last dot of the file name: "a.tar.gz" has base "a.tar" and extension "gz";
// ".bashrc" has base "" and extension "bashrc"; a name without a dot has no extension.
std::string BaseNameOf(const std::string& path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}
std::string ExtensionOf(const std::string& path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// The file's modification time from stat, converted to local time and then to a script date; when
// stat fails the result is 0, which is day 0.
double FileTimeToDate(const fs::path& p) {
  struct stat st{};
  if (stat(p.c_str(), &st) != 0) return 0;
  std::tm tm{};
  time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         TimeFraction(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Permission errors raise kErrPermissionDenied; every other error code, a missing file included,
// raises the caller's fallback error. The function never returns.
[[noreturn]] void FailFor(std::error_code ec, int fallback) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    ThrowError(kErrPermissionDenied);
  if (ec == std::errc::no_such_file_or_directory) ThrowError(fallback);
  ThrowError(fallback);
}

// Mode 1 reads the whole file into memory when it opens, for a reading TextStream. Mode 2 opens
// with "wb", which truncates, and mode 8 opens with "ab", which appends. Any other mode is an
// invalid call, and a directory as the target is refused as permission denied.
Value OpenStream(const std::string& native, int mode, bool create) {
  std::error_code ec;
  bool exists = fs::exists(native, ec);
  if (fs::is_directory(native, ec)) ThrowError(kErrPermissionDenied);
  if (mode == 1) {
    if (!exists) ThrowError(kErrFileNotFound);
    std::ifstream in(native, std::ios::binary);
    if (!in) ThrowError(kErrPermissionDenied);
    std::ostringstream text;
    text << in.rdbuf();
    return Value::FromObject(TextStream::ForReading(text.str()));
  }
  if (mode != 2 && mode != 8) ThrowError(kErrInvalidCall);
  if (!exists && !create) ThrowError(kErrFileNotFound);
  // A missing file is created only if its parent directory exists; a bare name has an empty
  // parent_path(), so "." is checked instead.
  if (!exists && !fs::is_directory(fs::path(native).parent_path().empty() ? "." : fs::path(native).parent_path(), ec))
    ThrowError(kErrPathNotFound);
  FILE* f = fopen(native.c_str(), mode == 2 ? "wb" : "ab");
  if (!f) ThrowError(kErrPermissionDenied);
  return Value::FromObject(TextStream::ForWriting(FileSink(f)));
}

class FolderObject;

// A file by its native path; Move changes the stored path so the object follows the file.
class FileObject : public Object {
 public:
  explicit FileObject(std::string native) : path_(std::move(native)) {}
  std::string TypeName() const override { return "File"; }
  int FindMember(std::string_view lower) const override {
    // The numbers here are the cases in FileObject::Invoke below.
    static const MemberTable members = {{"path", kDefaultMember}, {"name", 1}, {"size", 2},
                                        {"datelastmodified", 3}, {"datecreated", 4},
                                        {"parentfolder", 5}, {"delete", 6}, {"copy", 7},
                                        {"move", 8}, {"openastextstream", 9}, {"type", 10},
                                        {"shortpath", 11}, {"datelastaccessed", 12}};
    return members.Find(lower);
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override;

 private:
  static const char kFamily;
  std::string path_;
};
const char FileObject::kFamily = 0;

// A listing taken once when it is built. Item looks up a name in names_, which runs parallel to
// items_, and enumeration yields the File or Folder objects in listing order.
class FilesCollection : public Object {
 public:
  FilesCollection(std::vector<Value> items, std::vector<std::string> names, std::string type)
      : items_(std::move(items)), names_(std::move(names)), type_(std::move(type)) {}
  std::string TypeName() const override { return type_; }
  int FindMember(std::string_view lower) const override {
    if (lower == "item") return kDefaultMember;
    if (lower == "count") return 1;
    return kUnknownMember;
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime&, int member, int, std::span<Value> args) override {
    if (member == 1) return Value::Long(static_cast<int32_t>(items_.size()));
    if (args.size() != 1) ThrowError(kErrWrongArgCount);
    std::string name = ToStr(args[0].Deref());
    // A linear search with exact, case-sensitive comparison of the whole file name; no match
    // raises kErrFileNotFound.
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) return items_[i];
    }
    ThrowError(kErrFileNotFound);
  }
  bool Enumerate(std::vector<Value>* out) override {
    *out = items_;
    return true;
  }

 private:
  static const char kFamily;
  std::vector<Value> items_;
  std::vector<std::string> names_;
  std::string type_;
};
const char FilesCollection::kFamily = 0;

class FolderObject : public Object {
 public:
  explicit FolderObject(std::string native) : path_(std::move(native)) {}
  std::string TypeName() const override { return "Folder"; }
  int FindMember(std::string_view lower) const override {
    static const MemberTable members = {{"path", kDefaultMember}, {"name", 1}, {"files", 2},
                                        {"subfolders", 3}, {"parentfolder", 4}, {"size", 5},
                                        {"datelastmodified", 6}, {"delete", 7},
                                        {"isrootfolder", 8}, {"createtextfile", 9}};
    return members.Find(lower);
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override {
    (void)rt;
    (void)kind;
    std::error_code ec;
    switch (member) {
      case kDefaultMember: return Value::String(path_);
      case 1: return Value::String(FileNameOf(path_));
      case 2:
      case 3: {
        std::vector<Value> items;
        std::vector<std::string> names;
        std::vector<fs::directory_entry> entries;
        // All entries are gathered first and then sorted by file name, so Files and SubFolders
        // come back in a fixed order whatever order the directory gives; a failed listing raises
        // kErrPathNotFound.
        for (const auto& e : fs::directory_iterator(path_, ec)) entries.push_back(e);
        if (ec) ThrowError(kErrPathNotFound);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        for (const auto& e : entries) {
          bool dir = e.is_directory(ec);
          // Member 3 (SubFolders) keeps directories, member 2 (Files) keeps the rest; an entry
          // whose type cannot be read counts as not a directory.
          if ((member == 3) != dir) continue;
          names.push_back(e.path().filename().string());
          if (dir) items.push_back(Value::FromObject(new FolderObject(e.path().string())));
          else items.push_back(Value::FromObject(new FileObject(e.path().string())));
        }
        return Value::FromObject(new FilesCollection(std::move(items), std::move(names),
                                                     member == 2 ? "Files" : "Folders"));
      }
      case 4: {
        std::string parent = ParentOf(path_);
        if (parent.empty()) return Value::Nothing();
        return Value::FromObject(new FolderObject(parent));
      }
      case 5: {
        // Sums the sizes of regular files in the whole tree; a Double holds totals beyond the
        // range of a Long.
        uint64_t total = 0;
        for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
          if (e.is_regular_file(ec)) total += e.file_size(ec);
        }
        return Value::Double(static_cast<double>(total));
      }
      case 6: return Value::Date(FileTimeToDate(path_));
      case 7:
        fs::remove_all(path_, ec);
        if (ec) FailFor(ec, kErrPathNotFound);
        return Value();
      // True only when the stored path is exactly "/".
      case 8: return Value::Boolean(path_ == "/");
      case 9: {
        if (args.empty()) ThrowError(kErrWrongArgCount);
        // The file name is joined to the folder's own path without MapPath. Overwrite defaults to
        // true, and mode 2 truncates an existing file.
        std::string native = (fs::path(path_) / ToStr(args[0].Deref())).string();
        bool overwrite = args.size() < 2 || ToBool(args[1].Deref());
        if (!overwrite && fs::exists(native, ec)) ThrowError(kErrFileExists);
        return OpenStream(native, 2, true);
      }
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  static const char kFamily;
  std::string path_;
};
const char FolderObject::kFamily = 0;

Value FileObject::Invoke(Runtime& rt, int member, int, std::span<Value> args) {
  std::error_code ec;
  switch (member) {
    case kDefaultMember:
    // ShortPath returns the same path as Path.
    case 11: return Value::String(path_);
    case 1: return Value::String(FileNameOf(path_));
    case 2: {
      auto size = fs::file_size(path_, ec);
      if (ec) ThrowError(kErrFileNotFound);
      return Value::Double(static_cast<double>(size));
    }
    case 3:
    case 4:
    // DateLastModified, DateCreated and DateLastAccessed all report the modification time.
    case 12: return Value::Date(FileTimeToDate(path_));
    case 5: return Value::FromObject(new FolderObject(ParentOf(path_)));
    case 6:
      if (!fs::remove(path_, ec)) FailFor(ec, kErrFileNotFound);
      return Value();
    case 7:
    case 8: {
      if (args.empty()) ThrowError(kErrWrongArgCount);
      // When the destination is an existing folder, the file keeps its name inside it. Overwrite
      // defaults to true for both Copy and Move, and that check happens here, which is why
      // copy_file is then told to overwrite.
      std::string dest = rt.MapPath(ToStr(args[0].Deref()));
      bool overwrite = args.size() < 2 || ToBool(args[1].Deref());
      if (fs::is_directory(dest, ec)) dest = (fs::path(dest) / FileNameOf(path_)).string();
      if (fs::exists(dest, ec) && !overwrite) ThrowError(kErrFileExists);
      if (member == 7) {
        fs::copy_file(path_, dest, fs::copy_options::overwrite_existing, ec);
      } else {
        fs::rename(path_, dest, ec);
        // path_ changes only after the rename succeeds, so a failed Move leaves the object on the
        // old file.
        if (!ec) path_ = dest;
      }
      if (ec) FailFor(ec, kErrFileNotFound);
      return Value();
    }
    case 9: {
      // A missing or Empty mode means 1 (reading), and create is false, so a missing file raises
      // kErrFileNotFound.
      int mode = args.size() > 0 && !args[0].Deref().IsEmpty() ? ToLong(args[0].Deref()) : 1;
      return OpenStream(path_, mode, false);
    }
    case 10: {
      // "a.txt" gives "TXT File"; a name with no extension gives "File".
      std::string ext = ToUpper(ExtensionOf(path_));
      return Value::String(ext.empty() ? "File" : ext + " File");
    }
    default: ThrowError(kErrNoSuchMember);
  }
}

// Numbering starts at 1, and kFsoMembers maps each lowercase name to one of these values.
enum FsoMember {
  kFileExists = 1, kFolderExists, kCreateFolder, kDeleteFolder, kDeleteFile, kCopyFile,
  kMoveFile, kGetFile, kGetFolder, kGetFileName, kGetBaseName, kGetExtensionName, kBuildPath,
  kGetParentFolderName, kOpenTextFile, kCreateTextFile, kGetAbsolutePathName, kGetTempName,
  kCopyFolder, kMoveFolder, kDriveExists, kGetDriveName
};
const MemberTable kFsoMembers = {
    {"fileexists", kFileExists},         {"folderexists", kFolderExists},
    {"createfolder", kCreateFolder},     {"deletefolder", kDeleteFolder},
    {"deletefile", kDeleteFile},         {"copyfile", kCopyFile},
    {"movefile", kMoveFile},             {"getfile", kGetFile},
    {"getfolder", kGetFolder},           {"getfilename", kGetFileName},
    {"getbasename", kGetBaseName},       {"getextensionname", kGetExtensionName},
    {"buildpath", kBuildPath},           {"getparentfoldername", kGetParentFolderName},
    {"opentextfile", kOpenTextFile},     {"createtextfile", kCreateTextFile},
    {"getabsolutepathname", kGetAbsolutePathName}, {"gettempname", kGetTempName},
    {"copyfolder", kCopyFolder},         {"movefolder", kMoveFolder},
    {"driveexists", kDriveExists},       {"getdrivename", kGetDriveName}};

class FileSystemObject : public Object {
 public:
  std::string TypeName() const override { return "FileSystemObject"; }
  int FindMember(std::string_view lower) const override { return kFsoMembers.Find(lower); }
  const void* Family() const override { return &kFamily; }

  Value Invoke(Runtime& rt, int member, int, std::span<Value> args) override {
    // A missing argument raises kErrWrongArgCount. native maps the text to a host path, and flag
    // returns the default when the argument is missing or Empty.
    auto text = [&](size_t i) {
      if (i >= args.size()) ThrowError(kErrWrongArgCount);
      return ToStr(args[i].Deref());
    };
    auto native = [&](size_t i) { return rt.MapPath(text(i)); };
    auto flag = [&](size_t i, bool dflt) {
      return i < args.size() && !args[i].Deref().IsEmpty() ? ToBool(args[i].Deref()) : dflt;
    };
    std::error_code ec;
    switch (member) {
      case kFileExists: {
        std::string p = native(0);
        return Value::Boolean(fs::is_regular_file(p, ec));
      }
      case kFolderExists: return Value::Boolean(fs::is_directory(native(0), ec));
      case kDriveExists: {
        std::string d = text(0);
        // Checks only the text, not the disk: true for one character, or for text whose second
        // character is a colon.
        return Value::Boolean(!d.empty() && (d.size() < 2 || d[1] == ':'));
      }
      case kGetDriveName: {
        std::string d = text(0);
        return Value::String(d.size() >= 2 && d[1] == ':' ? d.substr(0, 2) : "");
      }
      case kCreateFolder: {
        std::string p = native(0);
        // Refuses a path that already exists, whether file or folder; create_directory makes only
        // the last level, so a missing parent fails with kErrPathNotFound.
        if (fs::exists(p, ec)) ThrowError(kErrFileExists);
        if (!fs::create_directory(p, ec)) FailFor(ec, kErrPathNotFound);
        return Value::FromObject(new FolderObject(p));
      }
      case kDeleteFolder: {
        std::string p = native(0);
        if (!fs::is_directory(p, ec)) ThrowError(kErrPathNotFound);
        fs::remove_all(p, ec);
        if (ec) FailFor(ec, kErrPathNotFound);
        return Value();
      }
      case kDeleteFile: {
        std::string p = native(0);
        // Symbolic links are accepted, and remove deletes the link itself.
        if (!fs::is_regular_file(p, ec) && !fs::is_symlink(p, ec)) ThrowError(kErrFileNotFound);
        if (!fs::remove(p, ec)) FailFor(ec, kErrFileNotFound);
        return Value();
      }
      case kCopyFile:
      case kMoveFile: {
        std::string from = native(0), to = native(1);
        // MoveFile never overwrites; CopyFile overwrites unless its third argument is false.
        bool overwrite = member == kCopyFile ? flag(2, true) : false;
        if (!fs::is_regular_file(from, ec)) ThrowError(kErrFileNotFound);
        // A trailing '/' is treated as a folder even when it does not exist yet: copying "a.txt"
        // to "out/" targets "out/a.txt".
        if (fs::is_directory(to, ec) || (!to.empty() && to.back() == '/'))
          to = (fs::path(to) / fs::path(from).filename()).string();
        if (fs::exists(to, ec) && !overwrite) ThrowError(kErrFileExists);
        if (member == kCopyFile) {
          fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        } else {
          fs::rename(from, to, ec);
          // rename cannot cross file systems, so the file is copied and the source removed only
          // once the copy succeeds.
          if (ec == std::errc::cross_device_link) {
            ec.clear();
            fs::copy_file(from, to, ec);
            if (!ec) fs::remove(from, ec);
          }
        }
        if (ec) FailFor(ec, kErrPathNotFound);
        return Value();
      }
      case kCopyFolder:
      case kMoveFolder: {
        std::string from = native(0), to = native(1);
        if (!fs::is_directory(from, ec)) ThrowError(kErrPathNotFound);
        if (member == kCopyFolder) {
          bool overwrite = flag(2, true);
          fs::copy(from, to,
                   fs::copy_options::recursive |
                       (overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none),
                   ec);
        } else {
          // MoveFolder refuses any existing destination and relies on a single rename.
          if (fs::exists(to, ec)) ThrowError(kErrFileExists);
          fs::rename(from, to, ec);
        }
        if (ec) FailFor(ec, kErrPathNotFound);
        return Value();
      }
      case kGetFile: {
        std::string p = native(0);
        if (!fs::is_regular_file(p, ec)) ThrowError(kErrFileNotFound);
        return Value::FromObject(new FileObject(p));
      }
      case kGetFolder: {
        std::string p = native(0);
        if (!fs::is_directory(p, ec)) ThrowError(kErrPathNotFound);
        return Value::FromObject(new FolderObject(p));
      }
      case kGetFileName: return Value::String(FileNameOf(text(0)));
      case kGetBaseName: return Value::String(BaseNameOf(text(0)));
      case kGetExtensionName: return Value::String(ExtensionOf(text(0)));
      case kGetParentFolderName: return Value::String(ParentOf(text(0)));
      case kBuildPath: {
        std::string dir = text(0), name = text(1);
        if (dir.empty()) return Value::String(name);
        // '/' is used only when dir contains '/' and no '\'. Leading separators of name are
        // dropped, and no separator follows a bare drive: ("a/b", "/c") gives "a/b/c", and ("C:",
        // "x") gives "C:x".
        char sep = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos ? '/' : '\\';
        while (!name.empty() && IsSep(name.front())) name.erase(0, 1);
        if (!IsSep(dir.back()) && !(dir.size() == 2 && dir[1] == ':')) dir += sep;
        return Value::String(dir + name);
      }
      case kGetAbsolutePathName: {
        std::string p = native(0);
        return Value::String(fs::absolute(p, ec).lexically_normal().string());
      }
      case kGetTempName: {
        // One generator per thread, seeded once. The name carries the low 20 bits of a draw as
        // five hex digits, with no check against existing files.
        static thread_local std::mt19937 gen{std::random_device{}()};
        char buf[32];
        std::snprintf(buf, sizeof buf, "rad%05X.tmp", static_cast<unsigned>(gen() & 0xFFFFF));
        return Value::String(buf);
      }
      case kOpenTextFile: {
        std::string p = native(0);
        // Mode defaults to 1 (reading) and create defaults to false, matching OpenStream's
        // arguments.
        int mode = args.size() > 1 && !args[1].Deref().IsEmpty() ? ToLong(args[1].Deref()) : 1;
        return OpenStream(p, mode, flag(2, false));
      }
      case kCreateTextFile: {
        std::string p = native(0);
        // Overwrite defaults to true; with false, an existing path raises kErrFileExists before
        // anything is opened.
        bool overwrite = flag(1, true);
        if (fs::exists(p, ec) && !overwrite) ThrowError(kErrFileExists);
        return OpenStream(p, 2, true);
      }
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  static const char kFamily;
};
const char FileSystemObject::kFamily = 0;

}  // namespace

// The FileSystemObject has no fields of its own, so each call makes an independent object that
// shares no state with others.
Object* NewFileSystemObject() { return new FileSystemObject; }

}  // namespace vnt::script
