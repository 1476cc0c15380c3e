/*
 * Looks up the program's user-visible texts by numeric id in a fixed table kept in ascending id
 * order. CatalogueText searches that table, Msg puts the caller's own text in its place when an id
 * has no entry, and CatalogueIds gives every id for callers that need to walk the whole catalogue.
 * There is no mutable state: the table is a constexpr array, and the id list is built once on
 * first use.
 */
#include "resources/message_catalogue.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vnt {
namespace {

// One catalogue row: the text is a string literal, so the pointer handed out stays valid for the
// life of the program.
struct CatalogueEntry {
  int id;
  const char* text;
};

// The address that ends the search tool's instructions (the load-failure messages append the
// same address at their call sites).
#define VANTREL_SUPPORT_ADDRESS "support@vantrel.example"

// Sorted by id, one entry per id. Ids below 1000 are control ids: their texts are the context
// help of the Host Driver Settings dialog. Texts are kept exactly as the program has always
// shown them, spelling included.
constexpr CatalogueEntry kCatalogue[] = {
    {610, "Check box: activates/deactivates\nsending of barcodes to ODBC databases."},
    {611, "Check box: activates/deactivates\nsending of barcodes to files."},
    {612,
     "Check box: activates/deactivates\nsending of barcodes to windows applications as "
     "keystrokes."},
    {630, "Activates ODBC settings dialog."},
    {631, "Activates keystroke setup dialog."},
    {632, "Activates generic file naming dialog."},
    {4444, "VANTREL"},
    {4446, "Requesting Data ..."},
    {4447, "Host Driver For Vazoro PM-15 Scanner."},
    {4448, "&Terminal..."},
    {4449, "&About ..."},
    {4450, "E&xit"},
    {4451, "Error #1401 Please Contact Tech.Support at email: "},
    {4452, "Error Report"},
    {4453, "Querying Scanner Failed."},
    {4454, "Querying Scanner RTC Mode ..."},
    {4456, "Querying Scanner ASCII Mode ..."},
    {4457, "Operation Completed Successfully!"},
    {4458, "Default Settings Loaded."},
    {4460, "Data Cleared Successfully."},
    {4461, "Sending <Power Down> Command."},
    {4464, "Entering Auto Mode ..."},
    {4465, "Auto Mode"},
    {4466, "Data Available."},
    {4468, "Sending <Clear Data> Command To Scanner."},
    {4469, "Scanner Auto-Clear option Enabled."},
    {4470, "Data reading completed successfully."},
    {4471, "Automatic Polling Stoped."},
    {4472,
     "Before using search tool make sure that:\n"
     "1. Scanner is conected to computer via RS232 cable or USB cable.\n"
     "2. If connected via USB make sure that USB drivers are installed.\n"
     "3. Scanner memory is not empty (scan few barcodes).\n"
     "\n"
     "Free tech support: " VANTREL_SUPPORT_ADDRESS},
    {4473, "Scanner search tool"},
    {4474, "Searching for scanner on COM%d. Please Wait ..."},
    {4475, "Scanner found on COM%d."},
    {4476, "Searching for scanner. Please wait ..."},
    {4477, "Scanner Not Found."},
    {4479, " Barcode(s) in memory."},
    {4480, "Reading %d Barcode(s)."},
    {4490, "Communications Error!"},
    {4491, "Bad Parameter!"},
    {4492, "Setup Error!"},
    {4493, "Invalid Command Number!"},
    {4494, "LRC Error!"},
    {4495, "Received Character Error!"},
    {4496, "General Error!"},
    {4497, "COM Port Not Fuund!"},
    {4498, "COM Port In Use!"},
    {4499, "General-Unknown Error!"},
    {4503, "Data Available."},
    {4504, "Select Default Folder"},
    {4505, "Setup Hotkeys failed! [GlobalAddAtom]"},
    {4506, "Setup Hotkeys failed! [RegisterHotKey]"},
    {4507, "Setup Hotkeys failed! [HCDeActivateHotkey->UnregisterHotKey]"},
    {4508, "Setup Hotkeys failed! [HCDeActivateHotkey->GlobalDeleteAtom]"},
    {4524, "Error. Set Time Command Failed!"},
    {4525, "Scanner Time Set Successfully."},
    {4527, "Auto Mode"},
    {4528, "Waiting for CTS Signal..."},
    {4529, "Scanner Properties (not connected)"},
    {4530, "Manual Mode"},
    {4531, "Connected."},
    {4532, "Disconnected."},
    {4533, "Automatic Polling Paused. (Entering Scanner Configuration Mode)"},
    {4534, "Sending Clear Command..."},
    {4536, "Scanner Properties"},
    {4537, "CTS: Not Set"},
    {4538, "Manual READ  HotKey: "},
    {4539, "Manual ERASE HotKey: "},
    {4540, "Manual READ HotKey not set."},
    {4541, "Manual ERASE HotKey not set."},
    {5050, "Set Time..."},
    {5051, "Get Time"},
    {5052, "Set Defaults"},
};

#undef VANTREL_SUPPORT_ADDRESS

}  // namespace

// A binary search that relies on kCatalogue being sorted by id. If an id appeared twice, only the
// first of those rows could be found.
const char* CatalogueText(int id) {
  auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                             [](const CatalogueEntry& e, int key) { return e.id < key; });
  // lower_bound gives the first entry whose id is not below the key. Either the end or a larger id
  // means the id is absent, e.g. 4455 lands on 4456 and yields nullptr.
  if (it == std::end(kCatalogue) || it->id != id) return nullptr;
  return it->text;
}

std::string Msg(int id, std::string_view fallback) {
  // The fallback is used only on a miss. Msg(4461, "[Power Down]") returns the catalogue's
  // "Sending <Power Down> Command." because 4461 is present.
  if (const char* text = CatalogueText(id)) return text;
  return std::string(fallback);
}

std::span<const int> CatalogueIds() {
  // The array is filled once, on the first call. C++ guarantees that this static initialisation
  // runs once even when several threads make that first call together.
  static const auto ids = [] {
    std::array<int, std::size(kCatalogue)> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = kCatalogue[i].id;
    return all;
  }();
  // The span views the static array, so it stays valid after the call returns; its order follows
  // the table, which is ascending.
  return ids;
}

}  // namespace vnt
