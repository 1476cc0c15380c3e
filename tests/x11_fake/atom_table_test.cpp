// The in-process atom table behind the hot-key ids.
#include "platform/x11/atom_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vnt {
namespace {

TEST(AtomTableTest, AddFindAndDeleteWithReferences) {
  AtomTable table;
  const uint16_t read = table.Add("vantrel1");
  const uint16_t erase = table.Add("vantrel2");
  EXPECT_EQ(read, 0xC000);
  EXPECT_EQ(erase, 0xC001);
  EXPECT_EQ(table.Find("vantrel2"), erase);
  EXPECT_EQ(table.Find("VANTREL2"), 0);  // names compare exactly
  EXPECT_EQ(table.Name(read), "vantrel1");

  // A name added twice is one atom that needs two deletes.
  EXPECT_EQ(table.Add("vantrel1"), read);
  EXPECT_TRUE(table.Delete(read));
  EXPECT_EQ(table.Find("vantrel1"), read);
  EXPECT_TRUE(table.Delete(read));
  EXPECT_EQ(table.Find("vantrel1"), 0);
  EXPECT_EQ(table.Name(read), std::nullopt);
  EXPECT_FALSE(table.Delete(read));
  EXPECT_FALSE(table.Delete(0));

  // The lowest free value is handed out again.
  EXPECT_EQ(table.Add("vantrel3"), read);
  EXPECT_EQ(table.Size(), 2u);
}

TEST(AtomTableTest, RefusesBadNamesAndAFullTable) {
  AtomTable table;
  EXPECT_EQ(table.Add(""), 0);
  EXPECT_EQ(table.Add(std::string(256, 'x')), 0);
  EXPECT_NE(table.Add(std::string(255, 'x')), 0);
  for (int i = 1; i < 0x4000; ++i) ASSERT_NE(table.Add("n" + std::to_string(i)), 0) << i;
  EXPECT_EQ(table.Size(), 0x4000u);
  EXPECT_EQ(table.Find("n16383"), 0xFFFF);
  EXPECT_EQ(table.Add("one too many"), 0);
  EXPECT_TRUE(table.Delete(0xD000));
  EXPECT_EQ(table.Add("one too many"), 0xD000);
}

TEST(AtomTableTest, NamesCountUpFromOneForTheTablesLife) {
  AtomTable table("vantrel");
  EXPECT_EQ(table.NextName(), "vantrel1");
  EXPECT_EQ(table.NextName(), "vantrel2");
  // Deleting atoms does not turn the counter back: a re-registration gets a new name.
  table.Delete(table.Add("vantrel2"));
  EXPECT_EQ(table.NextName(), "vantrel3");
}

}  // namespace
}  // namespace vnt
