/*
 * Maps scl result codes to a technician's name and a user's message through one table searched by
 * Find; both functions fall back to unknown-error text when a code is absent.
 */
#include "scanner/status_codes.h"

#include "libs/scl/scl.h"
#include "resources/message_catalogue.h"
#include "resources/number_format.h"

namespace vnt {
namespace {

// One table row; a null message_fallback marks a code that has a name but no message.
struct StatusEntry {
  int32_t code;
  const char* name;
  int message_id;
  const char* message_fallback;
};

// Code 0 has a name but no message of its own.
constexpr StatusEntry kStatusTable[] = {
    {SCL_STATUS_OK, "STATUS_OK", 0, nullptr},
    {SCL_COMMUNICATIONS_ERROR, "COMMUNICATIONS_ERROR", 4490, "Communications Error!"},
    {SCL_BAD_PARAM, "BAD_PARAM", 4491, "Bad Parameter!"},
    {SCL_SETUP_ERROR, "SETUP_ERROR", 4492, "Setup Error!"},
    {SCL_INVALID_COMMAND_NUMBER, "INVALID_COMMAND_NUMBER", 4493, "Invalid Command Number!"},
    {SCL_COMMAND_LRC_ERROR, "COMMAND_LRC_ERROR", 4494, "VerifyCRC > LRC Error!"},
    {SCL_RECEIVED_CHARACTER_ERROR, "RECEIVED_CHARACTER_ERROR", 4495, "Recevide Character Error!"},
    {SCL_GENERAL_ERROR, "GENERAL_ERROR", 4496, "General Error!"},
    {SCL_FILE_NOT_FOUND, "FILE_NOT_FOUND", 4497, "COM Port Not Fuund!"},
    {SCL_ACCESS_DENIED, "ACCESS_DENIED", 4498, "COM Port In Use!"},
};

constexpr int kUnknownMessageId = 4499;
constexpr const char* kUnknownMessageFallback = "General-Unknown Error!";

// Linear scan that returns the first row with a matching code, or nullptr so callers take their
// unknown-code branch.
const StatusEntry* Find(int32_t code) {
  for (const auto& entry : kStatusTable) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string StatusName(int32_t code) {
  if (const StatusEntry* entry = Find(code)) return entry->name;
  return "Unknown Error: " + FormatNumber(code);
}

std::string StatusMessage(int32_t code) {
  const StatusEntry* entry = Find(code);
  // Code 0 is found but has no fallback, so StatusMessage(0) gives the same unknown-error message
  // as an unlisted code.
  if (entry && entry->message_fallback) return Msg(entry->message_id, entry->message_fallback);
  return Msg(kUnknownMessageId, kUnknownMessageFallback);
}

}  // namespace vnt
