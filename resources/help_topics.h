#pragma once

#include <array>
#include <string_view>

namespace vnt::help {

// The help topics the program opens, as file names inside the manual/ folder of the program
// directory. A front end opens ProgramDirectory() + kManualFolder + topic.
inline constexpr std::string_view kManualFolder = "manual/";

inline constexpr std::string_view kContents = "index.htm";           // Help > Contents, Quick Start
inline constexpr std::string_view kHostDriverSettings = "id33.htm";  // Host Driver Settings
inline constexpr std::string_view kOdbcWizardMethod = "id50.htm";    // ODBC wizard, page 1
inline constexpr std::string_view kFileSetup = "id51.htm";           // file setup (log file)
inline constexpr std::string_view kKeystrokeSetup = "id52.htm";      // keystroke setup, hot keys
inline constexpr std::string_view kOdbcWizardConnection = "id63.htm";  // ODBC wizard, page 2
inline constexpr std::string_view kOdbcWizardTable = "id64.htm";       // ODBC wizard, page 3

inline constexpr std::array<std::string_view, 7> kAllTopics = {
    kContents,       kHostDriverSettings,   kOdbcWizardMethod, kFileSetup,
    kKeystrokeSetup, kOdbcWizardConnection, kOdbcWizardTable,
};

}  // namespace vnt::help
