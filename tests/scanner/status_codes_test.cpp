/*
 * Checks StatusName and StatusMessage together, row by row, across the codes the library returns,
 * the gaps between them and the extremes of int32_t.
 */
#include "scanner/status_codes.h"

#include <gtest/gtest.h>

#include <climits>

namespace vnt {
namespace {

TEST(StatusCodes, NameAndMessageOfEveryCode) {
  struct Row {
    int32_t code;
    const char* name;
    const char* message;
  };
  // Unknown codes print their number with a space where a minus sign would go, so 1 gives "Unknown
  // Error:  1" and -5 gives "Unknown Error: -5". Code 0 has a name of its own but gets the generic
  // message, and INT32_MIN and INT32_MAX print in full.
  const Row rows[] = {
      {0, "STATUS_OK", "General-Unknown Error!"},
      {-1, "COMMUNICATIONS_ERROR", "Communications Error!"},
      {-2, "BAD_PARAM", "Bad Parameter!"},
      {-3, "SETUP_ERROR", "Setup Error!"},
      {-4, "INVALID_COMMAND_NUMBER", "Invalid Command Number!"},
      {-5, "Unknown Error: -5", "General-Unknown Error!"},
      {-6, "Unknown Error: -6", "General-Unknown Error!"},
      {-7, "COMMAND_LRC_ERROR", "LRC Error!"},
      {-8, "RECEIVED_CHARACTER_ERROR", "Received Character Error!"},
      {-9, "GENERAL_ERROR", "General Error!"},
      {-10, "Unknown Error: -10", "General-Unknown Error!"},
      {1, "Unknown Error:  1", "General-Unknown Error!"},
      {2, "FILE_NOT_FOUND", "COM Port Not Fuund!"},
      {3, "Unknown Error:  3", "General-Unknown Error!"},
      {5, "ACCESS_DENIED", "COM Port In Use!"},
      {22, "Unknown Error:  22", "General-Unknown Error!"},
      {INT32_MAX, "Unknown Error:  2147483647", "General-Unknown Error!"},
      {INT32_MIN, "Unknown Error: -2147483648", "General-Unknown Error!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(StatusName(row.code), row.name);
    EXPECT_EQ(StatusMessage(row.code), row.message);
  }
}

}  // namespace
}  // namespace vnt
