/*
 * Tests the message catalogue: its id list, the lookup of each id, and how Msg chooses between
 * catalogue text and the fallback given at the call site.
 */
#include "resources/message_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vnt {
namespace {

TEST(MessageCatalogue, IdsAreSortedAndUniqueSoLookupFindsEveryEntry) {
  const auto ids = CatalogueIds();
  ASSERT_GT(ids.size(), 60u);
  // The predicate flags any neighbouring pair that is not strictly increasing, so finding none
  // proves the ids are both sorted and unique.
  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), [](int a, int b) { return a >= b; }) ==
              ids.end());
  for (int id : ids) {
    const char* text = CatalogueText(id);
    ASSERT_NE(text, nullptr) << id;
  }
}

TEST(MessageCatalogue, CatalogueTextWinsOverTheCallSitesFallback) {
  struct Case {
    int id;
    const char* fallback;
    const char* shown;
  };
  // Each expected text differs from its fallback, misspellings included, so the catalogue text
  // must be returned word for word. Ids 1 and 4455 have no entry, so their fallback is shown.
  const Case cases[] = {
      {4451, "Error #2401 Please Contact Tech.Support at email: ",
       "Error #1401 Please Contact Tech.Support at email: "},
      {4461, "[Power Down]", "Sending <Power Down> Command."},
      {4494, "VerifyCRC > LRC Error!", "LRC Error!"},
      {4495, "Recevide Character Error!", "Received Character Error!"},
      {4449, "&About", "&About ..."},
      {4497, "", "COM Port Not Fuund!"},
      {4538, "", "Manual READ  HotKey: "},
      {4479, "", " Barcode(s) in memory."},
      {611, "", "Check box: activates/deactivates\nsending of barcodes to files."},
      {1, "no such id", "no such id"},
      {4455, "gap between ids", "gap between ids"},
  };
  for (const auto& c : cases) EXPECT_EQ(Msg(c.id, c.fallback), c.shown) << c.id;
  EXPECT_EQ(CatalogueText(4455), nullptr);
}

TEST(MessageCatalogue, SearchInstructionsEndWithTheSupportAddress) {
  const std::string text = CatalogueText(4472);
  EXPECT_EQ(text.rfind("Before using search tool make sure that:\n1. Scanner is conected", 0), 0u);
  EXPECT_NE(text.find("(scan few barcodes).\n\nFree tech support: "), std::string::npos);
  // The address is everything after the last ": " in the text.
  const std::string address = text.substr(text.rfind(": ") + 2);
  EXPECT_NE(address.find('@'), std::string::npos) << address;
}

}  // namespace
}  // namespace vnt
