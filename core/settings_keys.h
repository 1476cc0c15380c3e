#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every key of section [VANTREL] of vnt.ini with the default its readers use. Other modules
// name keys and defaults only through these constants.
namespace vnt::keys {

inline constexpr std::string_view kSection = "VANTREL";

// Read with integer semantics (leading decimal digits).
struct IntKey {
  std::string_view name;
  int fallback;
};

// Read as text into a buffer of `capacity` bytes (capacity - 1 characters survive).
struct TextKey {
  std::string_view name;
  std::string_view fallback;
  size_t capacity = 2048;  // kStringCapacity
};

// Buffer sizes of the three kinds of text key.
inline constexpr size_t kStringCapacity = 2048;  // ordinary string keys
inline constexpr size_t kEventCapacity = 1024;   // PRE*/PST* event keys
inline constexpr size_t kHotKeyCapacity = 15;    // READHOTKEY, ERASEHOTKEY

// The hot-key string that means "no hot key": Ctrl|Alt|Shift|flag|virtual-key code.
inline constexpr std::string_view kHotKeyNotSet = "0|0|0|0|0";

inline constexpr TextKey kCom{"COM", "COM1"};
inline constexpr TextKey kComBaudRate{"COMBaudRate", "9600"};
inline constexpr IntKey kAutoMode{"AUTOMODE", 0};
inline constexpr IntKey kMinimize{"MINIMIZE", 0};
inline constexpr IntKey kRun{"RUN", 1};
inline constexpr IntKey kLibVer{"LIBVER", 0};
inline constexpr IntKey kMultiOdbcMode{"MULTI_ODBC_MODE", 0};
inline constexpr IntKey kMultiFileMode{"MULTI_FILE_MODE", 1};
inline constexpr IntKey kMultiKeybMode{"MULTI_KEYB_MODE", 0};
inline constexpr TextKey kLogDir{"LOG_DIR", "C:\\VAZORO\\LOGFILE"};
inline constexpr TextKey kLogFile{"LOG_FILE", "VNT_LOG.TXT"};
inline constexpr TextKey kLogFields{"LOG_FIELDS", "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID"};
inline constexpr TextKey kHaltTimer{"HALTTIMER", "1"};
inline constexpr TextKey kReadHotKey{"READHOTKEY", kHotKeyNotSet, kHotKeyCapacity};
inline constexpr TextKey kEraseHotKey{"ERASEHOTKEY", kHotKeyNotSet, kHotKeyCapacity};
inline constexpr TextKey kKeyFields{"KEYFIELDS",
                                    "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID{ENTER}"};
// Decimal texts, converted with a floating-point parse and truncated (DecimalValue).
inline constexpr TextKey kKeyDelay{"KEYDELAY", "1"};
inline constexpr TextKey kCheckCaps{"CHECKCAPS", "1"};

// Seconds the database layer waits for a connection to be made and for one statement to be
// answered; 0 waits without limit. Text that is not a whole number gives the default.
inline constexpr TextKey kOdbcLoginTimeout{"ODBC_LOGIN_TIMEOUT", "10"};
inline constexpr TextKey kOdbcQueryTimeout{"ODBC_QUERY_TIMEOUT", "30"};

// Written for information only; nobody reads them.
inline constexpr std::string_view kOdbcVerified = "ODBCVERIFIED";
inline constexpr std::string_view kOdbcVerifiedValue = "YES";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kVersionValue = "V3.0";

// Event keys: a prefix for the pre-read or post-read action followed by one of the suffixes
// below (EventKeyName(kPreReadPrefix, kEventType.name) is "PREEVENT").
inline constexpr std::string_view kPreReadPrefix = "PRE";
inline constexpr std::string_view kPostReadPrefix = "PST";
inline constexpr IntKey kEventType{"EVENT", 0};  // 0 none, 1 script, 2 command, 3 window
inline constexpr TextKey kEventVbsFile{"VBSFILE", "NONE", kEventCapacity};
inline constexpr TextKey kEventVbsFunc{"VBSFUNC", "Startvb", kEventCapacity};
inline constexpr TextKey kEventOpSysCommand{"OPSYSCOMMAND", "", kEventCapacity};
inline constexpr TextKey kEventOpSysFolder{"OPSYSFOLDER", "", kEventCapacity};  // wait flag
inline constexpr TextKey kEventOpSysParms{"OPSYSPARMS", "", kEventCapacity};    // window flag
inline constexpr TextKey kEventActivateWin{"ACTIVATEWIN", "", kEventCapacity};

inline std::string EventKeyName(std::string_view prefix, std::string_view suffix) {
  std::string name(prefix);
  name.append(suffix);
  return name;
}

// The registry values: the install path (read once to find vnt.ini) and the Run value.
inline constexpr std::string_view kInstallKeyPath = "Software\\Morvane\\VANTREL";
inline constexpr std::string_view kInstallPathValue = "InstallPath";
inline constexpr std::string_view kRunValueName = "VANTREL";
// The program started with the session; the program directory is put in front of it.
inline constexpr std::string_view kRunProgramName = "vantrel";

// The settings file's name inside the chosen directory.
inline constexpr std::string_view kSettingsFileName = "vnt.ini";

}  // namespace vnt::keys
